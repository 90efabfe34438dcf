/*
 * Checks the light and dark colour sets and the manager that picks one of them. The stored mode
 * comes first; when it is "system" or absent the desktop's scheme decides, and when that is
 * unknown the application palette does. Managers here share the fixture's store and desktop, so
 * one can read back what another wrote. A desktop scheme change takes effect only once the event
 * loop runs, so those tests process events before they look, while a mode set on the manager acts
 * at once.
 */
#include "ui/design/ThemeManager.h"
#include "platform/AppearanceSource.h"
#include "platform/SettingsKeys.h"
#include "support/Contrast.h"
#include "support/MemoryUserDefaults.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Scheme = AppearanceSource::Scheme;

// Each set ranks its parts the same way: text by how much it stands out, lines and
// fills by how strongly they show, so no part reads above one it should sit under.
TEST(PendroColorsTest, EachSetRanksItsTextLinesAndFills)
{
    for (const PendroColors* colors : {&PendroColors::light(), &PendroColors::dark()}) {
        SCOPED_TRACE(colors->isDark ? "dark" : "light");
        for (const QColor& surface : {colors->paper, colors->canvas}) {
            EXPECT_GT(contrast(colors->ink, surface), contrast(colors->inkSoft, surface));
            EXPECT_GT(contrast(colors->inkSoft, surface), contrast(colors->inkDim, surface));
            EXPECT_GE(contrast(colors->inkDim, surface), 2.3) << "dim text still shows";
            for (const QColor& mark : {colors->accent, colors->danger, colors->success})
                EXPECT_GE(contrast(mark, surface), 3) << mark.name().toStdString();
        }
        EXPECT_GE(contrast(colors->paper, colors->canvas), 1.1) << "a card stands out from the page";
        // Lines are ranked by opacity rather than by contrast, from the faintest up: divider,
        // hairline, input border.
        EXPECT_LT(colors->divider.alphaF(), colors->hairline.alphaF());
        EXPECT_LT(colors->hairline.alphaF(), colors->inputBorder.alphaF());
        // With the same rgb in both inks, the lower alpha checked next is the only thing that
        // makes one dimmer.
        EXPECT_EQ(colors->sidebarInkDim.rgb(), colors->sidebarInk.rgb());
        EXPECT_LT(colors->sidebarInkDim.alphaF(), colors->sidebarInk.alphaF());
        EXPECT_LT(colors->sidebarHover.alphaF(), colors->sidebarSelection.alphaF());
        EXPECT_LT(colors->sidebarCard.alphaF(), colors->sidebarCardHover.alphaF());
        EXPECT_LT(colors->sidebarCardBorder.alphaF(), colors->sidebarCardBorderHover.alphaF());
    }
    EXPECT_FALSE(PendroColors::light().isDark);
    EXPECT_TRUE(PendroColors::dark().isDark);
}

// Body and secondary text stay readable on both surfaces in both sets.
TEST(PendroColorsTest, TextInksReadOnTheirSurfaces)
{
    for (const PendroColors* colors : {&PendroColors::light(), &PendroColors::dark()}) {
        SCOPED_TRACE(colors->isDark ? "dark" : "light");
        for (const QColor& surface : {colors->paper, colors->canvas}) {
            // inkDim is not held to this limit; the ranking test asks only 2.3 of it.
            EXPECT_GE(contrast(colors->ink, surface), 4.5);
            EXPECT_GE(contrast(colors->inkSoft, surface), 4.5);
        }
    }
}

// The match is by exact text, so "Dark" and "dark " with a trailing space both give light. So does
// "system": make does not look at the desktop, and the manager has to resolve the mode before
// asking for a set.
TEST(PendroColorsTest, OnlyExactlyDarkMakesTheDarkSet)
{
    EXPECT_EQ(PendroColors::make(u"dark"), PendroColors::dark());
    for (const char* mode : {"light", "Dark", "", "system", "sepia", "dark "})
        EXPECT_EQ(PendroColors::make(QString::fromLatin1(mode)), PendroColors::light()) << mode;
}

// A manager over a store and a desktop the test controls.
struct ThemeFixture : ::testing::Test
{
    // Managers get plain pointers to these two members. The tests hold their managers in locals,
    // which are destroyed before the fixture, so the pointers stay valid for each manager's life.
    MemoryUserDefaults defaults;
    AppearanceSource desktop;

    // Each call gives a new manager over the same store and desktop, so a second one shows what a
    // later start of the program would read.
    std::unique_ptr<ThemeManager> makeManager() { return std::make_unique<ThemeManager>(&defaults, &desktop); }
};

// The resolved mode and the set are stated apart because they can differ: "sepia" on a dark
// desktop stays "sepia" as a mode but draws the light set.
struct ResolutionCase
{
    const char* storedMode; // nullptr: never chosen
    Scheme desktopScheme;
    const char* resolvedMode;
    bool dark;
};

class ThemeResolutionTest : public ThemeFixture, public ::testing::WithParamInterface<ResolutionCase>
{};

TEST_P(ThemeResolutionTest, ModeAndDesktopGiveTheSet)
{
    const ResolutionCase& c = GetParam();
    // With nullptr the key is never written, which is a different state from a stored "system"
    // even though both follow the desktop.
    if (c.storedMode)
        defaults.setString(SettingsKeys::themeMode, QString::fromUtf8(c.storedMode));
    // Store and scheme are in place before the manager is made, so no events need processing here.
    desktop.setScheme(c.desktopScheme);
    auto theme = makeManager();
    EXPECT_EQ(theme->resolvedMode(), QString::fromUtf8(c.resolvedMode));
    EXPECT_EQ(theme->colors(), c.dark ? PendroColors::dark() : PendroColors::light());
    EXPECT_EQ(theme->colors().isDark, c.dark);
}

// The offscreen platform's palette is light, so "system" without a stated
// desktop scheme resolves to light.
INSTANTIATE_TEST_SUITE_P(Modes, ThemeResolutionTest,
                         ::testing::Values(ResolutionCase{nullptr, Scheme::Dark, "dark", true},
                                           ResolutionCase{nullptr, Scheme::Light, "light", false},
                                           ResolutionCase{nullptr, Scheme::Unknown, "light", false},
                                           ResolutionCase{"system", Scheme::Dark, "dark", true},
                                           ResolutionCase{"system", Scheme::Light, "light", false},
                                           ResolutionCase{"light", Scheme::Dark, "light", false},
                                           ResolutionCase{"light", Scheme::Light, "light", false},
                                           ResolutionCase{"dark", Scheme::Light, "dark", true},
                                           ResolutionCase{"dark", Scheme::Dark, "dark", true},
                                           ResolutionCase{"sepia", Scheme::Dark, "sepia", false},
                                           ResolutionCase{"Dark", Scheme::Dark, "Dark", false}));

// The palette belongs to the whole process, so the result is kept in a local and the original put
// back before anything is checked; otherwise the dark palette would leak into later tests.
TEST_F(ThemeFixture, WithoutADesktopSchemeSystemFollowsThePaletteLightness)
{
    const QPalette original = QGuiApplication::palette();
    QPalette darkPalette = original;
    darkPalette.setColor(QPalette::Window, QColor(30, 30, 30));
    QGuiApplication::setPalette(darkPalette);
    auto theme = makeManager();
    const QString resolved = theme->resolvedMode();
    QGuiApplication::setPalette(original);

    EXPECT_EQ(resolved, u"dark");
    // This manager is made after the palette was restored, so it must find light again.
    EXPECT_EQ(makeManager()->resolvedMode(), u"light");
}

TEST_F(ThemeFixture, WithoutADesktopSchemeAPaletteChangeIsFollowed)
{
    auto theme = makeManager();
    // Reading the colours first makes the manager hold the light set, so the later read shows that
    // a palette change replaces it.
    EXPECT_FALSE(theme->colors().isDark);
    QSignalSpy changed(theme.get(), &ThemeManager::changed);

    const QPalette original = QGuiApplication::palette();
    QPalette darkPalette = original;
    darkPalette.setColor(QPalette::Window, QColor(30, 30, 30));
    QGuiApplication::setPalette(darkPalette);
    QCoreApplication::processEvents();
    const bool darkAfterChange = theme->colors().isDark;
    QGuiApplication::setPalette(original);
    QCoreApplication::processEvents();

    EXPECT_TRUE(darkAfterChange);
    EXPECT_FALSE(theme->colors().isDark);
    // One signal for the change to dark and one for the change back, each given its own run of the
    // event loop.
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(ThemeFixture, ModeIsStoredAndReadBack)
{
    auto theme = makeManager();
    EXPECT_EQ(theme->mode(), u"system");
    // Reporting "system" is only a default: asking for the mode must not write it to the store.
    EXPECT_FALSE(defaults.contains(SettingsKeys::themeMode));

    QSignalSpy changed(theme.get(), &ThemeManager::changed);
    theme->setMode(QStringLiteral("dark"));
    // The signal is already counted without processing events, unlike after a desktop change.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(defaults.string(SettingsKeys::themeMode), QStringLiteral("dark"));
    EXPECT_TRUE(theme->colors().isDark);

    theme->setMode(QStringLiteral("light"));
    EXPECT_FALSE(theme->colors().isDark); // the cached dark set was dropped
    EXPECT_EQ(makeManager()->mode(), u"light");
}

TEST_F(ThemeFixture, UnknownStoredModeIsKeptAndDrawsLight)
{
    // Only "system" or no mode consults the desktop, so the dark scheme set here must not show
    // through an unknown mode.
    defaults.setString(SettingsKeys::themeMode, QStringLiteral("sepia"));
    desktop.setScheme(Scheme::Dark);
    auto theme = makeManager();
    EXPECT_EQ(theme->mode(), u"sepia");
    EXPECT_EQ(theme->resolvedMode(), u"sepia");
    EXPECT_EQ(theme->colors(), PendroColors::light());
    // Neither making the manager nor reading from it may replace the unknown word in the store.
    EXPECT_EQ(defaults.string(SettingsKeys::themeMode), QStringLiteral("sepia"));
}

TEST_F(ThemeFixture, DesktopChangeReachesSystemModeOneTurnLater)
{
    desktop.setScheme(Scheme::Light);
    auto theme = makeManager();
    // This read fills the cache with the light set, which the check right after the scheme change
    // relies on.
    EXPECT_FALSE(theme->colors().isDark);
    QSignalSpy changed(theme.get(), &ThemeManager::changed);

    desktop.setScheme(Scheme::Dark);
    EXPECT_FALSE(theme->colors().isDark); // still the cached set
    EXPECT_EQ(changed.size(), 0);

    // The deferred step runs here: it drops the cached set and emits the signal, so count, mode
    // and colours all change together.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(theme->resolvedMode(), u"dark");
    EXPECT_TRUE(theme->colors().isDark);
}

TEST_F(ThemeFixture, DesktopChangeLeavesAChosenModeAlone)
{
    desktop.setScheme(Scheme::Dark);
    defaults.setString(SettingsKeys::themeMode, QStringLiteral("light"));
    auto theme = makeManager();
    QSignalSpy changed(theme.get(), &ThemeManager::changed);

    // Both changes are made before events run, and neither may emit, because the stored "light"
    // does not depend on the scheme.
    desktop.setScheme(Scheme::Light);
    desktop.setScheme(Scheme::Dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(theme->colors(), PendroColors::light());
}

// A manager that stays shows the deferred steps ran.
TEST_F(ThemeFixture, DesktopChangeAfterTheManagerIsGoneDoesNothing)
{
    desktop.setScheme(Scheme::Light);
    auto theme = makeManager();
    auto staying = makeManager();
    QSignalSpy changed(staying.get(), &ThemeManager::changed);
    desktop.setScheme(Scheme::Dark);
    // The order matters: the scheme changes while both managers live, so a step is pending for
    // this one when it is destroyed. Resetting it earlier would leave nothing to test.
    theme.reset();
    QCoreApplication::processEvents(); // the deferred step must not touch the freed manager
    // The surviving manager's one signal proves that the event loop did deliver the pending steps.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(staying->resolvedMode(), u"dark");
}

// The flag is the opposite of the desktop's animations setting, and both flag and signal follow
// within the call, with no events processed, unlike a scheme change.
TEST_F(ThemeFixture, ReduceMotionFollowsTheDesktop)
{
    auto theme = makeManager();
    EXPECT_FALSE(theme->reduceMotion());
    QSignalSpy spy(theme.get(), &ThemeManager::reduceMotionChanged);
    desktop.setAnimationsEnabled(false);
    EXPECT_TRUE(theme->reduceMotion());
    EXPECT_EQ(spy.size(), 1);
    desktop.setAnimationsEnabled(true);
    EXPECT_FALSE(theme->reduceMotion());
    EXPECT_EQ(spy.size(), 2);
}

} // namespace
