#pragma once

#include <QStringList>

// The commands the parser understands, as phrases a speaker would say, for the
// recognizer's phrase model. "{}" marks where a task title or dictionary term goes.
QStringList spokenCommands();
