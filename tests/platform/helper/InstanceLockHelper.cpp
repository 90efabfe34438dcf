// Another running copy of the app, as far as the instance lock goes:
//   hold <folder>    takes the lock, prints "locked" and keeps it until killed
//   try <folder>     takes the lock and exits 0, or exits 3 when it cannot
#include "platform/InstanceLock.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    InstanceLock lock(args[2]);
    if (!lock.tryLock()) {
        std::fprintf(stderr, "%s\n", qPrintable(lock.errorText()));
        return 3;
    }
    if (args[1] == u"hold") {
        std::puts("locked");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    return 0;
}
