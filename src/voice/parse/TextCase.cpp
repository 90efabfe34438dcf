/*
 * Lower-cases a string by handing its UTF-16 buffer to ICU, giving the output a second, larger
 * buffer when the first is too small and falling back to Qt's mapping when ICU still reports an
 * error.
 */
#include "voice/parse/TextCase.h"

#include <unicode/ustring.h>

QString lowercased(const QString& text)
{
    static_assert(sizeof(UChar) == sizeof(char16_t));
    if (text.isEmpty())
        return text;
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const int32_t length = int32_t(text.size());
    QString lower(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    // The root locale: the same mapping whatever the user's language.
    int32_t needed =
        u_strToLower(reinterpret_cast<UChar*>(lower.data()), int32_t(lower.size()), source, length, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // Lower-casing can lengthen text: "İ" (U+0130) becomes two UTF-16 units, so a buffer of
        // the source's size may not do. On overflow ICU has already returned the full length, and
        // the status must be reset because ICU calls do nothing while it holds an error.
        lower.resize(needed);
        status = U_ZERO_ERROR;
        needed =
            u_strToLower(reinterpret_cast<UChar*>(lower.data()), int32_t(lower.size()), source, length, "", &status);
    }
    if (U_FAILURE(status))
        return text.toLower();
    lower.resize(needed);
    return lower;
}
