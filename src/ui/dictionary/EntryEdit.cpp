/*
 * Decides between refusing, ignoring and committing an edit, from the drafts and the stored texts
 * alone.
 */
#include "EntryEdit.h"

#include "store/TextLimits.h"

EntryEdit EntryEdit::of(const QString& draftTerm, const QString& draftHint, const QString& storedTerm,
                        const QString& storedHint)
{
    // A refusal hands back the typed hint, so only the term is undone.
    if (cleanTypedText(draftTerm).isEmpty())
        return {Outcome::Refused, storedTerm, draftHint};
    const std::optional<QString> term = editedLine(draftTerm, storedTerm);
    const std::optional<QString> hint = editedLine(draftHint, storedHint);
    if (!term && !hint)
        return {Outcome::Unchanged, draftTerm, draftHint};
    // One changed field is enough to commit.
    return {Outcome::Commit, term.value_or(storedTerm), hint.value_or(storedHint)};
}
