/*
 * Keeps secrets in a hash keyed by the pair of service and account, and answers with a Result
 * whose status says how the call went. Read, write and remove log their name and account first,
 * then check the switches, then touch the hash, so a refused call still shows in the log. A held
 * read logs itself and then suspends until released() is emitted.
 */
#include "FakeSecretStore.h"

#include <QCoro/QCoroSignal>

namespace {
SecretStore::Result unavailable()
{
    return {SecretStore::Status::Unavailable, {}, QStringLiteral("No keychain service available")};
}
} // namespace

QCoro::Task<SecretStore::Result> FakeSecretStore::read(const QString& service, const QString& account)
{
    m_operations.append(QStringLiteral("read ") + account);
    if (m_held)
        co_await qCoro(this, &FakeSecretStore::released);
    // Checked after the wait, so a store made unavailable while a read is held answers Unavailable
    // once released.
    if (!m_available)
        co_return unavailable();
    const auto it = m_items.constFind({service, account});
    if (it == m_items.constEnd())
        co_return Result{Status::NotFound, {}, QStringLiteral("Entry not found")};
    co_return Result{Status::Ok, *it, {}};
}

QCoro::Task<SecretStore::Result> FakeSecretStore::write(const QString& service, const QString& account,
                                                        const QByteArray& secret)
{
    m_operations.append(QStringLiteral("write ") + account);
    if (!m_available)
        co_return unavailable();
    // Comes second, so Unavailable wins when both switches are set.
    if (m_failWrites)
        co_return Result{Status::Failed, {}, QStringLiteral("write refused")};
    m_items.insert({service, account}, secret);
    co_return Result{Status::Ok, {}, {}};
}

QCoro::Task<SecretStore::Result> FakeSecretStore::remove(const QString& service, const QString& account)
{
    m_operations.append(QStringLiteral("remove ") + account);
    if (!m_available)
        co_return unavailable();
    if (m_items.remove({service, account}) == 0)
        co_return Result{Status::NotFound, {}, QStringLiteral("Entry not found")};
    co_return Result{Status::Ok, {}, {}};
}

std::optional<QByteArray> FakeSecretStore::item(const QString& service, const QString& account) const
{
    const auto it = m_items.constFind({service, account});
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

void FakeSecretStore::putItem(const QString& service, const QString& account, const QByteArray& secret)
{
    m_items.insert({service, account}, secret);
}
