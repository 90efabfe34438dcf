#include "platform/SecretServiceStore.h"

#include <QPointer>
#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

SecretStore::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretStore::Status::Ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::NotImplemented:
        return SecretStore::Status::Unavailable;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
        break;
    }
    return SecretStore::Status::Failed;
}

// Runs one QtKeychain job to its end. QtKeychain's messages name the service and
// the account at most, never the secret.
QCoro::Task<SecretStore::Result> run(std::unique_ptr<QKeychain::Job> job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QKeychain::Job* raw = job.get();
    // A job may finish inside start(): start it only once the wait is connected.
    QMetaObject::invokeMethod(raw, [raw] { raw->start(); }, Qt::QueuedConnection);
    co_await qCoro(raw, &QKeychain::Job::finished);

    SecretStore::Result result;
    result.status = statusOf(raw->error());
    if (!result.ok())
        result.error = raw->errorString();
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(raw); read && result.ok())
        result.data = read->binaryData();
    co_return result;
}

} // namespace

QCoro::Task<SecretStore::Result> SecretServiceStore::read(const QString& service, const QString& account)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service);
    job->setKey(account);
    co_return co_await run(std::move(job));
}

QCoro::Task<SecretStore::Result> SecretServiceStore::write(const QString& service, const QString& account,
                                                           const QByteArray& secret)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service);
    job->setKey(account);
    // stored as text so that other Secret Service tools read the same UTF-8 bytes
    job->setTextData(QString::fromUtf8(secret));
    co_return co_await run(std::move(job));
}

QCoro::Task<SecretStore::Result> SecretServiceStore::remove(const QString& service, const QString& account)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service);
    job->setKey(account);
    co_return co_await run(std::move(job));
}
