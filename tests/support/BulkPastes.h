#pragma once

// Texts pasted into the dictionary's bulk import sheet, the same in its window
// tests and its benchmarks.
#include "store/BulkTerms.h"
#include "store/TextLimits.h"
#include "ui/dictionary/BulkImportModel.h"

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
    return line.repeated(BulkImportModel::editorTextLimit / line.size());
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

// `count` lines of emoji terms joined by zero-width joiners, the sequences varied
// so that a page of them draws many different colour glyphs.
inline QString emojiTerms(int count)
{
    const QStringList people{
        QStringLiteral("\U0001F9D1\u200D\U0001F4BB"),           // technologist
        QStringLiteral("\U0001F469\u200D\U0001F52C"),           // woman scientist
        QStringLiteral("\U0001F468\u200D\U0001F373"),           // man cook
        QStringLiteral("\U0001F3F3\uFE0F\u200D\U0001F308"),     // rainbow flag
        QStringLiteral("\U0001F9D1\U0001F3FD\u200D\U0001F680"), // astronaut, a skin tone
        QStringLiteral("\U0001F469\U0001F3FF\u200D\U0001F3A8"), // artist, a skin tone
        QStringLiteral("\U0001F43B\u200D\u2744\uFE0F"),         // polar bear
        QStringLiteral("\u2764\uFE0F\u200D\U0001F525"),         // heart on fire
    };
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << people.at(i % people.size()) + family() + people.at((i / people.size()) % people.size())
                     + QStringLiteral(" (") + people.at((i + 3) % people.size()) + u')';
    return lines.join(u'\n');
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
