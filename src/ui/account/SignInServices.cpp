#include "SignInServices.h"

#include "backend/AuthService.h"
#include "store/SyncOutbox.h"
#include "net/TokenStore.h"
#include "platform/Clock.h"
#include "store/AppStore.h"

#include <QPointer>

#include <algorithm>

SignInServices::SignInServices(AuthService& auth, AppStore& store, TokenStore& tokens, SyncOutbox& outbox,
                               NotificationCenter& notifications, UserDefaults& defaults, Clock& clock,
                               UploadProfile uploadProfile, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_store(store)
    , m_tokens(tokens)
    , m_outbox(outbox)
    , m_notifications(notifications)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_uploadProfile(std::move(uploadProfile))
{
    Q_ASSERT(m_uploadProfile);
}

bool SignInServices::hasBackend() const
{
    return m_auth.hasBackend();
}

QCoro::Task<> SignInServices::pullAndUploadProfile(QString token)
{
    QPointer<SignInServices> self(this);
    co_await m_store.refreshFromServer();
    if (!self)
        co_return;
    const UploadProfile upload = m_uploadProfile; // outlives this object if it must
    co_await upload(token);
}

void SignInServices::setEnding(Ending ending)
{
    if (m_ending == ending)
        return;
    m_ending = ending;
    Q_EMIT endingChanged();
}

// While the session is ended on purpose the outbox sends nothing new, and a send
// that was in flight cannot end the session a second time (its 401 is not a
// session expiry then). Resumed in every case once the end is over.
class ParkedOutbox
{
public:
    explicit ParkedOutbox(SyncOutbox& outbox) : m_outbox(outbox), m_wasPaused(outbox.isPaused())
    {
        m_outbox.setPaused(true);
    }
    ~ParkedOutbox() { m_outbox.setPaused(m_wasPaused); }
    ParkedOutbox(const ParkedOutbox&) = delete;
    ParkedOutbox& operator=(const ParkedOutbox&) = delete;

private:
    SyncOutbox& m_outbox;
    bool m_wasPaused;
};

QCoro::Task<> SignInServices::signOut()
{
    if (m_ending != Ending::None)
        co_return;
    QPointer<SignInServices> self(this);
    setEnding(Ending::SigningOut);
    m_outbox.kick();
    const QDateTime deadline = m_clock.now().addMSecs(outboxWaitLimit.count());
    while (!m_outbox.ops().isEmpty()) {
        const qint64 left = m_clock.now().msecsTo(deadline);
        if (left <= 0)
            break; // what is left stays queued for the next session of this user
        co_await m_clock.sleep(std::min(outboxCheckInterval, std::chrono::milliseconds(left)), this);
        if (!self)
            co_return;
    }
    {
        const ParkedOutbox parked(m_outbox);
        const QString token = m_tokens.currentAuthToken().value_or(QString());
        co_await m_auth.logout(token);
        if (!self)
            co_return;
        m_auth.clearSession();
    }
    setEnding(Ending::None);
}

QCoro::Task<Expected<void, QString>> SignInServices::deleteAccount()
{
    if (m_ending != Ending::None)
        co_return QString();
    QPointer<SignInServices> self(this);
    setEnding(Ending::Deleting);
    Expected<void, QString> outcome;
    {
        const ParkedOutbox parked(m_outbox);
        const QString token = m_tokens.currentAuthToken().value_or(QString());
        const auto deleted = co_await m_auth.deleteAccount(token);
        if (!self)
            co_return outcome;
        if (deleted) {
            m_outbox.clear(); // the queued changes have no account to go to
            m_auth.clearSession();
        } else {
            outcome = deleted.error().errorDescription();
        }
    }
    setEnding(Ending::None);
    co_return outcome;
}
