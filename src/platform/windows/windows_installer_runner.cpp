#include "platform/windows/windows_installer_runner.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <iterator>
#include <string>

namespace {

// One attribute of the certificate's subject ("" when it has none).
QString subjectAttribute(PCCERT_CONTEXT certificate, const char* oid) {
    wchar_t text[512] = {};
    const DWORD length = CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(oid), text,
                                            DWORD(std::size(text)));
    return length > 1 ? QString::fromWCharArray(text, int(length - 1)) : QString();
}

QString sha1Thumbprint(PCCERT_CONTEXT certificate) {
    BYTE hash[20] = {};
    DWORD size = sizeof(hash);
    if (!CertGetCertificateContextProperty(certificate, CERT_SHA1_HASH_PROP_ID, hash, &size))
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash), int(size)).toHex());
}

// The leaf certificate of the primary signer, as the verification that just succeeded
// built its chain: the certificate that was checked, not one read again from the file.
PCCERT_CONTEXT verifiedSigner(HANDLE state) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* leaf = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    return leaf ? leaf->pCert : nullptr;
}

// WinVerifyTrust with the Authenticode policy: the file's embedded signature, its
// certificate chain to a trusted root, revocation checked across the whole chain. The
// signer is read from the verification's own state before it is closed.
InstallerSignature verify(const std::wstring& path) {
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
    InstallerSignature signature;
    if (status == ERROR_SUCCESS) {
        if (PCCERT_CONTEXT certificate = verifiedSigner(data.hWVTStateData)) {
            signature.valid = true;
            signature.organization = subjectAttribute(certificate, szOID_ORGANIZATION_NAME);
            signature.commonName = subjectAttribute(certificate, szOID_COMMON_NAME);
            signature.thumbprint = sha1Thumbprint(certificate);
        }
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    return signature;
}

} // namespace

InstallerSignature WindowsInstallerRunner::signatureOf(const QString& installer) {
    return verify(QDir::toNativeSeparators(QFileInfo(installer).absoluteFilePath()).toStdWString());
}

bool WindowsInstallerRunner::startDetached(const QString& installer, const QStringList& arguments) {
    // An argument list, never a command line: the path and switches reach the
    // installer as they are.
    return QProcess::startDetached(QDir::toNativeSeparators(installer), arguments,
                                   QFileInfo(installer).absolutePath());
}
