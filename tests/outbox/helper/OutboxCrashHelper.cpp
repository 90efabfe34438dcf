// A process that works on an outbox until it is killed:
//   enqueue <folder> <first> <pad>    queues "op-<first>", "op-<first+1>", ... for ever,
//                                     printing each index once its enqueue has returned
//   drain <folder> <base-url> <ca.pem> <token>
//                                     sends the folder's queue to the backend and exits
//                                     once it is empty
//   import <folder>                   prints 0, opens the queue (which imports an old
//                                     file found in the folder), prints its length and exits
#include "net/BackendContext.h"
#include "net/TokenStore.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/SqliteUserDefaults.h"
#include "store/SyncOutbox.h"
#include "support/FakeSecretStore.h"
#include "support/TestCertificates.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <unistd.h>
#include <cstdio>

namespace {

// Text and newline go out in one write call, so there is no stdio buffer whose content would be
// lost when the process is killed.
void say(const QByteArray& line)
{
    const QByteArray out = line + '\n';
    // unbuffered: the test reads each line as soon as it is written
    [[maybe_unused]] const auto n = ::write(STDOUT_FILENO, out.constData(), size_t(out.size()));
}

int enqueueForever(const QString& folder, int first, int pad)
{
    // Set before the outbox is built, since its dependencies name no folder for the queue.
    Paths::setAppDataDirForTesting(folder);
    SqliteUserDefaults defaults(folder + QStringLiteral("/defaults.sqlite"));
    SystemClock clock;
    // No backend is set, so this mode has nothing to send through and just queues.
    SyncOutbox::Dependencies deps;
    deps.defaults = &defaults;
    deps.clock = &clock;
    SyncOutbox outbox(deps);
    const QString padding(pad, QLatin1Char('x'));
    // The loop has no exit, hence no return after it. Starting at a given index lets a later run
    // go on where an earlier one stopped, for example at 42 after 41 was printed.
    for (int i = first;; ++i) {
        const QString id = QStringLiteral("op-%1").arg(i);
        outbox.enqueue(QStringLiteral("POST"), QStringLiteral("/tasks"),
                       QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("pad"), padding}}, id);
        // Every printed index has been through enqueue. A kill between the two calls leaves one
        // more operation queued than was printed.
        say(QByteArray::number(i));
    }
}

int openAndExit(const QString& folder)
{
    Paths::setAppDataDirForTesting(folder);
    // Comes before the outbox is constructed, so a reader that sees it can time a kill to the
    // opening of the queue.
    say("0");
    SqliteUserDefaults defaults(folder + QStringLiteral("/defaults.sqlite"));
    SystemClock clock;
    SyncOutbox::Dependencies deps;
    deps.defaults = &defaults;
    deps.clock = &clock;
    SyncOutbox outbox(deps);
    say(QByteArray::number(outbox.pendingCount()));
    return 0;
}

int drainAndExit(QCoreApplication& app, const QString& folder, const QString& baseUrl, const QString& caFile,
                 const QString& token)
{
    Paths::setAppDataDirForTesting(folder);
    QFile ca(caFile);
    // Gives up before the queue is touched, with the same exit code as a usage error.
    if (!ca.open(QIODevice::ReadOnly))
        return 2;
    TestCertificates certificates;
    certificates.caPem = ca.readAll();

    SqliteUserDefaults defaults(folder + QStringLiteral("/defaults.sqlite"));
    SystemClock clock;
    NotificationCenter notifications;
    FakeSecretStore secrets;
    const QString service = QStringLiteral("app.pendro.crash");
    // The token has to be in the secret store before load() reads it.
    secrets.putItem(service, TokenStore::tokenAccount, token.toUtf8());
    TokenStore tokens(secrets, service);
    // Blocks until the token is loaded, so the first request can already carry it.
    QCoro::waitFor(tokens.load());
    QNetworkAccessManager network;
    // Holds pointers to the locals above. They outlive the outbox, which is declared later and
    // therefore destroyed first, and app.exec() runs inside this function.
    BackendContext ctx;
    ctx.baseUrl = baseUrl;
    ctx.network = &network;
    ctx.tokens = &tokens;
    ctx.clock = &clock;
    ctx.notifications = &notifications;
    ctx.tls = certificates.clientConfiguration();

    SyncOutbox::Dependencies deps;
    deps.defaults = &defaults;
    deps.clock = &clock;
    deps.backend = &ctx;
    SyncOutbox outbox(deps);
    // Connected before kick(), so the end of an early pass is not missed. A pass that leaves
    // operations behind does not end the process.
    QObject::connect(&outbox.drain(), &OutboxDrain::drainPassEnded, &app, [&] {
        if (outbox.ops().isEmpty())
            app.quit();
    });
    say("draining " + QByteArray::number(outbox.pendingCount()));
    outbox.drain().kick();
    // quit() has no effect before exec() has started, so entering the loop with an already empty
    // queue could wait for ever.
    return outbox.ops().isEmpty() ? 0 : app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts as an argument, so three parameters make five. toInt() yields 0 for
    // text that is not a number.
    if (args.size() == 5 && args[1] == QLatin1String("enqueue"))
        return enqueueForever(args[2], args[3].toInt(), args[4].toInt());
    if (args.size() == 6 && args[1] == QLatin1String("drain"))
        return drainAndExit(app, args[2], args[3], args[4], args[5]);
    if (args.size() == 3 && args[1] == QLatin1String("import"))
        return openAndExit(args[2]);
    // Goes to stderr, which leaves stdout to the lines that the test reads.
    std::fprintf(
        stderr,
        "usage: %s enqueue <folder> <first> <pad> | drain <folder> <base-url> <ca.pem> <token> | import <folder>\n",
        argv[0]);
    return 2;
}
