#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include <optional>

class SecretStore;

// The identifiers behind the Secret Service attribute "service" of the token item.
namespace KeychainIds {
inline const QString defaultBundleIdentifier = QStringLiteral("app.pendro.Pendro");
inline const QString baseServiceName = QStringLiteral("app.pendro");
} // namespace KeychainIds

// The service for an application identifier: the base name for the default
// identifier (or none), else the base name, ".", and the identifier, so another
// build keeps its token apart.
QString keychainServiceFor(const QString& applicationIdentifier);
// This application's identifier: the reversed organization domain and the
// application name ("app.pendro.Pendro"); empty when the domain is unset.
QString applicationIdentifier();
// keychainServiceFor(applicationIdentifier()), worked out once per process.
QString keychainService();

// The session token in secure storage: a UTF-8 string per account under one
// service. Reads answer from what this process last stored or loaded, so callers
// on the main thread never wait; writes reach the SecretStore in call order.
// Failures are logged with their reason (never the secret) and otherwise silent.
// Reads are safe from any thread (the analytics worker reads the token); the
// rest belongs to the thread the store lives on.
class TokenStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString tokenAccount = QStringLiteral("ksaoyq.ghzx.mtbpu");

    TokenStore(SecretStore& secrets, const QString& service, QObject* parent = nullptr);

    QString service() const { return m_service; }

    // Reads the token account from secure storage; run once at start-up. Where
    // no secure storage answers, the user stays signed out.
    QCoro::Task<> load();
    bool isLoaded() const { return m_loaded; }

    std::optional<QString> keychainRead(const QString& account) const;
    // Deletes the item, then adds the new one; true when the add succeeded.
    // A failed add leaves no item at all.
    QCoro::Task<bool> keychainSave(const QString& account, const QString& value);
    void keychainDelete(const QString& account);

    // The token of the token account; none when missing or empty.
    std::optional<QString> currentAuthToken() const;

Q_SIGNALS:
    void changed(const QString& account);

private:
    void setCached(const QString& account, std::optional<QString> value);

    SecretStore& m_secrets;
    QString m_service;
    mutable QReadWriteLock m_cacheLock;
    QHash<QString, QString> m_cache; // accounts with an item
    QHash<QString, quint64> m_generation;
    bool m_loaded = false;
};
