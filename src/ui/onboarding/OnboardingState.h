#pragma once

#include "HotkeyRecorder.h"
#include "platform/Clock.h"
#include "platform/PermissionService.h"
#include "ui/account/EmailCodeSignIn.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AuthService;
class NotificationCenter;
class SystemEvents;
class UserDefaults;

// One run of the first-start walk-through: the page shown, the profile answers,
// what push-to-talk has of the desktop, and the e-mail one-time-code sign-in (in a
// build with a backend; without one the walk-through ends with its questions).
// Completing it stores the answers and "pendro.onboarding.completed" and posts
// "pendroOnboardingCompleted". A new run always starts on the first page.
class OnboardingState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app for each onboarding run")
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY answersChanged)
    Q_PROPERTY(QString useCase READ useCase WRITE setUseCase NOTIFY answersChanged)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY answersChanged)
    Q_PROPERTY(QVariantList roleOptions READ roleOptions CONSTANT)
    Q_PROPERTY(QVariantList useCaseOptions READ useCaseOptions CONSTANT)
    Q_PROPERTY(QVariantList sourceOptions READ sourceOptions CONSTANT)
    Q_PROPERTY(bool micGranted READ micGranted NOTIFY permissionsChanged)
    Q_PROPERTY(bool speechGranted READ speechGranted NOTIFY permissionsChanged)
    Q_PROPERTY(bool globalKeysGranted READ globalKeysGranted NOTIFY permissionsChanged)
    Q_PROPERTY(QVariantList permissionRows READ permissionRows NOTIFY permissionsChanged)
    Q_PROPERTY(HotkeyRecorder* hotkey READ hotkey CONSTANT)
    Q_PROPERTY(QString hotkeyName READ hotkeyName NOTIFY hotkeyChanged)
    Q_PROPERTY(QString hotkeyGlyphs READ hotkeyGlyphs NOTIFY hotkeyChanged)
    Q_PROPERTY(EmailCodeSignIn* codeSignIn READ codeSignIn CONSTANT)
    // The bottom bar.
    Q_PROPERTY(bool showBack READ showBack NOTIFY stepChanged)
    Q_PROPERTY(bool showSkip READ showSkip NOTIFY stepChanged)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY barChanged)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY barChanged)
    Q_PROPERTY(bool done READ done NOTIFY doneChanged)
    // A build without a backend: nothing leaves this computer and there is no account.
    Q_PROPERTY(bool local READ local CONSTANT)
public:
    enum class Step { Welcome, HowItWorks, Permissions, Role, UseCase, Source, SignIn };
    Q_ENUM(Step)

    static constexpr std::chrono::milliseconds permissionPollInterval{2000};

    struct Dependencies
    {
        UserDefaults* defaults = nullptr;
        NotificationCenter* notifications = nullptr;
        AuthService* auth = nullptr;
        PermissionService* permissions = nullptr;
        Clock* clock = nullptr;
        SystemEvents* systemEvents = nullptr; // the app becoming active
        HeldModifierKeys* heldKeys = nullptr; // what the hotkey is recorded from
        bool hasBackend = true;               // false: there is nothing to sign in to
        // The first pull of a new session's data, awaited before onboarding ends.
        std::function<QCoro::Task<>()> firstPull;
        // Sends the pending profile answers with a token; runs after the state is gone.
        std::function<QCoro::Task<>(QString token)> uploadProfile;
    };

    explicit OnboardingState(Dependencies deps, QObject* parent = nullptr);
    ~OnboardingState() override;

    Step step() const { return m_step; }
    int stepCount() const { return int(lastStep()) + 1; }
    QString role() const { return m_role; }
    QString useCase() const { return m_useCase; }
    QString source() const { return m_source; }
    void setRole(const QString& value);
    void setUseCase(const QString& value);
    void setSource(const QString& value);
    static QVariantList roleOptions();
    static QVariantList useCaseOptions();
    static QVariantList sourceOptions();

    bool micGranted() const
    {
        return m_status.value(PermissionService::Need::Microphone) == PermissionService::Status::Granted;
    }
    bool speechGranted() const
    {
        return m_status.value(PermissionService::Need::SpeechRecognition) == PermissionService::Status::Granted;
    }
    bool globalKeysGranted() const
    {
        return m_status.value(PermissionService::Need::GlobalKeys) == PermissionService::Status::Granted;
    }
    QVariantList permissionRows() const;

    HotkeyRecorder* hotkey() { return &m_hotkey; }
    QString hotkeyName() const;
    QString hotkeyGlyphs() const;

    // The sign-in page's steps: a code keeps ASCII digits only, and once it is
    // verified the flow stays busy until onboarding ends.
    EmailCodeSignIn* codeSignIn() { return &m_codeSignIn; }

    bool local() const { return !m_deps.hasBackend; }
    bool showBack() const { return m_step != Step::Welcome; }
    bool showSkip() const { return m_step == Step::SignIn; }
    QString primaryLabel() const;
    bool canContinue() const;
    bool done() const { return m_done; }

    Q_INVOKABLE void advance();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void complete();
    // The bottom bar's buttons.
    Q_INVOKABLE void primaryAction();
    Q_INVOKABLE void skip();

    // The permissions page: statuses are read when it appears, when the app
    // becomes active and on every poll while it shows.
    Q_INVOKABLE void permissionsPageShown();
    Q_INVOKABLE void permissionsPageHidden();
    Q_INVOKABLE void refreshPermissions();
    Q_INVOKABLE void grant(int need);

Q_SIGNALS:
    void stepChanged();
    void answersChanged();
    void permissionsChanged();
    void hotkeyChanged();
    void barChanged();
    void doneChanged();

private:
    Step lastStep() const { return m_deps.hasBackend ? Step::SignIn : Step::Source; }
    void setStep(Step step);
    void schedulePoll();
    QCoro::Task<> finishAfterSignIn(QString token);

    Dependencies m_deps;
    Step m_step = Step::Welcome;
    QString m_role;
    QString m_useCase;
    QString m_source;
    QMap<PermissionService::Need, PermissionService::Status> m_status;
    QMap<PermissionService::Need, QString> m_steps;
    bool m_pageShown = false;
    std::optional<Clock::TimerId> m_poll;
    HotkeyRecorder m_hotkey;
    EmailCodeSignIn m_codeSignIn;
    bool m_done = false;
};
