// A store file that reaches up to the backend: the layer check must refuse it.
#include "backend/SSEStream.h"
