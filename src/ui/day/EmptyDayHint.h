#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The texts of the panel shown when the viewed day has no cards. On today's single
// day it teaches the push-to-talk gesture with this desktop's key names (Ctrl where
// a Mac says Command); elsewhere it says that nothing was tracked.
namespace EmptyDayHint {

// Today's face: today is viewed as a single day, not as part of a range.
bool showsTodayFace(bool viewingToday, bool hasEndDate);
// One key name per modifier of the stored hotkey; the default hotkey when the value
// is absent, negative or holds none of the modifier bits.
QStringList hotkeyKeys(std::optional<qint64> stored);
QStringList examples();
QString holdText();
QString sayText();
QString typeHint();
QString noTimeText();

} // namespace EmptyDayHint
