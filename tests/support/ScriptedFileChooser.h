#pragma once

#include "platform/FileChooser.h"

#include <QList>
#include <QStringList>

#include <optional>

// The desktop's file chooser as a test scripts it: the path it answers (none:
// cancelled; `unavailable`: no chooser answers, and the app's own dialog asks) and
// the questions it was asked.
struct ScriptedFileChooser final : FileChooser
{
    std::optional<QString> answer;
    bool unavailable = false;
    QStringList proposedNames;
    QList<SaveFileQuestion> questions;
    QCoro::Task<FileChoice> chooseSaveFile(SaveFileQuestion question) override
    {
        proposedNames << question.proposedName;
        questions << question;
        if (unavailable)
            co_return FileChoice{FileChoice::Kind::Unavailable, {}};
        co_return answer ? FileChoice{FileChoice::Kind::Chosen, *answer} : FileChoice{FileChoice::Kind::Cancelled, {}};
    }
};
