// Signs in to a backend with the app's own client code and makes one pull: the way
// to try the sign-in and sync client by hand, e.g. against pendro_fake_backend.
// The session is kept in memory only and logged out at the end.
#include "backend/AuthService.h"
#include "net/BackendContext.h"
#include "net/TokenStore.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/SqliteUserDefaults.h"
#include "store/SyncOutbox.h"
#include "store/SyncService.h"
#include "support/FakeSecretStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

// Puts a failed pull into words; sign-in failures go through AuthService::errorDescription
// instead. The default branch takes each kind not named above it, so a new kind of error would be
// reported as an answer that did not decode.
QString describe(const BackendError& error)
{
    switch (error.kind) {
    case BackendError::Kind::Status: return QStringLiteral("HTTP %1").arg(error.status);
    case BackendError::Kind::NoAuth: return QStringLiteral("not authenticated");
    case BackendError::Kind::BadUrl: return QStringLiteral("invalid URL");
    case BackendError::Kind::Transport: return error.transport.description;
    default: return QStringLiteral("the answer did not decode: ") + error.message;
    }
}

// Returns 0 when the pull succeeded and 1 when sending the code, signing in or pulling failed. The
// services are held by reference and must outlive the coroutine, which main ensures by waiting for
// it; the email and range are copied into it, so they last across each co_await.
QCoro::Task<int> run(AuthService& auth, SyncService& sync, TokenStore& tokens, QString email,
                     std::optional<std::pair<QString, QString>> range)
{
    const auto sent = co_await auth.sendCode(email);
    if (!sent) {
        std::fprintf(stderr, "Sending the code failed: %s\n", qPrintable(AuthService::errorDescription(sent.error())));
        co_return 1;
    }
    std::printf("Code sent to %s. Enter it: ", qPrintable(AuthService::normaliseEmail(email)));
    // The prompt ends without a newline, so it could stay in the buffer while the program waits
    // for input.
    std::fflush(stdout);
    // Blocks the thread, and the event loop with it, until a line is typed. At the end of input
    // the code is empty and is still passed on to verifyCode.
    const QString code = QTextStream(stdin).readLine().trimmed();
    const auto session = co_await auth.verifyCode(email, code);
    if (!session) {
        std::fprintf(stderr, "Sign-in failed: %s\n", qPrintable(AuthService::errorDescription(session.error())));
        co_return 1;
    }
    std::printf("Signed in as %s (user %s).\n", qPrintable(session->email), qPrintable(session->userId));

    const PullResult pulled = range ? co_await sync.pullRange(range->first, range->second) : co_await sync.pull();
    // A failed pull is reported without returning, because by now there is a session that has to
    // be logged out.
    if (!pulled) {
        std::fprintf(stderr, "The pull failed: %s\n", qPrintable(describe(pulled.error())));
    } else {
        // The casts match the %lld conversions. For the dictionary terms, "no" means the answer
        // held no list, while 0 means the list was empty.
        std::printf("Pulled %lld tasks, %lld time entries, %lld switch records, %lld projects, %s dictionary terms; "
                    "earliest date %s.\n",
                    qlonglong(pulled->tasks.size()), qlonglong(pulled->timeEntries.size()),
                    qlonglong(pulled->switchLogs.size()), qlonglong(pulled->tags.size()),
                    pulled->dictionaries ? qPrintable(QString::number(pulled->dictionaries->size())) : "no",
                    qPrintable(pulled->earliestDate.value_or(QStringLiteral("none"))));
    }
    // The token has to be read and used before clearSession() ends the session locally. The result
    // of the logout is not looked at, so the exit code depends on the pull alone.
    co_await auth.logout(tokens.currentAuthToken().value_or(QString()));
    auth.clearSession();
    std::printf("Signed out.\n");
    co_return pulled ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pendro_backend_try"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sign in with a one-time code and pull once."));
    parser.addHelpOption();
    const QCommandLineOption urlOption(QStringLiteral("url"), QStringLiteral("Backend base URL."),
                                       QStringLiteral("url"), QStringLiteral("https://127.0.0.1:8443"));
    const QCommandLineOption caOption(QStringLiteral("ca"),
                                      QStringLiteral("Trust this certificate authority (PEM) instead of the system's."),
                                      QStringLiteral("file"));
    const QCommandLineOption emailOption(QStringLiteral("email"), QStringLiteral("The address to sign in with."),
                                         QStringLiteral("address"));
    const QCommandLineOption fromOption(QStringLiteral("from"), QStringLiteral("First day of a ranged pull."),
                                        QStringLiteral("yyyy-MM-dd"));
    const QCommandLineOption toOption(QStringLiteral("to"), QStringLiteral("Last day of a ranged pull."),
                                      QStringLiteral("yyyy-MM-dd"));
    parser.addOptions({urlOption, caOption, emailOption, fromOption, toOption});
    // Exits by itself after --help or on an unknown option, so the code below sees parsed options
    // only.
    parser.process(app);
    // Wrong usage, here or with an unusable --ca file, exits with 2, which keeps it apart from the
    // 1 of a failed run.
    if (!parser.isSet(emailOption)) {
        std::fprintf(stderr, "pendro_backend_try: --email is required\n");
        return 2;
    }

    QTemporaryDir scratch; // user defaults and outbox of this run only
    // Set before the services are built, so that app data looked up through Paths lands in the
    // scratch folder, which is deleted at exit.
    Paths::setAppDataDirForTesting(scratch.path());
    // From here on each object is declared after the ones it points to. Destruction runs in
    // reverse, so keep this order when adding a service.
    SystemClock clock;
    NotificationCenter notifications;
    FakeSecretStore secrets;
    TokenStore tokens(secrets, QStringLiteral("pendro_backend_try"));
    QNetworkAccessManager network;
    BackendContext backend;
    backend.baseUrl = parser.value(urlOption);
    backend.network = &network;
    backend.tokens = &tokens;
    backend.clock = &clock;
    backend.notifications = &notifications;
    if (parser.isSet(caOption)) {
        // Gives an empty list both for a missing file and for one without a readable certificate,
        // so one check covers the two.
        const auto authorities = QSslCertificate::fromPath(parser.value(caOption));
        if (authorities.isEmpty()) {
            std::fprintf(stderr, "pendro_backend_try: no certificate in %s\n", qPrintable(parser.value(caOption)));
            return 2;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Replaces the list of authorities instead of adding to it, so a server signed by one of
        // the system's authorities is refused unless it is in the file too. The change is made to
        // a copy that only this backend context uses.
        tls.setCaCertificates(authorities);
        backend.tls = tls;
    }

    SqliteUserDefaults defaults(scratch.filePath(QStringLiteral("defaults.sqlite")));
    SyncOutbox::Dependencies outboxDeps;
    outboxDeps.defaults = &defaults;
    outboxDeps.clock = &clock;
    SyncOutbox outbox(outboxDeps);
    SyncService::Dependencies syncDeps{&outbox, &clock};
    syncDeps.backend = &backend;
    SyncService sync(syncDeps);
    AuthService::Dependencies authDeps;
    authDeps.backend = &backend;
    authDeps.defaults = &defaults;
    AuthService auth(authDeps);

    std::optional<std::pair<QString, QString>> range;
    // Either option is enough to ask for a ranged pull; an end that was not given is passed on as
    // an empty string.
    if (parser.isSet(fromOption) || parser.isSet(toOption))
        range = std::pair(parser.value(fromOption), parser.value(toOption));
    // Runs the event loop until the coroutine is done, which the network replies need, and keeps
    // main's objects alive meanwhile.
    return QCoro::waitFor(run(auth, sync, tokens, parser.value(emailOption), range));
}
