// The composition root: the one place where the app's objects are created and wired.
#include "AppNotices.h"
#include "HomeModels.h"
#include "QuickRenderer.h"
#include "RootModel.h"
#include "SidebarModel.h"
#include "WindowFront.h"
#include "backend/AuthService.h"
#include "backend/BackendContext.h"
#include "backend/BackendTrust.h"
#include "backend/ProfileUpload.h"
#include "backend/SSEStream.h"
#include "backend/SuppressionWindow.h"
#include "backend/SyncOutbox.h"
#include "backend/SyncService.h"
#include "backend/TokenStore.h"
#include "platform/AppearanceSource.h"
#include "platform/Clock.h"
#include "platform/InstanceLock.h"
#include "platform/NotificationCenter.h"
#include "platform/PocketSphinxRecognizer.h"
#include "platform/desktop/LinuxPermissionService.h"
#include "platform/Paths.h"
#include "platform/SecretServiceStore.h"
#include "platform/SingleInstance.h"
#include "platform/SqliteUserDefaults.h"
#include "platform/LinuxSystemEvents.h"
#include "platform/SystemLog.h"
#include "platform/UseLiteEmbedding.h"
#include "platform/desktop/FfmpegCaptureWriter.h"
#include "platform/desktop/MprisMediaPlayers.h"
#include "platform/desktop/QtAudioInput.h"
#include "platform/desktop/X11HotkeySource.h"
#include "store/AppStore.h"
#include "store/DictionaryManager.h"
#include "telemetry/Analytics.h"
#include "telemetry/CrashReporter.h"
#include "telemetry/VoiceAnalytics.h"
#include "telemetry/VoiceAnalyticsLog.h"
#include "ui/day/DayView.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/design/DesignFonts.h"
#include "ui/design/LocalCalendar.h"
#include "ui/design/ThemeManager.h"
#include "ui/design/TimeTick.h"
#include "voice/parse/LocalVoiceParser.h"
#include "voice/parse/SpokenCommands.h"
#include "voice/parse/VoiceParseService.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include "voice/VoiceManager.h"

#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>


#include <cstdio>

Q_IMPORT_QML_PLUGIN(PendroPlugin)

namespace {

const QString noticeTitle = QStringLiteral("Pendro");

// Says why the app stops before it has written anything, in a window of its own
// that stays until the user has read it.
int refuseToStart(const QString& why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    ThemeManager theme(nullptr, nullptr);
    AppNotices notices;
    notices.post(noticeTitle, why);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({
        {QStringLiteral("theme"), QVariant::fromValue(&theme)},
        {QStringLiteral("notices"), QVariant::fromValue(&notices)},
    });
    engine.load(QUrl(QStringLiteral("qrc:/Pendro/app/StartRefusal.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    QGuiApplication::setQuitOnLastWindowClosed(true);
    QObject::connect(&notices, &AppNotices::changed, &notices, [] { QCoreApplication::quit(); });
    QGuiApplication::exec();
    return 1;
}

// At quit the event loop has ended: the window comes forward and a loop of its
// own runs until the notices are read.
void waitForNotices(AppNotices& notices, QQmlApplicationEngine& engine)
{
    if (!notices.pending())
        return;
    for (QObject* object : engine.rootObjects()) {
        if (auto* window = qobject_cast<QWindow*>(object)) {
            window->show();
            window->raise();
            window->requestActivate();
        }
    }
    QEventLoop loop;
    QObject::connect(&notices, &AppNotices::changed, &loop, [&] {
        if (!notices.pending())
            loop.quit();
    });
    loop.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // The global hotkey needs X11: under Wayland the app runs through XWayland.
    if (X11HotkeySource::waylandSession() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QuickRenderer::applyForThisMachine();
    QGuiApplication::setApplicationName(QStringLiteral("Pendro"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("pendro.app"));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.pendro.Pendro"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("app.pendro.Pendro")));
    // Closing the window leaves the app running (its tray item and hotkey); a
    // second launch brings the window back.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    SystemLog::install();
    if (const DesignFonts::Loaded fonts = DesignFonts::load(); !fonts.ok())
        qWarning("fonts missing, layout may differ: %s", qPrintable(fonts.missingFiles.join(QStringLiteral(", "))));

    if (const QString error = Paths::appDataDirError(); !error.isEmpty())
        return refuseToStart(error);
    SingleInstance singleInstance(Paths::appDataDir());
    if (singleInstance.askRunningCopyToShow())
        return 0; // the running copy comes forward instead
    InstanceLock instance(Paths::appDataDir());
    if (!instance.tryLock())
        return refuseToStart(instance.errorText());
    singleInstance.listen();

    SystemClock clock;
    SqliteUserDefaults defaults(Paths::defaultsFile());
    LinuxSystemEvents systemEvents;
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &systemEvents, [&](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            systemEvents.emitDidBecomeActive();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &systemEvents, &SystemEvents::emitWillTerminate);

    NotificationCenter notifications;
    // Secure storage is read once, in the background: the window never waits for
    // it. Without a Secret Service the user stays signed out (the log says why).
    SecretServiceStore secrets;
    TokenStore tokens(secrets, keychainService());
    QCoro::Task<> sessionRead = tokens.load();
    QNetworkAccessManager network;
    BackendContext backend;
    backend.baseUrl = backendBaseURL();
    backend.network = &network;
    backend.tokens = &tokens;
    backend.clock = &clock;
    backend.notifications = &notifications;
    backend.tls = backendTls();

    TimeTick timeTick(clock.now());
    SuppressionWindow suppression(clock);
    SyncOutbox::Dependencies outboxDeps;
    outboxDeps.defaults = &defaults;
    outboxDeps.clock = &clock;
    outboxDeps.systemEvents = &systemEvents;
    outboxDeps.suppression = &suppression;
    outboxDeps.backend = &backend; // sends with the stored token, read afresh for each operation
    SyncService* syncService = nullptr; // made next: it needs the outbox
    outboxDeps.onUnauthorized = [&syncService](const QString& sentToken) {
        if (syncService)
            syncService->handleUnauthorized(sentToken);
    };
    SyncOutbox outbox(outboxDeps);
    SyncService::Dependencies syncDeps{&outbox, &clock};
    syncDeps.backend = &backend;
    SyncService sync(syncDeps);
    syncService = &sync;
    DictionaryManager dictionary({&defaults, &clock, &sync, &outbox, &suppression});
    SSEStream::Dependencies streamDeps;
    streamDeps.backend = &backend;
    streamDeps.suppression = &suppression;
    streamDeps.outbox = &outbox;
    streamDeps.systemEvents = &systemEvents;
    streamDeps.onUnauthorized = [&sync](const std::optional<QString>& sentToken) { sync.handleUnauthorized(sentToken); };
    SSEStream stream(streamDeps);
    AuthService* authService = nullptr; // made after the store: signing out resets it
    AppStore::Dependencies storeDeps{&defaults, &clock, &timeTick};
    storeDeps.sync = &sync;
    storeDeps.outbox = &outbox;
    storeDeps.suppression = &suppression;
    storeDeps.dictionary = &dictionary;
    storeDeps.tokens = &tokens;
    storeDeps.stream = &stream;
    storeDeps.systemEvents = &systemEvents;
    storeDeps.notifications = &notifications;
    storeDeps.clearSession = [&authService] {
        if (authService)
            authService->clearSession();
    };
    storeDeps.startLater = true; // read once the first frame is on screen
    AppStore store(storeDeps);
    // Telemetry: what an earlier run left behind is reported, then this run is watched.
    Analytics analytics({Paths::file(Analytics::bufferFileName), &defaults, &backend});
    VoiceAnalytics voiceAnalytics(Paths::file(VoiceAnalytics::bufferFileName), &backend);
    CrashReporter crashReporter({&analytics, Paths::appDataDir(), QCoreApplication::applicationVersion()});
    crashReporter.reportPendingCrash();
    crashReporter.install();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &analytics, &Analytics::flush);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &voiceAnalytics, &VoiceAnalytics::flush);
    AuthService::Dependencies authDeps;
    authDeps.backend = &backend;
    authDeps.defaults = &defaults;
    authDeps.analytics = &analytics;
    authDeps.voiceAnalytics = &voiceAnalytics;
    authDeps.hooks.rebindOutbox = [&outbox] { outbox.rebindToCurrentUser(); };
    authDeps.hooks.resetStore = [&store] { store.resetForSignOut(); };
    authDeps.hooks.stopChangeStream = [&stream] { stream.stop(); };
    AuthService auth(authDeps);
    authService = &auth;
    // Starts loading its model on its own thread now, not at the first key press.
    PocketSphinxRecognizer speechRecognizer({QString(), spokenCommands()});

    // The desktop's voice parts, behind their interfaces, for the voice engine.
    X11HotkeySource hotkeys(clock);
    QtAudioInput microphone;
    FfmpegCaptureWriter recordings(Paths::file(QStringLiteral("recordings")));
    MprisMediaPlayers mediaPlayers(QDBusConnection::sessionBus(), defaults);

    // The app's own background work; Qt's global pool is left to its painter.
    QThreadPool backgroundWork;
    VoiceManager::Dependencies voiceDeps;
    voiceDeps.defaults = &defaults;
    voiceDeps.clock = &clock;
    voiceDeps.store = &store;
    voiceDeps.dictionary = &dictionary;
    voiceDeps.hotkeys = &hotkeys;
    voiceDeps.audio = &microphone;
    voiceDeps.capture = &recordings;
    voiceDeps.media = &mediaPlayers;
    voiceDeps.recognizer = &speechRecognizer;
    // The parser's sentence vectors are built in the background, before the first command.
    LocalVoiceParser voiceParser(UseLiteEmbedding::provider());
    voiceParser.warmUp(&backgroundWork);
    voiceDeps.localParser = &voiceParser;
    voiceDeps.workers = &backgroundWork;
    const auto voiceUnauthorized = [&sync](const QString& sentToken) { sync.handleUnauthorized(sentToken); };
    VoiceParseService voiceParse({&backend, &dictionary, voiceUnauthorized});
    voiceDeps.backend = &backend;
    voiceDeps.parseService = &voiceParse;
    voiceDeps.handleUnauthorized = voiceUnauthorized;
    VoiceAnalyticsLog voiceLog(voiceAnalytics);
    voiceDeps.log = &voiceLog;
    VoiceManager voice(voiceDeps);
    voice.setUp();

    // The day view's models, handed to DayPage in the home page's "dayListSlot".
    LocalCalendar calendar(&clock);
    DayView dayView({&store, &timeTick, &clock, &calendar, &defaults});

    // The profile answers not yet sent go up whenever a session is at hand.
    ProfileUpload profileUpload({&backend, &defaults});

    // Onboarding, shown by the window's root until it is completed.
    LinuxPermissionService permissions;
    OnboardingState::Dependencies onboardingDeps;
    onboardingDeps.defaults = &defaults;
    onboardingDeps.notifications = &notifications;
    onboardingDeps.auth = &auth;
    onboardingDeps.permissions = &permissions;
    onboardingDeps.clock = &clock;
    onboardingDeps.systemEvents = &systemEvents;
    onboardingDeps.firstPull = [&store] { return store.refreshFromServer(); };
    onboardingDeps.uploadProfile = [&profileUpload](QString token) { return profileUpload.upload(std::move(token)); };
    OnboardingState onboarding(onboardingDeps);

    RootModel::Dependencies rootDeps;
    rootDeps.defaults = &defaults;
    rootDeps.tokens = &tokens;
    rootDeps.notifications = &notifications;
    rootDeps.services.syncPendingProfile = [&profileUpload](const QString& token) { profileUpload.upload(token); };
    rootDeps.content.store = &store;
    rootDeps.content.clock = &clock;
    rootDeps.content.tokens = &tokens;
    rootDeps.content.notifications = &notifications;
    rootDeps.content.launchPull = [&store] { store.refreshFromServer(); };
    RootModel root(rootDeps);
    QCoro::connect(std::move(sessionRead), &root, [&root] { root.sessionLoaded(); });

    // The main window's parts.
    PortalAppearanceSource appearance;
    ThemeManager theme(&defaults, &appearance);
    SidebarModel sidebar({&defaults, &tokens, &outbox, &notifications});
    GreetingModel greeting(&clock, &defaults, &notifications, &systemEvents);
    DayStripModel dayStrip(&store);
    InputBarModel inputBar(&store, &defaults, &notifications);

    AppNotices notices;
    QQmlApplicationEngine engine;
    // the module's own QML types are found through its qmldir in the resources
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({
        {QStringLiteral("theme"), QVariant::fromValue(&theme)},
        {QStringLiteral("calendar"), QVariant::fromValue(&calendar)},
        {QStringLiteral("rootModel"), QVariant::fromValue(&root)},
        {QStringLiteral("sidebar"), QVariant::fromValue(&sidebar)},
        {QStringLiteral("greeting"), QVariant::fromValue(&greeting)},
        {QStringLiteral("dayStrip"), QVariant::fromValue(&dayStrip)},
        {QStringLiteral("inputBar"), QVariant::fromValue(&inputBar)},
        {QStringLiteral("voice"), QVariant::fromValue(&voice)},
        {QStringLiteral("day"), QVariant::fromValue(&dayView)},
        {QStringLiteral("onboarding"), QVariant::fromValue(&onboarding)},
        {QStringLiteral("notices"), QVariant::fromValue(&notices)},
    });
    engine.load(QUrl(QStringLiteral("qrc:/Pendro/app/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    QObject::connect(&defaults, &SqliteUserDefaults::fullCheckFinished, &app, [&notices](bool damaged) {
        if (damaged)
            notices.post(noticeTitle, QStringLiteral("Pendro's data file is damaged. It will be kept aside the next "
                                                     "time Pendro starts, and Pendro will begin with a fresh one."));
    });
    // The window appears at once; the store reads its records (the last days) and the
    // file's full check begins right after its first frame.
    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first())) {
        QObject::connect(window, &QQuickWindow::frameSwapped, &store, [&store, &defaults] {
            QTimer::singleShot(0, &store, [&store, &defaults] {
                store.start();
                defaults.releaseCache(); // the launch's reads are done
                defaults.startFullCheck();
            });
        }, Qt::SingleShotConnection);
    }
    QTimer::singleShot(500, &store, [&store] { store.start(); }); // should no frame come
    root.appear();
    bringWindowsForwardOnRequest(singleInstance, engine);
    if (const QString kept = defaults.damagedFileKeptAt(); !kept.isEmpty())
        notices.post(noticeTitle, QStringLiteral("Pendro's data file was damaged and could not be read. It was kept as "
                                                 "\"%1\" and Pendro started with a fresh one.")
                                      .arg(kept));
    const QString waylandNoticeKey = QStringLiteral("pendro.voice.waylandHotkeyNoticeShown");
    if (X11HotkeySource::waylandSession() && !defaults.boolean(waylandNoticeKey).value_or(false)) {
        defaults.setBool(waylandNoticeKey, true);
        notices.post(noticeTitle, QStringLiteral("The push-to-talk hotkey works everywhere only in an X11 session. "
                                                 "Under Wayland it works while a Pendro window has the focus."));
    }
    // Whatever is still unsaved gets one last try; the user hears if it is lost.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &store, [&store, &notices, &engine] {
        if (store.retrySave())
            return;
        qCritical("Pendro could not save your latest changes before quitting.");
        notices.post(noticeTitle, QStringLiteral("Your latest changes could not be saved before quitting."));
        waitForNotices(notices, engine);
    });
    return app.exec();
}
