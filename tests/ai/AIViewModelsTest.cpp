#include "AIViewsFixture.h"
#include "store/ViewedDays.h"

#include "ui/home/SummaryCardModel.h"
#include "ui/reports/NarrativeLoader.h"
#include "ui/reports/QuestionBarModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Reply = FakeBackend::Reply;
using State = SummaryCardModel::State;

namespace {

const QByteArray summaryBody =
    R"({"narrative":"A good day.","stats":{"totalMs":4980000,"taskCount":3,"focusBlocks":1,"topProject":"Pendro"}})";

} // namespace

// ---- the question bar ----

// Return held down, or Return then the button: one question goes out.
TEST(QuestionBarModelTest, AQuestionAskedTwiceQuicklySendsOneRequest)
{
    ViewsFixture f;
    f.env.backend.script("POST", u"/ai/query"_s, {Reply::stall(200, QByteArray(R"({"answer":"Six hours."})"))});
    QuestionBarModel bar;
    bar.setServices(f.services.get());
    bar.setQuestion(u"  How long on Pendro?\t"_s);
    bar.ask();
    bar.ask();
    EXPECT_TRUE(bar.loading());
    EXPECT_FALSE(bar.canAsk());
    ASSERT_TRUE(f.env.backend.waitForStalls(1));
    bar.ask();
    f.env.backend.releaseStalls();
    ASSERT_TRUE(processEventsUntil([&] { return !bar.loading(); }));
    EXPECT_EQ(f.sent("POST", "/ai/query"), 1);
    // sent trimmed; the field keeps what was typed
    EXPECT_EQ(f.env.backend.requests().last().json().value(u"question"_s).toString(), u"How long on Pendro?"_s);
    EXPECT_EQ(bar.question(), u"  How long on Pendro?\t"_s);
    EXPECT_EQ(bar.answer(), u"Six hours."_s);
    EXPECT_TRUE(bar.answerShown());
    EXPECT_TRUE(bar.error().isEmpty());
}

// A question is one line: trimmed, line breaks inside it made spaces (a pasted
// line break no longer goes out); an empty question asks nothing.
TEST(QuestionBarModelTest, AQuestionIsSentAsOneTrimmedLine)
{
    EXPECT_EQ(QuestionBarModel::sent(u" \t\u00A0\u2003Why?\u3000 "_s), u"Why?"_s);
    EXPECT_EQ(QuestionBarModel::sent(u"\nWhy\nnot?\n"_s), u"Why not?"_s);
    ViewsFixture f;
    QuestionBarModel bar;
    bar.setServices(f.services.get());
    bar.setQuestion(u" \t  "_s);
    EXPECT_FALSE(bar.canAsk());
    bar.ask();
    EXPECT_FALSE(bar.loading());
    EXPECT_EQ(f.env.backend.requestCount(), 0);
}

// Every failure shows the one fixed text; asking again takes the old answer or
// failure away at once; an empty answer shows nothing; a dropped answer nothing.
TEST(QuestionBarModelTest, FailuresShowTheFixedText)
{
    struct Case
    {
        const char* name;
        std::function<void(ViewsFixture&)> arrange;
        QString error;
    };
    const QList<Case> cases = {
        {"a server error",
         [](ViewsFixture& f) { f.env.backend.script("POST", u"/ai/query"_s, {Reply::error(400, u"bad"_s)}); },
         QuestionBarModel::failureText},
        {"an expired session", [](ViewsFixture& f) { f.env.backend.revokeToken(f.token); },
         QuestionBarModel::failureText},
        {"an answer that does not decode",
         [](ViewsFixture& f) { f.env.backend.script("POST", u"/ai/query"_s, {Reply::json(200, QByteArray("{}"))}); },
         QuestionBarModel::failureText},
        {"no token", [](ViewsFixture& f) { f.env.tokens.keychainDelete(TokenStore::tokenAccount); },
         QuestionBarModel::failureText},
        {"an http base URL", [](ViewsFixture& f) { f.env.ctx.baseUrl.replace(u"https://"_s, u"http://"_s); },
         QuestionBarModel::failureText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewsFixture f;
        c.arrange(f);
        QuestionBarModel bar;
        bar.setServices(f.services.get());
        bar.setQuestion(u"How long?"_s);
        bar.ask();
        if (f.env.ctx.baseUrl.startsWith(u"http://"_s)) {
            ASSERT_TRUE(f.env.waitForBackoffs(1));
            f.env.clock.advance(500ms);
        }
        ASSERT_TRUE(processEventsUntil([&] { return !bar.loading(); }));
        EXPECT_EQ(bar.error(), c.error);
        EXPECT_FALSE(bar.answerShown());
        EXPECT_TRUE(bar.canAsk()) << "the question stays for another try";
        if (!f.env.ctx.isSecure() || !f.env.tokens.currentAuthToken())
            continue;
        // asking again takes the failure text away at once
        f.env.backend.script("POST", u"/ai/query"_s, {Reply::stall(200, QByteArray(R"({"answer":""})"))});
        bar.ask();
        EXPECT_TRUE(bar.error().isEmpty());
        ASSERT_TRUE(f.env.backend.waitForStalls(1));
        f.env.backend.releaseStalls();
        ASSERT_TRUE(processEventsUntil([&] { return !bar.loading(); }));
    }
}

// An answer that arrives after sign-out is dropped, not shown.
TEST(QuestionBarModelTest, AnAnswerAfterSignOutIsDropped)
{
    ViewsFixture f;
    f.env.backend.script("POST", u"/ai/query"_s,
                         {Reply::stall(200, QByteArray(R"({"answer":"Your private figures","citations":[]})"))});
    QuestionBarModel bar;
    bar.setServices(f.services.get());
    bar.setQuestion(u"How long?"_s);
    bar.ask();
    ASSERT_TRUE(f.env.backend.waitForStalls(1));
    f.env.tokens.keychainDelete(TokenStore::tokenAccount); // signed out
    f.env.backend.releaseStalls();
    ASSERT_TRUE(processEventsUntil([&] { return !bar.loading(); }));
    EXPECT_FALSE(bar.answerShown());
    EXPECT_TRUE(bar.answer().isEmpty());
    EXPECT_TRUE(bar.error().isEmpty());
}

// A bar that goes away while its question is out is never touched by the answer.
TEST(QuestionBarModelTest, ABarGoneMeanwhileIsLeftAlone)
{
    ViewsFixture f;
    const Reply late = Reply::stall(200, QByteArray(R"({"answer":"late"})"));
    f.env.backend.script("POST", u"/ai/query"_s, {late, late});
    auto bar = std::make_unique<QuestionBarModel>();
    QuestionBarModel witness; // asks alongside, and is answered at the same moment
    for (QuestionBarModel* b : {bar.get(), &witness}) {
        b->setServices(f.services.get());
        b->setQuestion(u"How long?"_s);
        b->ask();
    }
    ASSERT_TRUE(f.env.backend.waitForStalls(2));
    bar.reset();
    f.env.backend.releaseStalls();
    ASSERT_TRUE(processEventsUntil([&] { return witness.answerShown(); }));
}

// ---- the summary card ----

TEST(SummaryCardModelTest, StatsLine)
{
    using Stats = AIService::DailySummary::Stats;
    const QString dot = u"  \u00B7  "_s;
    EXPECT_EQ(SummaryCardModel::statsLine(Stats{4980000, 3, 2, u"Pendro"_s}),
              u"1h 23m 00s"_s + dot + u"3 tasks"_s + dot + u"2 focus blocks"_s + dot + u"top: Pendro"_s);
    EXPECT_EQ(SummaryCardModel::statsLine(Stats{7000, 1, 1, std::nullopt}),
              u"7s"_s + dot + u"1 task"_s + dot + u"1 focus block"_s);
    EXPECT_EQ(SummaryCardModel::statsLine(Stats{0, 0, 0, std::nullopt}), QString());
    EXPECT_EQ(SummaryCardModel::statsLine(Stats{-5, -1, 0, u""_s}), QString());
    EXPECT_EQ(SummaryCardModel::statsLine(Stats{0, 0, 0, u"Pendro"_s}), u"top: Pendro"_s);
}

// Today: a placeholder, then the summary; another day: nothing and no request;
// back to today: the same summary without a request.
TEST(SummaryCardModelTest, ShowsTodaysSummaryFetchedOnce)
{
    ViewsFixture f;
    f.env.backend.script("GET", u"/ai/summary/daily"_s, {Reply::stall(200, summaryBody)});
    SummaryCardModel card;
    card.setServices(f.services.get());
    EXPECT_EQ(card.state(), State::Loading);
    ASSERT_TRUE(f.env.backend.waitForStalls(1));
    EXPECT_EQ(f.env.backend.requests().last().query, "date=2024-05-02");
    f.env.backend.releaseStalls();
    ASSERT_TRUE(processEventsUntil([&] { return card.state() == State::Shown; }));
    EXPECT_EQ(card.narrative(), u"A good day."_s);
    EXPECT_EQ(card.statsLine(), u"1h 23m 00s  \u00B7  3 tasks  \u00B7  1 focus block  \u00B7  top: Pendro"_s);

    f.store->days().goToDay(u"2024-05-01"_s);
    EXPECT_EQ(card.state(), State::Empty);
    f.store->days().goToDay(u"2024-05-02"_s);
    EXPECT_EQ(card.state(), State::Shown);
    EXPECT_EQ(card.narrative(), u"A good day."_s);
    // a range that begins today counts as today
    f.store->days().setRange(u"2024-05-02"_s, u"2024-05-02"_s);
    EXPECT_EQ(card.state(), State::Shown);
    EXPECT_EQ(f.sent("GET", "/ai/summary/daily"), 1);
}

// A card made while another day is shown asks nothing until today comes back.
TEST(SummaryCardModelTest, AnotherDaySendsNothing)
{
    ViewsFixture f;
    f.store->days().goToDay(u"2024-04-30"_s);
    SummaryCardModel card;
    card.setServices(f.services.get());
    EXPECT_EQ(card.state(), State::Empty);
    f.store->days().goToDay(u"2024-05-01"_s);
    EXPECT_EQ(handedOver, 0);
    f.store->days().goToDay(u"2024-05-02"_s);
    ASSERT_TRUE(processEventsUntil([&] { return card.state() == State::Shown; }));
    EXPECT_EQ(f.sent("GET", "/ai/summary/daily"), 1);
}

// Every failure leaves the card empty, with the day free for another try.
TEST(SummaryCardModelTest, AFailureShowsNothingAndIsTriedAgain)
{
    struct Case
    {
        const char* name;
        std::function<void(ViewsFixture&)> arrange;
    };
    const QList<Case> cases = {
        {"a server error",
         [](ViewsFixture& f) { f.env.backend.script("GET", u"/ai/summary/daily"_s, {Reply::error(404, u"no"_s)}); }},
        {"an answer without stats",
         [](ViewsFixture& f) {
             f.env.backend.script("GET", u"/ai/summary/daily"_s,
                                  {Reply::json(200, QByteArray(R"({"narrative":"x"})"))});
         }},
        {"an expired session", [](ViewsFixture& f) { f.env.backend.revokeToken(f.token); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewsFixture f;
        c.arrange(f);
        SummaryCardModel card;
        card.setServices(f.services.get());
        ASSERT_TRUE(processEventsUntil([&] { return card.state() != State::Loading; }));
        EXPECT_EQ(card.state(), State::Empty);
        EXPECT_TRUE(card.narrative().isEmpty());
        if (QString(QLatin1String(c.name)) == u"an expired session"_s)
            f.env.signIn();
        f.store->days().goToDay(u"2024-05-01"_s);
        f.store->days().goToDay(u"2024-05-02"_s);
        ASSERT_TRUE(processEventsUntil([&] { return card.state() == State::Shown; }));
        EXPECT_EQ(f.sent("GET", "/ai/summary/daily"), 2);
    }
    {
        SCOPED_TRACE("no token: nothing sent, nothing shown");
        ViewsFixture f;
        f.env.tokens.keychainDelete(TokenStore::tokenAccount);
        SummaryCardModel card;
        card.setServices(f.services.get());
        ASSERT_TRUE(processEventsUntil([&] { return card.state() != State::Loading; }));
        EXPECT_EQ(card.state(), State::Empty);
        EXPECT_EQ(handedOver, 0);
    }
}

// A summary that comes after the shown day moved on is dropped; the later day's shows.
TEST(SummaryCardModelTest, AnAnswerForADayNoLongerShownIsDropped)
{
    ViewsFixture f;
    f.env.backend.script(
        "GET", u"/ai/summary/daily"_s,
        {Reply::stall(
            200,
            QByteArray(R"({"narrative":"Yesterday's words.","stats":{"totalMs":1,"taskCount":1,"focusBlocks":0}})"))});
    SummaryCardModel card;
    card.setServices(f.services.get());
    ASSERT_TRUE(f.env.backend.waitForStalls(1));
    // midnight passes: the store moves on to the new today
    f.env.clock.setNow(QDateTime::fromString(u"2024-05-03T00:00:05Z"_s, Qt::ISODate));
    f.store->days().goToDay(u"2024-05-03"_s);
    ASSERT_TRUE(f.env.backend.waitForRequests(2));
    EXPECT_EQ(f.env.backend.requests().last().query, "date=2024-05-03");
    ASSERT_TRUE(processEventsUntil([&] { return card.state() == State::Shown; }));
    QSignalSpy changes(&card, &SummaryCardModel::changed);
    f.env.backend.releaseStalls();
    ASSERT_TRUE(processEventsUntil([&] { return !changes.isEmpty(); })) << "the late answer arrives";
    EXPECT_EQ(card.state(), State::Shown);
    EXPECT_NE(card.narrative(), u"Yesterday's words."_s);

    // the answer for a day left for another is dropped; that day is asked again on return
    ViewsFixture g;
    g.env.backend.script("GET", u"/ai/summary/daily"_s, {Reply::stall(200, summaryBody)});
    SummaryCardModel other;
    other.setServices(g.services.get());
    ASSERT_TRUE(g.env.backend.waitForStalls(1));
    g.store->days().goToDay(u"2024-05-01"_s);
    QSignalSpy otherChanges(&other, &SummaryCardModel::changed);
    g.env.backend.releaseStalls();
    ASSERT_TRUE(processEventsUntil([&] { return !otherChanges.isEmpty(); })) << "the late answer arrives";
    EXPECT_EQ(other.state(), State::Empty);
    EXPECT_TRUE(other.narrative().isEmpty());
    g.store->days().goToDay(u"2024-05-02"_s);
    ASSERT_TRUE(processEventsUntil([&] { return other.state() == State::Shown; }));
    EXPECT_EQ(g.sent("GET", "/ai/summary/daily"), 2);
}

// An answer arriving after sign-out is dropped; a card gone meanwhile is left alone.
TEST(SummaryCardModelTest, AnAnswerAfterSignOutOrForAGoneCardIsDropped)
{
    ViewsFixture f;
    f.env.backend.script("GET", u"/ai/summary/daily"_s,
                         {Reply::stall(200, summaryBody), Reply::stall(200, summaryBody)});
    SummaryCardModel card;
    card.setServices(f.services.get());
    auto gone = std::make_unique<SummaryCardModel>();
    gone->setServices(f.services.get());
    ASSERT_TRUE(f.env.backend.waitForStalls(2));
    gone.reset();
    f.env.tokens.keychainDelete(TokenStore::tokenAccount);
    f.env.backend.releaseStalls();
    ASSERT_TRUE(processEventsUntil([&] { return card.state() != State::Loading; }));
    EXPECT_EQ(card.state(), State::Empty);
    EXPECT_TRUE(card.narrative().isEmpty());
}

// ---- the reports page's narrative ----

// A burst of period changes asks once, for the last period, after 200 ms; an
// answer for a replaced load is dropped; a failure clears the text.
TEST(NarrativeLoaderTest, TheLastLoadWinsAndAFailureClears)
{
    ViewsFixture f;
    NarrativeLoader loader(f.services->narrativeFetch(), f.env.clock);
    loader.load(QDate(2024, 3, 1), QDate(2024, 3, 31));
    f.env.clock.advance(100ms);
    loader.load(QDate(2024, 4, 1), QDate(2024, 4, 30));
    f.env.clock.advance(199ms);
    EXPECT_EQ(f.env.backend.requestCount(), 0);
    f.env.clock.advance(1ms);
    ASSERT_TRUE(processEventsUntil([&] { return loader.shown(); }));
    ASSERT_EQ(f.env.backend.requestCount(), 1);
    EXPECT_EQ(f.env.backend.requests().first().query, "from=2024-04-01&to=2024-04-30");
    EXPECT_TRUE(loader.narrative().startsWith(u"From 2024-04-01 to 2024-04-30"_s));

    // a late answer for a period left meanwhile is dropped; the text stays while loading
    f.env.backend.script("GET", u"/ai/reports/narrative"_s,
                         {Reply::stall(200, QByteArray(R"({"narrative":"stale"})")),
                          Reply::json(200, QByteArray(R"({"narrative":"fresh"})"))});
    const QString before = loader.narrative();
    loader.load(QDate(2024, 2, 1), QDate(2024, 2, 29));
    f.env.clock.advance(200ms);
    ASSERT_TRUE(f.env.backend.waitForStalls(1));
    loader.load(QDate(2024, 1, 1), QDate(2024, 1, 31));
    EXPECT_EQ(loader.narrative(), before);
    f.env.clock.advance(200ms);
    ASSERT_TRUE(processEventsUntil([&] { return loader.narrative() == u"fresh"_s; }));
    f.env.backend.releaseStalls();
    EXPECT_EQ(loader.narrative(), u"fresh"_s);

    // a failure clears the card; an empty text shows none either
    f.env.backend.script("GET", u"/ai/reports/narrative"_s, {Reply::error(500, u"x"_s), Reply::error(500, u"x"_s)});
    loader.load(QDate(2024, 1, 1), QDate(2024, 1, 31));
    f.env.clock.advance(200ms);
    ASSERT_TRUE(f.env.waitForBackoffs(1));
    f.env.clock.advance(500ms);
    ASSERT_TRUE(processEventsUntil([&] { return !loader.shown(); }));
    f.env.backend.script("GET", u"/ai/reports/narrative"_s, {Reply::json(200, QByteArray(R"({"narrative":""})"))});
    loader.load(QDate(2024, 1, 1), QDate(2024, 1, 31));
    f.env.clock.advance(200ms);
    ASSERT_TRUE(processEventsUntil([&] { return !loader.isLoading(); }));
    EXPECT_FALSE(loader.shown());
}

// A page gone while its narrative is out is never touched by the answer.
TEST(NarrativeLoaderTest, ALoaderGoneMeanwhileIsLeftAlone)
{
    ViewsFixture f;
    const Reply late = Reply::stall(200, QByteArray(R"({"narrative":"late"})"));
    f.env.backend.script("GET", u"/ai/reports/narrative"_s, {late, late});
    auto loader = std::make_unique<NarrativeLoader>(f.services->narrativeFetch(), f.env.clock);
    // another page's loader, answered at the same moment
    AIViewServices otherServices{f.ai, *f.store, f.env.clock};
    NarrativeLoader witness(otherServices.narrativeFetch(), f.env.clock);
    loader->load(QDate(2024, 3, 1), QDate(2024, 3, 31));
    witness.load(QDate(2024, 3, 1), QDate(2024, 3, 31));
    f.env.clock.advance(200ms);
    ASSERT_TRUE(f.env.backend.waitForStalls(2));
    loader.reset();
    f.env.backend.releaseStalls();
    ASSERT_TRUE(processEventsUntil([&] { return witness.shown(); }));
    // and one gone during its wait sends nothing
    auto waiting = std::make_unique<NarrativeLoader>(f.services->narrativeFetch(), f.env.clock);
    waiting->load(QDate(2024, 3, 1), QDate(2024, 3, 31));
    waiting.reset();
    f.env.clock.advance(300ms);
    EXPECT_EQ(handedOver, 2);
}
