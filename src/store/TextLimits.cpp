#include "store/TextLimits.h"

#include <QTextBoundaryFinder>

QString limitUtf16Length(const QString& text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(maxUnits);
    qsizetype cut = graphemes.isAtBoundary() ? maxUnits : graphemes.toPreviousBoundary();
    if (cut <= 0) {
        // One huge character (a letter with hundreds of combining marks): keep what
        // fits rather than nothing, still whole code points.
        cut = maxUnits;
        if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
            --cut;
    }
    return text.left(cut);
}

QString cleanTaskTitle(const QString& title)
{
    // QString::trimmed removes exactly the Unicode white space and line breaks
    // (tab, U+000A-U+000D, U+0085, U+00A0 and the Zs, Zl, Zp categories).
    return limitUtf16Length(title.trimmed(), 500);
}
