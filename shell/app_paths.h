// The application's folders and its ini file. Only the ini file is declared so far: the
// picture loader and the RAW import options keep their sections "Current_File" and
// "RawImport_General" in it.
#pragma once

class TIniFile;

// The ini file "zv.ini" in IniFolder, open for the whole run once the shell has started;
// nil until then (and while the shell's start-up is not built).
extern TIniFile* IniFile;
