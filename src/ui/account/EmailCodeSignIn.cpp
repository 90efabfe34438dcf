/*
 * Runs a sign-in in two steps: sendCode moves from the address to the code once the service has
 * accepted the address, and verify hands the resulting session to the callback given to setAuth.
 * While a request runs, the busy flag holds back another send or verify and the way back. One
 * changed signal stands for all properties, so setters emit it sparingly.
 */
#include "EmailCodeSignIn.h"

#include "store/TextUnits.h"

namespace {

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

// No other test: the two may stand anywhere and in either order. Blanks at the
// ends could add neither.
bool looksLikeAddress(const QString& text)
{
    return text.contains(u'@') && text.contains(u'.');
}

} // namespace

EmailCodeSignIn::EmailCodeSignIn(Rules rules, QObject* parent) : QObject(parent), m_rules(std::move(rules)) {}

void EmailCodeSignIn::setAuth(AuthService* auth, Verified verified)
{
    m_auth = auth;
    m_verified = std::move(verified);
}

void EmailCodeSignIn::setEmail(const QString& email)
{
    if (std::exchange(m_email, email) != email)
        Q_EMIT changed();
}

void EmailCodeSignIn::setCode(const QString& typed)
{
    const QString kept = OneTimeCode::filtered(typed, m_rules.codeKeeps);
    // If the filter cuts "12a" to a "12" already held, the model has not changed, but the signal
    // is still needed to make the field drop the "a".
    if (std::exchange(m_code, kept) != kept || kept != typed)
        Q_EMIT changed(); // also when only the field holds more than was kept
}

bool EmailCodeSignIn::canSend() const
{
    if (m_busy)
        return false;
    return m_rules.checkAddressFirst ? looksLikeAddress(m_email) : !m_email.isEmpty();
}

bool EmailCodeSignIn::canVerify() const
{
    return !m_busy && TextUnits::characterCount(m_code) == OneTimeCode::length;
}

QString EmailCodeSignIn::sendLabel() const
{
    return m_busy ? QStringLiteral("Sending…") : QStringLiteral("Send code");
}

QString EmailCodeSignIn::verifyLabel() const
{
    return m_busy ? QStringLiteral("Verifying…") : m_rules.verifyText;
}

void EmailCodeSignIn::setBusy(bool busy, std::optional<QString> error)
{
    m_busy = busy;
    // The default argument is no error, so starting a request or ending one well also clears the
    // last message.
    m_error = std::move(error);
    Q_EMIT changed();
}

void EmailCodeSignIn::sendCode()
{
    if (!m_auth || !canSend())
        return;
    // Reached with a bad address only when checkAddressFirst is false; otherwise canSend() has
    // already refused it.
    if (!looksLikeAddress(m_email)) {
        m_error = QStringLiteral("Enter a valid email address.");
        Q_EMIT changed();
        return;
    }
    setBusy(true);
    runSendCode(m_rules.checkAddressFirst ? trimSpacesAndTabs(m_email.toLower()) : m_email);
}

QCoro::Task<> EmailCodeSignIn::runSendCode(QString address)
{
    QPointer<EmailCodeSignIn> self(this);
    const auto sent = co_await m_auth->sendCode(address);
    if (!self)
        co_return;
    if (!sent) {
        setBusy(false, AuthService::errorDescription(sent.error()));
        co_return;
    }
    // The address as sent is kept because runVerify passes m_email along with the code.
    m_email = address;
    m_step = Step::Code;
    setBusy(false);
}

void EmailCodeSignIn::verify()
{
    if (!m_auth || !canVerify())
        return;
    setBusy(true);
    runVerify();
}

QCoro::Task<> EmailCodeSignIn::runVerify()
{
    QPointer<EmailCodeSignIn> self(this);
    // Copied into the coroutine's frame, since this object may be gone when the answer comes and
    // the callback must still run.
    const Verified then = m_verified;
    const auto verified = co_await m_auth->verifyCode(m_email, m_code);
    if (!verified) {
        if (self)
            setBusy(false, AuthService::errorDescription(verified.error())); // the code stays for another try
        co_return;
    }
    if (self && !m_rules.busyOnceVerified)
        setBusy(false);
    if (then)
        then(verified.value());
}

void EmailCodeSignIn::back()
{
    if (m_busy)
        return;
    m_step = Step::Email;
    m_code.clear();
    m_error.reset();
    Q_EMIT changed();
}

void EmailCodeSignIn::reset()
{
    m_step = Step::Email;
    m_email.clear();
    m_code.clear();
    m_error.reset();
    Q_EMIT changed();
}
