#include "telemetry/TelemetryText.h"

#include <QTextBoundaryFinder>
#include <QUuid>

#include <cstdio>

namespace TelemetryText {

QString timestamp(const QDateTime& when)
{
    // By hand: this runs on the caller's thread for every product event.
    const QDateTime utc = when.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(),
                                t.hour(), t.minute(), t.second());
    return QString::fromLatin1(text, n);
}

QString cut(const QString& text, int limit)
{
    if (text.size() <= limit) // never more characters than code units
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == limit)
            return text.left(finder.position());
    }
    return text;
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace TelemetryText
