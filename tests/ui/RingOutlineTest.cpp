#include "ui/design/RingOutline.h"
#include "support/SmoothFall.h"

#include <gtest/gtest.h>

namespace {

// The alpha of a ring picture's middle row, from the shape's edge out to the
// picture's.
std::vector<int> fallOutOf(const NinePatchPicture& picture, qreal scale)
{
    const int side = picture.image.width();
    const int edge = qRound(RingOutline::reach(true) * scale);
    std::vector<int> fall;
    for (int x = edge; x >= 0; --x)
        fall.push_back(qAlpha(picture.image.pixel(x, side / 2)));
    return fall;
}

// The running ring's glow fades out from its line as a blur does: no band at any
// scale, from about the line's strength down to nothing before the picture ends,
// alone or laid under its line.
TEST(RingOutlineTest, TheGlowFallsWithoutBands)
{
    const QColor accent(31, 111, 115);
    for (const qreal scale : {1.0, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(testing::Message() << "at " << scale);
        const NinePatchPicture alone = RingOutline::picture(14, accent, true, scale);
        const NinePatchPicture under = RingOutline::glowAndLine(14, accent, scale).first;
        for (const NinePatchPicture* picture : {&alone, &under}) {
            const std::vector<int> fall = fallOutOf(*picture, scale);
            EXPECT_GE(fall.front(), 100);
            EXPECT_LE(fall.back(), 1) << "cut at the picture's edge";
            for (size_t i = 1; i < fall.size(); ++i)
                ASSERT_LE(fall[i], fall[i - 1]) << "rises again " << i << " pixels out";
            const Band band = bandIn(fall, qRound(3 * scale), 2);
            EXPECT_EQ(band.at, -1) << "a step of " << band.step << " where " << band.around << " around it, " << band.at
                                   << " pixels out";
        }
    }
}

} // namespace
