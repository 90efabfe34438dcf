#include "SignInServices.h"

#include "backend/AuthService.h"
#include "net/TokenStore.h"
#include "platform/Clock.h"
#include "store/AppStore.h"
#include "store/StoreReconciler.h"
#include "store/SyncOutbox.h"

#include <QPointer>

#include <algorithm>

// Session ends that hold the outbox paused, and whether it was paused before the first.
struct OutboxParking
{
    SyncOutbox& outbox;
    int parks = 0;
    bool wasPaused = false;
};

// While the session is ended on purpose the outbox sends nothing new, and a send
// that was in flight cannot end the session a second time (its 401 is not a
// session expiry then). A sign-out and a deletion may overlap: the outbox is
// resumed, as it was before the first, once the last of them is over.
class ParkedOutbox
{
public:
    explicit ParkedOutbox(std::shared_ptr<OutboxParking> parking) : m_parking(std::move(parking))
    {
        if (m_parking->parks++ == 0) {
            m_parking->wasPaused = m_parking->outbox.drain().isPaused();
            m_parking->outbox.drain().setPaused(true);
        }
    }
    ~ParkedOutbox()
    {
        if (--m_parking->parks == 0)
            m_parking->outbox.drain().setPaused(m_parking->wasPaused);
    }
    ParkedOutbox(const ParkedOutbox&) = delete;
    ParkedOutbox& operator=(const ParkedOutbox&) = delete;

private:
    std::shared_ptr<OutboxParking> m_parking;
};

SignInServices::SignInServices(AuthService& auth, AppStore& store, TokenStore& tokens, SyncOutbox& outbox,
                               NotificationCenter& notifications, UserDefaults& defaults, Clock& clock,
                               UploadProfile uploadProfile, QObject* parent)
    : QObject(parent), m_auth(auth), m_store(store), m_tokens(tokens), m_outbox(outbox), m_notifications(notifications),
      m_defaults(defaults), m_clock(clock), m_uploadProfile(std::move(uploadProfile)),
      m_parking(std::make_shared<OutboxParking>(OutboxParking{outbox, 0, false}))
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
    co_await m_store.reconciler().refreshFromServer();
    if (!self)
        co_return;
    const UploadProfile upload = m_uploadProfile; // outlives this object if it must
    co_await upload(token);
}

void SignInServices::setFlag(bool& flag, bool on)
{
    if (flag == on)
        return;
    flag = on;
    Q_EMIT endingChanged();
}

QCoro::Task<> SignInServices::signOut()
{
    if (m_signingOut)
        co_return;
    QPointer<SignInServices> self(this);
    setFlag(m_signingOut, true);
    m_outbox.drain().kick();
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
        const ParkedOutbox parked(m_parking);
        const QString token = m_tokens.currentAuthToken().value_or(QString());
        co_await m_auth.logout(token);
        if (!self)
            co_return;
        m_auth.clearSession();
    }
    setFlag(m_signingOut, false);
}

QCoro::Task<Expected<void, QString>> SignInServices::deleteAccount()
{
    if (m_deleting)
        co_return QString();
    QPointer<SignInServices> self(this);
    setFlag(m_deleting, true);
    Expected<void, QString> outcome;
    {
        const ParkedOutbox parked(m_parking);
        const QString token = m_tokens.currentAuthToken().value_or(QString());
        const auto deleted = co_await m_auth.deleteAccount(token);
        if (!self)
            co_return outcome;
        if (deleted) {
            m_outbox.clear(); // the queued changes have no account to go to
            m_auth.clearSession();
        } else {
            outcome = AuthService::errorDescription(deleted.error());
        }
    }
    setFlag(m_deleting, false);
    co_return outcome;
}
