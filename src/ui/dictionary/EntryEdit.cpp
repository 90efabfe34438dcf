#include "EntryEdit.h"

#include "store/TextUnits.h"

EntryEdit EntryEdit::of(const QString& draftTerm, const QString& draftHint, const QString& storedTerm,
                        const QString& storedHint)
{
    const QString term = TextUnits::trimmedWhitespace(draftTerm);
    const QString hint = TextUnits::trimmedWhitespace(draftHint);
    if (term.isEmpty())
        return {Outcome::Refused, storedTerm, draftHint};
    if (term == storedTerm && hint == storedHint)
        return {Outcome::Unchanged, draftTerm, draftHint};
    return {Outcome::Commit, term, hint};
}
