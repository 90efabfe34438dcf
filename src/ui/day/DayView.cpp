/*
 * Binds the parts of the day view to the store and turns a card's actions into store calls. What
 * QML reads about days, projects and save errors is fetched from the store on each call, so the
 * constructor's connections matter: they tell QML when to read again. The actions do not edit the
 * cards themselves. Reason drafts take another path, straight into the object held by the cards
 * model. The store must be non-null, while the defaults may be null.
 */
#include "ui/day/DayView.h"

#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "store/AppStore.h"
#include "store/StoreProjects.h"
#include "store/TaskLifecycle.h"
#include "store/TextLimits.h"
#include "store/UnsavedChanges.h"
#include "store/ViewedDays.h"
#include "ui/day/DayRows.h"
#include "ui/day/EmptyDayHint.h"
#include "ui/design/MenuItems.h"

#include <QVariantMap>

DayView::DayView(const Dependencies& deps, QObject* parent)
    : QObject(parent), m_deps(deps), m_cards(deps.store, deps.tick, deps.clock), m_boundary(deps.store, deps.clock),
      m_calendar(deps.store, deps.clock, deps.calendar), m_deleteConfirmation(new DeleteConfirmation(this))
{
    // The labels are refreshed once the cards model has applied its changes, so both describe the
    // same state of the day.
    connect(&m_cards, &DayCardsModel::refreshed, &m_boundary, &DayBoundary::refresh);
    connect(&deps.store->records(), &StoreRecords::tagsChanged, this, &DayView::projectsChanged);
    connect(&deps.store->unsaved(), &UnsavedChanges::saveErrorChanged, this, &DayView::saveErrorChanged);
    // viewingToday and hintToday share one notify signal, and hintToday depends on the end date
    // too, so a change of either date has to raise it.
    connect(&deps.store->days(), &ViewedDays::currentDateChanged, this, &DayView::viewChanged);
    connect(&deps.store->days(), &ViewedDays::endDateChanged, this, &DayView::viewChanged);
    if (deps.defaults)
        connect(deps.defaults, &UserDefaults::changed, this, [this](const QString& key) {
            if (key == SettingsKeys::hotkeyModifiers)
                Q_EMIT hintKeysChanged();
        });
    // A refresh of the cards made before the connection above would not have reached the labels,
    // so they get their first one here.
    m_boundary.refresh();
}

bool DayView::viewingToday() const
{
    return m_deps.store->days().isViewingToday();
}

QVariantList DayView::projects() const
{
    QVariantList out;
    for (const TagModel& t : m_deps.store->tags())
        out.append(QVariantMap{{QStringLiteral("projectId"), t.id},
                               {QStringLiteral("name"), bidiIsolated(t.name)},
                               {QStringLiteral("colorIndex"), t.colorIndex}});
    return out;
}

QVariantList DayView::projectMenu(const QString& tagId) const
{
    QVariantList out;
    for (const TagModel& t : m_deps.store->tags())
        out.append(MenuItems::entry(bidiIsolated(t.name), t.id));
    // Only whether tagId is empty counts; it is not looked up among the projects. The empty value
    // of the extra row is what assignProject reads as no project.
    if (!tagId.isEmpty()) {
        out.append(MenuItems::divider());
        out.append(MenuItems::entry(QStringLiteral("Remove from project"), QString()));
    }
    return out;
}

QString DayView::saveError() const
{
    return m_deps.store->unsaved().saveError();
}

bool DayView::hintToday() const
{
    return EmptyDayHint::showsTodayFace(m_deps.store->days().isViewingToday(),
                                        m_deps.store->days().endDate().has_value());
}

QStringList DayView::hintKeys() const
{
    // With no defaults the value is simply absent, a case hotkeyKeys accepts.
    const auto stored = m_deps.defaults ? m_deps.defaults->integer(SettingsKeys::hotkeyModifiers) : std::nullopt;
    return EmptyDayHint::hotkeyKeys(stored);
}

QStringList DayView::hintExamples() const
{
    return EmptyDayHint::examples();
}
QString DayView::hintHold() const
{
    return EmptyDayHint::holdText();
}
QString DayView::hintSay() const
{
    return EmptyDayHint::sayText();
}
QString DayView::hintType() const
{
    return EmptyDayHint::typeHint();
}
QString DayView::hintNoTime() const
{
    return EmptyDayHint::noTimeText();
}

QString DayView::activityLabel(int entries, bool open) const
{
    // The count appears only while closed: 3 entries give "Show activity, 3 entries", and once
    // open the number is ignored.
    return open ? QStringLiteral("Hide activity")
                : QStringLiteral("Show activity, ") + QString::number(entries) + QStringLiteral(" entries");
}

void DayView::resume(const QString& taskId)
{
    m_deps.store->lifecycle().switchTo(taskId);
}

void DayView::complete(const QString& taskId)
{
    m_deps.store->lifecycle().completeTask(taskId);
}

void DayView::remove(const QString& taskId)
{
    m_deps.store->lifecycle().deleteTask(taskId);
}

void DayView::requestDelete(const QString& taskId, const QString& title)
{
    // The callback holds its own copy of the id, so it does not depend on the caller's string
    // still existing. The title serves the message alone; deletion goes by id.
    m_deleteConfirmation->ask(QStringLiteral("Delete task?"), DayRows::deleteMessage(title),
                              [this, taskId] { remove(taskId); });
}

void DayView::assignProject(const QString& taskId, const QString& projectId)
{
    // Naming the optional type gives both branches a common type, which a bare QString beside
    // nullopt would not.
    m_deps.store->projects().assignTag(taskId, projectId.isEmpty() ? std::nullopt : std::optional<QString>(projectId));
}

bool DayView::saveReason(const QString& logId, const QString& typed)
{
    // Blank input leaves a reason already stored as it was. The draft is not touched here either;
    // its open state and text change through setReasonEditing and setReasonDraft.
    const auto reason = DayRows::reasonToSave(typed);
    if (reason)
        m_deps.store->lifecycle().setSwitchReason(logId, *reason);
    return reason.has_value();
}

void DayView::removeReason(const QString& logId)
{
    m_deps.store->lifecycle().setSwitchReason(logId, QString(""));
}

void DayView::setReasonEditing(const QString& logId, bool open)
{
    // Closing an editor does not discard its text: the draft stays until the text is emptied too.
    m_cards.drafts().setEditing(logId, open);
}

void DayView::setReasonDraft(const QString& logId, const QString& text)
{
    m_cards.drafts().setText(logId, text);
}
