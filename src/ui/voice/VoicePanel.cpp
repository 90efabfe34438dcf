/*
 * Makes the floating voice window from QML, keeps it at the right edge of a screen and takes it
 * down again. show() works in a fixed order: flags and surface format, position, native window,
 * preparation, mask, and only then visibility. Without a compositor the window is opaque and
 * cutToPill() trims it to the pill's outline. The connections that show() makes are kept in
 * m_watches for close() to undo, so reopening does not double them.
 */
#include "ui/voice/VoicePanel.h"

#include "platform/FloatingWindows.h"
#include "ui/design/ThemeManager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegion>
#include <QScreen>

VoicePanel::VoicePanel(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

VoicePanel::~VoicePanel()
{
    close();
}

std::optional<QPointF> VoicePanel::placement(const QList<Screen>& screens, qsizetype primary, QPoint pointer)
{
    if (screens.isEmpty())
        return std::nullopt;
    // The pointer is matched against the full frame, so one resting on a system panel still finds
    // its screen; the position then uses the available area.
    auto under = std::find_if(screens.begin(), screens.end(),
                              [&](const Screen& screen) { return screen.frame.contains(pointer); });
    const Screen& screen = under != screens.end()                     ? *under
                           : primary >= 0 && primary < screens.size() ? screens[primary]
                                                                      : screens.front();
    const QRectF usable = screen.available.toRectF();
    // In QRectF the right edge is x plus width, where QRect::right() is one less: an area 1920
    // wide from 0 ends at 1920, and the panel touches it.
    return QPointF(usable.right() - width, usable.center().y() - height / 2.0);
}

void VoicePanel::reposition()
{
    if (!m_window)
        return;
    QList<Screen> screens;
    qsizetype primary = -1;
    const QList<QScreen*> all = QGuiApplication::screens();
    for (QScreen* screen : all) {
        // The size before appending is the index this screen is about to get; if none matches, -1
        // makes placement() fall back to the first screen.
        if (screen == QGuiApplication::primaryScreen())
            primary = screens.size();
        screens.append({screen->geometry(), screen->availableGeometry()});
    }
    if (const std::optional<QPointF> place = placement(screens, primary, QCursor::pos()))
        m_window->setPosition(place->toPoint());
}

void VoicePanel::show()
{
    // An existing window means the panel is already open, so a repeated call changes nothing.
    if (m_window || !m_deps.voice || !m_deps.engine || !m_deps.theme)
        return;
    // Without the floating helper, a compositor is assumed.
    const bool translucent = !m_deps.floating || m_deps.floating->hasCompositor();
    QQmlComponent component(m_deps.engine, QUrl(QStringLiteral("qrc:/Pendro/ui/voice/VoicePanelWindow.qml")));
    QObject* made = component.createWithInitialProperties({
        {QStringLiteral("theme"), QVariant::fromValue(m_deps.theme.get())},
        {QStringLiteral("voice"), QVariant::fromValue(m_deps.voice.get())},
        {QStringLiteral("translucent"), translucent},
    });
    m_window.reset(qobject_cast<QQuickWindow*>(made));
    if (!m_window) {
        // The object may exist without being a window; m_window did not take it then, so it is
        // deleted here. After a failed creation it is null and the delete does nothing.
        delete made;
        qWarning("The voice panel could not be made: %s", qPrintable(component.errorString()));
        return;
    }
    // Floats above others, never takes the focus, lets every click through.
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                       | Qt::WindowTransparentForInput);
    if (translucent) {
        // The alpha channel has to be requested before create() below, which fixes the native
        // window's format.
        QSurfaceFormat format = m_window->format();
        format.setAlphaBufferSize(8);
        m_window->setFormat(format);
    }
    // Made where it goes: a window moved before it is first shown is shadowed by
    // xcompmgr, which takes it for opaque until then.
    reposition();
    // Makes the native window while it is still hidden, so that preparation and mask are in place
    // before it first appears.
    m_window->create();
    if (m_deps.floating)
        m_deps.floating->prepare(*m_window);
    if (!translucent) {
        QObject* pill = m_window->property("pill").value<QObject*>();
        // The pill is known here only as a QObject, so its signal is connected by name.
        if (pill)
            m_watches.append(connect(pill, SIGNAL(shapeChanged()), this, SLOT(cutToPill())));
        // The signal reports later changes; the first outline has to be cut by hand.
        cutToPill();
    }
    m_window->setVisible(true);

    m_watches.append(connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        reposition();
    }));
    m_watches.append(connect(qGuiApp, &QGuiApplication::screenRemoved, this, &VoicePanel::reposition));
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens)
        watchScreen(screen);
    // A window's alpha channel is chosen when it is made: a compositor that starts
    // or stops gets a panel made for it, never one drawn black around the pill.
    if (m_deps.floating)
        m_watches.append(connect(m_deps.floating, &FloatingWindows::compositorChanged, this, [this] {
            // close() must come first: with m_window still set, show() would return at once.
            close();
            show();
        }));
}

void VoicePanel::watchScreen(QScreen* screen)
{
    // Each screen needs its own watch, since a panel or dock that changes its reserved space
    // alters only that screen's available area.
    m_watches.append(connect(screen, &QScreen::availableGeometryChanged, this, &VoicePanel::reposition));
}

void VoicePanel::cutToPill()
{
    if (!m_window)
        return;
    const QObject* pill = m_window->property("pill").value<QObject*>();
    if (!pill)
        return;
    const QRectF shape = pill->property("shape").toRectF();
    const qreal radius = pill->property("shapeRadius").toReal();
    QPainterPath outline;
    outline.addRoundedRect(shape, radius, radius);
    // A window mask is made of whole pixels, so the rounded outline is converted to integer points
    // and its edge is not smoothed.
    m_window->setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void VoicePanel::close()
{
    // Disconnected before the window goes, so that no screen or compositor change calls back for a
    // closed panel. With nothing open this has no effect, which lets the destructor call it after
    // an earlier close().
    for (const QMetaObject::Connection& watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();
    if (m_window)
        m_window->close();
    m_window.reset();
}
