#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AIService;
class AppStore;
class Clock;
class Cancellation;

// What the AI views work with (the summary card, the question bar, the reports
// page's narrative), made once by the app; each view makes its own model over it.
class AIViewServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
public:
    // The narrative of a range of days; none when it cannot be had (or a newer
    // request took its place).
    using NarrativeFetch = std::function<QCoro::Task<std::optional<QString>>(QDate from, QDate to)>;

    AIViewServices(const AIService& ai, AppStore& store, Clock& clock, QObject* parent = nullptr);

    const AIService& ai() const { return m_ai; }
    AppStore& store() const { return m_store; }
    Clock& clock() const { return m_clock; }

    // `AIService::narrative` for the reports page: each call cancels the one
    // before it, whose answer could only be stale.
    NarrativeFetch narrativeFetch() const;

private:
    const AIService& m_ai;
    AppStore& m_store;
    Clock& m_clock;
    std::shared_ptr<std::shared_ptr<Cancellation>> m_latestNarrative;
};
