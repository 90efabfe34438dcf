#pragma once

#include <QByteArray>
#include <QString>

// The server's own words from an error answer: the string under "error" of a
// JSON object, cut to its first 200 characters; anything else (no body, not
// JSON, no such string) gives "request failed".
QString errorBodyMessage(const QByteArray& body);
