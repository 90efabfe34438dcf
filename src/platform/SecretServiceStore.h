#pragma once

#include "platform/SecretStore.h"

#include <QDBusConnection>
#include <QDBusObjectPath>

#include <optional>

class SecretSessionKey;

// SecretStore on the freedesktop Secret Service (gnome-keyring, KWallet, KeePassXC,
// ...) over D-Bus, with secrets encrypted on the bus. Items carry the attributes
// QtKeychain gave them ("xdg:schema" "org.qt.keychain", "server" the service, "user"
// the account, "type" "plaintext"), so a session stored by an earlier version is
// found, and other Secret Service tools read the same UTF-8 bytes. A locked keyring
// is unlocked through the service's own prompt.
class SecretServiceStore final : public SecretStore
{
    Q_OBJECT
public:
    explicit SecretServiceStore(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~SecretServiceStore() override;

    QCoro::Task<Result> read(const QString& service, const QString& account) override;
    QCoro::Task<Result> write(const QString& service, const QString& account, const QByteArray& secret) override;
    QCoro::Task<Result> remove(const QString& service, const QString& account) override;

Q_SIGNALS:
    void turnEnded(); // an operation is done; the next one in line may start

private:
    struct Session;

    QCoro::Task<> takeTurn();
    void endTurn();

    template <typename... Arguments>
    QCoro::Task<QDBusMessage> call(const QString& path, const QString& interface, const char* method,
                                   const Arguments&... arguments);
    QCoro::Task<QDBusMessage> send(QDBusMessage message);
    QCoro::Task<std::optional<QVariant>> promptIfAsked(QDBusMessage reply, int index, Result* failure);
    QCoro::Task<std::optional<QList<QDBusObjectPath>>> unlock(QList<QDBusObjectPath> objects, Result* failure);
    QCoro::Task<std::optional<QList<QDBusObjectPath>>> find(const QString& service, const QString& account,
                                                            Result* failure);
    QCoro::Task<bool> openSession(Session& session, Result* failure);
    QCoro::Task<std::optional<QDBusObjectPath>> defaultCollection(Result* failure);

    QCoro::Task<Result> readNow(QString service, QString account);
    QCoro::Task<Result> writeNow(QString service, QString account, QByteArray secret);
    QCoro::Task<Result> removeNow(QString service, QString account);

    QDBusConnection m_bus;
    quint64 m_nextTurn = 0;
    quint64 m_turn = 0;
};
