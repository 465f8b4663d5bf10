// The progress event that image routines call after each row: the sender and a percentage.
// Work in progress stays below 100; the processing component's finishing step reports 100.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/object.h"

using TIEProgressEvent = std::function<void(TObject* sender, int32_t per)>;
