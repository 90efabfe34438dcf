#include "store/AppStore.h"

#include "platform/Clock.h"

#include <algorithm>

QString AppStore::currentViewKey() const
{
    return m_viewFirst + QLatin1Char('/') + m_viewLast + QLatin1Char('/')
           + QString::fromUtf8(m_deps.clock->timeZone().id());
}

void AppStore::setViewedSpan(const QString& first, const QString& last)
{
    m_viewFirst = first;
    m_viewLast = last;
}

void AppStore::recomputeDerived()
{
    // Older days are read by their dates; a long span joins the view once it is read.
    readViewedHistory();

    // A new view or a zone change has the viewed days look at everything again.
    const QString viewKey = currentViewKey();
    Touched touched = std::exchange(m_touched, Touched{{}, {}, {}, false});
    touched.rebuild = touched.rebuild || viewKey != m_derivedViewKey;
    m_derivedViewKey = viewKey;

    // Tasks: an operation changes a few; a rebuild reads them all.
    QList<qsizetype>& touchedTasks = touched.tasks;
    std::sort(touchedTasks.begin(), touchedTasks.end());
    touchedTasks.erase(std::unique(touchedTasks.begin(), touchedTasks.end()), touchedTasks.end());
    while (!touchedTasks.isEmpty() && touchedTasks.last() >= m_tasks.size())
        touchedTasks.removeLast();
    if (touched.rebuild)
        m_tasksById.rebuild();
    else
        m_tasksById.update(touchedTasks);

    QHash<QString, TagModel> tagsById;
    tagsById.reserve(m_tags.size());
    for (const TagModel& t : std::as_const(m_tags))
        tagsById.insert(t.id, t);
    m_tagsById = std::move(tagsById);

    // The first running task in store order.
    qsizetype active = -1;
    if (!touched.rebuild) {
        if (m_activeIndex >= 0 && m_activeIndex < m_tasks.size() && m_tasks[m_activeIndex].isActive)
            active = m_activeIndex;
        for (qsizetype i : std::as_const(touchedTasks))
            if (m_tasks[i].isActive && (active < 0 || i < active))
                active = i;
    }
    if (active < 0 || touched.rebuild) {
        active = -1;
        for (qsizetype i = 0; i < m_tasks.size(); ++i)
            if (m_tasks[i].isActive) {
                active = i;
                break;
            }
    }
    m_activeIndex = active;
    m_activeTask = active >= 0 ? std::optional(m_tasks[active]) : std::nullopt;

    // The viewed lists first: whoever hears of a lookup or the running task finds them made.
    Q_EMIT recomputed(touched);
    inform(&AppStore::tasksByIdChanged);
    inform(&AppStore::tagsByIdChanged);
    inform(&AppStore::activeTaskChanged);
}
