// A process that installs the crash reporter over <folder> and then fails:
//   throw <folder>   an exception nobody catches
//   segv <folder>    a write through a null pointer
//   stall <folder>   the main loop stops answering until the hang is on record
//                    with its stack, then the process is killed without a
//                    chance to recover
//   hang <folder>    the same hang, after which the main loop answers again and
//                    the app quits as usual
#include "telemetry/Analytics.h"
#include "telemetry/CrashReporter.h"
#include "telemetry/HangWatchdog.h"

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>
#include <csignal>
#include <stdexcept>

namespace {

[[gnu::noinline]] void failDeepInside(const QString& how)
{
    if (how == u"throw")
        throw std::runtime_error("a failure nobody expected");
    if (how == u"segv") {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
}

[[gnu::noinline]] void waitUntilOnRecord(const QString& recordPath)
{
    for (;;) {
        const auto hang = HangWatchdog::readRecord(recordPath);
        if (hang && hang->second.contains(QStringLiteral("frames")))
            return;
        ::usleep(10000);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString how = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    Analytics analytics(folder + QStringLiteral("/") + Analytics::bufferFileName);
    CrashReporter reporter(
        {&analytics, folder, QStringLiteral("1.0"), QStringLiteral("7"), std::chrono::milliseconds(300)});
    reporter.install();
    if (how == u"stall" || how == u"hang") {
        QTimer::singleShot(0, [&reporter, how] {
            waitUntilOnRecord(reporter.hangRecordPath());
            if (how == u"stall")
                ::raise(SIGKILL);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        });
        return app.exec();
    }
    failDeepInside(how);
    return 3;
}
