#include "io/io_plugins.h"

int32_t LoadIOPlugin(const std::string&) { return 0; }
