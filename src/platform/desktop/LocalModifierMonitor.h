#pragma once

#include "platform/HotkeySource.h"

#include <QHash>
#include <QObject>

// The modifier keys held inside the application, from its own key events (an
// application event filter). Other keys pass through untouched and unseen. Going
// to the background forgets what was held: the releases happen elsewhere.
class LocalModifierMonitor final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void install();
    void remove();
    HotkeySource::Modifiers held() const;

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<quint32, HotkeySource::Modifier> m_keys; // by scan code: left and right apart
    bool m_installed = false;
};
