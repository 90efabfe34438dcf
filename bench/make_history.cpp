// Writes one made-up history as a Pendro profile and as a Timewarrior database,
// then prints the titles of the running task and of the one before it.
//   make_history [--tasks N] [--entries N] [--days N] [--pendro DIR] [--timew DIR]
#include "HistoryGenerator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// Exit codes: 0 when all went well, 1 when a folder could not be written, 2 for counts that are
// too small.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption tasks(QStringLiteral("tasks"), QStringLiteral("Number of tasks."), QStringLiteral("n"),
                                   QStringLiteral("5000"));
    const QCommandLineOption entries(QStringLiteral("entries"),
                                     QStringLiteral("Number of time entries (and switch records)."),
                                     QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption days(QStringLiteral("days"), QStringLiteral("Days of history, ending now."),
                                  QStringLiteral("n"), QStringLiteral("365"));
    const QCommandLineOption pendro(QStringLiteral("pendro"), QStringLiteral("Pendro profile folder to write."),
                                    QStringLiteral("dir"));
    const QCommandLineOption timew(QStringLiteral("timew"), QStringLiteral("Timewarrior database folder to write."),
                                   QStringLiteral("dir"));
    parser.addOptions({tasks, entries, days, pendro, timew});
    // Ends the program itself on --help or an unknown option.
    parser.process(app);

    const int taskCount = parser.value(tasks).toInt();
    const int entryCount = parser.value(entries).toInt();
    // Text that is not a number converts to 0 and is caught here as well. Two entries are needed
    // because the last two are read below, and two tasks so that these belong to different ones.
    if (taskCount < 2 || entryCount < 2 || parser.value(days).toInt() < 1) {
        QTextStream(stderr) << "make_history: needs at least two tasks, two entries and one day\n";
        return 2;
    }
    // Generated once for both writers, since a second call would give other ids and times.
    const History history = makeHistory(taskCount, entryCount, parser.value(days).toInt());
    // Each folder is optional; with neither, the titles are still printed. A failed write returns
    // before anything is printed.
    if (parser.isSet(pendro) && !writePendroProfile(parser.value(pendro), history))
        return 1;
    if (parser.isSet(timew) && !writeTimewarriorDb(parser.value(timew), history))
        return 1;

    const auto titleOf = [&history](const TimeEntry& e) {
        for (const TaskModel& t : history.tasks) {
            if (t.id == e.taskId)
                return t.title;
        }
        return QString();
    };
    // Entries are in time order, so the last is the open one. With the defaults it has index
    // 99,999 and belongs to task 99,999 % 5,000 = 4999; the one before it belongs to task 4998.
    const qsizetype last = history.entries.size() - 1;
    QTextStream(stdout) << "running=" << titleOf(history.entries[last])
                        << "\nprevious=" << titleOf(history.entries[last - 1]) << '\n';
    return 0;
}
