#include "installer_hash.h"

#include <openssl/evp.h>

void InstallerHash::FreeContext::operator()(evp_md_ctx_st *context) const {
    EVP_MD_CTX_free(context);
}

InstallerHash::InstallerHash() : m_context(EVP_MD_CTX_new()) {
    m_failed = !m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1;
}

InstallerHash::~InstallerHash() = default;

void InstallerHash::addData(QByteArrayView bytes) {
    if (!m_failed && !bytes.isEmpty())
        m_failed = EVP_DigestUpdate(m_context.get(), bytes.data(), std::size_t(bytes.size())) != 1;
}

QByteArray InstallerHash::result() const {
    if (m_failed)
        return {};
    // Finished on a copy, so that the running digest can take more.
    const std::unique_ptr<evp_md_ctx_st, FreeContext> copy(EVP_MD_CTX_new());
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), m_context.get()) != 1 ||
        EVP_DigestFinal_ex(copy.get(), reinterpret_cast<unsigned char *>(digest.data()), &size) !=
            1)
        return {};
    digest.truncate(size);
    return digest;
}
