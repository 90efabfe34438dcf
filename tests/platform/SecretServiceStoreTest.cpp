// The session token in a real Secret Service: gnome-keyring on a session bus,
// both started, unlocked and stopped by the test.
#include "platform/SecretServiceStore.h"
#include "net/TokenStore.h"

#include "support/EventLoop.h"
#include "support/PrivateKeyring.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString secretsBusName = QStringLiteral("org.freedesktop.secrets");

// What another Secret Service client sees under the attributes an earlier version
// (through QtKeychain) used.
QByteArray lookUpWithSecretTool(const PrivateKeyring& keyring, const QString& service, const QString& account)
{
    QProcess tool;
    tool.setProcessEnvironment(keyring.environment());
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), account});
    tool.waitForFinished(10000);
    return tool.readAllStandardOutput();
}

// Plants an item the way a foreign client would. `attributes` holds names and values in turn,
// passed after the label. No result is returned, so a failed store shows only when the caller
// looks for the item.
void storeWithSecretTool(const PrivateKeyring& keyring, const QStringList& attributes, const QByteArray& secret)
{
    QProcess tool;
    tool.setProcessEnvironment(keyring.environment());
    tool.start(QStringLiteral("secret-tool"),
               QStringList{QStringLiteral("store"), QStringLiteral("--label=earlier")} + attributes);
    tool.write(secret);
    // secret-tool reads the secret from its standard input up to the end; with the channel left
    // open it would go on waiting until the ten seconds run out.
    tool.closeWriteChannel();
    tool.waitForFinished(10000);
}

} // namespace

// The steps build on one keyring in order: empty, found, replaced, deleted, locked. Each block
// makes a new TokenStore, so what it holds after `load()` came from the keyring and not from an
// earlier object's memory.
TEST(SecretServiceStore, StoresReadsAndDeletesTheTokenInARealKeyring)
{
    PrivateKeyring keyring;
    QString why;
    if (!keyring.start(&why)) {
        // Only a machine without a session bus skips the test; any other reason the keyring did
        // not start is a failure. Both macros return from the test.
        if (why.startsWith(QStringLiteral("no D-Bus session bus")))
            GTEST_SKIP() << why.toStdString();
        FAIL() << why.toStdString();
    }

    const QString service = QStringLiteral("app.pendro.integration-test");
    const QString account = TokenStore::tokenAccount;
    // Declared after `keyring`, so it is destroyed before the service it talks to is stopped.
    SecretServiceStore secrets(keyring.bus());
    {
        TokenStore tokens(secrets, service);
        finish(tokens.load());
        EXPECT_EQ(tokens.currentAuthToken(), std::nullopt);
    }
    // a session an earlier version stored through QtKeychain is found
    storeWithSecretTool(keyring,
                        {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain"), QStringLiteral("type"),
                         QStringLiteral("plaintext"), QStringLiteral("server"), service, QStringLiteral("user"),
                         account},
                        "earlier-t\xc3\xb6ken");
    {
        TokenStore tokens(secrets, service);
        finish(tokens.load());
        // The tool stored the bytes C3 B6, which are UTF-8 for U+00F6, so this also checks how the
        // token is decoded.
        EXPECT_EQ(tokens.currentAuthToken(), QStringLiteral("earlier-t\u00f6ken"));
        ASSERT_TRUE(finish(tokens.keychainSave(account, QStringLiteral("s3cret-t\u00f6ken"))));
        EXPECT_EQ(tokens.currentAuthToken(), QStringLiteral("s3cret-t\u00f6ken"));
        ASSERT_TRUE(finish(tokens.keychainSave(account, QStringLiteral("second-token"))));
    }
    // Looked up by server and user alone, from outside the store: the last of the two saves is
    // what other clients get.
    EXPECT_EQ(lookUpWithSecretTool(keyring, service, account), "second-token");
    {
        TokenStore restarted(secrets, service);
        finish(restarted.load());
        EXPECT_EQ(restarted.currentAuthToken(), QStringLiteral("second-token"));
        // The returned operation is not waited for: the token must be gone from `currentAuthToken`
        // at once, whatever the keyring has done by then.
        restarted.keychainDelete(account);
        EXPECT_EQ(restarted.currentAuthToken(), std::nullopt);
    }
    // store operations run in call order, so this read comes after the deletion
    const SecretStore::Result after = finish(secrets.read(service, account));
    EXPECT_EQ(after.status, SecretStore::Status::NotFound);
    EXPECT_EQ(lookUpWithSecretTool(keyring, service, account), "");
    TokenStore again(secrets, service);
    finish(again.load());
    EXPECT_EQ(again.currentAuthToken(), std::nullopt);

    // a locked keyring: the service's prompt is asked for; here no one can answer it
    ASSERT_TRUE(finish(secrets.write(service, account, "locked-away")).ok());
    QDBusConnection bus = keyring.bus();
    QDBusMessage lock =
        QDBusMessage::createMethodCall(secretsBusName, QStringLiteral("/org/freedesktop/secrets"),
                                       QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    // Lock takes a list of object paths, hence the typed list; the alias stands for whichever
    // collection is the default one.
    lock << QVariant::fromValue(
        QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/aliases/default"))});
    // Blocks until the reply, so the read below cannot overtake the lock.
    const QDBusMessage locked = bus.call(lock);
    ASSERT_NE(locked.type(), QDBusMessage::ErrorMessage) << locked.errorMessage().toStdString();
    // The item was just written, so the answer must be Unavailable and not NotFound: a token that
    // cannot be reached is not the same as no token.
    const SecretStore::Result whileLocked = finish(secrets.read(service, account));
    EXPECT_EQ(whileLocked.status, SecretStore::Status::Unavailable) << whileLocked.error.toStdString();
}

TEST(SecretServiceStore, WithoutAServiceEveryOperationSaysUnavailable)
{
    // Nothing listens at this path, so the connection is never made; its own name keeps it apart
    // from the other connections in the process.
    SecretServiceStore secrets(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("pendro-no-bus")));
    // All three operations finish while the list is built, before the first result is checked.
    for (const SecretStore::Result& result : {finish(secrets.read(QStringLiteral("s"), QStringLiteral("a"))),
                                              finish(secrets.write(QStringLiteral("s"), QStringLiteral("a"), "secret")),
                                              finish(secrets.remove(QStringLiteral("s"), QStringLiteral("a")))}) {
        EXPECT_EQ(result.status, SecretStore::Status::Unavailable) << result.error.toStdString();
        // The written value is "secret", and no error may repeat it. An error quoting the bus name
        // org.freedesktop.secrets would fail here too.
        EXPECT_FALSE(result.error.contains(QStringLiteral("secret")));
    }
}
