#include "installer_hash.h"

#include <openssl/evp.h>

namespace {

struct FreeContext {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, FreeContext>;

} // namespace

struct InstallerHash::State {
    Context context{EVP_MD_CTX_new()};
};

InstallerHash::InstallerHash() : m_state(std::make_unique<State>()) {
    if (!m_state->context || EVP_DigestInit_ex(m_state->context.get(), EVP_sha256(), nullptr) != 1)
        m_state.reset();
}

InstallerHash::~InstallerHash() = default;

void InstallerHash::addData(QByteArrayView bytes) {
    if (m_state && !bytes.isEmpty() &&
        EVP_DigestUpdate(m_state->context.get(), bytes.data(), std::size_t(bytes.size())) != 1)
        m_state.reset();
}

QByteArray InstallerHash::result() const {
    if (!m_state)
        return {};
    // Finished on a copy, so that the running digest can take more.
    const Context copy(EVP_MD_CTX_new());
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), m_state->context.get()) != 1 ||
        EVP_DigestFinal_ex(copy.get(), reinterpret_cast<unsigned char *>(digest.data()), &size) !=
            1)
        return {};
    digest.truncate(size);
    return digest;
}
