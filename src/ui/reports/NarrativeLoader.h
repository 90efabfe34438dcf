#pragma once

#include "ui/reports/AIViewServices.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// The reports page's narrative of its period. Each load replaces the one
// before it: it waits 200 ms (so a burst of period changes asks once), then asks
// for the range; the answer of a load that a newer one replaced is dropped. The
// text stays as it is while a load runs; a failed load clears it, and the page
// shows nothing of the failure. Owned by the page's model, on the main thread.
class NarrativeLoader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString narrative READ narrative NOTIFY narrativeChanged)
    // The narrative card is shown: a text that is not empty.
    Q_PROPERTY(bool shown READ shown NOTIFY narrativeChanged)
public:
    static constexpr std::chrono::milliseconds settleDelay{200};

    NarrativeLoader(AIViewServices::NarrativeFetch fetch, Clock& clock, QObject* parent = nullptr);
    ~NarrativeLoader() override;

    QString narrative() const { return m_narrative.value_or(QString()); }
    bool shown() const { return m_narrative && !m_narrative->isEmpty(); }

    // Starts (or restarts) the load of the range `from` to `to`.
    void load(QDate from, QDate to);
    // Whether a load is waiting or out.
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    void narrativeChanged();

private:
    QCoro::Task<> fetch(quint64 generation, QDate from, QDate to);
    void cancelWait();

    AIViewServices::NarrativeFetch m_fetch;
    Clock& m_clock;
    quint64 m_generation = 0; // the current load; an older one's answer is dropped
    quint64 m_timer = 0;
    bool m_loading = false;
    std::optional<QString> m_narrative;
};
