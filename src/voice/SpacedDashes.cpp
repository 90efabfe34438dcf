/*
 * Removes the spaces around a dash between letters and digits; "3 - 4" stays unchanged.
 */
#include "voice/SpacedDashes.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

QString joinSpacedDashes(const QString& text)
{
    static const QRegularExpression spacedDash(uR"(([A-Za-z]+)\s+-\s+(\d+))"_s);
    QString out = text;
    out.replace(spacedDash, u"\\1-\\2"_s);
    return out;
}
