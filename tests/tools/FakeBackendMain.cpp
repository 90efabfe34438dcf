// The fake backend on its own, for trying the app (or pendro_backend_try) by hand.
// It serves HTTPS on 127.0.0.1 with a certificate from its own throwaway authority,
// kept in the state folder so that a client can trust it across runs, and prints
// every one-time code it sends. Stop it with Ctrl-C.
#include "support/FakeBackend.h"
#include "support/TestCertificates.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTextStream>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    // Ctrl-C and termination are taken by sigwait below, not by a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pendro_fake_backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Pendro's fake backend over HTTPS on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (default 8443)."),
                                        QStringLiteral("port"), QStringLiteral("8443"));
    const QString defaultState = QDir::homePath() + QStringLiteral("/.local/state/pendro-fake-backend");
    const QCommandLineOption stateOption(
        QStringLiteral("state-dir"),
        QStringLiteral("Folder of the test authority's files (default %1).").arg(defaultState), QStringLiteral("dir"),
        defaultState);
    parser.addOption(portOption);
    parser.addOption(stateOption);
    parser.process(app);

    bool ok = false;
    const int port = parser.value(portOption).toInt(&ok);
    if (!ok || port <= 0 || port > 65535) {
        std::fprintf(stderr, "pendro_fake_backend: not a port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    const QString stateDir = parser.value(stateOption);

    FakeBackend::Options options;
    options.port = port;
    options.certificates = TestCertificates::loadOrCreate(stateDir);
    options.keepAlive = FakeBackend::standaloneKeepAlive;
    options.failOnViolations = false; // no test to fail: a refusal is only answered
    FakeBackend backend(options);
    backend.setCodeListener([](const QString& email, const QString& code) {
        std::printf("One-time code for %s: %s\n", qPrintable(email), qPrintable(code));
        std::fflush(stdout);
    });

    std::printf("Fake backend listening at %s\n", qPrintable(backend.baseUrl()));
    std::printf("Its certificate authority: %s/ca.pem\n", qPrintable(stateDir));
    std::printf("Press Ctrl-C to stop.\n");
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    std::printf("Stopping.\n");
    return 0;
}
