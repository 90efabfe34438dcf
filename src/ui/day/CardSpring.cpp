#include "ui/day/CardSpring.h"

#include <cmath>
#include <numbers>

CardSpring::Steps CardSpring::steps(double response, double dampingFraction)
{
    // One step maps (to - x, v) by a matrix of determinant 1 - damping and trace
    // 2 - damping - spring * dt; both are set from the spring's eigenvalues.
    const double omega = 2 * std::numbers::pi / response;
    const double decay = std::exp(-dampingFraction * omega * stepSeconds);
    const double turn = omega * std::sqrt(1 - dampingFraction * dampingFraction) * stepSeconds;
    const double damping = 1 - decay * decay;
    return {(2 - damping - 2 * decay * std::cos(turn)) / stepSeconds, damping};
}
