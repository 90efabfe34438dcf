#pragma once

#include "ui/design/PendroColors.h"
#include "ui/design/ThemeManager.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The theme in force where an object lies. A window's root (or a test's view) sets
// `Theme.manager` once; every item below it reads `Theme.colors`,
// `Theme.reduceMotion` or `Theme.manager` without being handed anything. An item's
// Theme takes the manager set on the nearest object above it: its parent items,
// then its window, then its QObject parents (a popup's content before it opens, a
// window made inside another one), then the engine that made it (a view's root
// before the view takes it: the view owns its engine). It follows its item's
// parent and window, and a manager set or cleared anywhere, so delegates, loaded
// pages and popups find the theme of wherever they are shown.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Theme is an attached property: set Theme.manager on a window, read Theme.colors below it")
    QML_ATTACHED(Theme)
    // Setting it makes it this object's own; reading gives the one in force.
    Q_PROPERTY(ThemeManager* manager READ manager WRITE setManager RESET resetManager NOTIFY managerChanged)
    // The manager's colour set, or the light set while none is in force.
    Q_PROPERTY(PendroColors colors READ colors NOTIFY colorsChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
public:
    explicit Theme(QObject* attachee);
    ~Theme() override;

    static Theme* qmlAttachedProperties(QObject* object);
    // The Theme attached to `object`, made if it has none yet.
    static Theme* of(QObject* object);

    ThemeManager* manager() const { return m_inForce; }
    void setManager(ThemeManager* manager);
    void resetManager();
    PendroColors colors() const;
    bool reduceMotion() const;

Q_SIGNALS:
    void managerChanged();
    void colorsChanged();
    void reduceMotionChanged();

private:
    void setOwn(ThemeManager* manager, bool set);
    ThemeManager* inherited() const;
    void resolve();

    QObject* m_attachee;
    QPointer<ThemeManager> m_own;
    bool m_ownSet = false;
    QPointer<ThemeManager> m_inForce;
    QMetaObject::Connection m_colorsConnection;
    QMetaObject::Connection m_motionConnection;
};
