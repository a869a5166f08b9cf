#include "storage/Upward.h"

#include "radio/StreamingModel.h"
