#pragma once

#include "embedding/SentenceEmbedding.h"

class AppearanceSource;
class AudioInput;
class CaptureWriter;
class HeldModifierKeys;
class Clock;
class FileChooser;
class FloatingWindows;
class HotkeySource;
class MediaPlayers;
class PermissionService;
class SecretStore;
class SpeechRecognizer;
class SystemEvents;
class TrayItem;
class UrlOpener;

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
    HeldModifierKeys* heldKeys = nullptr; // in the app's own windows, for recording a hotkey
    // Absent: the voice panel relies on Qt's window flags alone.
    FloatingWindows* floating = nullptr;
    AudioInput* audio = nullptr;
    CaptureWriter* capture = nullptr;
    MediaPlayers* media = nullptr;
    SpeechRecognizer* recognizer = nullptr;
    TrayItem* tray = nullptr; // none: no tray item
    UrlOpener* urls = nullptr;
    // The desktop's own file chooser; none, or none that answers: the app's own
    // save dialog asks.
    FileChooser* files = nullptr;
    SentenceEmbeddingProvider embedding;
};
