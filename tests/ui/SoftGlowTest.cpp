#include "ui/design/SoftGlow.h"

#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// A faint gradient, a few 8-bit levels across 256 pixels, brought down to 8 bits:
// dithered, each column's mean follows the gradient (no flat bands with steps
// between them) and stays within half a level of it.
TEST(SoftGlowTest, AFaintGradientIsDitheredNotBanded)
{
    constexpr int width = 256;
    constexpr int height = 4;
    constexpr double top = 6.0; // 8-bit levels at the right edge
    QImage deep(width, height, QImage::Format_RGBA64_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto v = quint16(x * top * 257 / (width - 1));
            deep.setPixelColor(x, y, QColor::fromRgba64(v, v, v, v));
        }
    const QImage out = SoftGlow::dithered(deep);
    ASSERT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
    QSet<int> means;
    for (int x = 0; x < width; ++x) {
        double sum = 0;
        for (int y = 0; y < height; ++y)
            sum += qAlpha(out.pixel(x, y));
        const double expected = x * top / (width - 1);
        EXPECT_NEAR(sum / height, expected, 0.5 + 1e-9) << x;
        means.insert(int(sum));
    }
    EXPECT_GT(means.size(), 3 * int(top)) << "more steps than the levels themselves";
    // an opaque picture passes through unchanged
    QImage solid(8, 8, QImage::Format_RGBA64_Premultiplied);
    solid.fill(QColor(10, 200, 30));
    EXPECT_EQ(SoftGlow::dithered(solid), solid.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// A glow's picture keeps the item's proportions and is at most 256 pixels on a
// side: a window-sized glow is drawn small and shown scaled up.
TEST(SoftGlowTest, APictureIsAtMostMaxTextureSideOnASide)
{
    struct Case
    {
        QSizeF item;
        QSize picture;
    };
    for (const Case c : {Case{{1280, 640}, {256, 128}}, Case{{640, 640}, {256, 256}}, Case{{200, 120}, {200, 120}},
                         Case{{100.5, 40.2}, {101, 41}}, Case{{0.2, 0}, {1, 1}}}) {
        EXPECT_EQ(SoftGlow::pictureSize(c.item), c.picture) << c.item.width() << "x" << c.item.height();
    }
}

} // namespace
