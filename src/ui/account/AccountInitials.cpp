/*
 * Makes the upper-case initials for an avatar from a name, or from the email when the name is
 * blank. Both ways split the text into words and share one rule for picking characters.
 */
#include "AccountInitials.h"

#include "store/TextUnits.h"

namespace {

// Whole user-perceived characters, so an emoji or an accent is never cut in two.
QString initialsOf(const QStringList& pieces, const QString& whole)
{
    // A single word gives its first two characters: "anna" becomes "AN".
    if (pieces.size() < 2)
        return TextUnits::firstCharacters(whole, 2).toUpper();
    // Words after the second are ignored: "anna maria lind" gives "AM".
    return (TextUnits::firstCharacters(pieces[0], 1) + TextUnits::firstCharacters(pieces[1], 1)).toUpper();
}

QStringList blankSeparatedWords(const QString& text)
{
    QStringList words;
    QString word;
    for (const char32_t c : text.toUcs4()) {
        if (TextUnits::isWhitespace(c)) {
            if (!word.isEmpty())
                words << std::exchange(word, QString());
        } else {
            word += QString::fromUcs4(&c, 1);
        }
    }
    // The last word has no blank after it to close it.
    if (!word.isEmpty())
        words << word;
    return words;
}

} // namespace

QString avatarInitials(const QString& email)
{
    const QString local = email.section(u'@', 0, 0);
    return initialsOf(TextUnits::alphanumericWords(local), local);
}

QString profileInitials(const QString& name, const QString& email)
{
    const QString trimmed = TextUnits::trimmedWhitespace(name);
    if (trimmed.isEmpty())
        return avatarInitials(email);
    return initialsOf(blankSeparatedWords(trimmed), trimmed);
}
