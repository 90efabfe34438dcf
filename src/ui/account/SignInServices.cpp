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

QCoro::Task<> SignInServices::pullAndUploadProfile(QString token)
{
    QPointer<SignInServices> self(this);
    co_await m_store.refreshFromServer();
    if (!self)
        co_return;
    const UploadProfile upload = m_uploadProfile; // outlives this object if it must
    co_await upload(token);
}

QCoro::Task<> SignInServices::signOut()
{
    QPointer<SignInServices> self(this);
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
    const QString token = m_tokens.currentAuthToken().value_or(QString());
    co_await m_auth.logout(token);
    if (!self)
        co_return;
    m_auth.clearSession();
}
