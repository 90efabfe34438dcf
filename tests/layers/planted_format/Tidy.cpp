/*
 * Adds two ints, spaced and split over lines, unlike Crowded.
 */
#include "store/Tidy.h"

int Tidy::sum(int a, int b)
{
    return a + b;
}
