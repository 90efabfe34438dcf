/*
 * Supplies the reports page with a function that fetches a narrative and turns a failed result
 * into nullopt.
 */
#include "ui/reports/AIViewServices.h"

#include "backend/AIService.h"
#include "net/Cancellation.h"
#include "store/DateUtils.h"

namespace {

// A free coroutine: it keeps its arguments, whatever becomes of the caller's function object.
QCoro::Task<std::optional<QString>> fetchNarrative(const AIService* ai, QDate from, QDate to, CancelToken cancel)
{
    const AIService::Result<QString> text = co_await ai->narrative(dayKeyOf(from), dayKeyOf(to), std::move(cancel));
    if (!text)
        co_return std::nullopt;
    co_return text.value();
}

} // namespace

AIViewServices::AIViewServices(const AIService& ai, AppStore& store, Clock& clock, QObject* parent)
    : QObject(parent), m_ai(ai), m_store(store), m_clock(clock),
      m_latestNarrative(std::make_shared<std::shared_ptr<Cancellation>>())
{
}

AIViewServices::NarrativeFetch AIViewServices::narrativeFetch() const
{
    const AIService* ai = &m_ai;
    // Copies of the returned function, and functions from further calls, share this one slot, so a
    // request through one cancels the request of another. The function holds the slot itself but
    // only a plain pointer to the AI service, which must outlive it.
    auto latest = m_latestNarrative;
    return [ai, latest](QDate from, QDate to) {
        if (*latest)
            (*latest)->cancel();
        *latest = Cancellation::create();
        return fetchNarrative(ai, from, to, *latest);
    };
}
