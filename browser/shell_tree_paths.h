// The folder tree's rules that need no window: how a typed path is brought to the nearest
// existing folder, and which file names a mask of the tree's file filter takes.
#pragma once

#include <string>
#include <vector>

// The path if it is an existing folder; else the nearest existing folder above it (with a
// trailing '/'); empty when none is left or the path is empty. A relative path is taken from
// the current folder.
std::string NormalizeFolderPath(const std::string& path);

// The masks of a FileMask text: split at ";", each piece trimmed, empty pieces left out; a
// text that trims to nothing is "*.*".
std::vector<std::string> SplitFileMask(const std::string& value);
// The masks joined with ";" between them.
std::string JoinFileMask(const std::vector<std::string>& masks);
// Whether name matches mask, ASCII case ignored: "*" takes any run of characters (trying
// every length), "?" exactly one character; "*" alone takes every name, "*.*" every name with
// a dot; an empty mask takes nothing.
bool MatchesFileMask(const std::string& name, const std::string& mask);
