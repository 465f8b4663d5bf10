// What the open projects' code offers besides the main window's methods: the tab caption
// rule, the tab heights, and the folder a parked project lives in.
#pragma once

#include <cstdint>
#include <string>

// " " + the file's base name (cut to 24 characters and ".." when longer) + its extension.
std::string ProjectTabCaption(const std::string& fileName);
// The tab height: Round(28 x 1.18) = 33 with previews, Round(fontSize x 1.7) + 4 without.
int32_t ProjectTabHeight(bool previews, int32_t fontSize);
// WorkDir + "project" + n, without a trailing separator.
std::string ProjectFolderName(int32_t n);
// The size of the previews in the tabs.
inline constexpr int32_t kProjectPreviewSize = 28;
// The question asked before a picture with transparent areas is opened on white.
std::string TransparencyDroppedQuestion(const std::string& fileName);
