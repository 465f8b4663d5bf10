// Moved to the input/output layer, which holds the LZW hooks.
#pragma once
#include "io/lzw_hooks.h"
