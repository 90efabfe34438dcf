/*
 * Drives the sign-in page with real key and mouse events in a Qt Quick window and compares what it
 * displays with the state of its model and the requests that reached the fake backend. show()
 * loads the QML for the layout under test and sets the view, page and model pointers that the
 * other helpers use, so it comes before them. Input goes to the window, not to single items, so
 * focus has to be right before text is typed. Both tests run once per layout and save pictures in
 * light and dark along the way.
 */
#include "SignInFixture.h"
#include "support/DesignView.h"
#include "support/QuickItems.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(PendroPlugin)

using namespace Qt::StringLiterals;
using View = SignInPageModel::View;

namespace {

// The sign-in page in a window: in the main window's page layout, or as the
// sign-in gate (the aurora and the standalone card).
class SignInView : public SignInFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    void TearDown() override
    {
        // The page was handed the pointer from services.get(), so the window is destroyed before
        // the base fixture's own teardown runs.
        design.reset();
        SignInFixture::TearDown();
    }

    // The parameter is a const char*; comparing it bare would compare addresses, so both sides are
    // wrapped to compare their characters.
    bool standalone() const { return QLatin1String(GetParam()) == QLatin1String("standalone"); }

    void show()
    {
        design = std::make_unique<DesignView>(u"light"_s, false); // still pictures
        view = &design->view;
        // hasActiveFocus() is true only inside an active window, so without activation the focus
        // checks could not pass.
        const DesignView::Window window{.size = QSize(standalone() ? 1000 : 900, 720), .activate = true};
        if (standalone()) {
            // A fatal failure inside the called function ends just that function; the wrapper
            // makes it end this one too, before the lookups below use the root object.
            ASSERT_NO_FATAL_FAILURE(design->show(QUrl(u"qrc:/Pendro/ui/shell/SignInGate.qml"_s),
                                                 {{u"signIn"_s, QVariant::fromValue(services.get())}}, window));
        } else {
            ASSERT_NO_FATAL_FAILURE(
                design->show(QUrl(u"qrc:/Pendro/ui/account/SignInPage.qml"_s),
                             {{u"services"_s, QVariant::fromValue(services.get())}, {u"layout"_s, u"page"_s}}, window));
        }
        // The root object is the page in one layout and the gate around it in the other; looking
        // the page up by name lets the rest of the test treat both alike.
        page = shownItemIn(view->rootObject(), u"signInPage"_s);
        ASSERT_TRUE(page);
        model = page->property("model").value<SignInPageModel*>();
        ASSERT_TRUE(model);
    }

    QQuickItem* find(const QString& name) { return shownItemIn(view->rootObject(), name); }
    QQuickItem* field(const QString& name) { return find(name)->findChild<QQuickItem*>(); }
    // Accepts focus on the item itself or its own "focused" property, for items that report the
    // focus of something inside them. An item that is not shown counts as not focused, so this can
    // be polled while the page is still changing.
    bool focused(const QString& name)
    {
        QQuickItem* item = find(name);
        return item && (item->hasActiveFocus() || item->property("focused").toBool());
    }

    void click(const QString& name)
    {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        // The item's centre is turned from item into window coordinates: for a field 300 wide and
        // 40 high that is the point (150, 20) plus the field's place in the window.
        QTest::mouseClick(view, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    void type(const QString& text) // ASCII
    {
        for (const QChar c : text)
            QTest::keyClick(view, char(c.unicode()));
    }
    // Returns at once when the model is idle, so the key press before it must already have started
    // the request.
    void waitIdle()
    {
        ASSERT_TRUE(processEventsUntil([&] { return !model->busy(); }));
    }

    // Leaves the theme on light, as show() set it, so the checks that follow do not depend on a
    // picture having been taken. A file is named like signin-page-email-dark.png.
    void shoot(const QString& state)
    {
        const QString dir = QStringLiteral(PENDRO_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        for (const QString& mode : {u"light"_s, u"dark"_s}) {
            design->theme.setMode(mode);
            // A change of theme can leave items waiting to be laid out again; grabbing before that
            // is done could catch a half-updated page.
            QQuickTest::qWaitForPolish(view);
            const QImage image = view->grabWindow();
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(image.save(dir + u"/signin-%1-%2-%3.png"_s.arg(QLatin1String(GetParam()), state, mode)));
        }
        design->theme.setMode(u"light"_s);
    }

    // Owns the window. The three pointers below are borrowed and are used only between show() and
    // TearDown().
    std::unique_ptr<DesignView> design;
    QQuickView* view = nullptr;
    QQuickItem* page = nullptr;
    SignInPageModel* model = nullptr;
};

} // namespace

TEST_P(SignInView, SignsInWithTheKeyboardAndSignsOut)
{
    show();
    // a field takes the focus by itself only where the form is the window's whole
    EXPECT_EQ(focused(u"emailField"_s), standalone());
    EXPECT_FALSE(find(u"sendButton"_s)->isEnabled());
    if (standalone()) {
        EXPECT_EQ(find(u"signInCard"_s)->width(), 400);
        EXPECT_EQ(find(u"emailField"_s)->width(), 300);
        EXPECT_EQ(find(u"sendButton"_s)->width(), 300);
        EXPECT_EQ(find(u"signInTitle"_s)->property("text").toString(), u"Sign in to Pendro");
        EXPECT_TRUE(find(u"appMarkImage"_s)->property("ready").toBool());
    } else {
        EXPECT_EQ(find(u"emailField"_s)->width(), 360);
    }
    shoot(u"email"_s);

    // Tab reaches the field (the standalone one has it); Return sends only once
    // something is typed
    if (!standalone())
        QTest::keyClick(view, Qt::Key_Tab);
    // Both layouts meet here with the field focused, which the typing below relies on.
    ASSERT_TRUE(processEventsUntil([&] { return focused(u"emailField"_s); }));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(env.backend.requestCount(), 0);
    type(u"ada@example"_s);
    QTest::keyClick(view, Qt::Key_Return);
    // An address whose domain has no dot is turned down, and the text stays in the field: adding
    // ".com" completes it.
    EXPECT_EQ(model->codeSignIn()->error(), u"Enter a valid email address.");
    ASSERT_TRUE(find(u"emailError"_s));
    shoot(u"email-error"_s);
    type(u".com"_s);
    QTest::keyClick(view, Qt::Key_Return);
    waitIdle();
    ASSERT_EQ(model->view(), View::CodeStep);
    // find() gives null for an item that is not shown, so this checks that the message went away.
    EXPECT_FALSE(find(u"emailError"_s));
    EXPECT_EQ(find(u"codeSentEmail"_s)->property("text").toString(), ada);

    // letters vanish from the field at once; five digits do not verify
    click(u"codeField"_s);
    type(u"12a345"_s);
    EXPECT_EQ(find(u"codeField"_s)->property("text").toString(), u"12345");
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(find(u"verifyButton"_s)->isEnabled());
    // a wrong sixth digit: the message shows and the code stays
    type(env.backend.lastCode(ada) == u"123450" ? u"1"_s : u"0"_s);
    // The digit just typed makes 123450, or 123451 if 123450 is the code that was sent, so the
    // code is wrong whatever the backend chose.
    EXPECT_TRUE(find(u"verifyButton"_s)->isEnabled());
    QTest::keyClick(view, Qt::Key_Return);
    waitIdle();
    EXPECT_EQ(model->codeSignIn()->error(), u"Invalid or expired code");
    ASSERT_TRUE(find(u"codeError"_s));
    shoot(u"code"_s);

    // Tab from the field: Back, then Verify, each with its focus ring
    QTest::keyClick(view, Qt::Key_Tab);
    // In Qt Quick Controls visualFocus is set by keyboard focus and not by a click, so this also
    // proves how the button was reached.
    ASSERT_TRUE(processEventsUntil([&] { return find(u"backButton"_s)->property("visualFocus").toBool(); }));
    QTest::keyClick(view, Qt::Key_Tab);
    ASSERT_TRUE(processEventsUntil([&] { return find(u"verifyButton"_s)->property("visualFocus").toBool(); }));

    // the right code, typed over the wrong one
    click(u"codeField"_s);
    // Selecting all makes the first new digit replace the six old ones; otherwise they would still
    // be in the field.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    type(env.backend.lastCode(ada));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return model->view() == View::SignedIn; }));
    EXPECT_EQ(find(u"signedInEmail"_s)->property("text").toString(), ada);
    EXPECT_EQ(find(u"signedInEmail"_s)->property("textFormat").toInt(), int(Qt::PlainText));
    if (standalone()) {
        EXPECT_EQ(find(u"signInTitle"_s)->property("text").toString(), u"You're all set");
    }
    shoot(u"signed-in"_s);

    // Sign out is reached by Tab and pressed with the space bar
    for (int i = 0; i < 8 && !find(u"signOutButton"_s)->property("visualFocus").toBool(); ++i)
        QTest::keyClick(view, Qt::Key_Tab);
    // The loop stops after eight presses at the latest; this tells a button that was reached from
    // a loop that ran out.
    ASSERT_TRUE(find(u"signOutButton"_s)->property("visualFocus").toBool());
    QTest::keyClick(view, Qt::Key_Space);
    waitIdle();
    EXPECT_EQ(model->view(), View::EmailStep);
    EXPECT_EQ(find(u"emailField"_s)->property("text").toString(), u"");
    EXPECT_EQ(env.backend.requests("POST", "/auth/logout").size(), 1);
}

TEST_P(SignInView, ALongAddressIsElidedAsPlainText)
{
    const QString address = u"<b>a.very.long.address.that.goes.on.and.on.and.on@example.com</b>"_s;
    // Signing in before show() makes the page open in its signed-in view, with no typing needed.
    signIn(address);
    show();
    ASSERT_EQ(model->view(), View::SignedIn);
    QQuickItem* email = find(u"signedInEmail"_s);
    ASSERT_TRUE(email);
    // Eliding changes what is painted, not the property, so the whole address is still here, tags
    // included.
    EXPECT_EQ(email->property("text").toString(), address);
    EXPECT_EQ(email->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(email->property("elide").toInt(), int(Qt::ElideRight));
    QQuickItem* row = find(u"signedInAs"_s);
    QQuickItem* content = find(u"signInContent"_s);
    // The row's rectangle in the coordinates of the content around it: left at least 0 and right
    // at most the content's width mean that nothing sticks out.
    const QRectF shown = row->mapRectToItem(content, QRectF(0, 0, row->width(), row->height()));
    EXPECT_GE(shown.left(), 0);
    EXPECT_LE(shown.right(), content->width());
    shoot(u"long-address"_s);
}

// These strings also end up in the screenshot names, which keeps the pictures of the two layouts
// apart.
INSTANTIATE_TEST_SUITE_P(Layouts, SignInView, ::testing::Values("page", "standalone"));
