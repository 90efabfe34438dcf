#pragma once

#include "ui/design/PendroColors.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppearanceSource;
class UserDefaults;

// The user's appearance choice ("system", "light" or "dark") and the colour set it
// resolves to. "system" follows the desktop's colour scheme, and the lightness of
// the application palette where the desktop states none. One per process, main
// thread only.
class ThemeManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(QString resolvedMode READ resolvedMode NOTIFY changed)
    Q_PROPERTY(PendroColors colors READ colors NOTIFY changed)
    // The desktop asks for no animations; decorative motion stops, state changes jump.
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    // Hover and press feedback: ease-out over this many milliseconds.
    Q_PROPERTY(int hoverAnimationDuration READ hoverAnimationDuration CONSTANT)
public:
    ThemeManager(UserDefaults* defaults, AppearanceSource* appearance, QObject* parent = nullptr);

    QString mode() const { return m_mode; }
    void setMode(const QString& mode);
    QString resolvedMode() const;
    PendroColors colors() const;
    bool reduceMotion() const;
    static constexpr int hoverAnimationDuration() { return 120; }

Q_SIGNALS:
    void changed();
    void reduceMotionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSystemAppearanceChanged();
    bool systemIsDark() const;

    QPointer<UserDefaults> m_defaults;
    QPointer<AppearanceSource> m_appearance;
    QString m_mode;
    mutable std::optional<PendroColors> m_cachedColors;
};
