#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <QSet>

#include <functional>

// What could not be saved: said in the window, tried again every few seconds until
// a save commits, and the tasks started meanwhile (`AppStore::unsaved`).
class UnsavedChanges : public QObject
{
    Q_OBJECT
    // Non-empty while changes are held in memory because they could not be saved.
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)

public:
    static inline const QString saveFailedMessage =
        QStringLiteral("Your latest changes could not be saved. They are kept, and saving is tried again.");

    // `retry` writes whatever is still unsaved.
    UnsavedChanges(Clock& clock, std::function<void()> retry);
    ~UnsavedChanges() override;

    QString saveError() const { return m_saveError; }
    // A task started while saves fail: it is not yet on disk, so it is not shown as
    // running, and starting the same title again saves it instead of starting it twice.
    bool notYetSaved(const QString& taskId) const { return m_notYetSaved.contains(taskId); }
    // A task was started by a save that did not commit.
    void startedUnsaved(const QString& taskId);
    // A save ended: with `ok` everything is saved; without, the user is told and the
    // save is tried again in 5 s.
    void settled(bool ok);

Q_SIGNALS:
    void saveErrorChanged();
    void notYetSavedChanged();

private:
    Clock& m_clock;
    std::function<void()> m_retry;
    QString m_saveError;
    QSet<QString> m_notYetSaved; // tasks started since the last save that committed
    Clock::TimerId m_retryTimer = 0;
};
