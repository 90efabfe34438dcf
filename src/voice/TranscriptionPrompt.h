#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The short English text sent with a recording so that the transcription expects
// the user's words: role, project, recent task titles and dictionary terms.
struct TranscriptionPromptSources
{
    QString role;                       // stored "pendro.profile.role", empty when absent
    std::optional<QString> projectName; // the active project's name, as stored
    QStringList taskTitles;             // the listed tasks' titles, in list order
    QStringList terms;                  // personal terms, then the active project's
};

namespace TranscriptionPrompt {

constexpr qsizetype maxCharacters = 900; // characters as the user sees them
constexpr qsizetype maxTitles = 8;

std::optional<QString> rolePhrase(const QString& role);
QString build(const TranscriptionPromptSources& sources);
// Counted in extended grapheme clusters.
qsizetype characterCount(const QString& text);
QString firstCharacters(const QString& text, qsizetype count);

} // namespace TranscriptionPrompt
