// The pages, scripts and style sheet of an album, compared byte for byte with golden files
// of a three-picture project in two opposite layouts, plus lines typed from the page rules
// and checks by independent parsers (python3's html.parser, node, tidy).
#include "webalbum/album_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/exception.h"
#include "webalbum/album_builder.h"
#include "webalbum/album_text.h"
#include "webalbum_fixture.h"

using namespace zt_webalbum_test;

namespace {

// ZT_WEBALBUM_TEST_DIR must be a string literal set by the build, without a closing slash, because
// the slash is added here. ZT_WEB_REPOSITORY, by contrast, is joined directly to "script/video.js"
// further down and so has to end in one.
const std::string kGolden = std::string(ZT_WEBALBUM_TEST_DIR) + "/golden/";

// The size is given by the caller, so no image has to be opened to lay out a page. The thumbnail
// source is the same file as the picture.
TWebPicItem Pic(const std::string& name, int32_t w, int32_t h, const std::string& title) {
    TWebPicItem p;
    p.SourceName = p.ThumbSourceName = name;
    p.SourcePath = p.ThumbSourcePath = "/photos/" + name;
    p.SourceFolder = "/photos/";
    p.Title = title;
    p.PictureWidth = w;
    p.PictureHeight = h;
    p.MemoPath = "/tmp/work/" + name;
    return p;
}

// Vertical with memo panel, texture everywhere, slide show, frames and music; or horizontal
// without memo or texture, links to the picture pages, pictures fitted by the browser.
TWebProject Fixture(bool vertical) {
    TWebProject p;
    // The three pictures cover different cases: a landscape one with a title longer than 16
    // characters, a portrait one with a space in its name, and one with characters outside ASCII
    // in both name and title.
    p.Pictures = {Pic("sunset.jpg", 800, 533, "Sunset at the beach, warm evening light"),
                  Pic("tall tree.png", 400, 600, "Tall tree"), Pic("été 漢.jpg", 640, 480, "Été 漢字")};
    TWebAlbumSettings& s = p.Settings;
    s.OutputFolder = "/albums/";
    s.AlbumTitle = "Summer Trip";
    s.AlbumFolder = "/albums/Summer_Trip/";
    s.FontName = "Verdana";
    // The low byte is red, so the colour comes out reversed in the pages: 0x203040 becomes
    // #403020, and the background 0xF0E0D0 becomes #D0E0F0.
    s.FontColor = 0x203040;
    s.BackColor = 0xF0E0D0;
    if (vertical) {
        s.UseMemo = 1;
        s.TextureFile = "/tex/paper.jpg";
        s.TextureMode = 0;
        s.ThumbFrame = 1;
        s.ThumbBorders = 1;
        s.Copyright = "(c) 2026 Anna";
        s.PresentationPicture = "/photos/sunset.jpg";
        s.PresentationText1 = "A week by the sea with friends, long walks along the coast and the best ice cream "
                              "we have ever had, in the small village at the end of the road.";
        p.Audio = {{"sea waves.mp3", "/music/sea waves.mp3", "", ""}};
    } else {
        s.Orientation = 1;
        s.SlideShow = 0;
        s.FitToScreen = 1;
        s.LinkOriginals = 1;
        s.TextureMode = 5;
        s.ShowExif = 1;
        // An index into the list of screen sizes, not a width: 4 stands for 1280 by 1024.
        s.ScreenSize = 4;
        s.FileFormat = 4;
    }
    return p;
}

// Holds the project together with the two lists built from it. A test that changes the project or
// shortens Work does so before it calls Pages(), so the pages see the change whether they copy
// these members or refer to them.
struct TFixtureAlbum {
    TWebProject Project;
    TWebPicList Work;
    TWebAudioList Audio;
    // Work and Audio are already constructed, and empty, when the body runs, so the generator can
    // fill them. They reflect the project as it is at this moment; a later change to Project does
    // not rebuild them.
    explicit TFixtureAlbum(bool vertical) : Project(Fixture(vertical)) {
        TWebAlbumGenerator g(Project, {});
        g.BuildWorkList(Work);
        g.BuildAudioList(Audio);
    }
    TWebAlbumPages Pages() const { return TWebAlbumPages{Project, Work, Audio, ZT_WEB_REPOSITORY}; }
};

// Each line gets its own CR LF, the last one too: {"a", "b"} gives "a\r\nb\r\n", and an empty list
// gives an empty string. The golden files must therefore keep CR LF line ends.
std::string Text(const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l + "\r\n";
    return t;
}

// Setting ZT_UPDATE_GOLDEN to anything, even to 0 or to nothing, rewrites the golden file from the
// current output before the comparison, which then reads back what was just written. Look through
// the changed files after such a run.
void CompareWithGolden(const std::string& variant, const std::string& name, const std::vector<std::string>& lines) {
    const std::string file = kGolden + variant + "/" + name;
    if (std::getenv("ZT_UPDATE_GOLDEN")) {
        fs::create_directories(kGolden + variant);
        WriteFile(file, Text(lines));
    }
    // EXPECT rather than ASSERT lets the test go on, so one run reports every page that differs,
    // each with its path.
    EXPECT_EQ(Text(lines), ReadFile(file)) << file;
}

// Compares whole lines, not parts of them, so each space, tab and stray quote in an expected line
// counts.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

// The parameter is the layout: true for vertical, false for horizontal. It picks both the fixture
// and the golden subfolder.
class AlbumPagesGolden : public ::testing::TestWithParam<bool> {};

TEST_P(AlbumPagesGolden, EveryPageAndScriptMatchesItsGoldenFile) {
    const TFixtureAlbum album(GetParam());
    const TWebAlbumPages pages = album.Pages();
    const std::string v = GetParam() ? "vertical" : "horizontal";
    CompareWithGolden(v, "index.htm", pages.IndexPage());
    CompareWithGolden(v, "menu.htm", pages.MenuPage());
    CompareWithGolden(v, "presentation.htm", pages.PresentationPage());
    CompareWithGolden(v, "memoframe.htm", pages.MemoFrame());
    CompareWithGolden(v, "picture0.htm", pages.OriginalPage("sunset.jpg", 0));
    CompareWithGolden(v, "picture1.htm", pages.OriginalPage("tall_tree.png", 1));
    // OriginalPage takes the picture name already encoded for HTML: the space of the file name is
    // an underscore, é is &#233; and 漢 is &#28450;.
    CompareWithGolden(v, "picture2.htm", pages.OriginalPage("&#233;t&#233;_&#28450;.jpg", 2));
    CompareWithGolden(v, "memo0.htm", pages.MemoPage({"First line", "Second <line> & more"}, 0));
    CompareWithGolden(v, "memo1.htm", pages.EmptyMemoPage(1));
    CompareWithGolden(v, "picdata.js", pages.PicDataScript());
    CompareWithGolden(v, "audio.js", pages.AudioScript());
    CompareWithGolden(v, "video_tail.js", pages.VideoScriptTail());
    // The slide show writes every title through plainTitle, never as markup.
    for (const std::string& line : pages.VideoScriptTail())
        EXPECT_EQ(line.find("' + arrNews[elt].title + '"), std::string::npos) << line;
    CompareWithGolden(v, "stile.css", pages.StyleSheet());
}
// The generated names end the test names in /Vertical and /Horizontal, which lets a filter run a
// single layout.
INSTANTIATE_TEST_SUITE_P(Layouts, AlbumPagesGolden, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Vertical" : "Horizontal"; });

// Lines written out from the page rules by hand, so that a golden file made again cannot
// carry a drift along.
TEST(AlbumPages, KeyLinesAreThoseOfThePageRules) {
    const TFixtureAlbum v(true), h(false);
    const TWebAlbumPages pv = v.Pages(), ph = h.Pages();
    // frameset of 150 + 40 columns, memo panel of round(1024 * 0.08) + 150 = 232
    const auto index = pv.IndexPage();
    EXPECT_TRUE(Has(index, "<frameset cols=190,* framespacing=0 border=0 frameborder=0><frame name=menu_frame "
                           "target=principale src=menu.htm marginwidth=0 marginheight=0 scrolling=auto>"));
    EXPECT_TRUE(Has(index, "<frameset cols=\"*,232\" framespacing=0 border=0 frameborder=0>"));
    EXPECT_TRUE(Has(index, "<frame name=\"memo\" src=\"memoframe.htm\"  marginwidth=0 marginheight=0>"));
    // The memo panel needs a second frameset nested in the first, so two closing lines are
    // expected.
    EXPECT_EQ(std::count(index.begin(), index.end(), "</frameset>"), 2);
    // horizontal: rows of 150 + 40 + round(9 * 1.2) = 201, one frameset only
    const auto hindex = ph.IndexPage();
    EXPECT_TRUE(Has(hindex, "<frameset rows=201,* framespacing=0 border=0 frameborder=0><frame name=menu_frame "
                            "target=principale src=menu.htm marginwidth=0 marginheight=0 scrolling=auto>"));
    EXPECT_EQ(std::count(hindex.begin(), hindex.end(), "</frameset>"), 1);

    const auto menu = pv.MenuPage();
    // The picture at index 1 appears under both ways of counting: the anchor name and arrNews[1]
    // count from 0, while the two numbers handed to ingrandisci count from 1 and are therefore 2.
    EXPECT_TRUE(Has(menu, "<tr><td background= \"other/colorbkground.gif\" align=\"center\"><a name=\"1\" "
                          "onclick=ingrandisci('script/picdata.js','2','2','arrNews[1].aud','pictures/tall_tree.htm') "
                          "target=menu_frame><img style=\" CURSOR: hand\" src= \"thumbnails/tall_tree.jpg\" alt= "
                          "\"Tall tree\" ></a></td></tr>"));
    EXPECT_TRUE(Has(menu, "<script type=text/javascript language=javascript>document.write(audiodammi());"));
    EXPECT_TRUE(Has(menu, "<body background=\"other/paper.jpg\" topmargin=0 leftmargin=0>"));
    EXPECT_TRUE(Has(menu, "<div align=center><center><table border=1 bordercolor=#403020 width=152  cellpadding=0 "
                          "cellspacing=8>"));
    const auto hmenu = ph.MenuPage();
    // Without the slide show the thumbnail is a plain link that opens the picture page in the
    // principale frame, and without texture the background stays empty. The alt text keeps the
    // full title.
    EXPECT_TRUE(Has(hmenu, " <td background= \"\" valign=\"middle\" align=\"center\"><a name=\"0\" "
                           "href=\"pictures/sunset.htm\" target=\"principale\"> <img style=\" CURSOR: hand\" src= "
                           "\"thumbnails/sunset.png\"  alt= \"Sunset at the beach, warm evening light\" ></a></td>"));
    // the horizontal title row holds the first 16 characters only
    EXPECT_TRUE(Has(hmenu, " <td background= \"\" align=\"center\"><a href=\"pictures/sunset.htm\" "
                           "target=\"principale\"><p class=ThumbTit style=\" CURSOR: hand\">Sunset at the be"
                           "</p></a></td>"));
    // the picture's stray quote is kept
    EXPECT_TRUE(Has(pv.PresentationPage(),
                    "<tr><td align=\"center\"><img  border=\"0\" \" src=\"other/sunset.jpg\"></td></tr>"));
    const auto page = pv.OriginalPage("sunset.jpg", 0);
    EXPECT_TRUE(Has(page, "<a   href=\"tall_tree.htm\">"));
    // The longer side decides which attribute is written: 800 by 533 is limited in width, 400 by
    // 600 in height. The size belongs to the picture at the given index; the name passed in ends
    // up in src.
    EXPECT_TRUE(Has(page, "<center><img  width=94%   src=\"sunset.jpg\"></center>"));
    EXPECT_FALSE(Has(page, "<img border=\"0\" style=\" CURSOR: hand\" src=\"../other/back.gif\" alt=\"Next\">"));
    EXPECT_TRUE(Has(pv.OriginalPage("tall_tree.jpg", 1), "<center><img  height=86%  src=\"tall_tree.jpg\"></center>"));
    const auto js = pv.PicDataScript();
    // Last is the index of the last picture, not their number, so three pictures give 2.
    EXPECT_EQ(js[1], "var Last=2;");
    // In the script's titles even the space is a numeric reference: É is &#201;, é is &#233;, the
    // space &#32;, and the two ideographs &#28450; and &#23383;.
    EXPECT_TRUE(Has(js, "arrTitles[2] = \"&#201;t&#233;&#32;&#28450;&#23383;\";"));
    EXPECT_TRUE(Has(js, "arrPicNamesOrig[0] = PicDir+\"sunset_or.jpg\";"));
    EXPECT_TRUE(Has(js, "arrMemos[1] = memoDir+\"tall_tree.htm\";"));
    // The entry is written as expressions in First and Last, not as finished numbers, and the run
    // of tabs inside it is part of the line being compared.
    EXPECT_TRUE(Has(js, "arrNews[0] = new articleArr(\"other/play1.gif\",_Runpage(First,Last+1),_Ferma(First,First),"
                        "_Runpage(First,First), _Runpage(Last+1,Last+1) ,\t\t\t\t\t_Runpage(First,First),"
                        "_Runpage(First+1,First+1),arrPicNames[First-1],arrTitles[First-1],\"foto\",\"\",\"\","
                        "arrIconNames[First-1],arrMemos[First-1],_LinkOriginal(arrPicNamesOrig[First-1]));"));
    EXPECT_EQ(pv.AudioScript().back(), "audNews[0] = new audioArr(\"audio/sea_waves.mp3\");");
    EXPECT_EQ(pv.StyleSheet()[0], "BODY {background-color: #D0E0F0; COLOR: #403020; FONT-FAMILY: Verdana, Sans-serif; "
                                  "FONT-SIZE: 9pt; TEXT-ALIGN: justify}");
    EXPECT_TRUE(Has(pv.StyleSheet(), ".albumTit {COLOR: #403020; FONT-FAMILY: Verdana, sans-serif; FONT-SIZE: 14pt; "
                                     "FONT-WEIGHT: bold; TEXT-ALIGN: center}"));
    const auto tail = pv.VideoScriptTail();
    EXPECT_TRUE(Has(tail, "var max_PicW=582;"));  // 1024 - (232 + 150 + 60)
    EXPECT_TRUE(Has(tail, "window.open(arrNews[elt].memo,'memo');"));
    // This 1024 is the height of the 1280 by 1024 screen chosen by ScreenSize 4, whereas the 1024
    // in the vertical sum above is a width.
    EXPECT_TRUE(Has(ph.VideoScriptTail(), "var max_PicH=547;"));  // 1024 - (27 + 150 + 300)
}

// The six screen sizes of the list, and the picture box the largest gives (vertical, 150-pixel
// thumbnails, no memo panel: W - 210 by H - 260).
TEST(AlbumPages, ScreenSizesAreThoseOfTheList) {
    const int32_t sizes[6][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1280}};
    for (uint8_t i = 0; i < 6; ++i) {
        // Reset on each pass, so a call that leaves them unset cannot pass with the values of the
        // previous size.
        int32_t w = 0, h = 0;
        GetScreenSize(i, w, h);
        EXPECT_EQ(w, sizes[i][0]) << int(i);
        EXPECT_EQ(h, sizes[i][1]) << int(i);
    }
    // Only the screen size is set; layout, memo panel and thumbnail size come from the defaults of
    // TWebAlbumSettings, and changing those changes the result. For size 5 it is 1600 - 210 = 1390
    // by 1280 - 260 = 1020.
    TWebAlbumSettings s;
    s.ScreenSize = 5;
    int32_t maxW = 0, maxH = 0;
    GetMaxPictureSize(s, maxW, maxH);
    EXPECT_EQ(maxW, 1390);
    EXPECT_EQ(maxH, 1020);
}

TEST(AlbumPages, AnAlbumOfOnePictureLinksItToItself) {
    TFixtureAlbum album(true);
    // Only the work list shrinks while the project keeps its three pictures, so the links and Last
    // must follow the work list.
    album.Work.resize(1);
    const TWebAlbumPages pages = album.Pages();
    const auto page = pages.OriginalPage("sunset.jpg", 0);
    EXPECT_EQ(std::count(page.begin(), page.end(), "<a   href=\"sunset.htm\">"), 2);  // first and last
    EXPECT_EQ(std::count(page.begin(), page.end(), "</a>"), 2);
    EXPECT_EQ(pages.PicDataScript()[1], "var Last=0;");
}

TEST(AlbumPages, MemoPagesFindTheirPictureByName) {
    TFixtureAlbum album(true);
    album.Project.Pictures[1].MemoPath = "/albums/Summer_Trip/memos/tall_tree.txt";
    const TWebAlbumPages pages = album.Pages();
    // The folder and the extension both differ from those of the memo path, so the match has to
    // rest on the bare name tall_tree.
    EXPECT_EQ(pages.IndexOfMemoPage("/x/tall_tree.htm"), 1u);
    // A name that is not found gives the number of pictures, here 3, which is one past the last
    // valid index. Callers must test for it before using the result as an index.
    EXPECT_EQ(pages.IndexOfMemoPage("/x/none.htm"), 3u);
}

TEST(AlbumPages, TheSlideShowScriptIsRebuiltFromTheBaseAtEveryRun) {
    TTempFolder dir;
    TFixtureAlbum album(true);
    album.Project.Settings.AlbumFolder = dir.Folder();
    fs::create_directories(dir.Path / "script");
    const TWebAlbumPages pages = album.Pages();
    pages.WriteVideoScript();
    const std::string first = ReadFile(dir.Path / "script/video.js");
    // A second run over an existing video.js must give the same bytes; appending the tail to the
    // old output instead would make the file grow with each run.
    pages.WriteVideoScript();
    EXPECT_EQ(ReadFile(dir.Path / "script/video.js"), first);
    // Position 0 means the script starts with the unchanged base file, and the generated part
    // follows it.
    EXPECT_EQ(first.find(ReadFile(std::string(ZT_WEB_REPOSITORY) + "script/video.js")), 0u);
    TWebAlbumPages noBase = pages;
    noBase.RepositoryFolder = dir.Folder() + "nowhere/";
    EXPECT_THROW(noBase.WriteVideoScript(), EInOutError);
    // The failed run must leave the earlier script intact, so the base has to be read before the
    // output file is opened for writing.
    EXPECT_EQ(ReadFile(dir.Path / "script/video.js"), first);
}

// Titles, names and texts full of special characters: written into real files and read back
// by independent parsers.
TEST(AlbumPages, SpecialCharactersArriveAsTextForTheParsers) {
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 is missing";
    TTempFolder dir;
    // Holds the characters that matter to HTML, JavaScript and URLs. The made-up tag shows up as
    // an element in a parser if a title ever gets through as markup.
    const std::string title = "A \"quoted\" <injected> & \\ 'x' é漢 #1";
    const std::string albumTitle = "Trip <injected> & \"more\"";
    TWebProject project = Fixture(true);
    project.Settings.AlbumFolder = dir.Folder();
    project.Settings.AlbumTitle = albumTitle;
    project.Settings.Copyright = "<injected>(c)</injected>";
    project.Settings.PresentationText2 = "line one\r\nline <injected> two";
    project.Pictures[0].Title = title;
    // In links this name becomes it%27s_%231_100%25: the space turns into an underscore, and the
    // apostrophe, # and % into %-codes. It is set before the work list is built, which takes its
    // names from the project.
    project.Pictures[0].SourceName = project.Pictures[0].ThumbSourceName = "it's #1 100%.jpg";
    TWebPicList work;
    TWebAudioList audio;
    TWebAlbumGenerator g(project, {});
    g.BuildWorkList(work);
    g.BuildAudioList(audio);
    for (const char* sub : {"pictures", "memos", "script"}) fs::create_directories(dir.Path / sub);
    const TWebAlbumPages pages{project, work, audio, ZT_WEB_REPOSITORY};
    pages.WriteIndexPage();
    pages.WriteMenuPage();
    pages.WritePresentationPage();
    pages.WriteMemoFrame(dir.Folder() + "memoframe.htm");
    // The name is made fit for a URL first and for HTML second. In the opposite order the # of a
    // reference such as &#233; would itself be turned into a %-code.
    for (size_t i = 0; i < work.size(); ++i)
        pages.WriteOriginalPage(WithExtension(work[i].PicturePath, ".htm"), EncodeHtmlChars(UrlPart(work[i].PictureName)), i);
    pages.WriteEmptyMemoPage(dir.Folder() + "memos/a.htm", 0);
    pages.WritePicDataScript();
    pages.WriteAudioScript();
    pages.WriteVideoScript();

    const std::string check = std::string("python3 ") + ZT_WEBALBUM_TEST_DIR + "/check_album.py '" + dir.Folder() + "' ";
    // Quotes an argument for the shell: each apostrophe closes the string, adds an escaped one and
    // opens it again, so 'x' is sent as ''\''x'\'''. Other bytes, UTF-8 included, pass unchanged.
    auto quoted = [](const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    // The exit status and the error output are joined to the text, so one string serves both as
    // the check and as the failure message.
    const std::string report = Output(check + quoted(title) + " " + quoted(albumTitle) + " 2>&1; echo status=$?");
    EXPECT_NE(report.find("status=0"), std::string::npos) << report;
    // the menu's onclick keeps its quoting: the apostrophe of the name is a %-code
    EXPECT_NE(ReadFile(dir.Path / "menu.htm").find("'pictures/it%27s_%231_100%25.htm'"), std::string::npos);

    // The python3 checks above have already run at this point, and a failure among them still
    // counts although the rest is skipped.
    if (!HaveTool("node")) GTEST_SKIP() << "node is missing";
    // node --check only parses the scripts. Run needs its namespace because inside a test body the
    // plain name would find the member Run of ::testing::Test.
    for (const char* script : {"picdata.js", "audio.js", "video.js"})
        EXPECT_EQ(zt_webalbum_test::Run("node --check '" + dir.Folder() + "script/" + script + "'"), 0) << script;
    const std::string table = Output(std::string("node ") + ZT_WEBALBUM_TEST_DIR + "/read_picdata.js '" + dir.Folder() +
                                     "script/picdata.js' '" + dir.Folder() + "script/video.js'");
    EXPECT_EQ(table.substr(0, table.find('\n')), "3");
    // The table's title is encoded once (numeric references only), and the slide show writes
    // it into its page as text.
    EXPECT_NE(table.find(title + "|pictures/it%27s_%231_100%25.jpg|thumbnails/"), std::string::npos) << table;
    EXPECT_NE(table.find("|text|" + title + "\n"), std::string::npos) << table;
    // The file itself keeps <, & and the apostrophe as they are, so whatever writes a title into a
    // page must treat it as text. The four backslashes here are two in the file and one in the
    // JavaScript string.
    EXPECT_NE(ReadFile(dir.Path / "script/picdata.js")
                  .find("arrTitles[0] = \"A&#32;&#34;quoted&#34;&#32;<injected>&#32;&&#32;\\\\&#32;'x'&#32;&#233;&#28450;"
                        "&#32;#1\";"),
              std::string::npos);
}

TEST(AlbumPages, TidyFindsNoErrors) {
    if (!HaveTool("tidy")) GTEST_SKIP() << "tidy is missing (Debian package tidy)";
    TTempFolder dir;
    TFixtureAlbum album(true);
    const TWebAlbumPages pages = album.Pages();
    const std::vector<std::pair<std::string, std::vector<std::string>>> files = {
        {"index.htm", pages.IndexPage()},          {"menu.htm", pages.MenuPage()},
        {"presentation.htm", pages.PresentationPage()}, {"memoframe.htm", pages.MemoFrame()},
        {"picture.htm", pages.OriginalPage("sunset.jpg", 0)}, {"memo.htm", pages.MemoPage({"text"}, 0)},
        {"empty.htm", pages.EmptyMemoPage(1)}};
    for (const auto& [name, lines] : files) {
        WriteTextLines(dir.Folder() + name, lines);
        // tidy's status 2 means errors, 1 warnings only
        const std::string out = Output("tidy -q -e '" + dir.Folder() + name + "' 2>&1; echo status=$?");
        EXPECT_EQ(out.find("status=2"), std::string::npos) << name << "\n" << out;
        // The pages keep their classic markup (quirks mode, frames, layout attributes, the
        // stray quotes of their rules); any other warning means a value broke the markup.
        static const char* kExpected[] = {
            "missing <!DOCTYPE>", "proprietary attribute", "not allowed for HTML5", "removed from HTML5",
            "lacks \"alt\"", "escaping malformed URI", "lacks value", "inserting missing 'title'",
            "has invalid value \"30px\"", "missing trailing quote mark", "unexpected or duplicate quote mark",
            "for repeated attribute \"border\""};
        std::istringstream report(out);
        for (std::string line; std::getline(report, line);) {
            // Skips the other lines of the report, among them the closing status line.
            if (line.find("Warning:") == std::string::npos) continue;
            bool known = false;
            for (const char* e : kExpected) known = known || line.find(e) != std::string::npos;
            EXPECT_TRUE(known) << name << ": " << line;
        }
    }
}
