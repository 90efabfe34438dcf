// The local backend that `make run` starts: the fake backend on a fixed loopback
// port, its authority and its accounts kept in the user's state folder, so a
// session signed in on one run is still valid on the next. Every one-time code is
// printed here. A quiet change stream gets a keep-alive comment, as from a deployed
// backend, so the app does not take it for a dead one. Stop it with Ctrl-C.
#include "support/FakeBackend.h"
#include "support/TestCertificates.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/signalfd.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace {

constexpr int fixedPort = 48443;

QString defaultStateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/pendro-local-backend");
}

// The accounts file, written whole and private whenever the accounts changed.
class AccountsFile
{
public:
    AccountsFile(FakeBackend& backend, const QString& path) : m_backend(backend), m_path(path) {}

    void load()
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        QJsonParseError error{};
        const QJsonDocument saved = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !saved.isObject()) {
            std::fprintf(stderr, "pendro_local_backend: %s is not readable; starting with no accounts\n",
                         qPrintable(m_path));
            return;
        }
        m_backend.restoreAccounts(saved.object());
        m_written = bytes;
    }

    void saveIfChanged()
    {
        const QByteArray bytes = QJsonDocument(m_backend.saveAccounts()).toJson(QJsonDocument::Compact);
        if (bytes == m_written)
            return;
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "pendro_local_backend: cannot write %s\n", qPrintable(m_path));
            return;
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(bytes);
        if (file.commit())
            m_written = bytes;
    }

private:
    FakeBackend& m_backend;
    QString m_path;
    QByteArray m_written;
};

} // namespace

int main(int argc, char** argv)
{
    // Ctrl-C and termination arrive through a signal descriptor, in the event loop.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pendro_local_backend"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Pendro's local backend for trying the app: https://127.0.0.1:%1").arg(fixedPort));
    parser.addHelpOption();
    const QCommandLineOption stateOption(
        QStringLiteral("state-dir"),
        QStringLiteral("Folder of its authority and accounts (default %1).").arg(defaultStateFolder()),
        QStringLiteral("dir"), defaultStateFolder());
    parser.addOption(stateOption);
    parser.process(app);
    const QString stateDir = parser.value(stateOption);

    FakeBackend::Options options;
    options.port = fixedPort;
    options.certificates = TestCertificates::loadOrCreate(stateDir);
    options.keepAlive = FakeBackend::standaloneKeepAlive;
    options.failOnViolations = false; // no test to fail: a refusal is only answered
    FakeBackend backend(options);
    AccountsFile accounts(backend, stateDir + QStringLiteral("/accounts.json"));
    accounts.load();
    backend.setCodeListener([](const QString& email, const QString& code) {
        std::printf("One-time code for %s: %s\n", qPrintable(email), qPrintable(code));
        std::fflush(stdout);
    });

    QTimer saver;
    QObject::connect(&saver, &QTimer::timeout, [&accounts] { accounts.saveIfChanged(); });
    saver.start(1000);

    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    QSocketNotifier stop(stopFd, QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, [&] {
        signalfd_siginfo info{};
        [[maybe_unused]] const auto got = ::read(stopFd, &info, sizeof info);
        accounts.saveIfChanged();
        app.quit();
    });

    std::printf("Local backend listening at %s (state in %s)\n", qPrintable(backend.baseUrl()), qPrintable(stateDir));
    std::fflush(stdout);
    const int code = app.exec();
    std::printf("Local backend stopped.\n");
    return code;
}
