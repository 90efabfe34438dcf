/*
 * Keeps an in-memory copy of the secrets in step with slow, asynchronous secure storage. Loading
 * and saving await the SecretStore and then update the cache through one setter, which announces
 * real changes; reads look only at the cache. A counter per account, raised by each delete and so
 * by each save, lets a finished operation see that a newer one has overtaken it and leave the
 * cache alone. The lock guards the cache only, not the counters or the loaded flag.
 */
#include "net/TokenStore.h"

#include "net/BackendLog.h"
#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringDecoder>

// "org.example.Demo" gives "app.pendro.org.example.Demo", while an empty identifier gives plain
// "app.pendro".
QString keychainServiceFor(const QString& applicationIdentifier)
{
    const QString id = applicationIdentifier.isEmpty() ? KeychainIds::defaultBundleIdentifier : applicationIdentifier;
    if (id == KeychainIds::defaultBundleIdentifier)
        return KeychainIds::baseServiceName;
    return KeychainIds::baseServiceName + u'.' + id;
}

QString applicationIdentifier()
{
    const QString domain = QCoreApplication::organizationDomain();
    if (domain.isEmpty())
        return QString();
    // Domain "pendro.app" with application name "Pendro" becomes "app.pendro.Pendro".
    QStringList parts = domain.split(u'.', Qt::SkipEmptyParts);
    std::reverse(parts.begin(), parts.end());
    parts.append(QCoreApplication::applicationName());
    return parts.join(u'.');
}

QString keychainService()
{
    // The first call fixes the result, so the organization domain and application name must be set
    // before it.
    static const QString service = keychainServiceFor(applicationIdentifier());
    return service;
}

TokenStore::TokenStore(SecretStore& secrets, const QString& service, QObject* parent)
    : QObject(parent), m_secrets(secrets), m_service(service)
{
}

QCoro::Task<> TokenStore::load()
{
    QPointer<TokenStore> self(this);
    const QString account = tokenAccount;
    const quint64 generation = m_generation.value(account);
    const SecretStore::Result result = co_await m_secrets.read(m_service, account);
    if (!self)
        co_return;
    // Set even when the result is discarded or nothing was found. Finding nothing in an empty
    // cache emits no signal, so this flag is what shows that loading is over.
    m_loaded = true;
    if (m_generation.value(account) != generation)
        co_return; // a save or delete came in meanwhile and wins
    switch (result.status) {
    case SecretStore::Status::Ok: {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(result.data);
        if (decoder.hasError()) {
            qCWarning(lcBackend) << "the stored session is not valid text; staying signed out";
            setCached(account, std::nullopt);
        } else {
            setCached(account, text);
        }
        break;
    }
    case SecretStore::Status::NotFound: setCached(account, std::nullopt); break;
    case SecretStore::Status::Unavailable:
    case SecretStore::Status::Failed:
        qCWarning(lcBackend).noquote() << "no secure storage answered (" + result.error + "); staying signed out";
        setCached(account, std::nullopt);
        break;
    }
}

std::optional<QString> TokenStore::keychainRead(const QString& account) const
{
    QReadLocker lock(&m_cacheLock);
    const auto it = m_cache.constFind(account);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> TokenStore::currentAuthToken() const
{
    auto token = keychainRead(tokenAccount);
    // An empty stored string counts as signed out here, though keychainRead returns it as it is.
    if (!token || token->isEmpty())
        return std::nullopt;
    return token;
}

QCoro::Task<bool> TokenStore::keychainSave(const QString& account, const QString& value)
{
    QPointer<TokenStore> self(this);
    // This raises the counter and empties the cache, so readers see no token until the write
    // succeeds. The counter is read afterwards to include this save's own step.
    keychainDelete(account);
    const quint64 generation = m_generation.value(account);
    const SecretStore::Result result = co_await m_secrets.write(m_service, account, value.toUtf8());
    if (!result.ok())
        qCWarning(lcBackend).noquote() << "could not store the session in secure storage (" + result.error + ")";
    // If save B starts while save A is still writing, A finds the counter moved on and does not
    // cache its older value.
    if (self && result.ok() && m_generation.value(account) == generation)
        setCached(account, value);
    co_return result.ok();
}

void TokenStore::keychainDelete(const QString& account)
{
    m_generation[account] += 1;
    setCached(account, std::nullopt);
    // Started now, so it reaches secure storage before any later write.
    [](SecretStore& secrets, QString service, QString account) -> QCoro::Task<> {
        // The coroutine works on its parameters, not on captures or the store, so it may finish
        // after the temporary lambda and the TokenStore are gone; the SecretStore must still
        // exist.
        const SecretStore::Result result = co_await secrets.remove(service, account);
        if (!result.ok() && result.status != SecretStore::Status::NotFound)
            qCWarning(lcBackend).noquote() << "could not delete the stored session (" + result.error + ")";
    }(m_secrets, m_service, account);
}

void TokenStore::setCached(const QString& account, std::optional<QString> value)
{
    const auto before = keychainRead(account);
    {
        QWriteLocker lock(&m_cacheLock);
        if (value)
            m_cache.insert(account, *value);
        else
            m_cache.remove(account);
    }
    // Emitted after the write lock is released, so a handler can call keychainRead without
    // deadlocking.
    if (before != value)
        Q_EMIT changed(account);
}
