#include "support/DesignView.h"
#include "support/PixelDifference.h"
#include "ui/design/PictureItem.h"
#include "ui/design/PulseHalo.h"

#include <QPainter>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr QRgb tint = qRgb(40, 90, 200);

// A disc drawn at each step as the pulse halo draws it, at the step the test sets:
// a stand-in for a pacer the test cannot stop where it likes.
class SteppedDisc : public PictureItem
{
public:
    std::atomic<int> step = 0;
    mutable std::atomic<int> drawings = 0;
    mutable std::atomic<int> syncs = 0;

protected:
    PictureFrames frames(qreal scale) const override
    {
        ++syncs;
        PictureFrames frames;
        frames.stepped = true;
        frames.moving = true;
        frames.frame = [this] { return step.load(); };
        frames.draw = [this, size = size(), scale](qint64 at) {
            ++drawings;
            return NinePatchPicture::whole(
                PulseHalo::disc(QColor(tint), size, SteppedTextures::valueOf(int(at)), scale));
        };
        return frames;
    }
    NinePatchLayout layout() const override
    {
        NinePatchLayout layout;
        layout.centred = true;
        layout.smooth = true;
        return layout;
    }
};

// The window over white, and the disc of `grown` painted centred on `centre`.
QImage expectedDisc(QSize window, qreal scale, QPointF centre, QSizeF size, qreal grown)
{
    QImage expected(window * scale, QImage::Format_RGB32);
    expected.fill(Qt::white);
    const QImage disc = PulseHalo::disc(QColor(tint), size, grown, scale);
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(centre * scale - QPointF(disc.width(), disc.height()) / 2, disc);
    return expected;
}

int worstDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            worst = std::max(worst, channelDifference(a.pixel(x, y), b.pixel(x, y)));
    return worst;
}

// A stepped picture shows the picture of its step as the window draws, without the
// item being synced: each step drawn when first shown and kept, so a step shown
// again is drawn no more.
TEST(SteppedPicturesTest, EachStepShowsItsOwnPictureAsTheWindowDraws)
{
    QQuickView view;
    view.setColor(Qt::white);
    ASSERT_NO_FATAL_FAILURE(showExposed(view, QSize(120, 120)));
    const qreal scale = view.effectiveDevicePixelRatio();
    SteppedDisc disc;
    disc.setPosition({50, 50});
    disc.setSize({20, 20});
    disc.setParentItem(view.contentItem());
    ASSERT_TRUE(QTest::qWaitFor([&] { return disc.drawings > 0; }));
    const int syncs = disc.syncs;
    const struct
    {
        int step;
        bool drawn; // a step not shown before
    } steps[] = {{6, true}, {12, true}, {24, true}, {6, false}, {0, false}};
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << s.step);
        const int drawings = disc.drawings;
        disc.step = s.step;
        // a grab draws a frame: the node works out its step as it draws
        const QImage shown = view.grabWindow().convertToFormat(QImage::Format_RGB32);
        const QImage expected = expectedDisc(view.size(), scale, {60, 60}, {20, 20}, SteppedTextures::valueOf(s.step));
        ASSERT_EQ(shown.size(), expected.size());
        EXPECT_LE(worstDifference(shown, expected), 6);
        EXPECT_EQ(disc.drawings > drawings, s.drawn);
    }
    EXPECT_EQ(disc.syncs, syncs) << "the steps changed no item";
    disc.setParentItem(nullptr);
}

// At rest the pulse dot's halo is its disc at 0.8, the item's size, centred on it.
TEST(SteppedPicturesTest, AHaloAtRestIsItsDisc)
{
    QQuickView view;
    view.setColor(Qt::white);
    ASSERT_NO_FATAL_FAILURE(showExposed(view, QSize(100, 100)));
    const qreal scale = view.effectiveDevicePixelRatio();
    PulseHalo halo;
    halo.setColor(QColor(tint));
    halo.setPosition({37, 41});
    halo.setSize({6, 6});
    halo.setParentItem(view.contentItem());
    EXPECT_EQ(halo.shownScale(), 1);
    EXPECT_DOUBLE_EQ(halo.shownOpacity(), PulseHalo::restOpacity);
    QImage shown;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        shown = view.grabWindow().convertToFormat(QImage::Format_RGB32);
        return shown.pixel(QPoint(40, 44) * scale) != qRgb(255, 255, 255);
    }));
    const QImage expected = expectedDisc(view.size(), scale, {40, 44}, {6, 6}, 0);
    EXPECT_LE(worstDifference(shown, expected), 6);
    // the disc at 0.8 over white
    const QColor middle = shown.pixelColor(QPoint(40, 44) * scale);
    EXPECT_NEAR(middle.blue(), 255 * 0.2 + qBlue(tint) * 0.8, 3);
    EXPECT_NEAR(middle.red(), 255 * 0.2 + qRed(tint) * 0.8, 3);
    halo.setParentItem(nullptr);
}

} // namespace
