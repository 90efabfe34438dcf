#include "OnboardingState.h"

#include "OnboardingOptions.h"
#include "OneTimeCode.h"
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

constexpr Need needs[] = {Need::Microphone, Need::SpeechRecognition, Need::GlobalKeys};

// Spaces and tabs only: a line break is part of what was typed.
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

OnboardingState::OnboardingState(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_hotkey(m_deps.defaults, m_deps.heldKeys)
{
    if (m_deps.defaults) {
        m_role = m_deps.defaults->string(SettingsKeys::profileRole).value_or(QString());
        m_useCase = m_deps.defaults->string(SettingsKeys::profileUseCase).value_or(QString());
        m_source = m_deps.defaults->string(SettingsKeys::profileSource).value_or(QString());
    }
    for (const Need need : needs)
        m_status.insert(need, PermissionService::Status::Missing);
    connect(&m_hotkey, &HotkeyRecorder::changed, this, &OnboardingState::hotkeyChanged);
    connect(this, &OnboardingState::hotkeyChanged, this, &OnboardingState::permissionsChanged);
    connect(this, &OnboardingState::stepChanged, this, &OnboardingState::barChanged);
    connect(this, &OnboardingState::answersChanged, this, &OnboardingState::barChanged);
    connect(this, &OnboardingState::signInChanged, this, &OnboardingState::barChanged);
    if (m_deps.systemEvents)
        connect(m_deps.systemEvents, &SystemEvents::didBecomeActive, this, [this] {
            if (m_pageShown)
                refreshPermissions();
        });
}

OnboardingState::~OnboardingState()
{
    permissionsPageHidden();
}

void OnboardingState::setRole(const QString& value)
{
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

void OnboardingState::setEmail(const QString& value)
{
    if (std::exchange(m_email, value) != value)
        Q_EMIT signInChanged();
}

void OnboardingState::setOtpCode(const QString& value)
{
    const QString code = OneTimeCode::filtered(value);
    if (std::exchange(m_otpCode, code) != code || code != value)
        Q_EMIT signInChanged(); // the field shows what was kept
}

QString OnboardingState::signInButtonLabel() const
{
    if (m_phase == SignInPhase::Code)
        return m_busy ? QStringLiteral("Verifying…") : QStringLiteral("Verify & finish");
    return m_busy ? QStringLiteral("Sending…") : QStringLiteral("Send code");
}

bool OnboardingState::canSubmitSignIn() const
{
    if (m_busy)
        return false;
    if (m_phase == SignInPhase::Code)
        return m_otpCode.size() == OneTimeCode::length;
    const QString address = trimSpacesAndTabs(m_email);
    return address.contains(u'@') && address.contains(u'.');
}

QString OnboardingState::primaryLabel() const
{
    switch (m_step) {
    case Step::Welcome: return QStringLiteral("Get started");
    case Step::SignIn: return signInButtonLabel();
    default: return QStringLiteral("Continue");
    }
}

bool OnboardingState::canContinue() const
{
    switch (m_step) {
    case Step::Role: return !m_role.isEmpty();
    case Step::UseCase: return !m_useCase.isEmpty();
    case Step::Source: return !m_source.isEmpty();
    case Step::SignIn: return canSubmitSignIn();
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
    if (m_step == lastStep()) {
        complete();
        return;
    }
    setStep(Step(int(m_step) + 1));
}

void OnboardingState::goBack()
{
    if (m_step != Step::Welcome)
        setStep(Step(int(m_step) - 1));
}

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
    if (!canContinue())
        return;
    if (m_step != Step::SignIn)
        advance();
    else if (m_phase == SignInPhase::Code)
        verifyCode();
    else
        sendCode();
}

void OnboardingState::skip()
{
    if (m_step == Step::SignIn && !m_busy)
        complete();
}

void OnboardingState::setBusy(bool busy, std::optional<QString> error)
{
    m_busy = busy;
    m_error = std::move(error);
    Q_EMIT signInChanged();
}

void OnboardingState::sendCode()
{
    if (m_busy || !m_deps.auth)
        return;
    setBusy(true);
    runSendCode(trimSpacesAndTabs(m_email.toLower()));
}

QCoro::Task<> OnboardingState::runSendCode(QString address)
{
    QPointer<OnboardingState> self(this);
    auto result = co_await m_deps.auth->sendCode(address);
    if (!self)
        co_return;
    if (!result) {
        setBusy(false, AuthService::errorDescription(result.error()));
        co_return;
    }
    m_email = address;
    m_phase = SignInPhase::Code;
    setBusy(false);
}

void OnboardingState::verifyCode()
{
    if (m_busy || !m_deps.auth || m_otpCode.size() != OneTimeCode::length)
        return;
    setBusy(true);
    runVerifyCode();
}

QCoro::Task<> OnboardingState::runVerifyCode()
{
    QPointer<OnboardingState> self(this);
    auto result = co_await m_deps.auth->verifyCode(m_email, m_otpCode);
    if (!self)
        co_return;
    if (!result) {
        setBusy(false, AuthService::errorDescription(result.error()));
        co_return;
    }
    // busy until onboarding ends: nothing can be resent or left meanwhile
    co_await finishAfterSignIn(result.value().token);
}

QCoro::Task<> OnboardingState::finishAfterSignIn(QString token)
{
    QPointer<OnboardingState> self(this);
    if (m_deps.firstPull) {
        const auto pull = m_deps.firstPull; // the state may go while it runs
        co_await pull();
        if (!self)
            co_return;
    }
    const auto upload = m_deps.uploadProfile;
    complete(); // the app may discard this state now
    if (upload)
        co_await upload(token);
}

void OnboardingState::useDifferentEmail()
{
    m_phase = SignInPhase::Email;
    m_otpCode.clear();
    m_error.reset();
    Q_EMIT signInChanged();
}

void OnboardingState::permissionsPageShown()
{
    m_pageShown = true;
    refreshPermissions();
    schedulePoll();
}

void OnboardingState::permissionsPageHidden()
{
    m_pageShown = false;
    if (m_poll && m_deps.clock)
        m_deps.clock->cancel(*m_poll);
    m_poll.reset();
}

void OnboardingState::schedulePoll()
{
    if (!m_deps.clock || m_poll)
        return;
    m_poll = m_deps.clock->schedule(permissionPollInterval, this, [this] {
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
    if (!m_deps.permissions || need < 0 || need > int(Need::GlobalKeys))
        return;
    const Need which = Need(need);
    const QString steps = m_deps.permissions->grant(which);
    if (m_steps.value(which) != steps) {
        m_steps.insert(which, steps);
        Q_EMIT permissionsChanged();
    }
    refreshPermissions();
}
