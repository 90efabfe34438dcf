#pragma once

#include <QRgb>

#include <algorithm>
#include <cstdlib>

// How far two pixels lie apart: the largest difference of their colour channels.
inline int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}
