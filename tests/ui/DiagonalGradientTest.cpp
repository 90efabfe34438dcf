#include "ui/design/DiagonalGradient.h"

#include <QImage>
#include <QPainter>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

struct PointCase
{
    QSizeF size;
    QPointF at;      // as a share of the width and the height
    qreal expected;  // how far from `from` to `to`
};

// The fill runs from the top-left corner to the bottom-right one across the item's
// own proportions: on a wide card the top-right corner is halfway, as on a square.
TEST(DiagonalGradientTest, RunsCornerToCornerWhateverTheShape)
{
    const PointCase cases[] = {
        {{760, 100}, {0.75, 0.25}, 0.5},
        {{760, 100}, {0.25, 0.75}, 0.5},
        {{760, 100}, {0.1, 0.1}, 0.1},
        {{760, 100}, {0.9, 0.9}, 0.9},
        {{120, 400}, {0.8, 0.2}, 0.5},
        {{120, 400}, {0.5, 0.9}, 0.7},
    };
    const QColor from(200, 0, 0);
    const QColor to(0, 0, 200);
    for (const PointCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " at " << c.at.x() << "," << c.at.y());
        DiagonalGradient gradient;
        gradient.setFrom(from);
        gradient.setTo(to);
        gradient.setRadius(14);
        gradient.setSize(c.size);
        QImage image(c.size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        gradient.paint(&painter);
        painter.end();
        const QColor seen = image.pixelColor(QPoint(int(c.at.x() * c.size.width()), int(c.at.y() * c.size.height())));
        EXPECT_NEAR(seen.red(), 200 * (1 - c.expected), 4);
        EXPECT_NEAR(seen.blue(), 200 * c.expected, 4);
        EXPECT_EQ(seen.alpha(), 255);
        // the rounded corners stay clear
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0);
    }
}

struct LayerCase
{
    const char* where;
    QPointF at; // as a share of the width and the height
    QColor expected;
};

// With a sheen and an outline the picture holds what the three layers would show,
// laid in their order: the sheen at the top, clear from the middle down, beneath the
// gradient, and the outline along the edge above it. Gradient colours of one hue and
// an opaque outline keep the expected colours plain.
TEST(DiagonalGradientTest, HoldsTheSheenBeneathAndTheOutlineAbove)
{
    const QSizeF size(400, 100);
    const QColor fill(0, 0, 200, 128); // from and to alike
    const QColor sheen(255, 255, 255, 255);
    const QColor border(200, 0, 0);
    // white beneath the half-strong blue: the two blended
    const QColor lit(127, 127, 227);
    const QColor plain(0, 0, 200, 128);
    const LayerCase cases[] = {
        {"under the top edge, the sheen at full strength", {0.5, 0.02}, lit},
        {"below the middle, no sheen", {0.5, 0.75}, plain},
        {"on the top edge, the outline", {0.5, 0.0}, border},
        {"on the left edge, the outline", {0.0, 0.5}, border},
        {"on the bottom edge, the outline", {0.5, 0.995}, border},
    };
    DiagonalGradient gradient;
    gradient.setFrom(fill);
    gradient.setTo(fill);
    gradient.setRadius(14);
    gradient.setSheen(sheen);
    gradient.setBorder(border);
    gradient.setBorderWidth(1);
    gradient.setSize(size);
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    gradient.paint(&painter);
    painter.end();
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.where);
        const QPoint at(std::min(int(c.at.x() * size.width()), image.width() - 1),
                        std::min(int(c.at.y() * size.height()), image.height() - 1));
        const QColor seen = image.pixelColor(at);
        EXPECT_NEAR(seen.red(), c.expected.red(), 6);
        EXPECT_NEAR(seen.green(), c.expected.green(), 6);
        EXPECT_NEAR(seen.blue(), c.expected.blue(), 6);
        EXPECT_NEAR(seen.alpha(), c.expected.alpha(), 6);
    }
}

// What the scene graph was last given for the gradient: a picture, or none.
class WatchedGradient : public DiagonalGradient
{
public:
    std::atomic<int> syncs = 0;
    std::atomic<bool> holdsPicture = false;

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override
    {
        QSGNode* result = DiagonalGradient::updatePaintNode(node, data);
        holdsPicture = result != nullptr;
        ++syncs;
        return result;
    }
};

// Most task cards hide their gradient (only the running one shows it): a hidden
// gradient lets its picture go, and paints one again when shown.
TEST(DiagonalGradientTest, HoldsAPictureOnlyWhileShown)
{
    struct Step
    {
        bool visible;
        bool holdsPicture;
    };
    const Step steps[] = {{false, false}, {true, true}, {false, false}};
    QQuickView view;
    view.resize(320, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    WatchedGradient gradient;
    gradient.setFrom(QColor(200, 0, 0));
    gradient.setTo(QColor(0, 0, 200));
    gradient.setSize({300, 120});
    gradient.setParentItem(view.contentItem());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gradient.holdsPicture.load(); }));
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "visible " << step.visible);
        const int syncsBefore = gradient.syncs;
        gradient.setVisible(step.visible);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gradient.syncs > syncsBefore; }));
        EXPECT_EQ(gradient.holdsPicture, step.holdsPicture);
    }
    gradient.setParentItem(nullptr);
}

} // namespace
