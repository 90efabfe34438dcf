/*
 * Builds TLS settings that add a PEM file's certificates to the system's authorities, or returns
 * none so that the defaults stay in force.
 */
#include "net/BackendTrust.h"

#include "net/BackendLog.h"

#include <QSslCertificate>

std::optional<QSslConfiguration> backendTlsFrom(const QString& authorityFile)
{
    if (authorityFile.isEmpty())
        return std::nullopt;
    const QList<QSslCertificate> added = QSslCertificate::fromPath(authorityFile, QSsl::Pem);
    // A missing file gives an empty list just as one without certificates does, so both end here.
    if (added.isEmpty()) {
        qCCritical(lcBackend).noquote() << "the backend's certificate authority" << authorityFile
                                        << "holds no certificate; only the system's authorities are trusted";
        return std::nullopt;
    }
    // Listed whole: a configuration with its own authorities loads no system ones on demand.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + added);
    return tls;
}
