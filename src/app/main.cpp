// The composition root: the one place where the app's objects are created and wired.
#include "backend/SuppressionWindow.h"
#include "backend/SyncOutbox.h"
#include "backend/SyncService.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SqliteUserDefaults.h"
#include "platform/SystemEvents.h"
#include "platform/SystemLog.h"
#include "store/AppStore.h"
#include "store/DictionaryManager.h"
#include "ui/day/TaskCardsModel.h"
#include "ui/design/TimeTick.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(PendroPlugin)

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pendro"));
    QApplication::setOrganizationDomain(QStringLiteral("pendro.app"));
    QApplication::setQuitOnLastWindowClosed(true);
    SystemLog::install();

    SystemClock clock;
    SqliteUserDefaults defaults(Paths::defaultsFile());
    LinuxSystemEvents systemEvents;
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &systemEvents, [&](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            systemEvents.emitDidBecomeActive();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &systemEvents, &SystemEvents::emitWillTerminate);

    TimeTick timeTick(clock.now());
    SuppressionWindow suppression(clock);
    SyncOutbox::Dependencies outboxDeps;
    outboxDeps.defaults = &defaults;
    outboxDeps.clock = &clock;
    outboxDeps.systemEvents = &systemEvents;
    outboxDeps.suppression = &suppression;
    SyncOutbox outbox(outboxDeps);
    SyncService sync({&outbox, &clock});
    DictionaryManager dictionary({&defaults, &clock, &sync, &outbox, &suppression});
    AppStore::Dependencies storeDeps{&defaults, &clock, &timeTick};
    storeDeps.sync = &sync;
    storeDeps.outbox = &outbox;
    storeDeps.suppression = &suppression;
    storeDeps.dictionary = &dictionary;
    AppStore store(storeDeps);
    TaskCardsModel taskCards(&store, &timeTick);

    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("taskCards"), QVariant::fromValue(&taskCards)}});
    engine.load(QUrl(QStringLiteral("qrc:/Pendro/app/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
