// Planted: one of the records' files reaching the history, which reads into the records.
#include "store/StoreHistory.h"
