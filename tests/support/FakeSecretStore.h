#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QPair>
#include <QStringList>

// SecretStore in memory. Each operation completes at once, in call order. Tests
// can make it unavailable (as without a Secret Service) or make writes fail.
class FakeSecretStore final : public SecretStore
{
    Q_OBJECT
public:
    using SecretStore::SecretStore;

    QCoro::Task<Result> read(const QString& service, const QString& account) override;
    QCoro::Task<Result> write(const QString& service, const QString& account, const QByteArray& secret) override;
    QCoro::Task<Result> remove(const QString& service, const QString& account) override;

    void setAvailable(bool available) { m_available = available; }
    void setFailWrites(bool fail) { m_failWrites = fail; }
    // While held, reads wait (as a keyring waiting for its unlock prompt); a
    // release answers them.
    void holdReads() { m_held = true; }
    void releaseReads()
    {
        m_held = false;
        Q_EMIT released();
    }

    // Direct access to the stored items, bypassing the failure switches.
    std::optional<QByteArray> item(const QString& service, const QString& account) const;
    void putItem(const QString& service, const QString& account, const QByteArray& secret);
    qsizetype itemCount() const { return m_items.size(); }
    // "read <account>", "write <account>", "remove <account>", in order.
    const QStringList& operations() const { return m_operations; }

Q_SIGNALS:
    void released();

private:
    QHash<QPair<QString, QString>, QByteArray> m_items;
    QStringList m_operations;
    bool m_available = true;
    bool m_failWrites = false;
    bool m_held = false;
};
