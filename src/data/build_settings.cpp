#include "data/build_settings.h"
