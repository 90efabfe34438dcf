/*
 * Gives the account e-mail from the local settings, with the session token as a gate in front; a
 * missing and an empty value both come back as nullopt.
 */
#include "SignedInEmail.h"

#include "net/TokenStore.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

std::optional<QString> storedEmail(const UserDefaults& defaults)
{
    auto email = defaults.string(SettingsKeys::authEmail);
    if (!email || email->isEmpty())
        return std::nullopt;
    return email;
}

std::optional<QString> signedInEmail(const UserDefaults& defaults, const TokenStore& tokens)
{
    if (!tokens.currentAuthToken()) // none when missing or empty
        return std::nullopt;
    return storedEmail(defaults);
}
