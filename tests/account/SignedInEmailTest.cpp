/*
 * Checks how the signed-in address follows from two stores: the address in the user defaults and
 * the token in the secret store. storedEmail() looks at the address alone, while signedInEmail()
 * also needs a token that is not empty. The table covers the combinations, and the second test
 * changes the stores between calls.
 */
#include "ui/account/SignedInEmail.h"
#include "net/TokenStore.h"
#include "platform/SettingsKeys.h"
#include "support/EventLoop.h"
#include "support/FakeSecretStore.h"
#include "support/MemoryUserDefaults.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SignedInEmailTest, TheStoredEmailAndTheSessionDecide)
{
    // In the two input columns nullopt means that nothing is written; in the two result columns it
    // means no address. An empty string is written, yet gives the same result as a missing value.
    const struct
    {
        const char* name;
        std::optional<QString> email; // under "pendro.auth.email"
        std::optional<QString> token;
        std::optional<QString> stored;
        std::optional<QString> signedIn;
    } cases[] = {
        {"signed in", u"ada@example.com"_s, u"t"_s, u"ada@example.com"_s, u"ada@example.com"_s},
        {"returned as stored", u" Ada@Example.COM "_s, u"t"_s, u" Ada@Example.COM "_s, u" Ada@Example.COM "_s},
        {"empty e-mail", u""_s, u"t"_s, std::nullopt, std::nullopt},
        {"token removed", u"ada@example.com"_s, std::nullopt, u"ada@example.com"_s, std::nullopt},
        {"empty token", u"ada@example.com"_s, u""_s, u"ada@example.com"_s, std::nullopt},
        {"token without e-mail", std::nullopt, u"t"_s, std::nullopt, std::nullopt},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New stores for each row, so a row without a token cannot find the one saved by the row
        // before.
        MemoryUserDefaults defaults;
        FakeSecretStore secrets;
        TokenStore tokens(secrets, u"pendro-tests"_s);
        if (c.email)
            defaults.setString(SettingsKeys::authEmail, *c.email);
        if (c.token)
            ASSERT_TRUE(finish(tokens.keychainSave(TokenStore::tokenAccount, *c.token)));
        EXPECT_EQ(storedEmail(defaults), c.stored);
        EXPECT_EQ(signedInEmail(defaults, tokens), c.signedIn);
    }
}

TEST(SignedInEmailTest, EachCallReadsAfresh)
{
    MemoryUserDefaults defaults;
    FakeSecretStore secrets;
    TokenStore tokens(secrets, u"pendro-tests"_s);
    ASSERT_TRUE(finish(tokens.keychainSave(TokenStore::tokenAccount, u"t"_s)));
    defaults.setString(SettingsKeys::authEmail, u"ada@example.com"_s);
    EXPECT_EQ(signedInEmail(defaults, tokens), u"ada@example.com"_s);
    // The address stays in the defaults; losing the token alone turns the answer to nullopt, which
    // an answer kept from the first call would miss.
    tokens.keychainDelete(TokenStore::tokenAccount);
    EXPECT_EQ(signedInEmail(defaults, tokens), std::nullopt);
    defaults.setString(SettingsKeys::authEmail, u"bo@example.com"_s);
    EXPECT_EQ(storedEmail(defaults), u"bo@example.com"_s);
}
