// Text helpers of the album writers: the "&#" character codes, word wrapping, escaping each
// value for the place it goes, and writing a text file as a whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Each space, double quote and character above "z" as "&#" + its code + ";". The codes are
// of Unicode characters (the text is UTF-8); the ";" ends each code, so that a digit after
// it cannot join the number.
std::string EncodeHtmlChars(const std::string& text);

// The break characters of titles: tab, space and  ! + , - . ; ? _
inline constexpr const char* kWrapBreakChars = "\t !+,-.;?_";
// Cuts text into lines of at most columns characters after the last break character that
// keeps the line within the limit; a word longer than the limit and text between quotes are
// never cut; break characters that follow a cut are dropped; a line break in the text ends a
// line. Characters are counted as Unicode characters.
std::vector<std::string> WrapTextLines(const std::string& text, int32_t columns, const std::string& breakChars);

// The text as HTML text: & < > " become entities, line breaks spaces.
std::string HtmlText(const std::string& text);
// HtmlText of each wrapped line, joined with "<br>".
std::string WrapHtml(const std::string& text, int32_t columns, const std::string& breakChars = kWrapBreakChars);
// A file name as one part of a relative URL: the characters that would end or redirect it
// (% # ? ' " < > & \ and controls) as %-codes; everything else as it is.
std::string UrlPart(const std::string& name);
// The text inside a double-quoted script string: backslash and line breaks escaped.
std::string ScriptText(const std::string& text);
// The text with the characters that would end a CSS value or a script string removed
// (for a font name).
std::string PlainName(const std::string& text);

// The lines with CR LF after each, replacing fileName only once all are written. Throws
// EInOutError.
void WriteTextLines(const std::string& fileName, const std::vector<std::string>& lines);

// The lines of a text file, ended by LF or CR LF. Only a regular file is read, opened without
// waiting: anything else (a FIFO, a device, a folder) throws EInOutError("Cannot open file
// \"<name>\". Not a regular file"); one of more than maxBytes throws EInOutError("\"<name>\" is
// too large for <what>.") before anything is read, and the read stops there should it grow.
std::vector<std::string> ReadTextFileLines(const std::string& fileName, uint64_t maxBytes, const std::string& what);
// A description is a text typed into the description editor.
inline constexpr uint64_t kLargestDescriptionFile = uint64_t{1} << 20;

// Path pieces: name without folder, with its extension replaced, without its extension.
std::string FileNameOf(const std::string& path);
std::string WithExtension(const std::string& name, const std::string& ext);
std::string WithoutExtension(const std::string& name);
