// Planted: the operations' shared part reaching the merge, which leans on the operations.
#include "store/StoreMerge.h"
