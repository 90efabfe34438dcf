#include "LinuxDesktop.h"

#include "embedding/UseLiteEmbedding.h"
#include "platform/AppearanceSource.h"
#include "platform/Clock.h"
#include "platform/LinuxSystemEvents.h"
#include "platform/Paths.h"
#include "platform/PocketSphinxRecognizer.h"
#include "platform/SecretServiceStore.h"
#include "platform/desktop/DesktopUrlOpener.h"
#include "platform/desktop/FfmpegCaptureWriter.h"
#include "platform/desktop/LinuxPermissionService.h"
#include "platform/desktop/MicrophoneInput.h"
#include "platform/desktop/ModifierKeyFilter.h"
#include "platform/desktop/MprisMediaPlayers.h"
#include "platform/desktop/PortalFileChooser.h"
#include "platform/desktop/StatusNotifierTray.h"
#include "platform/desktop/X11FloatingWindows.h"
#include "platform/desktop/X11HotkeySource.h"
#include "platform/desktop/X11WindowOcclusion.h"
#include "voice/PushToTalkHotkey.h"
#include "voice/parse/SpokenCommands.h"

#include <QDBusConnection>
#include <QGuiApplication>

#include <bit>

struct LinuxDesktop::Parts
{
    explicit Parts(const UserDefaults& defaults)
        : recordings(Paths::file(QStringLiteral("recordings"))), mediaPlayers(QDBusConnection::sessionBus(), defaults),
          tray(QDBusConnection::sessionBus()),
          // starts loading its model on its own thread now, not at the first key press
          recognizer({QString(), spokenCommands()}), files(QDBusConnection::sessionBus())
    {
    }

    SystemClock clock;
    SecretServiceStore secrets;
    LinuxSystemEvents systemEvents;
    PortalAppearanceSource appearance;
    LinuxPermissionService permissions;
    X11HotkeySource hotkeys;
    ModifierKeyFilter heldKeys;
    X11FloatingWindows floatingWindows;
    MicrophoneInput microphone; // Qt Multimedia loads at the first push-to-talk
    FfmpegCaptureWriter recordings;
    MprisMediaPlayers mediaPlayers;
    PocketSphinxRecognizer recognizer;
    StatusNotifierTray tray;
    DesktopUrlOpener urls;
    PortalFileChooser files;
    // Marks the app's windows covered or on another workspace, for whatever rests then.
    X11WindowOcclusion occlusion;
};

LinuxDesktop::LinuxDesktop(const UserDefaults& defaults) : m_parts(std::make_unique<Parts>(defaults))
{
    Parts& p = *m_parts;
    clock = &p.clock;
    secrets = &p.secrets;
    systemEvents = &p.systemEvents;
    appearance = &p.appearance;
    permissions = &p.permissions;
    hotkeys = &p.hotkeys;
    heldKeys = &p.heldKeys;
    floating = &p.floatingWindows;
    audio = &p.microphone;
    capture = &p.recordings;
    media = &p.mediaPlayers;
    recognizer = &p.recognizer;
    tray = &p.tray;
    urls = &p.urls;
    files = &p.files;
    embedding = UseLiteEmbedding::provider();
    // Two keys of the push-to-talk chord held, and no other, load the microphone's
    // module in the background: the press that completes the chord waits for less.
    // (One key alone is every Ctrl+C on the desktop.)
    QObject::connect(&p.hotkeys, &HotkeySource::modifiersChanged, &p.systemEvents,
                     [&p, &defaults](HotkeySource::Modifiers held) {
                         if (std::popcount(quint32(held)) >= 2
                             && (quint32(held) & ~PushToTalkHotkey::current(defaults).modifiers) == 0)
                             p.microphone.prepare();
                     });
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &p.systemEvents,
                     [events = &p.systemEvents](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             events->emitDidBecomeActive();
                     });
}

LinuxDesktop::~LinuxDesktop() = default;
