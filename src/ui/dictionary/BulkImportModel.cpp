#include "BulkImportModel.h"

#include "LayoutCost.h"
#include "store/AppStore.h"
#include "store/DictionaryImport.h"
#include "store/PoolWork.h"
#include "store/TextLimits.h"
#include "store/TextUnits.h"
#include "ui/design/MenuItems.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <limits>

BulkImportModel::BulkImportModel(QObject* parent) : QObject(parent) {}

void BulkImportModel::setServices(ProjectPagesServices* services)
{
    if (m_services == services)
        return;
    if (m_services)
        disconnect(&m_services->dictionaryImport(), nullptr, this, nullptr);
    m_services = services;
    if (m_services) {
        DictionaryImport& running = m_services->dictionaryImport();
        connect(&running, &DictionaryImport::runningChanged, this, &BulkImportModel::textChanged);
        connect(&running, &DictionaryImport::ended, this, &BulkImportModel::importEnded);
        // An import that ended while no page showed it is told now.
        if (!running.running())
            importEnded();
    }
    targetsMayHaveChanged();
    Q_EMIT textChanged();
}

DictionaryImport* BulkImportModel::import() const
{
    return m_services ? &m_services->dictionaryImport() : nullptr;
}

void BulkImportModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}

namespace {

// The first lines of a text too long for the editor, each cut short, characters
// that have no place in text shown as U+FFFD. Reads no further than a screenful of
// long lines would reach.
QString headOf(const QString& text, int lines, qsizetype lineLength)
{
    const qsizetype end = std::min(text.size(), qsizetype(lines) * lineLength * 8);
    QStringList shown{QString()};
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text.at(i);
        if (TextUnits::isLineBreak(c.unicode())) {
            if (c == u'\r' && i + 1 < end && text.at(i + 1) == u'\n')
                ++i;
            if (shown.size() == lines)
                break;
            shown.append(QString());
        } else if (shown.last().size() < lineLength) {
            shown.last().append(isUnusableAt(text, i) ? QChar(QChar::ReplacementCharacter) : c);
        } else if (shown.last().size() == lineLength) {
            shown.last().append(QChar(0x2026));
        }
    }
    const QString head = shown.join(u'\n');
    return head.left(LayoutCost::fittingLength(head, LayoutCost::budget / 5));
}

} // namespace

bool BulkImportModel::editorHolds(const QString& text)
{
    return text.size() <= editorTextLimit && LayoutCost::of(text) <= LayoutCost::budget;
}

void BulkImportModel::setText(const QString& text)
{
    if (m_text.size() == text.size() && m_text == text)
        return;
    m_text = text;
    m_large = !editorHolds(text);
    m_head.clear();
    m_read.reset();
    const quint64 reading = ++m_readsStarted;
    if (!m_large) {
        m_read = Reading{BulkTerms::read(text), TextUnits::isBlank(text)};
    } else {
        m_head = headOf(text, headLines, headLineLength);
        QFuture<Reading> read = runOnPool(m_services ? m_services->workers() : nullptr, [text] {
            return Reading{BulkTerms::read(text), TextUnits::isBlank(text)};
        });
        read.then(this, [this, reading](Reading done) {
            if (reading != m_readsStarted)
                return; // the text changed meanwhile
            m_read = std::move(done);
            Q_EMIT textChanged();
        });
    }
    Q_EMIT textChanged();
}

bool BulkImportModel::pasteLarge(int selectionStart, int selectionEnd, bool selection)
{
    if (large() || importing())
        return true; // the editor does not hold this text, or holds what is being imported
    const QString pasted =
        QGuiApplication::clipboard()->text(selection ? QClipboard::Selection : QClipboard::Clipboard);
    const qsizetype from = std::clamp<qsizetype>(std::min(selectionStart, selectionEnd), 0, m_text.size());
    const qsizetype to = std::clamp<qsizetype>(std::max(selectionStart, selectionEnd), from, m_text.size());
    const QString whole = from == 0 && to == m_text.size() ? pasted : m_text.first(from) + pasted + m_text.sliced(to);
    if (editorHolds(whole))
        return false;
    setText(whole);
    return true;
}

QString BulkImportModel::sizeText() const
{
    return QStringLiteral("%1 characters pasted; the first lines:").arg(BulkTerms::countText(m_text.size()));
}

int BulkImportModel::previewCount() const
{
    return m_read ? int(std::min<qsizetype>(m_read->terms.found, std::numeric_limits<int>::max())) : 0;
}

QString BulkImportModel::previewText() const
{
    if (!m_read)
        return QStringLiteral("Counting\u2026");
    const int count = previewCount();
    const QString entries =
        count == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(BulkTerms::countText(count));
    return importing() ? QStringLiteral("Importing %1\u2026").arg(entries) : entries;
}

QString BulkImportModel::notice() const
{
    if (!m_read)
        return {};
    const QString refusal = m_read->terms.refusal();
    return refusal.isEmpty() ? m_read->terms.skippedText() : refusal;
}

bool BulkImportModel::refused() const
{
    return m_read && m_read->terms.refused();
}

// Not while the text is being read, nor when it passes a limit, nor while an import runs.
bool BulkImportModel::canImport() const
{
    return m_read && !m_read->blank && !m_read->terms.refused() && !importing();
}

bool BulkImportModel::importing() const
{
    return import() && import()->running();
}

QStringList BulkImportModel::targetNames() const
{
    QStringList names{QStringLiteral("Personal")};
    if (m_services)
        for (const TagModel& tag : m_services->store().tags())
            names.append(bidiIsolated(tag.name));
    return names;
}

QVariantList BulkImportModel::targetMenu() const
{
    const QStringList names = targetNames();
    const int chosen = targetIndex();
    QVariantList rows;
    for (int i = 0; i < names.size(); ++i)
        rows.append(MenuItems::entry(names.at(i), i, i == chosen));
    return rows;
}

// The choice is kept as the project's id: the list may change under it.
int BulkImportModel::targetIndex() const
{
    if (!m_target || !m_services)
        return 0;
    const auto& tags = m_services->store().tags();
    for (qsizetype i = 0; i < tags.size(); ++i)
        if (tags.at(i).id == *m_target)
            return int(i) + 1;
    return 0;
}

void BulkImportModel::setTargetIndex(int index)
{
    std::optional<QString> target;
    if (m_services && index > 0 && index <= m_services->store().tags().size())
        target = m_services->store().tags().at(index - 1).id;
    if (target == m_target)
        return;
    m_target = target;
    Q_EMIT targetsChanged();
}

// A target project that is gone no longer receives an import.
void BulkImportModel::targetsMayHaveChanged()
{
    if (m_target && (!m_services || !m_services->store().tagsById().contains(*m_target)))
        m_target.reset();
    Q_EMIT targetsChanged();
}

// The records, their uploads and the stored value are made on a worker; only their
// writing, one transaction spread over the next turns, runs here. The sheet stays,
// showing the import, until that transaction has ended.
void BulkImportModel::importPasted()
{
    if (!canImport() || !import())
        return;
    import()->start(m_read->terms, m_target);
}

// Only now is the text cleared and the sheet closed: what it says is done is on disk.
void BulkImportModel::importEnded()
{
    const auto outcome = import() ? import()->takeUntold() : std::nullopt;
    if (!outcome)
        return;
    m_done = Done{outcome->count, outcome->saved, outcome->skipped};
    setText(QString());
    setShown(false);
    Q_EMIT textChanged();
    QTimer::singleShot(doneDelayMs, this, [this] {
        m_showDone = true;
        Q_EMIT doneChanged();
    });
}

void BulkImportModel::dismissDone()
{
    m_showDone = false;
    Q_EMIT doneChanged();
}

QString BulkImportModel::doneTitle() const
{
    const int count = m_done.count;
    if (!m_done.saved)
        return count == 1 ? QStringLiteral("1 entry not saved yet")
                          : QStringLiteral("%1 entries not saved yet").arg(BulkTerms::countText(count));
    return count == 1 ? QStringLiteral("Imported 1 entry") : QStringLiteral("Imported %1 entries").arg(count);
}

QString BulkImportModel::doneMessage() const
{
    if (!m_done.saved)
        return QStringLiteral("They could not be saved. They are kept, and saving is tried again.");
    return m_done.skipped;
}
