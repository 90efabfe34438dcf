/*
 * Loads small QML scenes and checks which theme the items in them read, and when. The fixture
 * keeps one manager, one engine and the root of the loaded scene; load() hands the manager to the
 * scene's root, and colorOf() reads back the colour an item ended up with. Tests set the manager's
 * mode before loading, so the first colours are settled by that mode and not by the desktop. Later
 * steps switch the mode or move an item, then read the same objects again without reloading.
 */
#include "ui/design/Theme.h"
#include "platform/AppearanceSource.h"
#include "support/EventLoop.h"
#include "support/MemoryUserDefaults.h"
#include "support/QuickItems.h"
#include "ui/design/PendroColors.h"
#include "ui/design/ThemeManager.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Views below a window whose root sets the theme once: whatever made them (a
// list, a loader, a popup not yet open, a window opened from this one), they read
// that theme's colours and follow its changes.
class ThemeTest : public ::testing::Test
{
protected:
    // Lets "import Pendro" in the scenes resolve to the module in the program's resources.
    ThemeTest() { engine.addImportPath(QStringLiteral("qrc:/")); }

    // The window of `qml` (its root sets Theme.manager from `theme`); a fatal
    // failure when it does not load.
    void load(const QByteArray& qml)
    {
        // The component is needed only while loading; the object it creates lives on in root.
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Templates as T\nimport Pendro\n" + qml,
                          QUrl(QStringLiteral("qrc:/ThemeTest.qml")));
        // A fatal assertion in a helper returns from the helper alone, so callers wrap load() in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
        // The scenes declare theme as a required property, so it has to be given at creation; set
        // afterwards, it would be too late and creation would fail.
        root.reset(component.createWithInitialProperties({{QStringLiteral("theme"), QVariant::fromValue(&light)}}));
        ASSERT_TRUE(root) << component.errorString().toStdString();
    }

    // What the item of that name is filled with: among the window's items (a
    // list's and a repeater's among them) or its QObject children (a closed
    // popup's, another window's).
    QColor colorOf(const char* name) const
    {
        // Two trees are searched because neither holds everything: QObject children first, then
        // the visual items below the window's content item. An item found in neither gives an
        // invalid colour, which shows up as a mismatch instead of a crash. The root must be a
        // Window for the second search.
        QObject* found = root->findChild<QObject*>(QLatin1String(name));
        if (!found)
            found = itemIn(qobject_cast<QQuickWindow*>(root.get())->contentItem(), QLatin1String(name));
        return found ? found->property("color").value<QColor>() : QColor();
    }

    // The order matters: the manager takes pointers to the two members above it, and root comes
    // last so that the scene is destroyed before the engine and the manager it uses.
    MemoryUserDefaults defaults;
    AppearanceSource desktop;
    // The name is no promise about the mode: some tests set this manager to dark.
    ThemeManager light{&defaults, &desktop};
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
};

TEST_F(ThemeTest, ItemsMadeAnyWayBelowTheRootReadItsTheme)
{
    light.setMode(QStringLiteral("light"));
    ASSERT_NO_FATAL_FAILURE(load(R"(
        Window {
            id: w
            required property ThemeManager theme
            Theme.manager: theme
            width: 300; height: 200
            Item {
                Rectangle { objectName: "nested"; color: Theme.colors.paper }
                Repeater {
                    model: 2
                    Rectangle { objectName: "repeated" + index; color: Theme.colors.accent }
                }
                ListView {
                    width: 100; height: 100
                    model: 1
                    delegate: Item {
                        width: 10; height: 10
                        Rectangle { objectName: "inDelegate"; color: Theme.colors.ink }
                    }
                }
                Loader {
                    sourceComponent: Item { Rectangle { objectName: "loaded"; color: Theme.colors.canvas } }
                }
                T.Popup {
                    contentItem: Rectangle { objectName: "inClosedPopup"; color: Theme.colors.divider }
                }
                Loader {
                    sourceComponent: Window { Rectangle { objectName: "inOtherWindow"; color: Theme.colors.hairline } }
                }
            }
        })"));
    // Each row holds a pointer to a colour member, so one table serves both themes: "nested" is
    // compared with light().paper first and with dark().paper after the switch. "repeated1" is the
    // second of the repeater's two items, as index starts at 0.
    const struct
    {
        const char* name;
        QColor PendroColors::*role;
    } cases[] = {
        {"nested", &PendroColors::paper},          {"repeated1", &PendroColors::accent},
        {"inDelegate", &PendroColors::ink},        {"loaded", &PendroColors::canvas},
        {"inClosedPopup", &PendroColors::divider}, {"inOtherWindow", &PendroColors::hairline},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colorOf(c.name), PendroColors::light().*c.role);
    }
    // No events are run between this and the checks, so the bindings must have updated by the time
    // setMode returns.
    light.setMode(QStringLiteral("dark"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colorOf(c.name), PendroColors::dark().*c.role) << "a change of the theme recolours it";
    }
}

TEST_F(ThemeTest, AnItemMovedToAnotherWindowTakesThatWindowsTheme)
{
    light.setMode(QStringLiteral("light"));
    // Separate defaults keep the two managers' modes apart, while both share the desktop source.
    MemoryUserDefaults darkDefaults;
    ThemeManager dark{&darkDefaults, &desktop};
    dark.setMode(QStringLiteral("dark"));
    ASSERT_NO_FATAL_FAILURE(load(R"(
        Window {
            required property ThemeManager theme
            Theme.manager: theme
            Item { objectName: "holder"; Rectangle { objectName: "moved"; color: Theme.colors.paper } }
        })"));
    QQuickWindow other;
    Theme::of(&other)->setManager(&dark);
    auto* holder = root->findChild<QQuickItem*>(QStringLiteral("holder"));
    ASSERT_TRUE(holder);
    EXPECT_EQ(colorOf("moved"), PendroColors::light().paper);

    // The holder moves, not the rectangle inside it, so the new theme has to reach an item whose
    // own parent stays the same. Only the visual parent changes: root still owns the holder, and
    // colorOf() still finds "moved" among root's QObject children.
    holder->setParentItem(other.contentItem());
    EXPECT_EQ(colorOf("moved"), PendroColors::dark().paper);
}

TEST_F(ThemeTest, ATestViewSetsTheThemeOnItsWindow)
{
    light.setMode(QStringLiteral("dark"));
    QQuickWindow window;
    QQuickItem item(window.contentItem());
    // Asking once before a manager is set matters: the later checks then show that the item is not
    // stuck with the null answer.
    EXPECT_EQ(Theme::of(&item)->manager(), nullptr) << "none set yet";
    Theme::of(&window)->setManager(&light);
    EXPECT_EQ(Theme::of(&item)->manager(), &light) << "set after the item was made";
    EXPECT_TRUE(Theme::of(&item)->colors().isDark);
}

// A view's root is made before the view takes it: its bindings read the view's
// theme from the first (no light colours first in a dark view, no null manager).
TEST_F(ThemeTest, AViewsRootReadsTheViewsThemeWhileItIsMade)
{
    light.setMode(QStringLiteral("dark"));
    QQuickView view;
    // The view has its own engine, so the import path set by the fixture does not reach it.
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    // Has to come before setSource(), which creates the root and evaluates its bindings.
    Theme::of(&view)->setManager(&light);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("Root.qml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(
        import QtQuick
        import Pendro
        Item {
            property string firstMode: ""
            property bool firstDark: false
            Item {
                readonly property string mode: Theme.manager ? Theme.manager.mode : "none"
                readonly property bool dark: Theme.colors.isDark
                Component.onCompleted: { parent.firstMode = mode; parent.firstDark = dark }
            }
        })");
    // Closing flushes the text to disk before the view reads the file.
    file.close();
    view.setSource(QUrl::fromLocalFile(file.fileName()));
    ASSERT_EQ(view.status(), QQuickView::Ready);
    EXPECT_EQ(view.rootObject()->property("firstMode").toString(), "dark");
    EXPECT_TRUE(view.rootObject()->property("firstDark").toBool());
}

} // namespace
