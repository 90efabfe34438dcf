/*
 * Holds the chosen appearance mode and turns it into a colour set and a reduced-motion flag. A
 * mode of "system" is resolved on each request from the appearance source, then from the
 * application palette. The colour set is built on first demand and kept until the mode is set or,
 * in "system", the desktop changes; each path drops the kept set before it announces the change.
 */
#include "ui/design/ThemeManager.h"

#include "platform/AppearanceSource.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <QGuiApplication>
#include <QPalette>

ThemeManager::ThemeManager(UserDefaults* defaults, AppearanceSource* appearance, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_appearance(appearance),
      m_mode(defaults ? defaults->string(SettingsKeys::themeMode).value_or(QStringLiteral("system"))
                      : QStringLiteral("system"))
{
    // The filter sees palette changes sent to the application object; a plain QCoreApplication has
    // no palette to follow.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QCoreApplication::instance()->installEventFilter(this);
    if (!appearance)
        return;
    connect(appearance, &AppearanceSource::schemeChanged, this, &ThemeManager::onSystemAppearanceChanged);
    connect(appearance, &AppearanceSource::animationsEnabledChanged, this, &ThemeManager::reduceMotionChanged);
}

void ThemeManager::setMode(const QString& mode)
{
    // The text is stored as given, and the change is announced even when the mode is the same.
    if (m_defaults)
        m_defaults->setString(SettingsKeys::themeMode, mode);
    m_mode = mode;
    // Dropped before the signal, so that a slot reading colors() gets the new set rather than the
    // kept one.
    m_cachedColors.reset();
    Q_EMIT changed();
}

QString ThemeManager::resolvedMode() const
{
    if (m_mode != u"system")
        return m_mode;
    return systemIsDark() ? QStringLiteral("dark") : QStringLiteral("light");
}

PendroColors ThemeManager::colors() const
{
    if (!m_cachedColors)
        m_cachedColors = PendroColors::make(resolvedMode());
    return *m_cachedColors;
}

bool ThemeManager::reduceMotion() const
{
    // Without a source, motion is not reduced.
    return m_appearance && !m_appearance->animationsEnabled();
}

bool ThemeManager::eventFilter(QObject* watched, QEvent* event)
{
    // The palette speaks for the desktop only where the portal states no scheme.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange
        && (!m_appearance || m_appearance->scheme() == AppearanceSource::Scheme::Unknown))
        onSystemAppearanceChanged();
    return QObject::eventFilter(watched, event);
}

void ThemeManager::onSystemAppearanceChanged()
{
    // One turn of the event loop later: views then read the source after it has
    // finished its own update.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Tested when the queued call runs, not when it was posted: a switch to "light" in
            // between leaves nothing to do.
            if (m_mode != u"system")
                return;
            m_cachedColors.reset();
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

bool ThemeManager::systemIsDark() const
{
    const auto scheme = m_appearance ? m_appearance->scheme() : AppearanceSource::Scheme::Unknown;
    if (scheme != AppearanceSource::Scheme::Unknown)
        return scheme == AppearanceSource::Scheme::Dark;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so 127 counts as dark and 128 as light.
    return window.lightness() < 128;
}
