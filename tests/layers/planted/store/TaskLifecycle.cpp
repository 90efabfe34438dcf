// Planted: one of the records' files reaching the viewed days, which follow the records.
#include "store/ViewedDays.h"
