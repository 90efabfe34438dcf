#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>

#include <memory>
#include <optional>

class FloatingWindows;
class QQmlEngine;
class QQuickWindow;
class QScreen;
class ThemeManager;

// The floating voice panel: a borderless window, 420 × 160, that floats over every
// window on every workspace at the right edge of the screen, never takes the focus
// and lets clicks through; it holds the voice pill. Shown, it is placed on the
// screen under the pointer, and placed again whenever the screens change. Without a
// compositor nothing beneath can show through it, so it is cut to the pill's shape
// and the pill is drawn opaque; it is made again when a compositor starts or stops.
class VoicePanel : public QObject
{
    Q_OBJECT
public:
    static constexpr int width = 420;
    static constexpr int height = 160;

    struct Screen
    {
        QRect frame;
        // Without the panels and docks of the desktop.
        QRect available;
    };

    struct Dependencies
    {
        QQmlEngine* engine = nullptr;
        // The voice engine whose state the pill shows; nothing is shown once it is gone.
        QPointer<QObject> voice;
        QPointer<ThemeManager> theme;
        // Absent: Qt's flags alone, drawn see-through.
        FloatingWindows* floating = nullptr;
    };

    explicit VoicePanel(Dependencies deps, QObject* parent = nullptr);
    ~VoicePanel() override;

    // Makes, places and shows the window; nothing when it is shown already.
    void show();
    // Closes and forgets the window; a later `show` makes a new one.
    void close();
    // Puts the window at its place on the screen under the pointer.
    void reposition();

    QQuickWindow* window() const { return m_window.get(); }

    // Where the panel goes: against the right edge of the usable area of the first
    // screen that holds the pointer (else the primary one), centred on its height.
    // None without screens.
    static std::optional<QPointF> placement(const QList<Screen>& screens, qsizetype primary, QPoint pointer);

private Q_SLOTS:
    void cutToPill();

private:
    void watchScreen(QScreen* screen);

    Dependencies m_deps;
    std::unique_ptr<QQuickWindow> m_window;
    QList<QMetaObject::Connection> m_watches;
};
