#pragma once

#include "ui/voice/VoiceStatus.h"

#include <QList>
#include <QString>

#include <optional>

// The texts of the home page's greeting, day strip and typed input.

// "Good morning" before 12, "Good afternoon" from 12 to 16, "Good evening" from
// 17; then ", " and the name when it is stored and not empty (used as stored), and ".".
QString greetingText(int hour, const std::optional<QString>& storedName);

// "Today", "Yesterday", "Mar 9", or "Mar 2 to Mar 9" for a range; `today` is today's day key.
QString dayStripLabel(const QString& currentDate, const std::optional<QString>& endDate, const QString& today);
// "1 task", "0 tasks", "2 tasks".
QString taskCountText(qsizetype count);

// The typed title to start: the text without white space and line breaks at its
// ends, or none when nothing is left (the field then keeps what was typed).
std::optional<QString> typedTaskTitle(const QString& text);
// What the task field keeps of an edit: the text as it is while it fits a title;
// longer, without its leading white space and cut to a title's length, so padding
// before a paste takes no room from the title.
QString typedFieldText(const QString& text);
