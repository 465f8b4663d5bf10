#include "io/io_plugins.h"

std::unique_ptr<std::vector<TIEIOPlugin>> IOPluginList;

int32_t LoadIOPlugin(const std::string&) { return 0; }

void FreeIOPlugins() {
    if (IOPluginList) IOPluginList->clear();
}
