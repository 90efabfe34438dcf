#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// The switch reason editors by switch record id: open or not, and what was typed.
// Kept while the day view lives, so a row set again or a card made again finds them;
// the history rows show them as roles.
class ReasonDrafts : public QObject
{
    Q_OBJECT
public:
    struct Draft
    {
        bool editing = false;
        QString text;
    };

    using QObject::QObject;

    Draft of(const QString& logId) const { return m_drafts.value(logId); }
    void setEditing(const QString& logId, bool open);
    void setText(const QString& logId, const QString& text);

Q_SIGNALS:
    void changed(const QString& logId);

private:
    void set(const QString& logId, const Draft& draft);

    QHash<QString, Draft> m_drafts;
};
