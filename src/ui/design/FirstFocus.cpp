/*
 * Holds a focus request in m_due until the page can take it. give() is tried on a request, on a
 * page change and whenever the page's ready property notifies.
 */
#include "ui/design/FirstFocus.h"

#include "ui/design/TabNavigation.h"

#include <QMetaProperty>

void FirstFocus::setPage(QQuickItem* page)
{
    if (m_page == page)
        return;
    disconnect(m_readyChanged);
    m_page = page;
    if (m_page) {
        const QMetaObject* meta = m_page->metaObject();
        const QMetaProperty ready = meta->property(meta->indexOfProperty("ready"));
        if (ready.hasNotifySignal())
            m_readyChanged = connect(m_page, ready.notifySignal(), this,
                                     metaObject()->method(metaObject()->indexOfMethod("give()")));
    }
    Q_EMIT pageChanged();
    give();
}

void FirstFocus::request()
{
    m_due = true;
    give();
}

void FirstFocus::give()
{
    if (!m_due || !m_page)
        return;
    const QVariant ready = m_page->property("ready");
    // A page without a ready property yields an invalid value and counts as ready.
    if (ready.isValid() && !ready.toBool())
        return;
    // The request stays due if no control took the focus, so a later give() tries again.
    if (TabNavigation::focusFirstIn(m_page))
        m_due = false;
}
