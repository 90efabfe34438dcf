/*
 * Checks how TokenStore keeps its in-memory view in step with a secret store, using a fake store
 * that can refuse writes or be unavailable. Saves and loads are tasks that the tests complete with
 * finish, while a delete takes effect within the call. Items put directly into the fake stand for
 * data that the store has not yet loaded.
 */
#include "net/TokenStore.h"

#include "support/EventLoop.h"
#include "support/FakeSecretStore.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

const QString service = QStringLiteral("app.pendro.tests");
const QString account = TokenStore::tokenAccount;

struct TokenStoreTest : ::testing::Test
{
    // Declared before tokens, which is constructed from it.
    FakeSecretStore secrets;
    TokenStore tokens{secrets, service};

    bool save(const QString& value) { return finish(tokens.keychainSave(account, value)); }
};

} // namespace

// The default identifier and an empty one give the base name alone. Any other is appended whole
// after a dot, which is why "app.pendro" appears twice, and builds with different identifiers do
// not share items.
TEST(KeychainService, DependsOnTheApplicationIdentifier)
{
    EXPECT_EQ(keychainServiceFor(KeychainIds::defaultBundleIdentifier), QStringLiteral("app.pendro"));
    EXPECT_EQ(keychainServiceFor(QString()), QStringLiteral("app.pendro"));
    EXPECT_EQ(keychainServiceFor(QStringLiteral("app.pendro.Nightly")),
              QStringLiteral("app.pendro.app.pendro.Nightly"));
    EXPECT_EQ(KeychainIds::baseServiceName + u'.' + KeychainIds::defaultBundleIdentifier.section(u'.', -1),
              KeychainIds::defaultBundleIdentifier);
}

TEST_F(TokenStoreTest, TheTokenAccountIsTheOneTheAppUses)
{
    // Items are looked up by this exact text, so changing it would leave tokens that are already
    // stored unfound.
    EXPECT_EQ(account, QStringLiteral("ksaoyq.ghzx.mtbpu"));
}

TEST_F(TokenStoreTest, SavingTwiceLeavesOneItemWithTheSecondValue)
{
    EXPECT_TRUE(save(QStringLiteral("first")));
    EXPECT_TRUE(save(QStringLiteral("second")));
    EXPECT_EQ(secrets.itemCount(), 1);
    EXPECT_EQ(secrets.item(service, account), "second");
    EXPECT_EQ(tokens.currentAuthToken(), QStringLiteral("second"));
    // a save deletes before it adds
    EXPECT_EQ(secrets.operations(),
              (QStringList{"remove " + account, "write " + account, "remove " + account, "write " + account}));
}

TEST_F(TokenStoreTest, AnEmptyStringIsStoredButIsNoSession)
{
    EXPECT_TRUE(save(QString()));
    // The read returns an optional that holds an empty string, not nullopt. Only currentAuthToken
    // treats the empty value as signed out.
    EXPECT_EQ(tokens.keychainRead(account), QString());
    EXPECT_EQ(tokens.currentAuthToken(), std::nullopt);
}

TEST_F(TokenStoreTest, LoadReadsWhatAnEarlierRunStored)
{
    secrets.putItem(service, account, QStringLiteral("t\u00f6ken").toUtf8());
    TokenStore fresh(secrets, service);
    EXPECT_FALSE(fresh.isLoaded());
    EXPECT_EQ(fresh.currentAuthToken(), std::nullopt);
    finish(fresh.load());
    EXPECT_TRUE(fresh.isLoaded());
    EXPECT_EQ(fresh.currentAuthToken(), QStringLiteral("t\u00f6ken"));
}

TEST_F(TokenStoreTest, DataThatIsNotUtf8ReadsAsNone)
{
    // The byte 0xff cannot occur in UTF-8, so decoding has to fail rather than yield replacement
    // characters as a token.
    secrets.putItem(service, account, QByteArray("\xff\xfe", 2));
    LogCapture log;
    finish(tokens.load());
    EXPECT_EQ(tokens.keychainRead(account), std::nullopt);
    EXPECT_EQ(tokens.currentAuthToken(), std::nullopt);
}

TEST_F(TokenStoreTest, AFailedAddLeavesNoItemAndSaysWhyWithoutTheSecret)
{
    EXPECT_TRUE(save(QStringLiteral("old-token")));
    secrets.setFailWrites(true);
    LogCapture log;
    EXPECT_FALSE(save(QStringLiteral("new-token")));
    // The old item was removed before the write was tried, so a refused write leaves neither
    // token, in the store or in memory.
    EXPECT_EQ(secrets.itemCount(), 0);
    EXPECT_EQ(tokens.currentAuthToken(), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("write refused")));
    EXPECT_FALSE(log.contains(QStringLiteral("new-token")));
}

TEST_F(TokenStoreTest, WithoutSecureStorageTheUserStaysSignedOutAndTheLogSaysWhy)
{
    secrets.putItem(service, account, "stored");
    secrets.setAvailable(false);
    LogCapture log;
    finish(tokens.load());
    EXPECT_EQ(tokens.currentAuthToken(), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("No keychain service available")));
    EXPECT_TRUE(log.contains(QStringLiteral("staying signed out")));
    // This looks for the item's value, so no log message on this path may contain the word
    // "stored".
    EXPECT_FALSE(log.contains(QStringLiteral("stored")));
    // and nothing falls back to keeping it elsewhere
    EXPECT_FALSE(save(QStringLiteral("new")));
    EXPECT_EQ(tokens.currentAuthToken(), std::nullopt);
}

TEST_F(TokenStoreTest, DeleteForgetsAtOnceAndRemovesTheItem)
{
    EXPECT_TRUE(save(QStringLiteral("tok")));
    // The spy is attached after the save, so it counts only the signals of the deletes.
    QSignalSpy changed(&tokens, &TokenStore::changed);
    tokens.keychainDelete(account);
    EXPECT_EQ(tokens.currentAuthToken(), std::nullopt);
    EXPECT_EQ(secrets.itemCount(), 0);
    EXPECT_EQ(changed.count(), 1);
    tokens.keychainDelete(account); // nothing there: silent
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(TokenStoreTest, ALoadThatEndsAfterASaveDoesNotUndoIt)
{
    secrets.putItem(service, account, "from-disk");
    auto loading = tokens.load(); // the fake answers at once; the order is what counts
    EXPECT_TRUE(save(QStringLiteral("fresh")));
    // Finishing the load last must not put "from-disk" back over the newer token.
    finish(loading);
    EXPECT_EQ(tokens.currentAuthToken(), QStringLiteral("fresh"));
}
