#pragma once

// Texts pasted into the dictionary's bulk import sheet, the same in its window
// tests and its benchmarks.
#include "store/BulkTerms.h"
#include "store/TextLimits.h"
#include "ui/dictionary/DictionaryPageModel.h"

#include <QString>
#include <QStringList>

namespace BulkPastes {

// A line a person might have pasted, and the one under test for what a paste costs.
inline QString memberLine()
{
    return QStringLiteral("Marvet team member (hint)\n");
}

// 50 MB of lines: far past anything one import takes.
inline QString fiftyMegabytes()
{
    return memberLine().repeated(50 * 1024 * 1024 / memberLine().size());
}

// The longest text the editor holds itself.
inline QString editorLongest()
{
    const QString line = QStringLiteral("term (hint)\n");
    return line.repeated(DictionaryPageModel::editorTextLimit / line.size());
}

// A family emoji, four people joined by zero-width joiners: 11 UTF-16 units.
inline QString family()
{
    return QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
}

// 9,000 units of joined emoji on one line: too costly for the editor to lay out.
inline QString emojiLine()
{
    return family().repeated(9000 / family().size());
}

// The largest text one import takes: every term it takes, each term and hint as
// long as typed text may be.
inline QString largestAccepted()
{
    QStringList lines;
    for (int i = 0; i < BulkTerms::maxTerms; ++i) {
        const QString n = QString::number(i);
        lines << n + QString(typedTextLimit - n.size(), u't') + QStringLiteral(" (") + QString(typedTextLimit, u'h')
                     + u')';
    }
    return lines.join(u'\n');
}

} // namespace BulkPastes
