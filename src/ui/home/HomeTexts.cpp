/*
 * Pure functions that turn hours, day keys, counts and typed text into what the home page shows or
 * keeps; they hold no state.
 */
#include "HomeTexts.h"

#include "store/DateUtils.h"
#include "store/TextLimits.h"

QString greetingText(int hour, const std::optional<QString>& storedName)
{
    const QString part = hour < 12   ? QStringLiteral("morning")
                         : hour < 17 ? QStringLiteral("afternoon")
                                     : QStringLiteral("evening");
    if (storedName && !storedName->isEmpty())
        return QStringLiteral("Good ") + part + QStringLiteral(", ") + *storedName + QStringLiteral(".");
    return QStringLiteral("Good ") + part + QStringLiteral(".");
}

QString dayStripLabel(const QString& currentDate, const std::optional<QString>& endDate, const QString& today)
{
    // Tested before the names of days, so a range that starts today shows both its ends and not
    // "Today".
    if (endDate)
        return dayKeyLabel(currentDate) + QStringLiteral(" to ") + dayKeyLabel(*endDate);
    if (currentDate == today)
        return QStringLiteral("Today");
    if (currentDate == shiftDayKey(today, -1))
        return QStringLiteral("Yesterday");
    return dayKeyLabel(currentDate);
}

QString taskCountText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" task") + (count == 1 ? QString() : QStringLiteral("s"));
}

QString typedFieldText(const QString& text)
{
    // Text that fits keeps its leading spaces, so they do not vanish while someone types.
    if (text.size() <= typedTextLimit)
        return text;
    qsizetype lead = 0;
    while (lead < text.size() && text[lead].isSpace())
        ++lead;
    // Five spaces before a text of exactly the limit are dropped and the whole text stays; cutting
    // first would lose its last five units.
    return limitUtf16Length(text.mid(lead), typedTextLimit);
}

std::optional<QString> typedTaskTitle(const QString& text)
{
    const QString title = text.trimmed();
    if (title.isEmpty())
        return std::nullopt;
    return title;
}
