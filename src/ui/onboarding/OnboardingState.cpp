/*
 * Runs the walk-through as a small state machine: setStep moves between pages and complete() ends
 * the run. The main button goes through primaryAction, which either advances or, on the sign-in
 * page, drives the e-mail code flow; a verified session comes back through a callback into
 * finishAfterSignIn, which ends in complete(). Beside this, the permissions page keeps one status
 * per need, refreshed by a timer that renews itself while the page shows. The pointers in m_deps
 * that this class calls through are checked for null first, so a run also works without them.
 */
#include "OnboardingState.h"

#include "OnboardingOptions.h"
#include "PermissionRows.h"
#include "backend/AuthService.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsKeys.h"
#include "platform/SystemEvents.h"
#include "platform/UserDefaults.h"
#include "voice/PushToTalkHotkey.h"

#include <QPointer>

using Need = PermissionService::Need;

namespace {

// Sets both the needs that are polled and the order of the cards on the page.
constexpr Need needs[] = {Need::Microphone, Need::SpeechRecognition, Need::GlobalKeys};

} // namespace

// m_deps is declared before m_hotkey, so it is already filled when m_hotkey is built from it;
// moving the members around would break that.
OnboardingState::OnboardingState(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_hotkey(m_deps.defaults, m_deps.heldKeys),
      m_codeSignIn({.codeKeeps = OneTimeCode::Keep::AsciiDigits,
                    .checkAddressFirst = true,
                    .verifyText = QStringLiteral("Verify & finish"),
                    // until onboarding ends: nothing can be resent or left meanwhile
                    .busyOnceVerified = true},
                   this)
{
    // The callback may come after this object is gone; the QPointer is null then and the session
    // is ignored.
    m_codeSignIn.setAuth(m_deps.auth, [self = QPointer(this)](const AuthService::VerifiedSession& session) {
        if (self)
            self->finishAfterSignIn(session.token);
    });
    // Answers stored by an earlier run are selected again; without a store they start empty, which
    // keeps the question pages from continuing.
    if (m_deps.defaults) {
        m_role = m_deps.defaults->string(SettingsKeys::profileRole).value_or(QString());
        m_useCase = m_deps.defaults->string(SettingsKeys::profileUseCase).value_or(QString());
        m_source = m_deps.defaults->string(SettingsKeys::profileSource).value_or(QString());
    }
    // Until the first refresh each need counts as missing, so a card cannot show as granted before
    // its status was read.
    for (const Need need : needs)
        m_status.insert(need, PermissionService::Status::Missing);
    connect(&m_hotkey, &HotkeyRecorder::changed, this, &OnboardingState::hotkeyChanged);
    // The global hotkey card names the hotkey in its text, so a new hotkey must rebuild the
    // permission rows too.
    connect(this, &OnboardingState::hotkeyChanged, this, &OnboardingState::permissionsChanged);
    // The button's label and enabled state depend on the page, the answers and the sign-in flow,
    // so all three feed barChanged.
    connect(this, &OnboardingState::stepChanged, this, &OnboardingState::barChanged);
    connect(this, &OnboardingState::answersChanged, this, &OnboardingState::barChanged);
    connect(&m_codeSignIn, &EmailCodeSignIn::changed, this, &OnboardingState::barChanged);
    // Coming back to the app may follow a change in the system settings, so the statuses are read
    // at once instead of at the next poll.
    if (m_deps.systemEvents)
        connect(m_deps.systemEvents, &SystemEvents::didBecomeActive, this, [this] {
            if (m_pageShown)
                refreshPermissions();
        });
}

OnboardingState::~OnboardingState()
{
    // Cancels a pending poll, whose lambda uses this object.
    permissionsPageHidden();
}

void OnboardingState::setRole(const QString& value)
{
    // std::exchange stores the new value and returns the old one, so setting the same answer again
    // sends no signal.
    if (std::exchange(m_role, value) != value)
        Q_EMIT answersChanged();
}

void OnboardingState::setUseCase(const QString& value)
{
    if (std::exchange(m_useCase, value) != value)
        Q_EMIT answersChanged();
}

void OnboardingState::setSource(const QString& value)
{
    if (std::exchange(m_source, value) != value)
        Q_EMIT answersChanged();
}

QVariantList OnboardingState::roleOptions()
{
    return optionsForQml(::roleOptions());
}

QVariantList OnboardingState::useCaseOptions()
{
    return optionsForQml(::useCaseOptions());
}

QVariantList OnboardingState::sourceOptions()
{
    return optionsForQml(::sourceOptions());
}

QVariantList OnboardingState::permissionRows() const
{
    QVariantList rows;
    for (const Need need : needs) {
        PermissionRow row = permissionRow(need, m_status.value(need), hotkeyName(), m_deps.hasBackend);
        // The steps are kept in m_steps after a grant, but a granted card leaves them out.
        if (!row.granted)
            row.steps = m_steps.value(need);
        rows.append(row.toVariant());
    }
    return rows;
}

QString OnboardingState::hotkeyName() const
{
    return m_deps.defaults ? PushToTalkHotkey::current(*m_deps.defaults).displayName()
                           : PushToTalkHotkey{}.displayName();
}

QString OnboardingState::hotkeyGlyphs() const
{
    const PushToTalkHotkey hotkey = m_deps.defaults ? PushToTalkHotkey::current(*m_deps.defaults) : PushToTalkHotkey{};
    return hotkey.glyphs().join(u'+'); // the key names are words here, not symbols
}

QString OnboardingState::primaryLabel() const
{
    switch (m_step) {
    case Step::Welcome: return QStringLiteral("Get started");
    case Step::SignIn:
        // The sign-in page has two stages, so its label comes from the flow: verify once a code is
        // asked for, send before that.
        return m_codeSignIn.step() == EmailCodeSignIn::Step::Code ? m_codeSignIn.verifyLabel()
                                                                  : m_codeSignIn.sendLabel();
    default: return QStringLiteral("Continue");
    }
}

bool OnboardingState::canContinue() const
{
    // The question pages need an answer and the sign-in page asks its flow; the others can always
    // be left.
    switch (m_step) {
    case Step::Role: return !m_role.isEmpty();
    case Step::UseCase: return !m_useCase.isEmpty();
    case Step::Source: return !m_source.isEmpty();
    case Step::SignIn:
        return m_codeSignIn.step() == EmailCodeSignIn::Step::Code ? m_codeSignIn.canVerify() : m_codeSignIn.canSend();
    default: return true;
    }
}

void OnboardingState::setStep(Step step)
{
    if (m_step == step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

void OnboardingState::advance()
{
    // The last page is Source (5) without a backend and SignIn (6) with one, so the same call ends
    // the run on different pages.
    if (m_step == lastStep()) {
        complete();
        return;
    }
    // Relies on the enum values being consecutive and in page order: from Role (3) this goes to
    // UseCase (4).
    setStep(Step(int(m_step) + 1));
}

void OnboardingState::goBack()
{
    if (m_step != Step::Welcome)
        setStep(Step(int(m_step) - 1));
}

// Answers are written even when empty, so one that was cleared replaces the stored one. The
// pending mark is set only if at least one answer is there to send.
void OnboardingState::complete()
{
    if (m_deps.defaults) {
        UserDefaults::Group group(*m_deps.defaults);
        m_deps.defaults->setString(SettingsKeys::profileRole, m_role);
        m_deps.defaults->setString(SettingsKeys::profileUseCase, m_useCase);
        m_deps.defaults->setString(SettingsKeys::profileSource, m_source);
        const bool anyAnswer = !m_role.isEmpty() || !m_useCase.isEmpty() || !m_source.isEmpty();
        m_deps.defaults->setBool(SettingsKeys::profilePendingSync, anyAnswer);
        m_deps.defaults->setBool(SettingsKeys::onboardingCompleted, true);
    }
    m_done = true;
    Q_EMIT doneChanged();
    if (m_deps.notifications)
        m_deps.notifications->post(QLatin1String(NotificationCenter::OnboardingCompleted));
}

void OnboardingState::primaryAction()
{
    // Checked here as well, so a call that does not come from an enabled button cannot pass an
    // unanswered page.
    if (!canContinue())
        return;
    if (m_step != Step::SignIn)
        advance();
    else if (m_codeSignIn.step() == EmailCodeSignIn::Step::Code)
        m_codeSignIn.verify();
    else
        m_codeSignIn.sendCode();
}

void OnboardingState::skip()
{
    // Refused while the flow is busy, so the run cannot be ended under a running request or
    // between verification and the first pull's end.
    if (m_step == Step::SignIn && !m_codeSignIn.busy())
        complete();
}

// The token is taken by value because the coroutine still needs it after suspending, when the
// caller's string may be gone.
QCoro::Task<> OnboardingState::finishAfterSignIn(QString token)
{
    QPointer<OnboardingState> self(this);
    if (m_deps.firstPull) {
        const auto pull = m_deps.firstPull; // the state may go while it runs
        co_await pull();
        // If the state went away during the pull, nothing is completed or uploaded; touching a
        // member here would be invalid.
        if (!self)
            co_return;
    }
    // Copied before complete(), since m_deps may no longer exist afterwards. The upload comes
    // second because complete() is what stores the answers and marks them pending.
    const auto upload = m_deps.uploadProfile;
    complete(); // the app may discard this state now
    if (upload)
        co_await upload(token);
}

void OnboardingState::permissionsPageShown()
{
    m_pageShown = true;
    // Read at once, or the page would show old statuses until the first poll 2000 ms later.
    refreshPermissions();
    schedulePoll();
}

void OnboardingState::permissionsPageHidden()
{
    m_pageShown = false;
    if (m_poll && m_deps.clock)
        m_deps.clock->cancel(*m_poll);
    // Clearing the id lets the page start a new poll when shown again, and makes a second call
    // harmless.
    m_poll.reset();
}

void OnboardingState::schedulePoll()
{
    // A set m_poll means a timer is pending, so showing the page twice does not start two chains
    // of polls.
    if (!m_deps.clock || m_poll)
        return;
    m_poll = m_deps.clock->schedule(permissionPollInterval, this, [this] {
        // The timer has fired, so its id is dropped first; otherwise schedulePoll() below would
        // see it as pending and polling would stop.
        m_poll.reset();
        if (!m_pageShown)
            return;
        refreshPermissions();
        schedulePoll();
    });
}

void OnboardingState::refreshPermissions()
{
    if (!m_deps.permissions)
        return;
    // Several changed needs are gathered into one signal, and a poll that finds nothing new sends
    // none.
    bool changed = false;
    for (const Need need : needs) {
        const PermissionService::Status status = m_deps.permissions->status(need);
        if (m_status.value(need) != status) {
            m_status.insert(need, status);
            changed = true;
        }
    }
    if (changed)
        Q_EMIT permissionsChanged();
}

void OnboardingState::grant(int need)
{
    // The need comes from QML as a plain int, so it is checked against the enum's range before the
    // cast.
    if (!m_deps.permissions || need < 0 || need > int(Need::GlobalKeys))
        return;
    const Need which = Need(need);
    const QString steps = m_deps.permissions->grant(which);
    // Steps are stored before the signal, so rows rebuilt in response already contain them.
    if (m_steps.value(which) != steps) {
        m_steps.insert(which, steps);
        Q_EMIT permissionsChanged();
    }
    // Shows a status that changed right away without waiting for the poll.
    refreshPermissions();
}
