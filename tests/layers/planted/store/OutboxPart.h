#pragma once

#include "store/SyncOutbox.h"
