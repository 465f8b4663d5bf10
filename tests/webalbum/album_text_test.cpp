// The character codes, word wrapping and escaping of the album writers.
#include "webalbum/album_text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/exception.h"
#include "webalbum_fixture.h"

TEST(AlbumText, EncodeHtmlCharsCodesSpacesQuotesAndCharactersAboveZ) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"plain_name-1.jpg", "plain_name-1.jpg"},
        {"a b", "a&#32;b"},
        {"say \"hi\"", "say&#32;&#34;hi&#34;"},
        {"z{|}~", "z&#123;&#124;&#125;&#126;"},
        {"é漢", "&#233;&#28450;"},
        {"Day 1", "Day&#32;1"},  // the ";" keeps the digit out of the code
        {"<&'>", "<&'>"},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeHtmlChars(c.In), c.Out) << c.In;
}

TEST(AlbumText, WrappingCutsAfterTheLastBreakWithinTheLimit) {
    const struct {
        const char* In;
        int Columns;
        std::vector<std::string> Out;
    } cases[] = {
        {"short", 16, {"short"}},
        {"", 16, {""}},
        {"one two three four", 10, {"one two", "three four"}},
        {"a-b-c-d-e-f", 4, {"a-b-", "c-d-", "e-f"}},
        {"averyveryverylongword and", 8, {"averyveryverylongword", "and"}},  // a long word stays whole
        {"say \"do not cut\" ok", 6, {"say", "\"do not cut\"", "ok"}},  // nor quoted text
        {"one,  two", 4, {"one,", "two"}},  // break characters after the cut are dropped
        {"line1\nline2", 40, {"line1", "line2"}},
        {"line1\r\nline2\r\n\r\nend", 40, {"line1", "line2", "", "end"}},  // CR LF is one break
        {"été été été", 7, {"été été", "été"}},  // characters, not bytes
    };
    for (const auto& c : cases) EXPECT_EQ(WrapTextLines(c.In, c.Columns, kWrapBreakChars), c.Out) << c.In;
    // the presentation texts break at spaces only
    EXPECT_EQ(WrapTextLines("a-b-c d", 4, " "), (std::vector<std::string>{"a-b-c", "d"}));
}

TEST(AlbumText, ValuesAreEscapedForWhereTheyGo) {
    EXPECT_EQ(HtmlText("a<b>&\"c\"\r\nd"), "a&lt;b&gt;&amp;&quot;c&quot; d");
    EXPECT_EQ(WrapHtml("<one> two", 5), "&lt;one&gt;<br>two");
    EXPECT_EQ(UrlPart("it's #1 100%.jpg"), "it%27s %231 100%25.jpg");
    EXPECT_EQ(UrlPart("a?b&c\\d\"e<f>.jpg"), "a%3Fb%26c%5Cd%22e%3Cf%3E.jpg");
    EXPECT_EQ(UrlPart("été.jpg"), "été.jpg");
    EXPECT_EQ(ScriptText("a\\b\"c\nd"), "a\\\\b\\\"c\\nd");
    EXPECT_EQ(PlainName("Times'\"; New<Roman>"), "Times NewRoman");
}

// The album's text reader: lines ended by LF or CR LF, a file of exactly the bound read, one
// byte more refused with the reader's message, and a description beyond its bound refused.
TEST(AlbumText, TextFilesAreReadByLinesWithinTheirBound) {
    zt_webalbum_test::TTempFolder dir;
    const std::string file = dir.Folder() + "a.txt";
    zt_webalbum_test::WriteFile(file, "one\r\ntwo\n\nfour");
    EXPECT_EQ(ReadTextFileLines(file, 14, "a test"), (std::vector<std::string>{"one", "two", "", "four"}));
    try {
        ReadTextFileLines(file, 13, "a test");
        ADD_FAILURE() << "read";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "\"" + file + "\" is too large for a test.");
    }
    std::filesystem::resize_file(file, kLargestDescriptionFile);
    EXPECT_EQ(ReadTextFileLines(file, kLargestDescriptionFile, "a description").size(), 4u);
    std::filesystem::resize_file(file, kLargestDescriptionFile + 1);
    EXPECT_THROW(ReadTextFileLines(file, kLargestDescriptionFile, "a description"), EInOutError);
}
