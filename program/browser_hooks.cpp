#include "program/program_start.h"

// The thumbnail browser's hooks into the editor.
void InstallBrowserHooks() {
}
