#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "ui/day/DayBoundary.h"
#include "ui/day/DayCalendar.h"
#include "ui/day/DayCardsModel.h"
#include "ui/design/DeleteConfirmation.h"

class AppStore;
class Clock;
class LocalCalendar;
class TimeTick;
class UserDefaults;

// The day view's one object for QML: the cards, the day-boundary labels, the
// calendar and the empty-day hint, and the actions of a card, each a store
// operation. Made once by the app from the store, the shared tick, the clock and
// the defaults.
class DayView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
    Q_PROPERTY(DayCardsModel* cards READ cards CONSTANT)
    Q_PROPERTY(DayBoundary* boundary READ boundary CONSTANT)
    Q_PROPERTY(DayCalendar* calendar READ calendar CONSTANT)
    // Asked by a card's delete button before the task goes.
    Q_PROPERTY(DeleteConfirmation* deleteConfirmation READ deleteConfirmation CONSTANT)
    Q_PROPERTY(bool viewingToday READ viewingToday NOTIFY viewChanged)
    Q_PROPERTY(QVariantList projects READ projects NOTIFY projectsChanged)
    Q_PROPERTY(bool hintToday READ hintToday NOTIFY viewChanged)
    Q_PROPERTY(QStringList hintKeys READ hintKeys NOTIFY hintKeysChanged)
    Q_PROPERTY(QStringList hintExamples READ hintExamples CONSTANT)
    Q_PROPERTY(QString hintHold READ hintHold CONSTANT)
    Q_PROPERTY(QString hintSay READ hintSay CONSTANT)
    Q_PROPERTY(QString hintType READ hintType CONSTANT)
    Q_PROPERTY(QString hintNoTime READ hintNoTime CONSTANT)
    // Reason editors by switch record id: which are open and what was typed so far.
    // Kept here so that a card made again when it comes back into sight finds them.
    // The store's plain error while changes could not be saved; empty otherwise.
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
public:
    struct Dependencies
    {
        AppStore* store = nullptr;
        TimeTick* tick = nullptr;
        Clock* clock = nullptr;
        LocalCalendar* calendar = nullptr;
        UserDefaults* defaults = nullptr;
    };

    explicit DayView(const Dependencies& deps, QObject* parent = nullptr);

    DayCardsModel* cards() { return &m_cards; }
    DayBoundary* boundary() { return &m_boundary; }
    DayCalendar* calendar() { return &m_calendar; }
    DeleteConfirmation* deleteConfirmation() const { return m_deleteConfirmation; }
    bool viewingToday() const;
    QVariantList projects() const;
    bool hintToday() const;
    QStringList hintKeys() const;
    QStringList hintExamples() const;
    QString hintHold() const;
    QString hintSay() const;
    QString hintType() const;
    QString hintNoTime() const;
    QString saveError() const;

    Q_INVOKABLE QString activityLabel(int entries, bool open) const;
    // A card's project menu (MenuItems rows, valued by project id): every project,
    // then, for a task in a project (even one that is gone), "Remove from project"
    // valued "".
    Q_INVOKABLE QVariantList projectMenu(const QString& tagId) const;

    Q_INVOKABLE void resume(const QString& taskId);
    Q_INVOKABLE void complete(const QString& taskId);
    Q_INVOKABLE void remove(const QString& taskId);
    // A card's delete button: the title as shown is what the confirmation names.
    Q_INVOKABLE void requestDelete(const QString& taskId, const QString& title);
    // An empty project id takes the task out of its project.
    Q_INVOKABLE void assignProject(const QString& taskId, const QString& projectId);
    // Saves the trimmed reason; false (nothing saved) when it is blank. The editor closes either way.
    Q_INVOKABLE bool saveReason(const QString& logId, const QString& typed);
    Q_INVOKABLE void removeReason(const QString& logId);
    Q_INVOKABLE void setReasonEditing(const QString& logId, bool open);
    Q_INVOKABLE void setReasonDraft(const QString& logId, const QString& text);

Q_SIGNALS:
    void projectsChanged();
    void viewChanged();
    void hintKeysChanged();
    void saveErrorChanged();

private:
    Dependencies m_deps;
    DayCardsModel m_cards;
    DayBoundary m_boundary;
    DayCalendar m_calendar;
    DeleteConfirmation* m_deleteConfirmation;
};
