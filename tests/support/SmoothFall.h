#pragma once

#include <QImage>
#include <QPoint>
#include <QRgb>

#include <cmath>
#include <cstdlib>
#include <vector>

// Where a fall along a line of pixels shows a band: a step between two neighbours
// larger than twice the mean step of the pixels around it (`reach` either side),
// plus `slack` for the rounding to whole levels. A smooth fall steps about as much
// as it falls around it; a banded one holds flat and then drops at once.
struct Band
{
    int at = -1; // the step's first pixel; -1: none
    int step = 0;
    double around = 0; // the mean step around it
};

inline Band bandIn(const std::vector<int>& fall, int reach, int slack)
{
    const int n = int(fall.size());
    for (int i = reach; i + 1 + reach < n; ++i) {
        const int step = std::abs(fall[i + 1] - fall[i]);
        const double around = std::abs(fall[i + 1 + reach] - fall[i - reach]) / double(2 * reach + 1);
        if (step > 2 * around + slack)
            return {i, step, around};
    }
    return {};
}

// How far each pixel of `shot` from `from`, `length` pixels along `step`, lies from
// `ground`: its channels' differences summed.
inline std::vector<int> fallAlong(const QImage& shot, QPoint from, QPoint step, int length, QRgb ground)
{
    std::vector<int> fall;
    for (int i = 0; i < length; ++i) {
        const QRgb p = shot.pixel(from + i * step);
        fall.push_back(std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground))
                       + std::abs(qBlue(p) - qBlue(ground)));
    }
    return fall;
}
