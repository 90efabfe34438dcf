// A process that installs the crash reporter over <folder> and then fails:
//   throw <folder>   an exception nobody catches
//   segv <folder>    a write through a null pointer
//   stall <folder>   the main loop stops answering until the hang is on record,
//                    then the process is killed without a chance to recover
#include "telemetry/Analytics.h"
#include "telemetry/CrashReporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <csignal>
#include <stdexcept>
#include <unistd.h>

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

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString how = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    Analytics analytics(folder + QStringLiteral("/") + Analytics::bufferFileName);
    CrashReporter reporter({&analytics, folder, QStringLiteral("1.0"), QStringLiteral("7"), std::chrono::milliseconds(300)});
    reporter.install();
    if (how == u"stall") {
        QTimer::singleShot(0, [&reporter] {
            while (!QFile::exists(reporter.hangRecordPath()))
                ::usleep(10000);
            ::raise(SIGKILL);
        });
        return app.exec();
    }
    failDeepInside(how);
    return 3;
}
