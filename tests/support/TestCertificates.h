#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

// A throwaway certificate authority and a server certificate it signed for
// 127.0.0.1 and localhost, made at run time (EC P-256, valid from an hour ago
// for thirty days). Nothing here is ever trusted outside the tests and the
// hand-run fake backend.
struct TestCertificates
{
    QByteArray caPem;
    QByteArray serverCertificatePem;
    QByteArray serverKeyPem;

    static TestCertificates create();
    // The same authority for the whole test program (made on first use).
    static const TestCertificates& shared();

    // Reads the three PEM files of a folder, making and writing them (key 0600) when missing.
    static TestCertificates loadOrCreate(const QString& folder);

    QSslCertificate caCertificate() const;
    // Client TLS settings that trust this authority and nothing else.
    QSslConfiguration clientConfiguration() const;
};
