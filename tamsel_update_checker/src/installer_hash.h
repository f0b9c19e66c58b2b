#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_md_ctx_st;

// SHA-256 of a download as it streams, by OpenSSL's EVP digest. OpenSSL uses the processor's
// SHA extensions where they exist, several times the speed of QCryptographicHash's portable
// code, which would otherwise set the pace of a download over a fast connection.
class InstallerHash {
public:
    InstallerHash();
    ~InstallerHash();
    InstallerHash(const InstallerHash &) = delete;
    InstallerHash &operator=(const InstallerHash &) = delete;

    void addData(QByteArrayView bytes);
    // The digest of everything added so far, or empty when OpenSSL failed; more may be added after.
    [[nodiscard]] QByteArray result() const;

private:
    struct FreeContext {
        void operator()(evp_md_ctx_st *context) const;
    };

    std::unique_ptr<evp_md_ctx_st, FreeContext> m_context;
    // Set by a failure of OpenSSL, after which the result is empty.
    bool m_failed = false;
};
