#include "telemetry/TelemetryText.h"

#include <QRandomGenerator>
#include <QTextBoundaryFinder>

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
    // A version 4 UUID from the shared generator: asking the system for every id
    // would cost the logging thread a system call.
    quint64 bits[2];
    QRandomGenerator::global()->fillRange(bits);
    bits[0] = (bits[0] & ~quint64(0xF000)) | 0x4000;                      // version 4
    bits[1] = (bits[1] & ~(quint64(0xC0) << 56)) | (quint64(0x80) << 56); // RFC 4122 variant
    static constexpr char hex[] = "0123456789ABCDEF";
    char text[36];
    int at = 0;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            text[at++] = '-';
        const quint64 word = bits[i / 16];
        text[at++] = hex[(word >> (60 - 4 * (i % 16))) & 0xF];
    }
    return QString::fromLatin1(text, 36);
}

} // namespace TelemetryText
