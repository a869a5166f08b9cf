#include "storage/Upward.h"
