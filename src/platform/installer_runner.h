#pragma once

#include <QString>
#include <QStringList>

// What the system's code-signing check says of a file, and of the certificate that
// signed it, as the check itself found it. Empty names when unsigned.
struct InstallerSignature {
    bool valid = false;   // signed, the signature intact and trusted by the system
    QString organization; // the signing certificate's subject: organisation (O)
    QString commonName;   // and common name (CN)
    QString thumbprint;   // the certificate's SHA-1 thumbprint, hex
};

// Starts a downloaded desktop installer, detached: the client neither waits for it nor
// reads its output.
class InstallerRunner {
public:
    virtual ~InstallerRunner() = default;
    // False where the client has no installer to run; no update is offered then.
    virtual bool canInstall() const = 0;
    // The installer's code signature as the system verifies it.
    virtual InstallerSignature signatureOf(const QString& installer) = 0;
    // True when the installer process was started.
    virtual bool startDetached(const QString& installer, const QStringList& arguments) = 0;
};
