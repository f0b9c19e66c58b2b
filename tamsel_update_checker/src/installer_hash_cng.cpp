#include "installer_hash.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

namespace {

constexpr ULONG sha256Size = 32;

struct DestroyHash {
    void operator()(void *hash) const { BCryptDestroyHash(hash); }
};
using Hash = std::unique_ptr<void, DestroyHash>;

bool succeeded(NTSTATUS status) {
    return status >= 0;
}

// Windows' SHA-256 provider, opened once for the process.
BCRYPT_ALG_HANDLE provider() {
    static const BCRYPT_ALG_HANDLE handle = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        return succeeded(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))
                   ? opened
                   : nullptr;
    }();
    return handle;
}

} // namespace

struct InstallerHash::State {
    Hash hash;
};

InstallerHash::InstallerHash() {
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (provider() && succeeded(BCryptCreateHash(provider(), &hash, nullptr, 0, nullptr, 0, 0)))
        m_state = std::make_unique<State>(State{Hash(hash)});
}

InstallerHash::~InstallerHash() = default;

void InstallerHash::addData(QByteArrayView bytes) {
    // BCryptHashData takes at most 4 GiB at a time.
    while (m_state && !bytes.isEmpty()) {
        const auto size = ULONG(std::min<qsizetype>(bytes.size(), 1 << 30));
        if (!succeeded(BCryptHashData(m_state->hash.get(),
                                      reinterpret_cast<PUCHAR>(const_cast<char *>(bytes.data())),
                                      size, 0)))
            m_state.reset();
        bytes = bytes.sliced(size);
    }
}

QByteArray InstallerHash::result() const {
    if (!m_state)
        return {};
    // Finished on a copy, so that the running digest can take more.
    BCRYPT_HASH_HANDLE copied = nullptr;
    if (!succeeded(BCryptDuplicateHash(m_state->hash.get(), &copied, nullptr, 0, 0)))
        return {};
    const Hash copy(copied);
    QByteArray digest(sha256Size, Qt::Uninitialized);
    if (!succeeded(
            BCryptFinishHash(copy.get(), reinterpret_cast<PUCHAR>(digest.data()), sha256Size, 0)))
        return {};
    return digest;
}
