#pragma once

#include "platform/SecretStore.h"

// SecretStore on the freedesktop Secret Service (gnome-keyring, KWallet, ...)
// through QtKeychain, with its plaintext fallback switched off.
class SecretServiceStore final : public SecretStore
{
    Q_OBJECT
public:
    using SecretStore::SecretStore;

    QCoro::Task<Result> read(const QString& service, const QString& account) override;
    QCoro::Task<Result> write(const QString& service, const QString& account, const QByteArray& secret) override;
    QCoro::Task<Result> remove(const QString& service, const QString& account) override;
};
