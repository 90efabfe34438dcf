#include "support/DesignView.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/QuickItems.h"
#include "ui/design/DesignFonts.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Through the visual tree: items a Repeater or Loader made are not QObject children.
QQuickItem* find(QQuickView& view, const char* name)
{
    return itemIn(view.rootObject(), QLatin1String(name));
}

// Every shared component in the light and the dark set, saved for a reviewer as
// gallery-light.png and gallery-dark.png; the layout rules that a picture shows
// poorly are checked here.
TEST(GalleryTest, ShowsEveryComponentInBothSets)
{
    DesignFonts::load();
    DesignView design(QStringLiteral("light"));
    ThemeManager& theme = design.theme;
    QQuickView& view = design.view;

    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(design.show(QUrl::fromLocalFile(QStringLiteral(PENDRO_GALLERY_DIR "/Gallery.qml"))));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();

    // the page column: 820 wide, centred, in a 1000-wide page
    QQuickItem* scaffold = find(view, "scaffold");
    ASSERT_TRUE(scaffold);
    EXPECT_EQ(scaffold->property("columnWidth").toReal(), 820);
    QQuickItem* controlFrame = find(view, "controlFrame");
    ASSERT_TRUE(controlFrame);
    EXPECT_EQ(controlFrame->width(), 160);

    // the pointer on the first tertiary button, its hover eased in
    QQuickItem* hovered = find(view, "button2");
    ASSERT_TRUE(hovered);
    // A move that comes before the window takes pointer events is lost: moved again
    // until the hover has begun.
    const QPoint centre = hovered->mapToScene(QPointF(hovered->width() / 2, hovered->height() / 2)).toPoint();
    ASSERT_TRUE(processEventsUntil([&] {
        const qreal amount = hovered->property("hoverAmount").toReal();
        if (amount == 0)
            QTest::mouseMove(&view, centre);
        return amount == 1;
    }));

    const QString dir = QStringLiteral(PENDRO_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    for (const QString mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme.setMode(mode);
        QCoreApplication::processEvents();
        const QImage image = view.grabWindow();
        ASSERT_FALSE(image.isNull());
        const QColor canvas = theme.colors().canvas;
        EXPECT_EQ(image.pixelColor(2, 2).rgb(), canvas.rgb()) << mode.toStdString();
        EXPECT_TRUE(image.save(dir + QStringLiteral("/gallery-%1.png").arg(mode)));
    }
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

} // namespace
