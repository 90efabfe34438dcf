/*
 * Loads small QML windows over the real models and a fake backend, drives them with keys, clicks
 * and signals, and compares what the items show. Replies are stalled where a test must look at the
 * busy state: the request reaches the backend, the test inspects and photographs the window, then
 * releases the reply and waits for the items to change. Items are found by object name in the
 * visual tree. Theme, services and backend come from objects that outlive the QML engine, so
 * bindings stay valid until the window is gone.
 */
#include "AIViewsFixture.h"

#include "platform/AppearanceSource.h"
#include "ui/design/ThemeManager.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

// A statically linked QML plugin has to be named in the program, or "import Pendro" in the inline
// QML finds no types.
Q_IMPORT_QML_PLUGIN(PendroPlugin)

using namespace Qt::StringLiterals;
using Reply = FakeBackend::Reply;

namespace {

// Depth-first search that tests the item itself before its children, so the first match in tree
// order wins. It ignores visibility: a test can fetch an item before it is shown and then wait for
// it. The result is null when no item has the name.
QQuickItem* itemIn(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = itemIn(child, name))
            return found;
    return nullptr;
}

// What the server may send: markup and a link, which must be shown as the text they are.
const QString markup =
    u"<b>Six hours</b> on <a href=\"https://evil.example\">Pendro</a> \u2014 \u05E9\u05DC\u05D5\u05DD, e\u0301 \U0001F680"_s;

// The question bar and the narrative card in a small window, over the client
// talking to the fake backend over TLS, signed in.
class AIViewsWindowTest : public ::testing::Test
{
protected:
    // Everything the QML needs is set before loadData: the import path, and the initial
    // properties, because the Window declares them as required and cannot be created without them.
    void SetUp() override
    {
        theme.setMode(u"light"_s);
        appearance.setAnimationsEnabled(false); // still pictures: changes jump
        engine.addImportPath(u"qrc:/"_s);
        engine.setInitialProperties({{u"theme"_s, QVariant::fromValue(&theme)},
                                     {u"services"_s, QVariant::fromValue(f.services.get())},
                                     {u"narrative"_s, markup}});
        engine.loadData(
            "import QtQuick\nimport Pendro\n"
            "Window { id: w; visible: true; width: 720; height: 420; color: theme.colors.canvas\n"
            "  required property ThemeManager theme; Theme.manager: theme; required property AIViewServices services\n"
            "  required property string narrative\n"
            "  Column { x: 24; y: 24; width: 672; spacing: 16\n"
            "    NarrativeCard { width: parent.width; text: w.narrative }\n"
            "    QuestionBar { width: parent.width; services: w.services } } }");
        // A QML error leaves the list of root objects empty; stopping here shows that plainly and
        // keeps first() off an empty list.
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_TRUE(window);
        // The pictures and the input events need a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    QQuickItem* item(const char* name) { return itemIn(window->contentItem(), QString::fromLatin1(name)); }

    // Takes the same moment in both themes: "ai-question-asking" gives
    // ai-question-asking-light.png and ai-question-asking-dark.png. It waits for polish after each
    // switch so that layout is finished before the grab, and ends in light, the mode SetUp chose.
    void shoot(const char* name)
    {
        QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
        for (const char* mode : {"light", "dark"}) {
            theme.setMode(QString::fromLatin1(mode));
            QQuickTest::qWaitForPolish(window);
            window->grabWindow().save(
                QStringLiteral(PENDRO_SCREENSHOT_DIR "/%1-%2.png").arg(QLatin1String(name), QLatin1String(mode)));
        }
        theme.setMode(u"light"_s);
    }

    // Order matters from here down: the theme takes the address of the fixture's defaults, and the
    // engine comes after both. Members are destroyed in reverse, so the engine and its window go
    // first, while the theme and services they use still exist.
    ViewsFixture f;
    BackendTestEnv& env = f.env;
    AppearanceSource appearance;
    ThemeManager theme{&f.defaults, &appearance};
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

} // namespace

// Typed, then Return held down and the button clicked: one question goes out;
// its answer shows as plain text, and its citations do not show.
TEST_F(AIViewsWindowTest, AskingByKeyboardAndButtonSendsOneQuestion)
{
    // The reply is held back until releaseStalls(), which leaves time to check the busy button.
    // The answer carries markup and the citation carries "T-42", a text that appears nowhere else
    // and can be searched for later.
    env.backend.script(
        "POST", u"/ai/query"_s,
        {Reply::stall(200, QJsonDocument(QJsonObject{{u"answer"_s, markup},
                                                     {u"citations"_s, QJsonArray{QJsonObject{{u"taskId"_s, u"T-42"_s},
                                                                                             {u"timeMs"_s, 3600000}}}}})
                               .toJson())});
    QQuickItem* field = item("questionField");
    QQuickItem* button = item("askButton");
    ASSERT_TRUE(field && button);
    EXPECT_FALSE(button->isEnabled()) << "nothing to ask yet";
    // Key events go to the item with focus in the window, so activation and focus come before the
    // typing.
    window->requestActivate();
    QMetaObject::invokeMethod(field, "forceFieldFocus");
    for (const char c : QByteArrayLiteral("How much time on Pendro?"))
        if (c)
            QTest::keyClick(window, c);
    EXPECT_TRUE(button->isEnabled());
    // Return held: the first press and its repeats
    for (int i = 0; i < 4; ++i) {
        // The last argument is the auto-repeat flag: false for i = 0, the real press, and true for
        // the three repeats. The events are built by hand because QTest's key functions do not set
        // that flag.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s, i > 0);
        QCoreApplication::sendEvent(window, &press);
    }
    QTest::keyRelease(window, Qt::Key_Return);
    // A click at the button's centre while the question is still out: the fifth attempt after four
    // presses of Return.
    QTest::mouseClick(window, Qt::LeftButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    EXPECT_FALSE(button->isEnabled()) << "busy";
    EXPECT_EQ(button->property("text").toString(), u"Asking…"_s);
    // Waiting until the backend holds the request makes sure there is a stalled reply to release
    // afterwards.
    ASSERT_TRUE(env.backend.waitForStalls(1));
    shoot("ai-question-asking");
    env.backend.releaseStalls();
    QQuickItem* answer = item("answerText");
    ASSERT_TRUE(answer);
    ASSERT_TRUE(processEventsUntil([&] { return answer->isVisible(); }));
    EXPECT_EQ(env.backend.requests("POST", "/ai/query").size(), 1);
    // The tags must come through unchanged, and the format is checked as well, since a QML Text
    // left at its default format would detect the markup and render it.
    EXPECT_EQ(answer->property("text").toString(), markup);
    EXPECT_EQ(answer->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(item("narrativeText")->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(item("narrativeText")->property("text").toString(), markup);
    EXPECT_EQ(button->property("text").toString(), u"Ask"_s);
    EXPECT_FALSE(item("questionError")->isVisible());
    // the header captions, as drawn
    QStringList captions;
    // Both cards contain an item named "aiCaption", so each search starts inside its own card;
    // from the window's root the first one would be found twice.
    for (const char* card : {"narrativeCard", "questionBar"})
        captions << itemIn(item(card), u"aiCaption"_s)->property("text").toString();
    EXPECT_EQ(captions, (QStringList{u"AI · SUMMARY"_s, u"ASK"_s}));
    // nothing of the citations is on screen
    std::function<bool(QQuickItem*)> showsCitation = [&](QQuickItem* i) {
        // An item without a text property yields an empty string and simply does not match. Hidden
        // items are searched too, so the check is stricter than what can be seen.
        if (i->property("text").toString().contains(u"T-42"_s))
            return true;
        for (QQuickItem* c : i->childItems())
            if (showsCitation(c))
                return true;
        return false;
    };
    EXPECT_FALSE(showsCitation(window->contentItem()));
    shoot("ai-question-answer");
}

// A failure shows the fixed text under the field, in the error colour, and the
// question stays for another try.
TEST_F(AIViewsWindowTest, AFailureShowsTheFixedText)
{
    // The server's own words contain markup and differ from the fixed text, so the comparison
    // below fails if they reach the window.
    env.backend.script("POST", u"/ai/query"_s, {Reply::error(400, u"<i>server words</i>"_s)});
    QQuickItem* field = item("questionField");
    field->setProperty("text", u"How long?"_s);
    // Emitting the field's signal stands in for Return; the keyboard path is covered by the test
    // above.
    QMetaObject::invokeMethod(field, "submitted");
    QQuickItem* error = item("questionError");
    ASSERT_TRUE(processEventsUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->property("text").toString(), u"Couldn't reach the assistant. Try again."_s);
    EXPECT_FALSE(item("answerText")->isVisible());
    EXPECT_EQ(field->property("text").toString(), u"How long?"_s);
    EXPECT_TRUE(item("askButton")->isEnabled());
    shoot("ai-question-failure");
}

// The summary card's placeholder while the day's summary comes: three faint bars,
// the card drawn at 60 %; then the summary.
TEST(SummaryCardWindowTest, APlaceholderThenTheSummary)
{
    ViewsFixture f;
    // All figures are zero and no top project is given, which makes the stats line empty while the
    // narrative still has text.
    f.env.backend.script(
        "GET", u"/ai/summary/daily"_s,
        {Reply::stall(
            200, QByteArray(R"({"narrative":"A steady day.","stats":{"totalMs":0,"taskCount":0,"focusBlocks":0}})"))});
    AppearanceSource appearance;
    appearance.setAnimationsEnabled(false);
    ThemeManager theme{&f.defaults, &appearance};
    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    // As in the other window, these fill required properties and must be set before the QML is
    // loaded.
    engine.setInitialProperties(
        {{u"theme"_s, QVariant::fromValue(&theme)}, {u"services"_s, QVariant::fromValue(f.services.get())}});
    engine.loadData(
        "import QtQuick\nimport Pendro\n"
        "Window { id: w; visible: true; width: 720; height: 200; color: theme.colors.canvas\n"
        "  required property ThemeManager theme; Theme.manager: theme; required property AIViewServices services\n"
        "  SummaryCard { x: 24; y: 24; width: 672; services: w.services } }");
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
    QQuickItem* card = itemIn(window->contentItem(), u"summaryCard"_s);
    // Nothing was clicked: the card asks for the day's summary by itself once it has its services.
    // With the reply held, the placeholder stays up for the checks and pictures.
    ASSERT_TRUE(f.env.backend.waitForStalls(1));
    EXPECT_TRUE(card->isVisible());
    EXPECT_DOUBLE_EQ(card->opacity(), 0.6);
    // The terms add up to 98, the exact height of the card while it waits.
    EXPECT_EQ(card->height(), 18 + 10 + 12 + 14 + 12 + 14 + 18);
    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    for (const char* mode : {"light", "dark"}) {
        theme.setMode(QString::fromLatin1(mode));
        QQuickTest::qWaitForPolish(window);
        window->grabWindow().save(
            QStringLiteral(PENDRO_SCREENSHOT_DIR "/ai-summary-placeholder-%1.png").arg(QLatin1String(mode)));
    }
    f.env.backend.releaseStalls();
    // Found while possibly still hidden, because the search ignores visibility; the last check
    // needs the item itself to prove that it is not shown.
    QQuickItem* stats = itemIn(card, u"summaryStats"_s);
    ASSERT_TRUE(processEventsUntil([&] { return itemIn(card, u"summaryNarrative"_s)->isVisible(); }));
    EXPECT_DOUBLE_EQ(card->opacity(), 1);
    EXPECT_FALSE(stats->isVisible()) << "no figures, no digest";
}
