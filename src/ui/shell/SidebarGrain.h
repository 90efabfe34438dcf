#pragma once

#include <QList>

// The sidebar's fixed grain: 500 dots from a seeded generator, the same at every
// launch. `x` and `y` are fractions of the width and height from the top left
// (0 up to but excluding 1); `a` is the dot's opacity (0.02 up to but excluding 0.08).
struct GrainDot
{
    double x = 0;
    double y = 0;
    double a = 0;
};

// Built on first use and kept for the life of the process.
const QList<GrainDot>& sidebarGrainDots();
