// Splitting the ";"-separated names a later start hands over.
#pragma once

#include <string>
#include <vector>

// When delimiter occurs in text: token is what stands before it and text loses it and the
// delimiter; otherwise token is the whole text and text becomes empty.
void SplitFirstToken(std::string& text, char delimiter, std::string& token);
// Appends every token of text to list: a trailing delimiter adds no empty entry, two in a
// row add an empty one, an empty text adds nothing.
void SplitToList(std::string text, char delimiter, std::vector<std::string>& list);
