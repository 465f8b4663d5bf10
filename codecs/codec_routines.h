// Moved to the input/output layer, which owns the routine table.
#pragma once
#include "io/codec_routines.h"
