#include "Composition.h"

#include "DamageNotices.h"
#include "HeapTrim.h"
#include "MenuBarController.h"
#include "PacedIncubation.h"
#include "QuitGuard.h"
#include "StartSequence.h"
#include "WindowFileChooser.h"
#include "WindowFront.h"
#include "backend/AIService.h"
#include "backend/AuthService.h"
#include "backend/ProfileUpload.h"
#include "net/BackendContext.h"
#include "net/TokenStore.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/SqliteUserDefaults.h"
#include "platform/SystemEvents.h"
#include "reports/ReportExport.h"
#include "reports/pdf/PdfExport.h"
#include "store/AppStore.h"
#include "store/DictionaryImport.h"
#include "store/DictionaryManager.h"
#include "store/StoreReconciler.h"
#include "store/SuppressionWindow.h"
#include "store/SyncOutbox.h"
#include "store/TimeTick.h"
#include "telemetry/Analytics.h"
#include "telemetry/CrashReporter.h"
#include "telemetry/SignOutReset.h"
#include "telemetry/VoiceAnalytics.h"
#include "telemetry/VoiceAnalyticsLog.h"
#include "ui/account/SignInServices.h"
#include "ui/day/DayView.h"
#include "ui/design/LocalCalendar.h"
#include "ui/design/SaveDialogModel.h"
#include "ui/design/ThemeManager.h"
#include "ui/design/WindowExposure.h"
#include "ui/home/HomeModels.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/projects/ProjectPagesServices.h"
#include "ui/reports/AIViewServices.h"
#include "ui/reports/ReportServices.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/VoiceSettingsModel.h"
#include "ui/shell/AppNotices.h"
#include "ui/shell/RootModel.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/SidebarModel.h"
#include "ui/shell/Updater.h"
#include "ui/voice/VoicePanel.h"
#include "voice/VoiceManager.h"
#include "voice/parse/LocalVoiceParser.h"
#include "voice/parse/VoiceParseService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QThreadPool>
#include <chrono>
#include <memory>

namespace {

// What QML makes asynchronously, per turn of the event loop: with the frame a
// turn may draw besides, within the 16 ms of a frame.
constexpr std::chrono::milliseconds incubationSlice{4};

} // namespace

// What the window's root starts: the voice engine, the profile upload, analytics
// and the launch pull.
class Composition::Shell final : public ShellServices
{
public:
    explicit Shell(Composition& app) : m_app(app), m_trim(*app.m_backgroundWork, trimQuiet) {}
    void watchInput(QWindow* window) { m_trim.watch(window); }

    void installTray() override { m_app.m_menuBar->install(); }
    void startUpdater() override { m_app.m_updater->start(); }

    void setUpVoice() override
    {
        const bool first = !m_app.m_voice->isSetUp();
        m_app.m_voice->setUp();
        if (first)
            m_app.makeVoicePanel();
    }
    void tearDownVoice() override
    {
        m_app.m_voice->tearDown();
        m_app.m_voicePanel.reset();
    }
    void syncPendingProfile(const QString& token) override { m_app.m_signIn->uploadProfile()(token); }
    void logEvent(const QString& name, const QJsonObject& properties) override
    {
        m_app.m_analytics->log(name, properties);
    }
    void launchPull() override { m_app.store().reconciler().refreshFromServer(); }
    void releaseLeftPage() override
    {
        // The page's objects go; its compiled types stay: trimming the engine's type
        // cache here crashed now and then in Qt's type loader (a page chosen while
        // the last one was still being let go).
        m_app.m_engine->collectGarbage();
        // A page's reads fill the database's page cache (up to 2 MB) that saves rarely need.
        m_app.m_defaults->releaseCache();
        m_trim.request();
    }

private:
    static constexpr std::chrono::milliseconds trimQuiet{1000};

    Composition& m_app;
    HeapTrim m_trim;
};

Composition::Composition(Inputs inputs) : m_inputs(std::move(inputs))
{
    m_defaults = std::make_unique<SqliteUserDefaults>(Paths::defaultsFile());
    // A store that cannot be opened must not start as new over the user's data.
    if (!m_defaults->openError().isEmpty())
        return;
    m_desktop = m_inputs.makeDesktop(*m_defaults);
    Desktop& desktop = *m_desktop;
    Clock& clock = *desktop.clock;
    m_notifications = std::make_unique<NotificationCenter>();

    // Secure storage is read once, in the background: the window never waits for
    // it. Without a Secret Service the user stays signed out (the log says why).
    m_tokens = std::make_unique<TokenStore>(*desktop.secrets, m_inputs.keychainService);
    QCoro::Task<> sessionRead = m_tokens->load();
    m_network = std::make_unique<QNetworkAccessManager>();
    m_backend = std::make_unique<BackendContext>();
    m_backend->baseUrl = m_inputs.backendUrl;
    m_backend->network = m_network.get();
    m_backend->tokens = m_tokens.get();
    m_backend->clock = &clock;
    m_backend->notifications = m_notifications.get();
    m_backend->tls = m_inputs.backendTls;

    m_tick = std::make_unique<TimeTick>(clock.now());
    m_suppression = std::make_unique<SuppressionWindow>(clock);
    // The app's own background work; Qt's global pool is left to its painter.
    m_backgroundWork = std::make_unique<QThreadPool>();
    StoreAssembly::Dependencies chainDeps;
    chainDeps.defaults = m_defaults.get();
    chainDeps.clock = &clock;
    chainDeps.tick = m_tick.get();
    chainDeps.suppression = m_suppression.get();
    chainDeps.backend = m_backend.get();
    chainDeps.tokens = m_tokens.get();
    chainDeps.systemEvents = desktop.systemEvents;
    chainDeps.notifications = m_notifications.get();
    chainDeps.workers = m_backgroundWork.get();
    chainDeps.resetTelemetry = [this] { resetTelemetryForSignOut(*m_voiceAnalytics, *m_analytics); };
    StoreAssembly::Options chainOptions;
    chainOptions.startLater = true; // read once the first frame is on screen
    // A build without a backend queues as a signed-out user does, and never sends:
    // the queue is what a later build with a backend uploads at its first sign-in,
    // and what keeps that sign-in's first pull from taking the records for gone.
    m_chain = std::make_unique<StoreAssembly>(chainDeps, chainOptions);

    // Telemetry: what an earlier run left behind is reported, then this run is watched.
    m_analytics = std::make_unique<Analytics>(Analytics::Dependencies{
        Paths::file(Analytics::bufferFileName), m_defaults.get(), m_backend.get(), m_inputs.version});
    m_voiceAnalytics = std::make_unique<VoiceAnalytics>(Paths::file(VoiceAnalytics::bufferFileName), m_backend.get());
    CrashReporter::Dependencies crashDeps;
    crashDeps.analytics = m_analytics.get();
    crashDeps.folder = Paths::appDataDir();
    crashDeps.appVersion = m_inputs.version;
    crashDeps.build = m_inputs.build;
    m_crashReporter = std::make_unique<CrashReporter>(crashDeps);
    m_crashReporter->reportPendingCrash();
    m_crashReporter->install();

    m_voiceParser = std::make_unique<LocalVoiceParser>(desktop.embedding);
    const std::function<void(const QString&)> voiceUnauthorized = m_chain->onUnauthorized();
    m_voiceParse = std::make_unique<VoiceParseService>(
        VoiceParseService::Dependencies{m_backend.get(), &dictionary(), voiceUnauthorized});
    m_voiceLog = std::make_unique<VoiceAnalyticsLog>(*m_voiceAnalytics);
    VoiceManager::Dependencies voiceDeps;
    voiceDeps.defaults = m_defaults.get();
    voiceDeps.clock = &clock;
    voiceDeps.store = &store();
    voiceDeps.dictionary = &dictionary();
    voiceDeps.hotkeys = desktop.hotkeys;
    voiceDeps.audio = desktop.audio;
    voiceDeps.capture = desktop.capture;
    voiceDeps.media = desktop.media;
    voiceDeps.recognizer = desktop.recognizer;
    voiceDeps.localParser = m_voiceParser.get();
    voiceDeps.workers = m_backgroundWork.get();
    voiceDeps.backend = m_backend.get();
    voiceDeps.parseService = m_voiceParse.get();
    voiceDeps.handleUnauthorized = voiceUnauthorized;
    voiceDeps.log = m_voiceLog.get();
    m_voice = std::make_unique<VoiceManager>(voiceDeps); // set up once onboarding is done

    // The day view's models, handed to DayPage in the home page's "dayListSlot".
    m_calendar = std::make_unique<LocalCalendar>(&clock);
    m_dayView = std::make_unique<DayView>(
        DayView::Dependencies{&store(), m_tick.get(), &clock, m_calendar.get(), m_defaults.get()});

    // The assistant: the home page's summary card, the reports page's narrative
    // (`m_aiViews->narrativeFetch()`) and its question bar. A build that names no
    // backend has none, and its views leave no room for one.
    if (m_backend->isConfigured()) {
        m_ai = std::make_unique<AIService>(AIService::Dependencies{m_backend.get(), m_chain->onUnauthorized()});
        m_aiViews = std::make_unique<AIViewServices>(*m_ai, store(), clock);
    }

    // The profile answers not yet sent go up whenever a session is at hand.
    m_profileUpload = std::make_unique<ProfileUpload>(ProfileUpload::Dependencies{m_backend.get(), m_defaults.get()});

    // Every sign-in page works over these; their upload is the one every session start sends.
    m_signIn =
        std::make_unique<SignInServices>(auth(), store(), *m_tokens, outbox(), *m_notifications, *m_defaults, clock,
                                         [this](QString token) { return m_profileUpload->upload(std::move(token)); });

    // The projects page and the dictionary page work over these.
    m_projectPages = std::make_unique<ProjectPagesServices>(store(), dictionary(), clock, m_backgroundWork.get());

    // Onboarding, shown by the window's root until it is completed.
    OnboardingState::Dependencies onboardingDeps;
    onboardingDeps.defaults = m_defaults.get();
    onboardingDeps.notifications = m_notifications.get();
    onboardingDeps.auth = &auth();
    onboardingDeps.permissions = desktop.permissions;
    onboardingDeps.clock = &clock;
    onboardingDeps.systemEvents = desktop.systemEvents;
    onboardingDeps.heldKeys = desktop.heldKeys;
    onboardingDeps.hasBackend = m_backend->isConfigured();
    onboardingDeps.firstPull = [this] { return store().reconciler().refreshFromServer(); };
    onboardingDeps.uploadProfile = m_signIn->uploadProfile();
    m_onboarding = std::make_unique<OnboardingState>(onboardingDeps);
    // The hotkey being recorded must not start a listening.
    HotkeyRecorder* recorder = m_onboarding->hotkey();
    QObject::connect(recorder, &HotkeyRecorder::changed, m_voice.get(),
                     [this, recorder] { m_voice->setHotkeySuspended(recorder->recording()); });

    // The update check and the tray item, installed and started by the first bootstrap.
    Updater::Dependencies updaterDeps;
    updaterDeps.network = m_network.get();
    updaterDeps.feedUrl = m_inputs.updateFeedUrl;
    updaterDeps.tls = m_inputs.updateFeedTls;
    updaterDeps.currentVersion = m_inputs.version;
    updaterDeps.urls = desktop.urls;
    updaterDeps.logEvent = [this](const QString& event) { m_analytics->log(event, {}); };
    m_updater = std::make_unique<Updater>(updaterDeps);
    MenuBarController::Dependencies menuBarDeps;
    menuBarDeps.store = &store();
    menuBarDeps.tick = m_tick.get();
    menuBarDeps.defaults = m_defaults.get();
    menuBarDeps.clock = &clock;
    menuBarDeps.updater = m_updater.get();
    menuBarDeps.tray = desktop.tray;
    menuBarDeps.openMainWindow = [this] {
        if (m_engine)
            bringWindowsForward(*m_engine);
    };
    menuBarDeps.quit = [] { QCoreApplication::quit(); };
    m_menuBar = std::make_unique<MenuBarController>(menuBarDeps);

    m_shell = std::make_unique<Shell>(*this);
    RootModel::Dependencies rootDeps;
    rootDeps.defaults = m_defaults.get();
    rootDeps.tokens = m_tokens.get();
    rootDeps.notifications = m_notifications.get();
    rootDeps.hasBackend = m_backend->isConfigured();
    rootDeps.content.store = &store();
    rootDeps.content.clock = &clock;
    rootDeps.content.tokens = m_tokens.get();
    rootDeps.content.notifications = m_notifications.get();
    m_root = std::make_unique<RootModel>(rootDeps, *m_shell);
    QCoro::connect(std::move(sessionRead), m_root.get(), [this] { m_root->sessionLoaded(); });

    // The main window's parts.
    m_theme = std::make_unique<ThemeManager>(m_defaults.get(), desktop.appearance);
    m_sidebar = std::make_unique<SidebarModel>(SidebarModel::Dependencies{
        m_defaults.get(), m_tokens.get(), &outbox(), m_notifications.get(), m_backend->isConfigured()});
    m_greeting = std::make_unique<GreetingModel>(&clock, m_defaults.get(), m_notifications.get(), desktop.systemEvents);
    m_dayStrip = std::make_unique<DayStripModel>(&store());
    m_inputBar = std::make_unique<InputBarModel>(&store(), m_defaults.get(), m_notifications.get());
    m_inputBar->setVoice(m_voice.get());
    m_notices = std::make_unique<AppNotices>();
    m_settings = std::make_unique<SettingsModel>(SettingsModel::Dependencies{
        m_defaults.get(), m_voice.get(), m_inputs.version, m_inputs.build, desktop.heldKeys, desktop.tray});
    m_voiceSettings = std::make_unique<VoiceSettingsModel>(
        VoiceSettingsModel::Dependencies{m_defaults.get(), m_voice.get(), desktop.permissions, desktop.systemEvents});
    // The reports page: its computation on the background workers, its export
    // through the desktop's file chooser (or the window's own save dialog), its
    // narrative from the assistant.
    m_saveDialog = std::make_unique<SaveDialogModel>();
    m_files = std::make_unique<WindowFileChooser>(desktop.files, *m_saveDialog, [this] { return window(); });
    m_exporter = std::make_unique<ReportExporter>(*m_files, [](const ExportRequest& r) {
        return buildPDF(r.entries, r.tasks, r.tags, r.from, r.to, r.now, r.zone);
    });
    ReportServices::Dependencies reportDeps;
    reportDeps.store = &store();
    reportDeps.clock = &clock;
    reportDeps.calendar = m_calendar.get();
    reportDeps.exporter = m_exporter.get();
    reportDeps.workers = m_backgroundWork.get();
    if (m_aiViews)
        reportDeps.narrative = m_aiViews->narrativeFetch();
    m_reports = std::make_unique<ReportServices>(std::move(reportDeps));
    // Damage found while running is salvaged at once; the user hears how it went.
    m_damageNotices = std::make_unique<DamageNotices>(*m_defaults, store(), *m_notices);
    m_quitGuard = std::make_unique<QuitGuard>(
        QuitGuard::Dependencies{[this] { return store().retrySave(); }, m_notices.get(), [this] { return window(); }});
}

Composition::~Composition()
{
    // The windows go before the models they bind to.
    m_voicePanel.reset();
    m_engine.reset();
}

QQuickWindow* Composition::window() const
{
    if (!m_engine || m_engine->rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
}

QString Composition::openError() const
{
    return m_defaults->openError();
}

bool Composition::showWindow()
{
    if (!openError().isEmpty())
        return false;
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // set before the window is made, which would set Qt's own otherwise
    m_incubation = std::make_unique<PacedIncubation>(incubationSlice);
    m_engine->setIncubationController(m_incubation.get());
    // the module's own QML types are found through its qmldir in the resources
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->setInitialProperties({
        {QStringLiteral("theme"), QVariant::fromValue(m_theme.get())},
        {QStringLiteral("calendar"), QVariant::fromValue(m_calendar.get())},
        {QStringLiteral("rootModel"), QVariant::fromValue(m_root.get())},
        {QStringLiteral("sidebar"), QVariant::fromValue(m_sidebar.get())},
        {QStringLiteral("greeting"), QVariant::fromValue(m_greeting.get())},
        {QStringLiteral("dayStrip"), QVariant::fromValue(m_dayStrip.get())},
        {QStringLiteral("inputBar"), QVariant::fromValue(m_inputBar.get())},
        {QStringLiteral("voice"), QVariant::fromValue(m_voice.get())},
        {QStringLiteral("day"), QVariant::fromValue(m_dayView.get())},
        {QStringLiteral("ai"), QVariant::fromValue(m_aiViews.get())},
        {QStringLiteral("onboarding"), QVariant::fromValue(m_onboarding.get())},
        {QStringLiteral("notices"), QVariant::fromValue(m_notices.get())},
        {QStringLiteral("signIn"), QVariant::fromValue(m_signIn.get())},
        {QStringLiteral("updater"), QVariant::fromValue(m_updater.get())},
        {QStringLiteral("settings"), QVariant::fromValue(m_settings.get())},
        {QStringLiteral("voiceSettings"), QVariant::fromValue(m_voiceSettings.get())},
        {QStringLiteral("reports"), QVariant::fromValue(m_reports.get())},
        {QStringLiteral("saveDialog"), QVariant::fromValue(m_saveDialog.get())},
        {QStringLiteral("projectPages"), QVariant::fromValue(m_projectPages.get())},
    });
    m_engine->load(QUrl(QStringLiteral("qrc:/Pendro/app/Main.qml")));
    QQuickWindow* shown = window();
    if (!shown)
        return false;
    // Without a window manager nothing else makes the window active, and its shortcuts
    // (Return to go on in onboarding) would never fire; with one, this is what it does.
    shown->requestActivate();
    m_incubation->followFrames(shown);
    m_shell->watchInput(shown);
    // The window appears at once; the store's read and the file's full check follow its first frame.
    m_start = std::make_unique<StartSequence>(*shown, store(), *m_defaults);
    // Running times move by the second only while the window is on screen; the tray
    // keeps its own once-a-minute beat.
    AppStore* store = &this->store();
    auto* exposure = new WindowExposure(shown);
    exposure->setWindow(shown);
    store->liveTicker().setTicking(exposure->exposed());
    QObject::connect(exposure, &WindowExposure::exposedChanged, store,
                     [store, exposure] { store->liveTicker().setTicking(exposure->exposed()); });
    // The outcome of a check asked for from the tray shows in the window.
    QObject::connect(m_updater.get(), &Updater::resultChanged, m_engine.get(), [this] {
        if (m_updater->resultPending())
            bringWindowsForward(*m_engine);
    });
    m_root->appear();
    m_damageNotices->postStartNotices();
    return true;
}

// The floating voice panel, shown while voice is on.
void Composition::makeVoicePanel()
{
    m_voicePanel = std::make_unique<VoicePanel>(
        VoicePanel::Dependencies{m_engine.get(), m_voice.get(), m_theme.get(), m_desktop->floating});
    VoicePanel* panel = m_voicePanel.get();
    QObject::connect(m_voice.get(), &VoiceManager::enabledChanged, panel, [this, panel] {
        if (m_voice->enabled())
            panel->show();
        else
            panel->close();
    });
    if (m_voice->enabled())
        panel->show();
}

void Composition::aboutToQuit()
{
    if (!openError().isEmpty())
        return;
    m_desktop->systemEvents->emitWillTerminate();
    // Both recorders' last uploads share one bounded wait; what is unanswered by
    // then stays buffered for the next run.
    const QDeadlineTimer uploads(std::chrono::seconds(2));
    m_analytics->flush();
    m_voiceAnalytics->flush();
    // An import the user started is written before the last save: a failure of
    // either is then told by that save.
    m_projectPages->dictionaryImport().finish();
    m_quitGuard->saveBeforeQuit();
    m_voiceAnalytics->finishUploads(uploads);
    m_analytics->stop(std::chrono::duration_cast<std::chrono::milliseconds>(uploads.remainingTimeAsDuration()));
}
