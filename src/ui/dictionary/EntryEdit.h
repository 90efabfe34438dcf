#pragma once

#include <QString>

// What an entry row does with its drafts when an edit ends (Return, or the focus
// leaving a field): each is held to the rule of every typed line
// (`cleanTypedText`); an empty term is refused (the field gets the stored term
// back), an unchanged pair is ignored, anything else is committed as the rule
// keeps it. A field left as it was keeps its stored text.
struct EntryEdit
{
    enum class Outcome { Refused, Unchanged, Commit };

    Outcome outcome = Outcome::Unchanged;
    QString term;
    QString hint;

    static EntryEdit of(const QString& draftTerm, const QString& draftHint, const QString& storedTerm,
                        const QString& storedHint);
};
