#include "platform/windows/windows_installer_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <memory>
#include <string>

namespace {

// WinVerifyTrust with the Authenticode policy: the file's embedded signature, its
// certificate chain to a trusted root, revocation checked across the whole chain.
bool signatureValid(const std::wstring& path) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_SAFER_FLAG;

    GUID policy = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    return status == ERROR_SUCCESS;
}

// The simple display name of the certificate that signed the file.
QString signerName(const std::wstring& path) {
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &store, &message,
                          nullptr))
        return {};
    const auto release = [&] {
        if (message)
            CryptMsgClose(message);
        if (store)
            CertCloseStore(store, 0);
    };

    DWORD size = 0;
    if (!CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) || size == 0) {
        release();
        return {};
    }
    auto buffer = std::make_unique<BYTE[]>(size);
    if (!CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.get(), &size)) {
        release();
        return {};
    }
    const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.get());
    CERT_INFO wanted{};
    wanted.Issuer = signer->Issuer;
    wanted.SerialNumber = signer->SerialNumber;
    PCCERT_CONTEXT certificate = CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                            CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
    QString name;
    if (certificate) {
        wchar_t text[512] = {};
        const DWORD length =
            CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text, DWORD(std::size(text)));
        if (length > 1)
            name = QString::fromWCharArray(text, int(length - 1));
        CertFreeCertificateContext(certificate);
    }
    release();
    return name;
}

} // namespace

InstallerSignature WindowsInstallerRunner::signatureOf(const QString& installer) {
    const std::wstring path = QDir::toNativeSeparators(QFileInfo(installer).absoluteFilePath()).toStdWString();
    if (!signatureValid(path))
        return {};
    return {true, signerName(path)};
}

bool WindowsInstallerRunner::startDetached(const QString& installer, const QStringList& arguments) {
    // An argument list, never a command line: the path and switches reach the
    // installer as they are.
    return QProcess::startDetached(QDir::toNativeSeparators(installer), arguments,
                                   QFileInfo(installer).absolutePath());
}
