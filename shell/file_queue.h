// The names a later start hands over: each a 4-byte little-endian length and that many
// bytes of UTF-8, so that a name may hold any character (";" and line ends too). The older
// ";"-separated splitting stays for texts that are lists.
#pragma once

#include <string>
#include <vector>

// When delimiter occurs in text: token is what stands before it and text loses it and the
// delimiter; otherwise token is the whole text and text becomes empty.
void SplitFirstToken(std::string& text, char delimiter, std::string& token);
// Appends every token of text to list: a trailing delimiter adds no empty entry, two in a
// row add an empty one, an empty text adds nothing.
void SplitToList(std::string text, char delimiter, std::vector<std::string>& list);

// One name as it is handed over: its length, then its bytes.
void AppendHandOverName(std::string& text, const std::string& name);
// The names of a hand-over text; false (names empty) when a length overruns the text or a
// name is not valid UTF-8.
bool HandOverNames(const std::string& text, std::vector<std::string>& names);
