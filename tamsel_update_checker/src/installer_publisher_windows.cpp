#include "installer_publisher.h"

#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <cstring>
#include <iterator>
#include <memory>

namespace InstallerPublisher {
namespace {

struct FreeCertificate {
    void operator()(const CERT_CONTEXT *certificate) const {
        CertFreeCertificateContext(certificate);
    }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, FreeCertificate>;

// What WinVerifyTrust made of one file's signature.
struct Signature {
    LONG status = TRUST_E_NOSIGNATURE;
    // The signer's certificate, wherever the signature could be read; also when its chain is not
    // trusted or its digest does not match.
    Certificate signer;

    [[nodiscard]] bool intact() const {
        // A chain Windows does not trust still proves who signed: the signer certificate decides
        // then, and it must be the running program's own.
        return status == ERROR_SUCCESS || status == CERT_E_UNTRUSTEDROOT ||
               status == CERT_E_CHAINING;
    }
    [[nodiscard]] bool trusted() const { return status == ERROR_SUCCESS; }
};

Signature readSignature(const QString &path) {
    const std::wstring file = path.toStdWString();
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = file.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    // Nothing is fetched from the network: the check must not hang on a missing connection.
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const auto noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);

    Signature signature;
    signature.status = WinVerifyTrust(noWindow, &action, &data);
    if (CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(data.hWVTStateData)) {
        const CRYPT_PROVIDER_SGNR *signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
        if (signer && signer->csCertChain > 0 && signer->pasCertChain[0].pCert)
            signature.signer.reset(CertDuplicateCertificateContext(signer->pasCertChain[0].pCert));
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(noWindow, &action, &data);
    return signature;
}

QString subjectOf(const CERT_CONTEXT *certificate) {
    wchar_t name[512] = {};
    CertGetNameStringW(certificate, CERT_NAME_RDN_TYPE, 0, nullptr, name, DWORD(std::size(name)));
    return QString::fromWCharArray(name);
}

bool sameCertificate(const CERT_CONTEXT *a, const CERT_CONTEXT *b) {
    return a->cbCertEncoded == b->cbCertEncoded &&
           memcmp(a->pbCertEncoded, b->pbCertEncoded, a->cbCertEncoded) == 0;
}

QString statusText(LONG status) {
    return QStringLiteral("0x%1").arg(quint32(status), 8, 16, QLatin1Char('0'));
}

} // namespace

Verdict check(const QString &installer, const QString &runningProgram) {
    const Signature own = readSignature(runningProgram);
    if (!own.signer)
        return {
            Verdict::unchecked,
            QStringLiteral("the running program is not signed (%1)").arg(statusText(own.status))};

    const Signature found = readSignature(installer);
    if (found.status == TRUST_E_NOSIGNATURE || !found.signer)
        return {Verdict::refused,
                QStringLiteral("the installer is not signed (%1)").arg(statusText(found.status))};
    if (!found.intact())
        return {Verdict::refused, QStringLiteral("the installer's signature does not hold (%1)")
                                      .arg(statusText(found.status))};
    const QString signer = subjectOf(found.signer.get());
    if (sameCertificate(found.signer.get(), own.signer.get()))
        return {Verdict::samePublisher, QStringLiteral("signed by %1").arg(signer)};
    if (found.trusted() && own.trusted() && signer == subjectOf(own.signer.get()))
        return {Verdict::samePublisher,
                QStringLiteral("signed by %1, with a certificate Windows trusts").arg(signer)};
    return {Verdict::refused, QStringLiteral("the installer is signed by %1, not by %2")
                                  .arg(signer, subjectOf(own.signer.get()))};
}

} // namespace InstallerPublisher
