/*
 * Defines the shared ini file pointer, which starts out null.
 */
#include "shell/app_paths.h"

TIniFile* IniFile = nullptr;
