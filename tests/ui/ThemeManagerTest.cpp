#include "support/MemoryUserDefaults.h"
#include "platform/AppearanceSource.h"
#include "ui/design/ThemeManager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Scheme = AppearanceSource::Scheme;

struct Rgba
{
    int r, g, b;
    double opacity = 1;
};

void expectColor(const QColor& actual, Rgba expected, const char* field)
{
    SCOPED_TRACE(field);
    EXPECT_EQ(actual.spec(), QColor::Rgb);
    EXPECT_NEAR(actual.redF(), expected.r / 255.0, 1e-4);
    EXPECT_NEAR(actual.greenF(), expected.g / 255.0, 1e-4);
    EXPECT_NEAR(actual.blueF(), expected.b / 255.0, 1e-4);
    EXPECT_NEAR(actual.alphaF(), expected.opacity, 1e-4);
}

TEST(PendroColorsTest, LightSetIsTheTable)
{
    const PendroColors& c = PendroColors::light();
    expectColor(c.canvas, {238, 232, 218}, "canvas");
    expectColor(c.paper, {255, 255, 255}, "paper");
    expectColor(c.chipBg, {210, 225, 222}, "chipBg");
    expectColor(c.ink, {26, 24, 20}, "ink");
    expectColor(c.inkSoft, {107, 99, 82}, "inkSoft");
    expectColor(c.inkDim, {154, 144, 128}, "inkDim");
    expectColor(c.hairline, {166, 138, 62, 0.22}, "hairline");
    expectColor(c.divider, {166, 138, 62, 0.11}, "divider");
    expectColor(c.inputBorder, {138, 116, 48, 0.55}, "inputBorder");
    expectColor(c.accent, {31, 111, 115}, "accent");
    expectColor(c.danger, {195, 75, 75}, "danger");
    expectColor(c.success, {46, 139, 87}, "success");
    EXPECT_FALSE(c.isDark);
}

TEST(PendroColorsTest, DarkSetIsTheTable)
{
    const PendroColors& c = PendroColors::dark();
    expectColor(c.canvas, {8, 11, 16}, "canvas");
    expectColor(c.paper, {20, 27, 36}, "paper");
    expectColor(c.chipBg, {31, 40, 50}, "chipBg");
    expectColor(c.ink, {240, 237, 228}, "ink");
    expectColor(c.inkSoft, {160, 152, 130}, "inkSoft");
    expectColor(c.inkDim, {107, 99, 82}, "inkDim");
    expectColor(c.hairline, {201, 168, 76, 0.2}, "hairline");
    expectColor(c.divider, {201, 168, 76, 0.1}, "divider");
    expectColor(c.inputBorder, {201, 168, 76, 0.42}, "inputBorder");
    expectColor(c.accent, {201, 168, 76}, "accent");
    expectColor(c.danger, {229, 115, 115}, "danger");
    expectColor(c.success, {154, 209, 162}, "success");
    EXPECT_TRUE(c.isDark);
}

TEST(PendroColorsTest, OnlyExactlyDarkMakesTheDarkSet)
{
    EXPECT_EQ(PendroColors::make(u"dark"), PendroColors::dark());
    for (const char* mode : {"light", "Dark", "", "system", "sepia", "dark "})
        EXPECT_EQ(PendroColors::make(QString::fromLatin1(mode)), PendroColors::light()) << mode;
}

// A manager over a store and a desktop the test controls.
struct ThemeFixture : ::testing::Test
{
    MemoryUserDefaults defaults;
    AppearanceSource desktop;

    std::unique_ptr<ThemeManager> makeManager()
    {
        return std::make_unique<ThemeManager>(&defaults, &desktop);
    }
};

struct ResolutionCase
{
    const char* storedMode; // nullptr: never chosen
    Scheme desktopScheme;
    const char* resolvedMode;
    bool dark;
};

class ThemeResolutionTest : public ThemeFixture, public ::testing::WithParamInterface<ResolutionCase>
{
};

TEST_P(ThemeResolutionTest, ModeAndDesktopGiveTheSet)
{
    const ResolutionCase& c = GetParam();
    if (c.storedMode)
        defaults.setString(ThemeManager::modeKey, QString::fromUtf8(c.storedMode));
    desktop.setScheme(c.desktopScheme);
    auto theme = makeManager();
    EXPECT_EQ(theme->resolvedMode(), QString::fromUtf8(c.resolvedMode));
    EXPECT_EQ(theme->colors(), c.dark ? PendroColors::dark() : PendroColors::light());
    EXPECT_EQ(theme->colors().isDark, c.dark);
}

// The offscreen platform's palette is light, so "system" without a stated
// desktop scheme resolves to light.
INSTANTIATE_TEST_SUITE_P(Modes, ThemeResolutionTest, ::testing::Values(
    ResolutionCase{nullptr, Scheme::Dark, "dark", true},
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
    EXPECT_EQ(makeManager()->resolvedMode(), u"light");
}

TEST_F(ThemeFixture, WithoutADesktopSchemeAPaletteChangeIsFollowed)
{
    auto theme = makeManager();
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
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(ThemeFixture, ModeIsStoredAndReadBack)
{
    auto theme = makeManager();
    EXPECT_EQ(theme->mode(), u"system");
    EXPECT_FALSE(defaults.contains(ThemeManager::modeKey));

    QSignalSpy changed(theme.get(), &ThemeManager::changed);
    theme->setMode(QStringLiteral("dark"));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(defaults.string(ThemeManager::modeKey), QStringLiteral("dark"));
    EXPECT_TRUE(theme->colors().isDark);

    theme->setMode(QStringLiteral("light"));
    EXPECT_FALSE(theme->colors().isDark); // the cached dark set was dropped
    EXPECT_EQ(makeManager()->mode(), u"light");
}

TEST_F(ThemeFixture, UnknownStoredModeIsKeptAndDrawsLight)
{
    defaults.setString(ThemeManager::modeKey, QStringLiteral("sepia"));
    desktop.setScheme(Scheme::Dark);
    auto theme = makeManager();
    EXPECT_EQ(theme->mode(), u"sepia");
    EXPECT_EQ(theme->resolvedMode(), u"sepia");
    EXPECT_EQ(theme->colors(), PendroColors::light());
    EXPECT_EQ(defaults.string(ThemeManager::modeKey), QStringLiteral("sepia"));
}

TEST_F(ThemeFixture, DesktopChangeReachesSystemModeOneTurnLater)
{
    desktop.setScheme(Scheme::Light);
    auto theme = makeManager();
    EXPECT_FALSE(theme->colors().isDark);
    QSignalSpy changed(theme.get(), &ThemeManager::changed);

    desktop.setScheme(Scheme::Dark);
    EXPECT_FALSE(theme->colors().isDark); // still the cached set
    EXPECT_EQ(changed.size(), 0);

    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(theme->resolvedMode(), u"dark");
    EXPECT_TRUE(theme->colors().isDark);
}

TEST_F(ThemeFixture, DesktopChangeLeavesAChosenModeAlone)
{
    desktop.setScheme(Scheme::Dark);
    defaults.setString(ThemeManager::modeKey, QStringLiteral("light"));
    auto theme = makeManager();
    QSignalSpy changed(theme.get(), &ThemeManager::changed);

    desktop.setScheme(Scheme::Light);
    desktop.setScheme(Scheme::Dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(theme->colors(), PendroColors::light());
}

TEST_F(ThemeFixture, DesktopChangeAfterTheManagerIsGoneDoesNothing)
{
    auto theme = makeManager();
    desktop.setScheme(Scheme::Dark);
    theme.reset();
    QCoreApplication::processEvents(); // the deferred step must not touch the freed manager
    SUCCEED();
}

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
