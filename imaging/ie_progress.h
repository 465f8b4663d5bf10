// The progress event that image routines call after each row: the sender and a percentage.
// Work in progress stays below 100; the processing component's finishing step reports 100.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/object.h"

using TIEProgressEvent = std::function<void(TObject* sender, int32_t per)>;

// The percentage to report after a row of work: a formula that would reach 100 or more
// stays at 99, so that 100 means "finished" to every listener.
constexpr int32_t WorkProgress(int32_t percent) { return percent < 99 ? percent : 99; }
