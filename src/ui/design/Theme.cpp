#include "ui/design/Theme.h"

#include "ui/design/ThemeManager.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <unordered_set>

namespace {

// Every Theme alive: a manager set or cleared on one is rare (once per window),
// and each other one asks again then, since it may lie below.
std::unordered_set<Theme*>& allThemes()
{
    static std::unordered_set<Theme*> themes;
    return themes;
}

// What lies above `object` for the theme: its parent item, else its window, else
// its QObject parent, else the engine that made it. A view's root is made before
// the view takes it: through the engine the view owns, its bindings find the
// view's theme from the start rather than once it is placed. Through an engine
// once only (`viaEngine`): an engine's owner may itself be one of its objects.
QObject* above(QObject* object, bool& viaEngine)
{
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        if (QQuickItem* parent = item->parentItem())
            return parent;
        if (QQuickWindow* window = item->window())
            return window;
    }
    if (QObject* parent = object->parent())
        return parent;
    if (viaEngine)
        return nullptr;
    viaEngine = true;
    return qmlEngine(object);
}

// The attached Theme of `object`. The engine's own key, known before any QML has
// imported the module (a test sets the theme on its view first).
Theme* attachedTo(QObject* object, bool create)
{
    static const auto key = QQmlPrivate::attachedPropertiesFunc<Theme>();
    return static_cast<Theme*>(qmlAttachedPropertiesObject(object, key, create));
}

} // namespace

Theme::Theme(QObject* attachee) : QObject(attachee), m_attachee(attachee)
{
    allThemes().insert(this);
    // An object that is no item (an animation, a helper object) moves with the
    // item it belongs to.
    QObject* holder = attachee;
    while (holder && !qobject_cast<QQuickItem*>(holder))
        holder = holder->parent();
    if (auto* item = qobject_cast<QQuickItem*>(holder)) {
        connect(item, &QQuickItem::parentChanged, this, &Theme::resolve);
        connect(item, &QQuickItem::windowChanged, this, &Theme::resolve);
    }
    resolve();
}

Theme::~Theme()
{
    allThemes().erase(this);
}

Theme* Theme::qmlAttachedProperties(QObject* object)
{
    return new Theme(object);
}

Theme* Theme::of(QObject* object)
{
    return attachedTo(object, true);
}

void Theme::setManager(ThemeManager* manager)
{
    setOwn(manager, true);
}

void Theme::resetManager()
{
    setOwn(nullptr, false);
}

void Theme::setOwn(ThemeManager* manager, bool set)
{
    if (set == m_ownSet && manager == m_own)
        return;
    m_own = manager;
    m_ownSet = set;
    // Others may lie below this one; a copy, since asking again may make or end some.
    std::vector<QPointer<Theme>> others(allThemes().begin(), allThemes().end());
    for (const QPointer<Theme>& other : others) {
        if (other)
            other->resolve();
    }
}

PendroColors Theme::colors() const
{
    return m_inForce ? m_inForce->colors() : PendroColors::light();
}

bool Theme::reduceMotion() const
{
    return m_inForce && m_inForce->reduceMotion();
}

ThemeManager* Theme::inherited() const
{
    bool viaEngine = false;
    for (QObject* object = above(m_attachee, viaEngine); object; object = above(object, viaEngine)) {
        const Theme* theme = attachedTo(object, false);
        if (theme && theme->m_ownSet)
            return theme->m_own;
    }
    return nullptr;
}

void Theme::resolve()
{
    ThemeManager* found = m_ownSet ? m_own.data() : inherited();
    if (found == m_inForce)
        return;
    const bool wasStill = reduceMotion();
    disconnect(m_colorsConnection);
    disconnect(m_motionConnection);
    m_inForce = found;
    if (found) {
        m_colorsConnection = connect(found, &ThemeManager::changed, this, &Theme::colorsChanged);
        m_motionConnection = connect(found, &ThemeManager::reduceMotionChanged, this, &Theme::reduceMotionChanged);
    }
    Q_EMIT managerChanged();
    Q_EMIT colorsChanged();
    if (reduceMotion() != wasStill)
        Q_EMIT reduceMotionChanged();
}
