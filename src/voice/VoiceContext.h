#pragma once

#include "voice/VoiceDependencies.h"
#include "voice/parse/LocalVoiceParser.h"
#include "voice/parse/VoiceParseService.h"

#include <QStringList>

#include <optional>

// What a voice command is told about its user, read afresh at each call: the
// phrases recognition should favour, the transcription prompt, the parsers' task
// lists and vocabulary, and whether a session token is stored.
class VoiceContext
{
public:
    explicit VoiceContext(const VoiceDependencies& deps) : m_deps(deps) {}

    const VoiceDependencies& deps() const { return m_deps; }
    QThreadPool* workers() const;
    std::optional<QString> token() const;

    // Personal terms, the active project's terms, then the listed tasks' titles.
    QStringList contextualStrings() const;
    QString transcriptionPrompt() const;
    QList<LocalVoiceParser::TaskInfo> taskInfos() const;
    QList<VoiceParseService::TaskRef> taskRefs() const;
    // The dictionary's prompt text for the active project.
    QString vocabulary() const;

private:
    std::optional<QString> activeProjectName() const;

    const VoiceDependencies& m_deps;
};
