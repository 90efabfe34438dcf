#pragma once

#include "app/Desktop.h"
#include "platform/AppearanceSource.h"
#include "platform/SystemEvents.h"
#include "support/FakeAudioInput.h"
#include "support/FakeCaptureWriter.h"
#include "support/FakeHotkeySource.h"
#include "support/FakeMediaPlayers.h"
#include "support/FakePermissionService.h"
#include "support/FakeSecretStore.h"
#include "support/FakeSpeechRecognizer.h"
#include "support/FakeTrayItem.h"
#include "support/FakeUrlOpener.h"
#include "support/ManualClock.h"
#include "support/ScriptedFileChooser.h"

#include <QDir>
#include <QStringList>

// The desktop as the window tests and benchmarks give it to the app: the test's
// clock, an in-memory keyring, still pictures, and the voice parts as fakes the
// test drives. Recordings go to `recordingsDir`.
struct FakeDesktop final : Desktop
{
    FakeDesktop(Clock& testClock, const QString& recordingsDir) : recordings(recordingsDir)
    {
        QDir().mkpath(recordingsDir);
        fakeAppearance.setAnimationsEnabled(false); // still pictures: changes jump
        clock = &testClock;
        secrets = &keyring;
        systemEvents = &events;
        appearance = &fakeAppearance;
        permissions = &fakePermissions;
        hotkeys = &fakeHotkeys;
        audio = &microphone;
        capture = &recordings;
        media = &players;
        recognizer = &speech;
        urls = &browser;
        tray = &fakeTray;
        files = &saves;
    }

    FakeSecretStore keyring;
    SystemEvents events;
    AppearanceSource fakeAppearance;
    FakePermissionService fakePermissions;
    FakeHotkeySource fakeHotkeys;
    FakeAudioInput microphone;
    FakeCaptureWriter recordings;
    FakeMediaPlayers players;
    FakeSpeechRecognizer speech;
    FakeUrlOpener browser;
    FakeTrayItem fakeTray;
    ScriptedFileChooser saves;
};
