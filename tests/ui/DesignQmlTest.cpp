/*
 * Compiles a small QML object against the Pendro module and reads its properties back from C++, so
 * a broken binding shows up as a wrong value. The scheme set on the desktop source reaches the
 * bindings through the theme manager. The same object is read under light and then dark, which
 * proves the bindings re-evaluate rather than being read once.
 */
#include "platform/AppearanceSource.h"
#include "support/MemoryUserDefaults.h"
#include "ui/design/ThemeManager.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

#include <memory>

namespace {

// What a view in the Pendro module reads of the theme, the tones and the type styles.
TEST(DesignQmlTest, ViewsReadTheThemeTonesAndTypography)
{
    // Declaration order matters: the theme is given pointers to the two objects above it, and the
    // view and engine, declared later, are destroyed before it.
    MemoryUserDefaults defaults;
    AppearanceSource desktop;
    desktop.setScheme(AppearanceSource::Scheme::Light);
    ThemeManager theme(&defaults, &desktop);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Pendro
        QtObject {
            required property ThemeManager theme; Theme.manager: theme
            property color canvas: Theme.colors.canvas
            property bool dark: Theme.colors.isDark
            property color toneBg: Tones.forIndex(13).bg
            property string toneName: Tones.nameForIndex(-1)
            property int captionSize: Typography.font(Typo.Caption).pixelSize
            property color captionColor: Typography.color(Typo.Caption, Theme.colors)
        })",
                      QUrl(QStringLiteral("qrc:/DesignQmlTest.qml")));
    ASSERT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
    // The required theme property must be supplied at creation, or no object is made. The caller
    // owns the returned root.
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{QStringLiteral("theme"), QVariant::fromValue(&theme)}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();

    EXPECT_EQ(view->property("canvas").value<QColor>().rgba(), PendroColors::light().canvas.rgba());
    EXPECT_FALSE(view->property("dark").toBool());
    EXPECT_EQ(view->property("toneBg").value<QColor>().rgba(), QColor(241, 236, 224).rgba());
    // Index -1 still yields a name.
    EXPECT_EQ(view->property("toneName").toString(), u"olive");
    EXPECT_EQ(view->property("captionSize").toInt(), 12);
    EXPECT_EQ(view->property("captionColor").value<QColor>().rgba(), PendroColors::light().inkSoft.rgba());

    // The view is kept, so only change notifications can update its values.
    desktop.setScheme(AppearanceSource::Scheme::Dark);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->property("dark").toBool());
    EXPECT_EQ(view->property("canvas").value<QColor>().rgba(), PendroColors::dark().canvas.rgba());
    EXPECT_EQ(view->property("captionColor").value<QColor>().rgba(), PendroColors::dark().inkSoft.rgba());
}

} // namespace
