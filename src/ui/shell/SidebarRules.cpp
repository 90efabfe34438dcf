/*
 * Pure text rules for the sidebar: the initials made from an e-mail, the one-word sync status and
 * the lines of the sync details. The initials work on grapheme clusters and whole code points
 * instead of UTF-16 units, so an accented letter or a character outside the basic plane is not cut
 * in half.
 */
#include "SidebarRules.h"

#include <QTextBoundaryFinder>

namespace {

// The grapheme clusters of a text, in order.
QStringList graphemes(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        // Skips an empty slice, so the list holds no empty clusters.
        if (end > start)
            out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

// Marks count as part of a word; otherwise a letter followed by a combining accent would end its
// piece there.
bool isAlphanumeric(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Pieces between the characters that are not alphanumeric, empty ones dropped.
QStringList alphanumericPieces(const QString& text)
{
    QStringList pieces;
    QString piece;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype width = 1;
        char32_t c = text.at(i).unicode();
        // A valid surrogate pair is joined and consumed as two units. A lone surrogate is taken by
        // itself and, being neither letter, number nor mark, separates pieces.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        if (isAlphanumeric(c)) {
            piece += QStringView(text).mid(i, width);
        } else if (!piece.isEmpty()) {
            pieces.append(piece);
            piece.clear();
        }
        i += width;
    }
    // Text that ends in a word has no separator after it to store the last piece.
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

} // namespace

QString accountInitials(const std::optional<QString>& email)
{
    if (!email)
        return QStringLiteral("?");
    const qsizetype at = email->indexOf(u'@');
    const QString local = at < 0 ? *email : email->left(at);
    const QStringList pieces = alphanumericPieces(local);
    if (pieces.size() < 2)
        return graphemes(local).mid(0, 2).join(QString()).toUpper();
    // "jo.lee.kim" gives "JL"; pieces after the second are ignored. first() needs a non-empty
    // list, which holds because empty pieces are never stored.
    return (graphemes(pieces[0]).first() + graphemes(pieces[1]).first()).toUpper();
}

QString syncStatusText(int pendingCount)
{
    return pendingCount == 0 ? QStringLiteral("synced") : QStringLiteral("syncing");
}

QList<SyncDetailLine> syncDetails(int pendingCount, const QString& parkedReason, const QString& lastRejection)
{
    QList<SyncDetailLine> lines;
    // A parked reason alone shows nothing: it appears only beside waiting changes or a rejection.
    if (pendingCount <= 0 && lastRejection.isEmpty())
        return lines;
    if (pendingCount >= 1) {
        lines.append({SyncDetailLine::Kind::Pending, QString::number(pendingCount) + QStringLiteral(" change")
                                                         + (pendingCount == 1 ? QString() : QStringLiteral("s"))
                                                         + QStringLiteral(" waiting to sync")});
    }
    if (!parkedReason.isEmpty())
        lines.append({SyncDetailLine::Kind::Parked, parkedReason});
    if (!lastRejection.isEmpty())
        lines.append({SyncDetailLine::Kind::Rejection, lastRejection});
    return lines;
}
