#pragma once

#include "voice/parse/VoiceParseService.h"

#include <optional>

class AppStore;

// What applying one intent did: the intent as applied, and the feedback line
// (none when there was no store to apply it to).
struct AppliedIntent
{
    VoiceParseService::VoiceIntent intent;
    std::optional<QString> feedback;
};

// Turns a resolved intent into the store operation it names. `transcript` is the
// command's final words; signed out, words that name no command start a task.
AppliedIntent applyIntent(AppStore* store, const VoiceParseService::VoiceIntent& intent, const QString& transcript,
                          bool signedIn);
