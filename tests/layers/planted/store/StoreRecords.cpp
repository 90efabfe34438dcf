// Planted: the records reaching an operation that edits them, and the façade that owns them.
#include "store/AppStore.h"
#include "store/TaskLifecycle.h"
