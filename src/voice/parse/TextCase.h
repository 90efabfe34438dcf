#pragma once

#include <QString>

// Lower-case with the full Unicode mapping and its context rules, as the platform's
// string lower-casing does: a capital sigma that ends a word becomes "ς", so a title
// matches what speech recognition writes. QString::toLower maps one character at a time.
QString lowercased(const QString& text);
