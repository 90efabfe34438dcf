#pragma once

#include "Desktop.h"
#include "backend/StoreAssembly.h"

#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AIService;
class AIViewServices;
class AppNotices;
class AppStore;
class Analytics;
class AuthService;
class DayStripModel;
class DayView;
class DictionaryManager;
class GreetingModel;
class InputBarModel;
class LocalCalendar;
class NotificationCenter;
class OnboardingState;
class PacedIncubation;
class ProfileUpload;
class ProjectPagesServices;
class QNetworkAccessManager;
class QQmlApplicationEngine;
class QQuickWindow;
class QThreadPool;
class QuitGuard;
class ReportExporter;
class SaveDialogModel;
class WindowFileChooser;
class ReportServices;
class RootModel;
class SidebarModel;
class SignInServices;
class SettingsModel;
class VoiceSettingsModel;
class SqliteUserDefaults;
class StartSequence;
class SuppressionWindow;
class SyncOutbox;
class ThemeManager;
class TimeTick;
class TokenStore;
class UserDefaults;
class VoiceAnalytics;
class VoiceAnalyticsLog;
class VoiceManager;
class VoiceParseService;
class VoicePanel;
class CrashReporter;
class DamageNotices;
class LocalVoiceParser;
class MenuBarController;
class Updater;
struct BackendContext;

// The app as it runs: every service, model and window made and wired once, in one
// place. `main()` runs it over the Linux desktop; the window tests and benchmarks
// run the same object over fakes of the desktop, a manual clock and a local
// backend. The data folder is the one `Paths` names.
class Composition
{
public:
    struct Inputs
    {
        // Made once the defaults file is open (the media players read a setting).
        std::function<std::unique_ptr<Desktop>(const UserDefaults&)> makeDesktop;
        QString keychainService;
        // Empty: nothing to sign in to; the app works on this computer alone.
        QString backendUrl;
        std::optional<QSslConfiguration> backendTls;
        QString version;
        QString build;
        // The release feed (https); empty: this build does not check for updates.
        QString updateFeedUrl;
        std::optional<QSslConfiguration> updateFeedTls; // none: the system's trust
    };

    explicit Composition(Inputs inputs);
    ~Composition();
    Composition(const Composition&) = delete;
    Composition& operator=(const Composition&) = delete;

    // Loads the main window and starts what follows its first frame: the store's
    // read, the defaults file's full check, the services once onboarding is done.
    // False when the window could not be made.
    bool showWindow();
    // Why the data file could not be opened (empty when it is open): the app must
    // not start then, and nothing else was made.
    QString openError() const;
    // The last save retry, as at every quit (the user hears when it fails), and the
    // analytics' last uploads, waited for at most 2 s.
    void aboutToQuit();

    QQmlApplicationEngine& engine() { return *m_engine; }
    QQuickWindow* window() const;

    Desktop& desktop() { return *m_desktop; }
    SqliteUserDefaults& defaults() { return *m_defaults; }
    NotificationCenter& notifications() { return *m_notifications; }
    TokenStore& tokens() { return *m_tokens; }
    SyncOutbox& outbox() { return m_chain->outbox(); }
    AppStore& store() { return *m_chain->store(); }
    Analytics& analytics() { return *m_analytics; }
    AuthService& auth() { return *m_chain->auth(); }
    VoiceManager& voice() { return *m_voice; }
    RootModel& root() { return *m_root; }
    OnboardingState& onboarding() { return *m_onboarding; }
    AppNotices& notices() { return *m_notices; }
    ThemeManager& theme() { return *m_theme; }
    DayView& day() { return *m_dayView; }
    SignInServices& signIn() { return *m_signIn; }
    Updater& updater() { return *m_updater; }
    MenuBarController& menuBar() { return *m_menuBar; }
    AIViewServices& aiViews() { return *m_aiViews; }
    SettingsModel& settings() { return *m_settings; }
    VoiceSettingsModel& voiceSettings() { return *m_voiceSettings; }
    ReportServices& reports() { return *m_reports; }
    ProjectPagesServices& projectPages() { return *m_projectPages; }
    DictionaryManager& dictionary() { return *m_chain->dictionary(); }

private:
    class Shell;
    void makeVoicePanel();

    Inputs m_inputs;
    std::unique_ptr<SqliteUserDefaults> m_defaults;
    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<NotificationCenter> m_notifications;
    std::unique_ptr<TokenStore> m_tokens;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<BackendContext> m_backend;
    std::unique_ptr<TimeTick> m_tick;
    std::unique_ptr<SuppressionWindow> m_suppression;
    // Outlives what hands it work (the store's reads, the sync service's decoding).
    std::unique_ptr<QThreadPool> m_backgroundWork;
    std::unique_ptr<StoreAssembly> m_chain;
    std::unique_ptr<Analytics> m_analytics;
    std::unique_ptr<VoiceAnalytics> m_voiceAnalytics;
    std::unique_ptr<CrashReporter> m_crashReporter;
    std::unique_ptr<LocalVoiceParser> m_voiceParser;
    std::unique_ptr<VoiceParseService> m_voiceParse;
    std::unique_ptr<VoiceAnalyticsLog> m_voiceLog;
    std::unique_ptr<VoiceManager> m_voice;
    std::unique_ptr<VoicePanel> m_voicePanel; // while voice is set up
    std::unique_ptr<LocalCalendar> m_calendar;
    std::unique_ptr<DayView> m_dayView;
    std::unique_ptr<AIService> m_ai;
    std::unique_ptr<AIViewServices> m_aiViews;
    std::unique_ptr<ProfileUpload> m_profileUpload;
    std::unique_ptr<SignInServices> m_signIn;
    std::unique_ptr<ProjectPagesServices> m_projectPages;
    std::unique_ptr<OnboardingState> m_onboarding;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<MenuBarController> m_menuBar;
    std::unique_ptr<Shell> m_shell;
    std::unique_ptr<RootModel> m_root;
    std::unique_ptr<ThemeManager> m_theme;
    std::unique_ptr<SidebarModel> m_sidebar;
    std::unique_ptr<GreetingModel> m_greeting;
    std::unique_ptr<DayStripModel> m_dayStrip;
    std::unique_ptr<InputBarModel> m_inputBar;
    std::unique_ptr<AppNotices> m_notices;
    std::unique_ptr<SettingsModel> m_settings;
    std::unique_ptr<VoiceSettingsModel> m_voiceSettings;
    std::unique_ptr<SaveDialogModel> m_saveDialog;
    std::unique_ptr<WindowFileChooser> m_files;
    std::unique_ptr<ReportExporter> m_exporter;
    std::unique_ptr<ReportServices> m_reports;
    std::unique_ptr<DamageNotices> m_damageNotices;
    std::unique_ptr<QuitGuard> m_quitGuard;
    std::unique_ptr<StartSequence> m_start;        // once the window is made
    std::unique_ptr<PacedIncubation> m_incubation; // the engine's
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};
