// The encrypted session's key: both sides of an exchange reach one key, and a
// secret sealed by one opens with the other and with nothing else.
#include "platform/SecretSessionKey.h"

#include <gtest/gtest.h>

TEST(SecretSessionKey, TwoSidesAgreeAndOnlyTheyOpenWhatIsSealed)
{
    SecretSessionKey ours;
    SecretSessionKey theirs;
    ASSERT_EQ(ours.publicKey().size(), 128);
    ASSERT_TRUE(ours.agree(theirs.publicKey()));
    ASSERT_TRUE(theirs.agree(ours.publicKey()));

    for (const QByteArray& plain :
         {QByteArray(), QByteArray("x"), QByteArray(16, 'a'), QByteArray("t\xc3\xb6ken-123")}) {
        const auto sealed = ours.seal(plain);
        ASSERT_TRUE(sealed);
        EXPECT_EQ(sealed->iv.size(), 16);
        EXPECT_EQ(sealed->data.size() % 16, 0);
        if (plain.size() >= 8) // a shorter text turns up in random bytes now and then
            EXPECT_FALSE(sealed->data.contains(plain));
        EXPECT_EQ(theirs.open(sealed->iv, sealed->data), plain);
    }
    const auto twice = ours.seal("same");
    EXPECT_NE(ours.seal("same")->data, twice->data); // a fresh IV each time

    SecretSessionKey stranger;
    ASSERT_TRUE(stranger.agree(SecretSessionKey().publicKey()));
    const auto sealed = ours.seal(QByteArray(40, 's'));
    const auto opened = stranger.open(sealed->iv, sealed->data);
    EXPECT_NE(opened, QByteArray(40, 's'));
    EXPECT_FALSE(theirs.open(sealed->iv, sealed->data.left(31)));
}

TEST(SecretSessionKey, RefusesPeerKeysThatGiveAGuessableSecret)
{
    QByteArray pMinusOne = QByteArray::fromHex(
        "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
        "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
        "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFE");
    for (const QByteArray& bad : {QByteArray(), QByteArray(1, '\0'), QByteArray(1, '\1'), QByteArray(128, '\0'),
                                  pMinusOne, QByteArray(128, '\xff'), QByteArray(129, '\1')}) {
        SecretSessionKey key;
        EXPECT_FALSE(key.agree(bad)) << bad.toHex().left(16).constData();
        EXPECT_FALSE(key.agreed());
    }
    SecretSessionKey key;
    EXPECT_TRUE(key.agree(QByteArray(1, '\2')));
}
