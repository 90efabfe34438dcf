#pragma once

#include <QString>

// The initials of the account page's avatar.

// From an e-mail address: the first letters of the first two pieces of its local
// part (split at every character that is neither letter nor digit), else its
// first two characters; upper case.
QString avatarInitials(const QString& email);

// From a display name: the first letters of its first two words, else its first
// two characters; the address's initials when the name is blank. Upper case.
QString profileInitials(const QString& name, const QString& email);
