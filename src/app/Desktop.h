#pragma once

#include "embedding/SentenceEmbedding.h"

class AppearanceSource;
class AudioInput;
class CaptureWriter;
class Clock;
class HotkeySource;
class MediaPlayers;
class PermissionService;
class SavePanel;
class SecretStore;
class SpeechRecognizer;
class SystemEvents;

// The services the desktop gives the app, behind their interfaces: the Linux
// ones in the app, fakes in its tests. Whoever makes one owns what it points to.
struct Desktop
{
    virtual ~Desktop() = default;

    Clock* clock = nullptr;
    SecretStore* secrets = nullptr;
    SystemEvents* systemEvents = nullptr;
    AppearanceSource* appearance = nullptr;
    PermissionService* permissions = nullptr;
    HotkeySource* hotkeys = nullptr;
    AudioInput* audio = nullptr;
    CaptureWriter* capture = nullptr;
    MediaPlayers* media = nullptr;
    SpeechRecognizer* recognizer = nullptr;
    // Where an export is saved; none: every export is cancelled.
    SavePanel* savePanel = nullptr;
    SentenceEmbeddingProvider embedding;
};
