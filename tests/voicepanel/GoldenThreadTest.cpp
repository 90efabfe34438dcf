#include "ui/voice/GoldenThread.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Swing
{
    bool calm;
    double bound;
};

class GoldenThreadPoints : public ::testing::TestWithParam<Swing>
{};

// 61 points evenly across the width, within the swing of their state around the
// middle, at any time (a long stretch of times, sampled finely).
TEST_P(GoldenThreadPoints, SpanTheWidthWithinTheSwing)
{
    const Swing swing = GetParam();
    double widest = 0;
    for (double t = 0; t < 30; t += 0.01) {
        const GoldenThread::Points points = goldenThreadPoints(200, 28, 8.1e8 + t, swing.calm);
        ASSERT_EQ(points.size(), 61u);
        EXPECT_DOUBLE_EQ(points.front().x(), 0);
        EXPECT_DOUBLE_EQ(points.back().x(), 200);
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x(), 200.0 * double(i) / 60, 1e-9);
            widest = std::max(widest, std::abs(points[i].y() - 14));
        }
    }
    EXPECT_LE(widest, swing.bound);
    EXPECT_GT(widest, swing.bound * 0.8) << "the swing is nearly reached";
}

INSTANTIATE_TEST_SUITE_P(States, GoldenThreadPoints, ::testing::Values(Swing{true, 1.7}, Swing{false, 13.6}),
                         [](const ::testing::TestParamInfo<Swing>& info) {
                             return std::string(info.param.calm ? "Calm" : "Lively");
                         });

// The wave is the sum of its three terms at the given time, so it moves on
// continuously; calm drifts slower than lively.
TEST(GoldenThread, FollowsItsFormulaAndTime)
{
    const double t = 1000.5;
    const GoldenThread::Points lively = goldenThreadPoints(200, 28, t, false);
    const double p = t;
    const double y = 14 + 8 * std::sin(4 * p + 3 * M_PI * 0.5) + 0.4 * 8 * std::sin(2.5 * p + 5 * M_PI * 0.5)
                     + 0.3 * 8 * std::cos(3 * p + 2 * M_PI * 0.5);
    EXPECT_NEAR(lively[30].y(), y, 1e-9);
    const GoldenThread::Points calm = goldenThreadPoints(200, 28, t, true);
    const double q = t * 0.3;
    EXPECT_NEAR(calm[0].y(), 14 + std::sin(4 * q) + 0.4 * std::sin(2.5 * q) + 0.3 * std::cos(3 * q), 1e-9);
    // A redraw later the line has moved a little, not jumped.
    const GoldenThread::Points next = goldenThreadPoints(200, 28, t + 1.0 / 24, false);
    EXPECT_NE(next[30].y(), lively[30].y());
    EXPECT_LT(std::abs(next[30].y() - lively[30].y()), 6);
}

// The line's time counts from 2001-01-01 UTC.
TEST(GoldenThread, TimeStartsIn2001)
{
    EXPECT_DOUBLE_EQ(GoldenThread::secondsAt(978307200000), 0);
    EXPECT_DOUBLE_EQ(GoldenThread::secondsAt(978307201500), 1.5);
}

} // namespace
