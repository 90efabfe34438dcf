#include "LayoutCost.h"

#include "store/TextUnits.h"

#include <QTextBoundaryFinder>

#include <limits>
#include <utility>

namespace LayoutCost {

namespace {

constexpr qsizetype lineCost = 1;
constexpr qsizetype complexCost = 4;
constexpr qsizetype emojiCost = 400;

bool isPlain(char16_t u)
{
    return u >= 0x20 && u < 0x7F;
}

bool drawnAsEmoji(QStringView cluster)
{
    for (QChar c : cluster) {
        const char16_t u = c.unicode();
        if (c.isSurrogate() || u == 0x200D || (u >= 0xFE00 && u <= 0xFE0F) || (u >= 0x2600 && u <= 0x27BF))
            return true;
    }
    return false;
}

qsizetype costOf(QStringView cluster)
{
    if (cluster.size() == 1 && isPlain(cluster.front().unicode()))
        return 1;
    if (TextUnits::isLineBreak(cluster.front().unicode()))
        return lineCost;
    return drawnAsEmoji(cluster) ? emojiCost : complexCost;
}

// Adds up the characters' costs from the start while the sum stays within `limit`;
// answers where it stopped and the sum.
std::pair<qsizetype, qsizetype> walk(QStringView text, qsizetype limit)
{
    const QString copy = text.toString(); // the boundary finder keeps a reference
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, copy);
    qsizetype sum = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start + 1;
        // A plain character followed by another is one character: no finder needed.
        if (!isPlain(text[start].unicode()) || (end < text.size() && !isPlain(text[end].unicode()))) {
            clusters.setPosition(start);
            end = clusters.toNextBoundary();
            if (end <= start)
                end = text.size();
        }
        const qsizetype cost = costOf(text.sliced(start, end - start));
        if (sum + cost > limit)
            break;
        sum += cost;
        start = end;
    }
    return {start, sum};
}

} // namespace

qsizetype of(QStringView text)
{
    return walk(text, std::numeric_limits<qsizetype>::max()).second;
}

qsizetype fittingLength(QStringView text, qsizetype limit)
{
    return walk(text, limit).first;
}

} // namespace LayoutCost
