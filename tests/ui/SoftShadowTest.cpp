#include "ui/design/SoftShadow.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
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
        const NinePatchPicture picture = SoftShadow::picture(c.radius, c.blur, QColor(201, 168, 76), c.strength, c.scale);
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

} // namespace
