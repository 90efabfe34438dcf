// A page file that names an app header without its folder, found only through the
// include path the QML type registrations share: the layer check must refuse it.
#include "HomeModels.h"
