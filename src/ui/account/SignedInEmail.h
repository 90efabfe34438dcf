#pragma once

#include <QString>

#include <optional>

class TokenStore;
class UserDefaults;

// Which account is signed in, from what the sign-in service stored on this
// machine. Both read afresh on every call and change nothing.

// The e-mail under "pendro.auth.email" when present and not empty, exactly as
// stored. Secure storage is not consulted: it can outlive the session token.
std::optional<QString> storedEmail(const UserDefaults& defaults);

// The stored e-mail, but only while a non-empty session token is stored too.
// A view counts the user as signed in exactly when this gives an e-mail.
std::optional<QString> signedInEmail(const UserDefaults& defaults, const TokenStore& tokens);
