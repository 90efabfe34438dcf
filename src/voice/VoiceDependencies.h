#pragma once

#include <QPointer>

#include <functional>

class AppStore;
class AudioInput;
class CaptureWriter;
class Clock;
class DictionaryManager;
class HotkeySource;
class LocalVoiceParser;
class MediaPlayers;
class QThreadPool;
class SpeechRecognizer;
class UserDefaults;
class VoiceCommandLog;
class VoiceParseService;
struct BackendContext;

// What the voice engine is given by the composition root.
struct VoiceDependencies
{
    UserDefaults* defaults = nullptr;
    Clock* clock = nullptr;
    // Not owned; may go away first.
    QPointer<AppStore> store;
    QPointer<DictionaryManager> dictionary;
    // The desktop's parts; missing ones make voice unavailable.
    HotkeySource* hotkeys = nullptr;
    AudioInput* audio = nullptr;
    SpeechRecognizer* recognizer = nullptr;
    CaptureWriter* capture = nullptr;
    MediaPlayers* media = nullptr;
    // Backend (the token, transcription, backend parse); absent: signed out.
    const BackendContext* backend = nullptr;
    VoiceParseService* parseService = nullptr;
    std::function<void(const QString& sentToken)> handleUnauthorized;
    // Created once by the composition root; absent: every parse is empty.
    const LocalVoiceParser* localParser = nullptr;
    VoiceCommandLog* log = nullptr;
    // Background work (parses, the sweep of recordings); Qt's global pool when absent.
    QThreadPool* workers = nullptr;
};
