// Another running copy of the app, as far as the instance lock goes:
//   hold <folder>    takes the lock, prints "locked" and keeps it until killed
//   try <folder>     takes the lock and exits 0, or exits 3 when it cannot
//   launch <folder>  starts as the app does: asks a running copy to show itself
//                    (prints "shown", exits 0), else takes the lock (exits 3 when
//                    it cannot), listens, prints "running", and prints "show
//                    requested" for each request until killed
#include "platform/InstanceLock.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>

#include <unistd.h>
#include <cstdio>

namespace {

void say(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    SingleInstance single(args[2]);
    if (args[1] == u"launch" && single.askRunningCopyToShow()) {
        say("shown");
        return 0;
    }
    InstanceLock lock(args[2]);
    if (!lock.tryLock()) {
        std::fprintf(stderr, "%s\n", qPrintable(lock.errorText()));
        return 3;
    }
    if (args[1] == u"launch") {
        single.listen();
        QObject::connect(&single, &SingleInstance::showRequested, [] { say("show requested"); });
        say("running");
        return app.exec();
    }
    if (args[1] == u"hold") {
        say("locked");
        for (;;)
            ::pause();
    }
    return 0;
}
