#include "platform/SettingsKeys.h"
#include "support/MemoryUserDefaults.h"
#include "platform/AppearanceSource.h"
#include "support/Contrast.h"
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

TEST(PendroColorsTest, TheSetsAreTheTable)
{
    const struct
    {
        const char* field;
        QColor PendroColors::*member;
        Rgba light, dark;
    } rows[] = {
        {"canvas", &PendroColors::canvas, {238, 232, 218}, {8, 11, 16}},
        {"paper", &PendroColors::paper, {255, 255, 255}, {20, 27, 36}},
        {"chipBg", &PendroColors::chipBg, {210, 225, 222}, {31, 40, 50}},
        {"ink", &PendroColors::ink, {26, 24, 20}, {240, 237, 228}},
        {"inkSoft", &PendroColors::inkSoft, {107, 99, 82}, {160, 152, 130}},
        {"inkDim", &PendroColors::inkDim, {154, 144, 128}, {107, 99, 82}},
        {"hairline", &PendroColors::hairline, {166, 138, 62, 0.22}, {201, 168, 76, 0.2}},
        {"divider", &PendroColors::divider, {166, 138, 62, 0.11}, {201, 168, 76, 0.1}},
        {"inputBorder", &PendroColors::inputBorder, {138, 116, 48, 0.55}, {201, 168, 76, 0.42}},
        {"accent", &PendroColors::accent, {31, 111, 115}, {201, 168, 76}},
        {"danger", &PendroColors::danger, {195, 75, 75}, {229, 115, 115}},
        {"success", &PendroColors::success, {46, 139, 87}, {154, 209, 162}},
        {"sidebarInk", &PendroColors::sidebarInk, {18, 48, 46}, {255, 255, 255}},
        {"sidebarInkDim", &PendroColors::sidebarInkDim, {18, 48, 46, 0.48}, {255, 255, 255, 0.48}},
        {"sidebarSelection", &PendroColors::sidebarSelection, {255, 255, 255, 0.55}, {255, 255, 255, 0.14}},
        {"sidebarHover", &PendroColors::sidebarHover, {255, 255, 255, 0.28}, {255, 255, 255, 0.06}},
        {"sidebarCard", &PendroColors::sidebarCard, {255, 255, 255, 0.4}, {255, 255, 255, 0.06}},
        {"sidebarCardHover", &PendroColors::sidebarCardHover, {255, 255, 255, 0.55}, {255, 255, 255, 0.1}},
        {"sidebarCardBorder", &PendroColors::sidebarCardBorder, {18, 48, 46, 0.14}, {255, 255, 255, 0.14}},
        {"sidebarCardBorderHover", &PendroColors::sidebarCardBorderHover, {18, 48, 46, 0.24}, {255, 255, 255, 0.24}},
    };
    for (const auto& row : rows) {
        expectColor(PendroColors::light().*row.member, row.light, row.field);
        expectColor(PendroColors::dark().*row.member, row.dark, row.field);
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
            EXPECT_GE(contrast(colors->ink, surface), 4.5);
            EXPECT_GE(contrast(colors->inkSoft, surface), 4.5);
        }
    }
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
        defaults.setString(SettingsKeys::themeMode, QString::fromUtf8(c.storedMode));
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
    EXPECT_FALSE(defaults.contains(SettingsKeys::themeMode));

    QSignalSpy changed(theme.get(), &ThemeManager::changed);
    theme->setMode(QStringLiteral("dark"));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(defaults.string(SettingsKeys::themeMode), QStringLiteral("dark"));
    EXPECT_TRUE(theme->colors().isDark);

    theme->setMode(QStringLiteral("light"));
    EXPECT_FALSE(theme->colors().isDark); // the cached dark set was dropped
    EXPECT_EQ(makeManager()->mode(), u"light");
}

TEST_F(ThemeFixture, UnknownStoredModeIsKeptAndDrawsLight)
{
    defaults.setString(SettingsKeys::themeMode, QStringLiteral("sepia"));
    desktop.setScheme(Scheme::Dark);
    auto theme = makeManager();
    EXPECT_EQ(theme->mode(), u"sepia");
    EXPECT_EQ(theme->resolvedMode(), u"sepia");
    EXPECT_EQ(theme->colors(), PendroColors::light());
    EXPECT_EQ(defaults.string(SettingsKeys::themeMode), QStringLiteral("sepia"));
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
    defaults.setString(SettingsKeys::themeMode, QStringLiteral("light"));
    auto theme = makeManager();
    QSignalSpy changed(theme.get(), &ThemeManager::changed);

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
    theme.reset();
    QCoreApplication::processEvents(); // the deferred step must not touch the freed manager
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(staying->resolvedMode(), u"dark");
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
