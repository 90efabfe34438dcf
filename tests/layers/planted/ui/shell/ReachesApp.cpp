// A view model that reaches the app's composition: the layer check must refuse it.
#include "app/Composition.h"
