#include "ui/day/CardSpring.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace {

// Qt Quick's SpringAnimation with the card spring's parameters, stepped the way it
// steps (every 16 ms), follows the card spring itself: a damped spring of response
// 0.42 s and damping fraction 0.82 going from 0 to 1.
TEST(CardSpringTest, QtsSpringStepsFollowTheCardSpring)
{
    const CardSpring::Steps steps = CardSpring::steps(CardSpring::response, CardSpring::dampingFraction);
    const double z = CardSpring::dampingFraction;
    const double omega = 2 * std::numbers::pi / CardSpring::response;
    const double omegaD = omega * std::sqrt(1 - z * z);
    const auto exact = [&](double t) {
        return 1 - std::exp(-z * omega * t) * (std::cos(omegaD * t) + z / std::sqrt(1 - z * z) * std::sin(omegaD * t));
    };

    double x = 0, v = 0, peak = 0;
    for (int i = 1; i <= 60; ++i) { // about a second
        v = v + steps.spring * (1 - x) - steps.damping * v;
        x += v * CardSpring::stepSeconds;
        peak = std::max(peak, x);
        EXPECT_NEAR(x, exact(i * CardSpring::stepSeconds), 0.05) << "step " << i;
    }
    EXPECT_NEAR(x, 1, 0.005) << "settled";
    EXPECT_NEAR(peak, 1.011, 0.002) << "the spring's overshoot, e^(-pi z / sqrt(1 - z^2))";
}

} // namespace
