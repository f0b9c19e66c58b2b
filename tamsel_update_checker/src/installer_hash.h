#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

// SHA-256 of a download as it streams, by the system's own digest: OpenSSL's EVP on Linux,
// Windows' CNG (bcrypt) on Windows. Both use the processor's SHA extensions where they exist,
// several times the speed of QCryptographicHash's portable code, which would otherwise set the
// pace of a download over a fast connection.
class InstallerHash {
public:
    InstallerHash();
    ~InstallerHash();
    InstallerHash(const InstallerHash &) = delete;
    InstallerHash &operator=(const InstallerHash &) = delete;

    void addData(QByteArrayView bytes);
    // The digest of everything added so far, or empty when the digest failed; more may be added
    // after.
    [[nodiscard]] QByteArray result() const;

private:
    // The running digest of the library behind it; null once it has failed.
    struct State;
    std::unique_ptr<State> m_state;
};
