#pragma once

#include "platform/HeldModifierKeys.h"

#include <QHash>
#include <QObject>

// The modifier keys held in this application's windows, from the application's
// own key events, with left and right keys told apart (letting go of one Shift
// while the other is held keeps Shift). AltGr is a character key on most
// layouts and never counts. When the application loses activation every key
// counts as released: the releases would go to another window.
class ModifierKeyFilter : public HeldModifierKeys
{
    Q_OBJECT
public:
    using HeldModifierKeys::HeldModifierKeys;
    ~ModifierKeyFilter() override;

    void install() override;
    void remove() override;
    bool isInstalled() const { return m_installed; }
    HotkeySource::Modifiers held() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void releaseAll();

    QHash<quint64, HotkeySource::Modifier> m_keys; // by physical key
    bool m_installed = false;
};
