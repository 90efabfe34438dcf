// A process that works on a store until it is killed:
//   work <folder> <seed>   starts, switches, stops, completes, deletes and
//                          annotates tasks for ever, printing "<n> <id>" once
//                          each operation has returned (n counts operations, id
//                          is the task it started, or "-")
//   open <folder>          opens the store (moving a former profile into rows) and exits
//   import <folder>        imports 5,000 terms of 500 characters again and again,
//                          made ready on a worker and written here, printing
//                          "<n> -" once each import has returned
//   spread <folder>        imports 5,000 such terms again and again, each written
//                          over the next turns, and starts a task "Task <k>" while
//                          import k is still written (or just after), printing
//                          "<n> -" once an import has committed and "<n> <id>"
//                          once a task's start has returned
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/BulkTerms.h"
#include "store/DictionaryManager.h"
#include "store/PoolWork.h"
#include "store/StoreChain.h"
#include "store/StoreProjects.h"
#include "store/SuppressionWindow.h"
#include "store/TaskLifecycle.h"
#include "store/TimeTick.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <unistd.h>

namespace {

void say(const QByteArray& line)
{
    const QByteArray out = line + '\n';
    [[maybe_unused]] const auto n = ::write(STDOUT_FILENO, out.constData(), size_t(out.size()));
}

// The store wired as the app wires it, signed out and without a backend: every
// change is queued and nothing is ever sent.
struct Wired
{
    explicit Wired(const QString& folder)
        : defaults(folder + QStringLiteral("/defaults.sqlite")),
          chain({.defaults = &defaults, .clock = &clock, .tick = &tick, .suppression = &suppression}),
          store(chain.storeDependencies())
    {
    }

    SystemClock clock;
    TimeTick tick{QDateTime::currentDateTimeUtc()};
    SqliteUserDefaults defaults;
    SuppressionWindow suppression{clock};
    StoreChain chain;
    AppStore store;
};

int workForever(const QString& folder, quint32 seed)
{
    Paths::setAppDataDirForTesting(folder);
    Wired w(folder);
    AppStore& s = w.store;
    QRandomGenerator random(seed);
    for (qint64 n = 0;; ++n) {
        const QList<TaskModel>& tasks = s.tasks();
        QByteArray started = "-";
        const QString some = tasks.isEmpty() ? QString() : tasks[random.bounded(int(tasks.size()))].id;
        switch (tasks.size() < 3 ? 0 : random.bounded(7)) {
        case 0: started = s.lifecycle().startTask(QStringLiteral("Task %1").arg(n)).value_or(QString()).toUtf8(); break;
        case 1: s.lifecycle().switchTo(some); break;
        case 2: s.lifecycle().stopActive(some); break;
        case 3: s.lifecycle().completeTask(some); break;
        case 4:
            if (tasks.size() > 8)
                s.lifecycle().deleteTask(some);
            break;
        case 5:
            if (!s.switchLogs().isEmpty())
                s.lifecycle().setSwitchReason(s.switchLogs().last().id, QStringLiteral("reason %1").arg(n));
            break;
        case 6: s.projects().assignTag(some, s.projects().createTag(QStringLiteral("Project %1").arg(n))); break;
        }
        say(QByteArray::number(n) + ' ' + started);
    }
}

int importForever(const QString& folder)
{
    Paths::setAppDataDirForTesting(folder);
    Wired w(folder);
    QStringList lines;
    for (int i = 0; i < BulkTerms::maxTerms; ++i)
        lines << QStringLiteral("%1 (hint)").arg(i).leftJustified(500, u't');
    const BulkTerms read = BulkTerms::read(lines.join(u'\n'));
    for (qint64 n = 0;; ++n) {
        QFuture<DictionaryManager::PreparedImport> prepared =
            runOnPool(nullptr, [base = w.chain.dictionary()->importBase(), read] {
                return DictionaryManager::prepareImport(base, read, std::nullopt);
            });
        w.chain.dictionary()->applyImport(prepared.result());
        say(QByteArray::number(n) + " -");
    }
}

int importWhileWorking(const QString& folder)
{
    Paths::setAppDataDirForTesting(folder);
    Wired w(folder);
    DictionaryManager& dictionary = *w.chain.dictionary();
    qint64 n = 0;
    QObject::connect(&dictionary, &DictionaryManager::importWritten, [&n] { say(QByteArray::number(n++) + " -"); });
    QStringList lines;
    for (int i = 0; i < BulkTerms::maxTerms; ++i)
        lines << QStringLiteral("%1 (hint)").arg(i).leftJustified(500, u't');
    const BulkTerms read = BulkTerms::read(lines.join(u'\n'));
    QRandomGenerator random(7);
    for (int k = 0;; ++k) {
        QFuture<DictionaryManager::PreparedImport> prepared =
            runOnPool(nullptr, [base = dictionary.importBase(), read] {
                return DictionaryManager::prepareImport(base, read, {});
            });
        dictionary.applyImport(prepared.result(), UserDefaults::Group::OverTurns);
        for (int turns = random.bounded(12); turns > 0 && dictionary.importWriting(); --turns)
            QCoreApplication::processEvents();
        const QByteArray started =
            w.store.lifecycle().startTask(QStringLiteral("Task %1").arg(k)).value_or(QString()).toUtf8();
        say(QByteArray::number(n++) + ' ' + started);
        while (dictionary.importWriting())
            QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == u"work")
        return workForever(args[2], args[3].toUInt());
    if (args.size() >= 3 && args[1] == u"import")
        return importForever(args[2]);
    if (args.size() >= 3 && args[1] == u"spread")
        return importWhileWorking(args[2]);
    if (args.size() >= 3 && args[1] == u"open") {
        Paths::setAppDataDirForTesting(args[2]);
        Wired w(args[2]);
        say(QByteArray::number(w.store.timeEntries().size()));
        return 0;
    }
    return 2;
}
