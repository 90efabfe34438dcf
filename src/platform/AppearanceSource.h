#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusMessage;

// The desktop's appearance preferences: its colour scheme and whether it wants
// animations. The base class is also the test fake: tests call the setters.
class AppearanceSource : public QObject
{
    Q_OBJECT
public:
    // Unknown: nothing answered, or the desktop states no preference.
    enum class Scheme { Unknown, Light, Dark };

    using QObject::QObject;

    Scheme scheme() const { return m_scheme; }
    bool animationsEnabled() const { return m_animationsEnabled; }

    void setScheme(Scheme scheme);
    void setAnimationsEnabled(bool enabled);

Q_SIGNALS:
    void schemeChanged();
    void animationsEnabledChanged();

private:
    Scheme m_scheme = Scheme::Unknown;
    bool m_animationsEnabled = true;
};

// Reads the settings of the xdg-desktop-portal on the session bus and follows its
// SettingChanged signal. The first answers arrive asynchronously: start-up never
// waits on a portal that is slow to start or absent.
class PortalAppearanceSource final : public AppearanceSource
{
    Q_OBJECT
public:
    // The session bus unless told otherwise (tests bring a private one).
    explicit PortalAppearanceSource(QObject* parent = nullptr);
    explicit PortalAppearanceSource(const QDBusConnection& bus, QObject* parent = nullptr);

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage& signal);

private:
    void read(const QString& nameSpace, const QString& key);
    void apply(const QString& nameSpace, const QString& key, const QVariant& value);

    QDBusConnection m_bus;
};
