/*
 * Adds two ints, on one line with no spaces between.
 */
#include "store/Crowded.h"

int Crowded::sum(int a,int b) { return a+b; }
