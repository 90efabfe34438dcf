#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

// The desktop's secure storage: one secret per (service, account). Operations take
// effect one at a time in the order they were called. Implementations never fall
// back to storing secrets in clear.
class SecretStore : public QObject
{
    Q_OBJECT
public:
    enum class Status {
        Ok,
        NotFound,    // a read or delete found no item
        Unavailable, // no secure storage answered (no Secret Service, locked, denied)
        Failed,      // any other failure
    };

    struct Result
    {
        Status status = Status::Failed;
        QByteArray data; // the secret of a successful read
        QString error;   // why it failed, for the log; never holds the secret
        bool ok() const { return status == Status::Ok; }
    };

    using QObject::QObject;

    virtual QCoro::Task<Result> read(const QString& service, const QString& account) = 0;
    virtual QCoro::Task<Result> write(const QString& service, const QString& account, const QByteArray& secret) = 0;
    virtual QCoro::Task<Result> remove(const QString& service, const QString& account) = 0;
};
