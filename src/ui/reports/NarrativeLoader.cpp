#include "ui/reports/NarrativeLoader.h"

#include "platform/Clock.h"

#include <QPointer>

NarrativeLoader::NarrativeLoader(AIViewServices::NarrativeFetch fetch, Clock& clock, QObject* parent)
    : QObject(parent), m_fetch(std::move(fetch)), m_clock(clock)
{
}

NarrativeLoader::~NarrativeLoader()
{
    cancelWait();
}

void NarrativeLoader::cancelWait()
{
    if (m_timer)
        m_clock.cancel(m_timer);
    m_timer = 0;
}

void NarrativeLoader::load(QDate from, QDate to)
{
    cancelWait();
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_timer = m_clock.schedule(settleDelay, this, [this, generation, from, to] {
        m_timer = 0;
        fetch(generation, from, to);
    });
}

QCoro::Task<> NarrativeLoader::fetch(quint64 generation, QDate from, QDate to)
{
    QPointer<NarrativeLoader> self(this);
    // the function is copied: the loader may go while the request is out
    const AIViewServices::NarrativeFetch fetchNarrative = m_fetch;
    const std::optional<QString> text = co_await fetchNarrative(from, to);
    if (!self || generation != m_generation)
        co_return; // the page went away, or a newer load took this one's place
    m_loading = false;
    if (text == m_narrative)
        co_return;
    m_narrative = text;
    Q_EMIT narrativeChanged();
}
