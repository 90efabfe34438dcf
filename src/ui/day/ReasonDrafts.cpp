/*
 * Both setters copy the current draft, change one field and store it through set, which signals
 * the change.
 */
#include "ui/day/ReasonDrafts.h"

void ReasonDrafts::setEditing(const QString& logId, bool open)
{
    Draft draft = of(logId);
    if (draft.editing == open)
        return;
    draft.editing = open;
    set(logId, draft);
}

void ReasonDrafts::setText(const QString& logId, const QString& text)
{
    Draft draft = of(logId);
    if (draft.text == text)
        return;
    draft.text = text;
    set(logId, draft);
}

void ReasonDrafts::set(const QString& logId, const Draft& draft)
{
    // A closed, empty draft equals the default that of() returns for an unknown id, so it need not
    // be stored.
    if (!draft.editing && draft.text.isEmpty())
        m_drafts.remove(logId);
    else
        m_drafts.insert(logId, draft);
    Q_EMIT changed(logId);
}
