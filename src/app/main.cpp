// The entry point: the process's settings, one running copy, then the app's
// composition over the Linux desktop.
#include "BuildConfig.h"
#include "Composition.h"
#include "LinuxDesktop.h"
#include "QuickRenderer.h"
#include "WindowFront.h"
#include "net/BackendTrust.h"
#include "net/BackendUrl.h"
#include "net/TokenStore.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/QuitSignals.h"
#include "platform/SettingsKeys.h"
#include "platform/SingleInstance.h"
#include "platform/SqliteUserDefaults.h"
#include "platform/SystemLog.h"
#include "platform/desktop/X11HotkeySource.h"
#include "ui/design/DesignFonts.h"
#include "ui/design/ThemeManager.h"
#include "ui/shell/AppNotices.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <malloc.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(PendroPlugin)

namespace {

// Says why the app stops before it has written anything, in a window of its own
// that stays until the user has read it.
int refuseToStart(const QString& why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    ThemeManager theme(nullptr, nullptr);
    AppNotices notices;
    notices.post(AppNotices::appTitle, why);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({
        {QStringLiteral("theme"), QVariant::fromValue(&theme)},
        {QStringLiteral("notices"), QVariant::fromValue(&notices)},
    });
    engine.load(QUrl(QStringLiteral("qrc:/Pendro/ui/shell/StartRefusal.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    QGuiApplication::setQuitOnLastWindowClosed(true);
    QObject::connect(&notices, &AppNotices::changed, &notices, [] { QCoreApplication::quit(); });
    QGuiApplication::exec();
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // One heap for every thread. The QML loader's and the workers' arenas of their own
    // each kept pages their few live blocks pin (~2 MB once every page has been
    // seen); the app's threads seldom allocate at the same moment.
    mallopt(M_ARENA_MAX, 1);
    // The global hotkey needs X11: under Wayland the app runs through XWayland.
    if (X11HotkeySource::waylandSession() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QuickRenderer::applyForThisMachine();
    QGuiApplication::setApplicationName(QStringLiteral("Pendro"));
    QGuiApplication::setApplicationVersion(QStringLiteral(PENDRO_VERSION));
    QGuiApplication::setOrganizationDomain(QStringLiteral("pendro.app"));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.pendro.Pendro"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("app.pendro.Pendro")));
    // Closing the window leaves the app running (its tray item and hotkey); a
    // second launch brings the window back. Ctrl+Q, SIGTERM and SIGINT quit.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QuitSignals quitSignals;
    SystemLog::install();
    if (const DesignFonts::Loaded fonts = DesignFonts::load(); !fonts.ok())
        qWarning("fonts missing, layout may differ: %s", qPrintable(fonts.missingFiles.join(QStringLiteral(", "))));

    if (const QString error = Paths::appDataDirError(); !error.isEmpty())
        return refuseToStart(error);
    SingleInstance singleInstance(Paths::appDataDir());
    if (singleInstance.askRunningCopyToShow())
        return 0; // the running copy comes forward instead
    InstanceLock instance(Paths::appDataDir());
    if (!instance.tryLock())
        return refuseToStart(instance.errorText());
    singleInstance.listen();

    Composition::Inputs inputs;
    inputs.makeDesktop = [](const UserDefaults& defaults) { return std::make_unique<LinuxDesktop>(defaults); };
    inputs.keychainService = keychainService();
    inputs.backendUrl = backendBaseURLFrom(QStringLiteral(PENDRO_BACKEND_URL));
    inputs.backendTls = backendTlsFrom(QStringLiteral(PENDRO_BACKEND_CA));
    inputs.version = QStringLiteral(PENDRO_VERSION);
    inputs.build = QStringLiteral(PENDRO_BUILD);
    inputs.updateFeedUrl = QStringLiteral(PENDRO_UPDATE_FEED_URL);
    Composition pendro(std::move(inputs));
    if (const QString error = pendro.openError(); !error.isEmpty())
        return refuseToStart(error);
    if (!pendro.showWindow())
        return 1;
    bringWindowsForwardOnRequest(singleInstance, pendro.engine());

    if (X11HotkeySource::waylandSession()
        && !pendro.defaults().boolean(SettingsKeys::waylandHotkeyNoticeShown).value_or(false)) {
        pendro.defaults().setBool(SettingsKeys::waylandHotkeyNoticeShown, true);
        pendro.notices().post(AppNotices::appTitle,
                              QStringLiteral("The push-to-talk hotkey works everywhere only in an X11 session. Under "
                                             "Wayland it works while a Pendro window has the focus."));
    }
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&pendro] { pendro.aboutToQuit(); });
    return app.exec();
}
