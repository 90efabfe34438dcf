#include "ui/design/SoftShadow.h"
#include "support/DesignView.h"
#include "support/PixelDifference.h"

#include <QImage>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

struct FallOffCase
{
    qreal radius, blur, strength, scale;
};

// Across a side of a wide blur the shadow fades in even steps, from clear outside
// to full strength inside: no pixel jumps by much more than the mean step, which
// a stack of sharp layer edges with flat bands between them does (faint stripes
// along the running card's glow).
TEST(SoftShadowTest, AWideBlurFadesWithoutStripes)
{
    const FallOffCase cases[] = {
        {14, 24, 0.25, 1}, // the running card's glow, dark set
        {14, 24, 0.18, 2},
        {14, 14, 0.35, 1}, // the lift under the pointer
        {8, 40, 0.6, 1},
    };
    for (const FallOffCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "blur " << c.blur << " strength " << c.strength << " scale " << c.scale);
        const NinePatchPicture picture =
            SoftShadow::picture(c.radius, c.blur, QColor(201, 168, 76), c.strength, c.scale);
        // the row the left side is stretched from, from the outer edge to the middle
        QList<int> alpha;
        for (int x = 0; x <= picture.border; ++x)
            alpha << qAlpha(picture.image.pixel(x, picture.border));
        // the layers, each of strength / layers, laid over each other
        const int layers = int(std::ceil(c.blur / 2));
        EXPECT_NEAR(alpha.last(), (1 - std::pow(1 - c.strength / layers, layers)) * 255, 1.5);
        EXPECT_LE(alpha.first(), c.strength / layers * 255) << "at most one layer's worth at the outer edge";
        // the fade runs from the last clear pixel to the first at full strength
        const qsizetype from = 0;
        const qsizetype to = alpha.indexOf(alpha.last());
        int largest = 0;
        for (qsizetype i = 1; i < alpha.size(); ++i) {
            EXPECT_GE(alpha[i], alpha[i - 1]) << "at " << i;
            largest = std::max(largest, alpha[i] - alpha[i - 1]);
        }
        const double mean = double(alpha.last()) / double(to - from);
        EXPECT_LE(largest, std::ceil(mean) + 1) << "mean step " << mean;
    }
}

struct PairCase
{
    const char* what;
    QSizeF size;
    qreal radius;
    SoftShadow::Layer far;
    SoftShadow::Layer near;
};

// A shadow with a near one in its picture shows what the two shadows show as two
// items, laid over each other: along the sides, at the corners and inside.
TEST(SoftShadowTest, ANearShadowInThePictureLooksLikeTwoShadows)
{
    const PairCase cases[] = {
        {"a card, light", {300, 120}, 14, {6, 4, 0.05}, {1, 1, 0.06}},
        {"a card, dark", {300, 120}, 14, {5, 4, 0.3}, {1, 1, 0.4}},
        {"a card as low as the joint picture allows", {300, 0}, 14, {5, 4, 0.3}, {1, 1, 0.4}},
        {"the near one below the far one", {200, 90}, 8, {4, 1, 0.3}, {10, 9, 0.3}},
    };
    for (PairCase c : cases) {
        SCOPED_TRACE(c.what);
        if (c.size.height() == 0) {
            SoftShadow probe;
            probe.setRadius(c.radius);
            probe.far()->setBlur(c.far.blur);
            probe.far()->setOffsetY(c.far.offsetY);
            probe.near()->setBlur(c.near.blur);
            probe.near()->setOffsetY(c.near.offsetY);
            c.size.setHeight(std::ceil(probe.jointHeight()));
        }
        QQuickView view;
        view.setColor(Qt::white);
        ASSERT_NO_FATAL_FAILURE(showExposed(view, QSize(int(c.size.width()) + 80, 2 * (int(c.size.height()) + 80))));
        const auto place = [&](SoftShadow& shadow, const SoftShadow::Layer& layer, qreal top) {
            shadow.setRadius(c.radius);
            shadow.far()->setBlur(layer.blur);
            shadow.far()->setOffsetY(layer.offsetY);
            shadow.far()->setStrength(layer.strength);
            shadow.setPosition({40, top});
            shadow.setSize(c.size);
            shadow.setParentItem(view.contentItem());
        };
        // above: one item for both; below: two
        SoftShadow both;
        place(both, c.far, 40);
        both.near()->setBlur(c.near.blur);
        both.near()->setOffsetY(c.near.offsetY);
        both.near()->setStrength(c.near.strength);
        const qreal lower = c.size.height() + 120;
        SoftShadow far;
        SoftShadow near;
        place(far, c.far, lower);
        place(near, c.near, lower);
        QImage shot;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            shot = view.grabWindow();
            return !shot.isNull()
                   && shot.pixelColor(int(40 + c.size.width() / 2), int(40 + c.size.height() / 2)) != Qt::white;
        }));
        shot = shot.convertToFormat(QImage::Format_RGB32);
        int worst = 0;
        QPoint at;
        for (int y = 0; y < int(c.size.height()) + 80; ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb a = shot.pixel(x, y);
                const QRgb b = shot.pixel(x, y + int(lower - 40));
                const int d = channelDifference(a, b);
                if (d > worst) {
                    worst = d;
                    at = {x, y};
                }
            }
        }
        EXPECT_LE(worst, 2) << "at " << at.x() << "," << at.y();
        for (SoftShadow* shadow : {&both, &far, &near})
            shadow->setParentItem(nullptr);
    }
}

// A shadow that counts the pictures it draws: one is drawn whenever its nodes are made.
class CountedShadow : public SoftShadow
{
public:
    mutable std::atomic<int> pictures = 0;

protected:
    PictureFrames frames(qreal scale) const override
    {
        PictureFrames frames = SoftShadow::frames(scale);
        frames.sharedAs.clear(); // every drawing counted, alike or not
        frames.draw = [this, draw = std::move(frames.draw)](int frame) {
            ++pictures;
            return draw(frame);
        };
        return frames;
    }
};

// Most cards hide a shadow (the lift under the pointer, the running glow), and the
// software renderer walks every node each frame, shown or not: a hidden shadow lets
// its pieces go, so showing it again draws its picture anew. Hidden through its
// parent counts as hidden.
TEST(SoftShadowTest, AHiddenShadowKeepsNoPieces)
{
    struct Step
    {
        const char* what;
        bool shadowVisible;
        bool parentVisible;
        bool drawsAgain;
    };
    const Step steps[] = {
        {"hidden", false, true, false},
        {"shown again", true, true, true},
        {"its parent hidden", true, false, false},
        {"its parent shown again", true, true, true},
    };
    QQuickView view;
    ASSERT_NO_FATAL_FAILURE(showExposed(view, QSize(320, 200)));
    QQuickItem parent(view.contentItem());
    parent.setSize({320, 200});
    CountedShadow shadow;
    shadow.setRadius(14);
    shadow.far()->setBlur(14);
    shadow.far()->setStrength(0.3);
    shadow.setSize({300, 120});
    shadow.setParentItem(&parent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shadow.pictures > 0; }));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = shadow.pictures;
        shadow.setVisible(step.shadowVisible);
        parent.setVisible(step.parentVisible);
        if (step.drawsAgain) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return shadow.pictures > before; }));
        } else {
            // a frame goes by: the window has synced the change
            QSignalSpy frames(&view, &QQuickWindow::afterRendering);
            view.update();
            ASSERT_TRUE(frames.wait());
            EXPECT_EQ(shadow.pictures, before);
        }
    }
    shadow.setParentItem(nullptr);
}

} // namespace
