/*
 * Keeps no state: the face and key names follow from the arguments, and the other functions return
 * fixed English texts.
 */
#include "ui/day/EmptyDayHint.h"

#include "voice/PushToTalkHotkey.h"

namespace EmptyDayHint {

bool showsTodayFace(bool viewingToday, bool hasEndDate)
{
    // An end date rules out today's face even when viewingToday is true, so a range gets the other
    // text.
    return viewingToday && !hasEndDate;
}

QStringList hotkeyKeys(std::optional<qint64> stored)
{
    return PushToTalkHotkey::fromStored(stored).glyphs();
}

QStringList examples()
{
    return {QStringLiteral("“Start the quarterly report”"), QStringLiteral("“Switch to code review”"),
            QStringLiteral("“Done with the standup”")};
}

QString holdText()
{
    return QStringLiteral("Hold");
}

QString sayText()
{
    return QStringLiteral("and say what you are doing");
}

QString typeHint()
{
    return QStringLiteral("Or type above, or press Ctrl+K");
}

QString noTimeText()
{
    return QStringLiteral("No time tracked on this day");
}

} // namespace EmptyDayHint
