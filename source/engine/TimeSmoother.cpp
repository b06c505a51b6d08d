#include "engine/TimeSmoother.h"
