// Registration lists of the host framework (not built yet).
#include "host_framework.h"
