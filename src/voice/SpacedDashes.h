#pragma once

#include <QString>

// "ticket - 42" as recognizers write it becomes "ticket-42".
QString joinSpacedDashes(const QString& text);
