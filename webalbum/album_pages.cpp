/*
 * Builds an album's frame pages, picture and memo pages, scripts and style sheet as lists of text
 * lines, and writes them into the album folder. The page methods take their data from
 * Project.Settings and from either Work or Project.Pictures, and the Write methods hand the
 * finished lines to WriteInAlbum. In the browser the index page makes the frames, the menu fills
 * principale through links or through ingrandisci of video.js, and the slide show reads the arrays
 * that picdata.js sets up. Frame names, function names, array names and file names are therefore
 * shared between methods as plain text and have to be changed together.
 */
#include "webalbum/album_pages.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "io/imvora_io.h"
#include "io/io_utils.h"
#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/number_text.h"
#include "platform/replacing_file.h"
#include "shell/services/utility_routines.h"
#include "webalbum/album_folder.h"
#include "webalbum/album_text.h"

namespace {

using Lines = std::vector<std::string>;
const std::string Q = "\"";

void Add(Lines& l, std::initializer_list<std::string> more) { l.insert(l.end(), more); }

std::string N(int64_t v) { return std::to_string(v); }

// The modes are those in which the calling page shows the texture. Mode 0 is in the list of each
// caller; mode 1 is asked for by the menu alone, mode 3 by the presentation page and the slide
// show, mode 2 by all but the menu, and mode 4 by menu, presentation and slide show. Without a
// texture file no mode counts.
bool HasTexture(const TWebAlbumSettings& s, std::initializer_list<int> modes) {
    return !s.TextureFile.empty() && std::find(modes.begin(), modes.end(), s.TextureMode) != modes.end();
}

// The path is relative to the album folder and keeps just the file name of the chosen texture, so
// the texture has to stand in the album under that name. Pages in a sub-folder put "../" before
// it.
std::string Tex(const TWebAlbumSettings& s) { return std::string(kWebUrlTree.Other) + UrlPart(FileNameOf(s.TextureFile)); }

// The page of a picture, named after its album picture.
std::string PageOf(const TWebPicItem& item) { return UrlPart(WithExtension(item.PictureName, ".htm")); }

// The pages of one folder down: body line with or without the texture.
std::string SubPageBody(const TWebAlbumSettings& s) {
    // Tex counts from the album folder, while these pages lie one folder deeper, hence the "../".
    if (HasTexture(s, {0, 2})) return "<body background=\"../" + Tex(s) + "\" topmargin=\"0\" leftmargin=\"0\">";
    return "<body topmargin=\"0\" leftmargin=\"0\">";
}

const char* kCharset = "<meta charset=\"utf-8\">";

// Every page and script is a plain file of the album's own, whatever stood at its name.
void WriteInAlbum(const TWebAlbumSettings& s, const std::string& fileName, const Lines& lines) {
    // The claim has to come first. It throws when the name leads out of the album, before anything
    // is written, and removes a link standing there, so that the write cannot reach what the link
    // pointed to.
    ClaimAlbumFile(fileName, s.AlbumFolder);
    WriteTextLines(fileName, lines);
}

std::string ExifNumber(double v) { return IEFloatToStrDot(v); }

// Appends one complete paragraph, opened and closed here, whether or not data is found. The
// picture's source file is read anew on each call, so building a memo page touches the disk.
// Whether the source is a JPEG is decided by the callers.
void AddExifBlock(Lines& l, const std::string& sourcePath) {
    Add(l, {"<p style=\"margin-left: 4; margin-right: 4\">", "<b>Exif Data: </b><br>"});
    TImvoraIO io;
    bool has = false;
    // One picture that cannot be read must not end the whole generation, so its failure ends here.
    // The catch covers Exception and what derives from it; other exceptions pass on to the caller.
    try {
        io.ReadParamsFromFile(sourcePath);
        has = io.Params().EXIF_HASEXIF;
    } catch (const Exception&) {
        has = false;  // an unreadable source shows as one without data
    }
    if (has) {
        const TIOParamsVals& p = io.Params();
        // The texts come from inside the picture file and may hold any characters, so they go
        // through HtmlText; the numbers are formatted here and need no such step.
        Add(l, {"Exif Version: " + HtmlText(p.EXIF_EXIFVERSION) + "<br>", "Date: " + HtmlText(p.EXIF_DATETIME) + "<br>",
                "Copyright: " + HtmlText(p.EXIF_COPYRIGHT) + "<br>",
                "Description: " + HtmlText(p.EXIF_IMAGEDESCRIPTION) + "<br>",
                "Camera: " + HtmlText(p.EXIF_MAKE) + " " + HtmlText(p.EXIF_MODEL) + "<br>",
                (p.EXIF_FLASH & 0xFF) != 0 ? "Flash: Yes<br>" : "Flash: No<br>",
                "FNumber: " + ExifNumber(p.EXIF_FNUMBER) + "<br>",
                "Exposure Time: " + FormatDecimal4(p.EXIF_EXPOSURETIME) + "<br>",
                "Aperture Value: " + ExifNumber(p.EXIF_APERTUREVALUE) + "<br>",
                "Focal Length: " + ExifNumber(p.EXIF_FOCALLENGTH) + "<br>",
                "Subject Distance: " + ExifNumber(p.EXIF_SUBJECTDISTANCE) + "<br>",
                "Comments: " + HtmlText(p.EXIF_USERCOMMENT) + "<br>"});
    } else {
        l.push_back("No data found <br>");
    }
    l.push_back("</p>");
}

// Plain joining works because AlbumFolder ends in '/', which RequireInAlbum also insists on:
// without it every path counts as lying outside the album.
std::string Folder(const TWebAlbumSettings& s, const char* sub) { return s.AlbumFolder + sub; }

}  // namespace

// Turns the screen size choice into pixels: 2 gives 1024 x 768. A value of 5 or more takes the
// last entry, 1600 x 1280, so a number out of range in a project cannot read past the table.
void GetScreenSize(uint8_t screenSize, int32_t& w, int32_t& h) {
    static constexpr int32_t kSizes[6][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1280}};
    const int i = std::min<int>(screenSize, 5);
    w = kSizes[i][0];
    h = kSizes[i][1];
}

// The memo column takes 8% of the screen width plus 150 pixels, or nothing when there is no memo.
// At 1024 that is 81.92, rounded to 82, plus 150, so 232. The widest screen in the table gives 128
// + 150 = 278, which stays under the limit of 320. IndexPage and GetMaxPictureSize both use this
// value, so the frame and the room left for pictures agree.
int32_t MemoPanelWidth(const TWebAlbumSettings& s) {
    if (!s.UseMemo) return 0;
    int32_t w, h;
    GetScreenSize(s.ScreenSize, w, h);
    return std::min(Round(w * 0.08L) + 150, 320);
}

// Gives the room a picture has once thumbnails, memo column and margins are taken off the screen.
// With a 1024 x 768 screen, thumbnails of 100 and no memo, the upright layout leaves 1024 - 160 =
// 864 by 768 - 260 = 508.
void GetMaxPictureSize(const TWebAlbumSettings& s, int32_t& maxW, int32_t& maxH) {
    int32_t w, h;
    GetScreenSize(s.ScreenSize, w, h);
    const int32_t memo = MemoPanelWidth(s);
    // Orientation 1 lays the thumbnails out in a row above the picture, so their size and their
    // titles cost height instead of width. On the same screen with titles in font size 10 this
    // leaves 1024 - 10 = 1014 by 768 - (30 + 100 + 300) = 338.
    if (s.Orientation == 1) {
        const int32_t t = s.ThumbTitles ? Round(s.FontSize * 3.0L) : 0;
        maxW = w - (memo + 10);
        maxH = h - (t + s.ThumbSize + 300);
    } else {
        maxW = w - (memo + s.ThumbSize + 60);
        maxH = h - 260;
    }
}

// The height that one line of thumbnail titles adds to the menu frame: font size 10 gives 12.
int32_t TitleLineHeight(const TWebAlbumSettings& s) { return Round(s.FontSize * 1.2L); }

// Makes the frameset that holds the album together. The names given here are what the other pages
// and scripts aim at: the base target and the links use principale, the slide show's clicks use
// menu_frame, and writeArticle opens its descriptions in memo.
Lines TWebAlbumPages::IndexPage() const {
    const TWebAlbumSettings& s = Project.Settings;
    const std::string title = HtmlText(s.AlbumTitle);
    Lines l = {"<html>", "<head>", kCharset, "", ""};
    Add(l, {"<meta name=description content=\"" + title + "\">",
            "<meta name=keywords content=\"Web Album created by " + HtmlText(ProductText) + " \">",
            "<Title>" + title + "</Title>"});
    // The menu frame is the thumbnail size plus 40 pixels, taken as a height in orientation 1 and
    // as a width otherwise. Titles enlarge it in orientation 1 alone, where they form a second
    // row. Thumbnails of 100 with titles in font size 10 give 100 + 40 + 12 = 152.
    int32_t n = s.ThumbSize + 40;
    if (s.Orientation == 1 && s.ThumbTitles) n += TitleLineHeight(s);
    l.push_back(std::string(s.Orientation == 1 ? "<frameset rows=" : "<frameset cols=") + N(n) +
                ",* framespacing=0 border=0 frameborder=0><frame name=menu_frame target=principale src=menu.htm "
                "marginwidth=0 marginheight=0 scrolling=auto>");
    // With a memo the second place of the outer frameset is taken by a nested one, which splits
    // the rest of the window into picture and memo. The tag that closes it below stands under the
    // same condition; if the two differ, the framesets no longer match.
    if (s.UseMemo) l.push_back("<frameset cols=\"*," + N(MemoPanelWidth(s)) + "\" framespacing=0 border=0 frameborder=0>");
    l.push_back("<frame name=principale src=presentation.htm scrolling=no marginwidth=0 marginheight=0 target=principale>");
    if (s.UseMemo) Add(l, {"<frame name=\"memo\" src=\"memoframe.htm\"  marginwidth=0 marginheight=0>", "</frameset>"});
    Add(l, {"</frameset>", "</html>"});
    return l;
}

// Makes the thumbnail page for the menu frame. It lies in the album folder itself, so its paths
// carry no "../". Orientation decides between one row and one column of cells, and SlideShow
// decides whether a click calls ingrandisci or simply opens the picture's page.
Lines TWebAlbumPages::MenuPage() const {
    const TWebAlbumSettings& s = Project.Settings;
    const std::string fc = ColorToHexString(s.FontColor);
    const std::string b = s.ThumbBorders ? "1" : "0";
    const std::string bg = s.ThumbFrame ? "\"other/colorbkground.gif\"" : "\"\"";
    Lines l = {"<html>", "<head>", kCharset, "<link href=script/stile.css rel=stylesheet type=text/css>"};
    // The scripts are loaded before the code that needs them: audNews comes from audio.js,
    // ingrandisci from video.js and arrNews from picdata.js.
    for (const char* name : {"picdata.js", "audio.js", "video.js"})
        l.push_back(std::string("<script type=text/javascript language=JavaScript src=script/") + name + "></script>");
    // audiodammi picks a track at random. With three tracks, random() * 2 is rounded to 0, 1 or 2,
    // which are the indexes AudioScript writes.
    Add(l, {"<script type=text/javascript language=JavaScript>", "function audiodammi() {", "var audio = \"\";",
            "audio = Math.round(Math.random() * (audNews.length-1));",
            "var audText =' <bgsound src=' +audNews[audio].aud +' loop=1>';", "return audText;", "}", "</script>"});
    // The function is called just when the project has music, since an empty audNews has no entry
    // to pick. The test looks at Project.Audio while audNews is filled from WorkAudio, so both
    // lists have to describe the same music.
    if (!Project.Audio.empty())
        Add(l, {"<script type=text/javascript language=javascript>document.write(audiodammi());", "</script>"});
    Add(l, {"<base target=principale>", "</head>"});
    l.push_back(HasTexture(s, {0, 1, 4}) ? "<body background=\"" + Tex(s) + "\" topmargin=0 leftmargin=0>"
                                         : "<body topmargin=0 leftmargin=0>");
    const bool horizontal = s.Orientation == 1;
    if (horizontal)
        Add(l, {"<div align=center><center><table border=" + b + " bordercolor=" + fc + " height=" + N(s.ThumbSize + 2) +
                    " border=0 cellpadding=0 cellspacing=8>",
                "<tr>"});
    else
        l.push_back("<div align=center><center><table border=" + b + " bordercolor=" + fc + " width=" +
                    N(s.ThumbSize + 2) + "  cellpadding=0 cellspacing=8>");
    // Builds the arguments of ingrandisci in its order: script, first picture, last picture,
    // sound, page. Pictures count from 1 here but arrNews from 0, so the first item gives '1','1'
    // and arrNews[0]. First and last are the same number because a click asks for that one
    // picture. The onclick attributes holding this text have no quotes, so a blank in it would cut
    // them short.
    auto cmd = [](size_t n, const TWebPicItem& p) {
        const std::string k = N(static_cast<int64_t>(n) + 1);
        return "'script/picdata.js','" + k + "','" + k + "','arrNews[" + N(static_cast<int64_t>(n)) +
               "].aud','pictures/" + PageOf(p) + "'";
    };
    // In a row the cells share the table row opened above the loop; in a column each item opens
    // and closes its own. The anchor name is the item's index from 0.
    for (size_t n = 0; n < Work.size(); ++n) {
        const TWebPicItem& p = Work[n];
        const std::string img = Q + "thumbnails/" + EncodeHtmlChars(UrlPart(p.ThumbName)) + Q;
        const std::string alt = Q + HtmlText(p.Title) + Q;
        const std::string link = "pictures/" + PageOf(p);
        const std::string name = N(static_cast<int64_t>(n));
        if (horizontal && s.SlideShow)
            l.push_back(" <td background= " + bg + " valign=\"middle\" align=\"center\"><a name=\"" + name +
                        "\" onclick=ingrandisci(" + cmd(n, p) + ") target=menu_frame><img style=\" CURSOR: hand\" src= " +
                        img + "  alt= " + alt + " ></a></td>");
        else if (horizontal)
            l.push_back(" <td background= " + bg + " valign=\"middle\" align=\"center\"><a name=\"" + name +
                        "\" href=\"" + link + "\" target=\"principale\"> <img style=\" CURSOR: hand\" src= " + img +
                        "  alt= " + alt + " ></a></td>");
        else if (s.SlideShow)
            l.push_back("<tr><td background= " + bg + " align=\"center\"><a name=\"" + name + "\" onclick=ingrandisci(" +
                        cmd(n, p) + ") target=menu_frame><img style=\" CURSOR: hand\" src= " + img + " alt= " + alt +
                        " ></a></td></tr>");
        else
            l.push_back("<tr><td background= " + bg + " align=\"center\"><a name=\"" + name + "\" href=\"" + link +
                        "\" target=\"principale\"> <img style=\" CURSOR: hand\" src= " + img + "  alt= " + alt +
                        " ></a></td></tr>");
        // In a column the title gets a row of its own right below its thumbnail. ShortTitle goes
        // into the page as it is, without HtmlText, so whatever fills it has to supply text that
        // is fit for HTML.
        if (!horizontal && s.ThumbTitles) {
            if (s.SlideShow)
                l.push_back(" <tr><td background= " + bg + " align=\"center\"><a onclick=ingrandisci(" + cmd(n, p) +
                            ") target=menu_frame><p class=ThumbTit style=\" CURSOR: hand\"> " + p.ShortTitle +
                            " </p></a></td></tr>");
            else
                l.push_back(" <tr><td background= " + bg + " align=\"center\"><a href=\"" + link +
                            "\" target=\"principale\"><p class=ThumbTit style=\" CURSOR: hand\"> " + p.ShortTitle +
                            " </p></a></td></tr>");
        }
    }
    // In a row the titles cannot follow their pictures directly, so a second table row is made
    // after all thumbnails. It runs through Work in the same order, which is what keeps each title
    // under its own picture.
    if (horizontal) {
        l.push_back("</tr>");
        if (s.ThumbTitles) {
            l.push_back("<tr>");
            for (size_t n = 0; n < Work.size(); ++n) {
                const TWebPicItem& p = Work[n];
                if (s.SlideShow)
                    l.push_back(" <td background= " + bg + " align=\"center\"><a onclick=ingrandisci(" + cmd(n, p) +
                                ") target=menu_frame><p class=ThumbTit style=\" CURSOR: hand\">" + p.ShortTitle +
                                "</p></a></td>");
                else
                    l.push_back(" <td background= " + bg + " align=\"center\"><a href=\"pictures/" + PageOf(p) +
                                "\" target=\"principale\"><p class=ThumbTit style=\" CURSOR: hand\">" + p.ShortTitle +
                                "</p></a></td>");
            }
            l.push_back("</tr>");
        }
    }
    Add(l, {"</table>", "</center>", "</div>", "</body>", "</html>"});
    return l;
}

// Makes the page that principale shows first and that the slide show's Home button returns to. The
// presentation picture and the two texts leave no empty rows behind when they are not set.
Lines TWebAlbumPages::PresentationPage() const {
    const TWebAlbumSettings& s = Project.Settings;
    const std::string title = HtmlText(s.AlbumTitle);
    Lines l = {"<html>", "<head>", kCharset};
    Add(l, {"<meta name=description content=\"" + title + "\">",
            "<meta name=keywords content=\"Web Album created by " + HtmlText(ProductText) + " \">",
            "<link href=script/stile.css rel=stylesheet type=text/css>", "<title>" + title + "</title>",
            "<base target=\"principale\">", "</head>"});
    l.push_back(HasTexture(s, {0, 2, 3, 4}) ? "<body background=\"" + Tex(s) + "\" topmargin=\"0\" leftmargin=\"0\">"
                                            : "<body topmargin=\"0\" leftmargin=\"0\">");
    Add(l, {"<div align=\"center\">", "<center>", "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=100% >",
            "<tr>", "<td height=\"25\"></td>", "</tr>", "<tr>",
            "<td><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=100%><tr><td> <p class=AlbumTit> " + title +
                "</p></td></tr></table></td>",
            "</tr>", "<tr>", "<td height=30px></td>", "</tr>"});
    // The picture is asked for with the extension .jpg whatever the source has: a source
    // "cover.png" is shown from "cover.jpg" in the folder other. The file in the album has to be
    // stored under that name.
    if (!s.PresentationPicture.empty())
        Add(l, {"<tr>", "<td>", "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=100%>",
                "<tr><td align=\"center\"><img  border=\"0\" \" src=\"other/" +
                    UrlPart(WithExtension(FileNameOf(s.PresentationPicture), ".jpg")) + "\"></td></tr>",
                "</table>", "</td>", "</tr>"});
    for (const std::string* text : {&s.PresentationText1, &s.PresentationText2})
        if (!text->empty())
            Add(l, {"<tr>", "<td align=\"center\"> " + WrapHtml(*text, 100, " ") + " </td>", "</tr>"});
    Add(l, {"</table>", "</center>", "</div>", "<p  class=AlbumCopyright>" + HtmlText(s.Copyright) + "</p>",
            "<p  class=AlbumSoftware><a href=\"" + HtmlText(MakerAddress) + "\" target=\"_blank\">Album Created with " +
                HtmlText(ProductText) + "</a></p>",
            "</body>", "</html>"});
    return l;
}

// Makes the page of one picture, with links to its neighbours. The index counts in Work, unlike
// the index of the memo pages, which counts in Project.Pictures; an index past the end throws
// std::out_of_range.
Lines TWebAlbumPages::OriginalPage(const std::string& imageSource, size_t index) const {
    const TWebAlbumSettings& s = Project.Settings;
    const TWebPicItem& p = Work.at(index);
    Lines l = {"<html>", "<head>", kCharset, "<link href=../script/stile.css rel=stylesheet type=text/css>",
               "<title>Original Picture</title>", "</head>", SubPageBody(s)};
    Add(l, {"<center><table width=100% height=2% border=\"0\" cellpadding=0 cellspacing=0 >", "<tr>"});
    // The table cell is written even when there is no link, so that the four cells keep their 25%
    // and the arrows stay in place. The target may be null when link is false, because it is not
    // looked at then.
    auto cell = [&l](const char* align, bool link, const TWebPicItem* target, const char* image) {
        l.push_back(std::string("<td width=25% align=\"") + align + "\" valign=\"middle\">");
        if (link)
            Add(l, {"<a   href=\"" + PageOf(*target) + "\">",
                    std::string("<img border=\"0\" style=\" CURSOR: hand\" src=\"../other/") + image + "\" alt=\"Next\">",
                    "</a>"});
        l.push_back("</td>");
    };
    const bool any = !Work.empty();
    cell("right", any, any ? &Work.front() : nullptr, "gotofirst.gif");
    // The first picture has no link back and the last none forward. The neighbour's address is
    // taken after the same test, so Work is not indexed outside its range.
    cell("right", index > 0, index > 0 ? &Work[index - 1] : nullptr, "back.gif");
    cell("left", index + 1 < Work.size(), index + 1 < Work.size() ? &Work[index + 1] : nullptr, "forward.gif");
    cell("left", any, any ? &Work.back() : nullptr, "gotoend.gif");
    Add(l, {"</tr>", "</table></center>"});
    Add(l, {"<center><table width=100% height=2% border=\"0\" cellpadding=0 cellspacing=0 >", "<tr>",
            "<td width=100% align=\"center\" valign=\"middle\">", "&nbsp;", "</td>", "</tr>", "<tr>",
            "<td width=100% align=\"center\" valign=\"middle\">", "<b>" + HtmlText(p.Title) + "</b>", "</td>", "</tr>",
            "</table></center>"});
    // An item without a box (never rendered) is taken as fitting its picture.
    const float rx = static_cast<float>(p.PictureWidth) / static_cast<float>(std::max(1, p.MaxWidth));
    // The side that fills more of its box decides which one is given as a percentage; the browser
    // derives the other and keeps the proportions. In a box of 864 x 508, a picture of 800 x 300
    // has ratios of about 0.93 and 0.59 and gets a width, while one of 400 x 500 has about 0.46
    // and 0.98 and gets a height. The lower bound of 1 prevents a division by zero.
    const float ry = static_cast<float>(p.PictureHeight) / static_cast<float>(std::max(1, p.MaxHeight));
    if (rx >= ry)
        l.push_back("<center><img  width=94%   src=\"" + imageSource + "\"></center>");
    else
        l.push_back("<center><img  height=86%  src=\"" + imageSource + "\"></center>");
    Add(l, {"</body>", "</html>"});
    return l;
}

// Makes the memo page of a picture that has a description, one paragraph for each line of it. The
// index counts in Project.Pictures, as IndexOfMemoPage returns it.
Lines TWebAlbumPages::MemoPage(const std::vector<std::string>& description, size_t index) const {
    const TWebAlbumSettings& s = Project.Settings;
    const TWebPicItem& p = Project.Pictures.at(index);
    const std::string fc = ColorToHexString(s.FontColor);
    Lines l = {"<html>", "<head>", kCharset, "<link href=../script/stile.css rel=stylesheet type=text/css>",
               "<title>Memo Information</title>", "</head>", SubPageBody(s)};
    Add(l, {"<center><table width=100% height=100% border=\"0\" bordercolor=\"" + fc + "\" bordercolorlight=\"" + fc +
                "\" bordercolordark=\"" + fc + "\" cellpadding=0 cellspacing=0 >",
            "<tr><td height=40 width=100% align=center valign=\"middle\">", "</td></tr>",
            "<tr><td width=100% valign=\"middle\">", "<p class= picTit ><b>" + HtmlText(p.Title) + "</b></p><br>"});
    for (const std::string& line : description)
        l.push_back("<p class=MemoJustified style=\"margin-left: 4; margin-right: 4\">" + HtmlText(line) + "</p>");
    // The extension decides, not the content. A source that is no JPEG gets no Exif paragraph at
    // all, while a JPEG without data gets the paragraph with "No data found".
    if (s.ShowExif && IsJpegExt(ExtractFileExt(p.SourcePath))) AddExifBlock(l, p.SourcePath);
    Add(l, {"</td></tr></table></center>", "</body>", "</html>"});
    return l;
}

// Makes the memo page of a picture without a description, so that the memo frame still has
// something to open for it.
Lines TWebAlbumPages::EmptyMemoPage(size_t index) const {
    const TWebAlbumSettings& s = Project.Settings;
    const TWebPicItem& p = Project.Pictures.at(index);
    Lines l = {"<html>", "<head>", kCharset, "<link href=../script/stile.css rel=stylesheet type=text/css>",
               "<title>Memo Information</title>", "</head>", SubPageBody(s)};
    Add(l, {"<center><table width=100% height=100% border=\"0\" cellpadding=0 cellspacing=0 >",
            "<tr><td height=40 width=100% align=center valign=\"middle\">", "</td></tr>"});
    // With Exif switched on, a JPEG shows its title and data, and another format leaves the cell
    // empty. The words "(No Information)" appear just when Exif is switched off.
    if (s.ShowExif) {
        Add(l, {"<tr>", "<td>"});
        if (IsJpegExt(ExtractFileExt(p.SourcePath))) {
            l.push_back("<p class= picTit ><b>" + HtmlText(p.Title) + "</b></p><br>");
            AddExifBlock(l, p.SourcePath);
        }
        Add(l, {"</td>", "</tr>"});
    } else {
        Add(l, {"<tr><td width=100% align=center valign=\"middle\">", "(No Information)", "</td></tr>"});
    }
    Add(l, {"</table></center>", "</body>", "</html>"});
    return l;
}

// Makes the page the memo frame starts with: a list of links to the pictures of Work, opened in
// principale. It refers to the style sheet and the pictures without "../", so it has to be written
// into the album folder itself.
Lines TWebAlbumPages::MemoFrame() const {
    const TWebAlbumSettings& s = Project.Settings;
    Lines l = {"<html>", "<head>", kCharset, "<link href=script/stile.css rel=stylesheet type=text/css>",
               "<title>Memo Information</title>", "</head>"};
    l.push_back(HasTexture(s, {0, 2}) ? "<body background=\"" + Tex(s) + "\" topmargin=\"0\" leftmargin=\"0\">"
                                      : "<body topmargin=\"0\" leftmargin=\"0\">");
    Add(l, {"<center><table width=100% height=100% border=\"0\" cellpadding=0 cellspacing=0 >",
            "<tr><td width=100% height=100% valign=\"middle\">",
            "<p style=\" margin-left: 4; margin-right: 4; align=\"center\">", "Quick Links: <br> ", "<br> ", "<br> ",
            "</p>"});
    for (const TWebPicItem& p : Work)
        l.push_back("<b><a href=\"pictures/" + PageOf(p) +
                    "\" target=\"principale\" class= Memoalignedleft style=\" margin-left: 4; margin-right: 4; CURSOR: "
                    "hand\" >" +
                    p.MemoTitle + "</a></b> <br>");
    Add(l, {"</td></tr></table></center>", "</body>", "</html>"});
    return l;
}

// Makes picdata.js, the data of the slide show. Pictures are numbered from 1 in commands and from
// 0 in the arrays: with five pictures First is 1 and Last is 4, so First to Last+1 runs from
// picture 1 to picture 5, and picture k has its data at index k-1.
Lines TWebAlbumPages::PicDataScript() const {
    const int64_t count = static_cast<int64_t>(Work.size());
    Lines l = {"// variables to set", "var Last=" + N(count - 1) + ";", "var First=1;", "var PicDir=\"pictures/\";",
               "var IconDir=\"thumbnails/\";", "var memoDir=\"memos/\";"};
    // The constructor goes by position, so the three calls below must pass their fifteen values in
    // exactly this order. VideoScriptTail reads the results by field name: url starts, url1 stops,
    // url3 goes to the last picture, url4 back and url5 forward.
    Add(l, {"function articleArr(buttongif,cmdPlay,cmdStop,cmdGoToFirst,cmdGoToLast,cmdStepBack,cmdStepForward,picFileName,",
            "picTitle,keyword,picWidth,picHeigth,picThumbFileName,picMemofilename,picOrigUrl){", "this.img1 = buttongif;",
            "this.url = cmdPlay;", "this.url1 = cmdStop;", "this.url2 = cmdGoToFirst;", "this.url3 = cmdGoToLast;",
            "this.url4 = cmdStepBack;", "this.url5 = cmdStepForward;", "this.img = picFileName;",
            "this.title = picTitle;", "this.key = keyword;", "this.width = picWidth;", "this.heigth = picHeigth;",
            "this.ico = picThumbFileName;", "this.memo = picMemofilename;", "this.orig = picOrigUrl;", "}"});
    // This returns the text of a command and runs nothing: _Runpage(1,5) gives
    // "javascript:runPage(1,5,tempo.value)". The delay is thus read from the tempo list at the
    // moment of the click, not when the script loads.
    Add(l, {"function _Runpage(i,j){", "var result = \"javascript:runPage(\"+ i + \",\" + j + \",\" + \"tempo.value)\";",
            "return result;", "}"});
    Add(l, {"function _Ferma(i,j){", "var result = \"javascript:ferma(\"+ i + \",\" + j + \",\" + \"tempo.value)\";",
            "return result;", "}"});
    Add(l, {"function _LinkOriginal(argument){",
            "var result = \"javascript:window.open(\"+ argument + \",'memo_frame')\";", "return result;", "}"});
    // File names go in as URL parts, titles as HTML text; both inside a script string.
    auto name = [](const std::string& s) { return ScriptText(EncodeHtmlChars(UrlPart(s))); };
    auto text = [](const std::string& s) { return ScriptText(EncodeHtmlChars(s)); };
    // Writes one script array with an entry for each item of Work. The value function returns a
    // complete script expression including its quotes, so widths go in as bare numbers, such as
    // arrWidths[0] = 800, and names as PicDir+"sea.jpg". All arrays share the index of Work.
    auto table = [&](const char* array, auto value) {
        l.push_back(std::string("var ") + array + " = new Array();");
        for (int64_t n = 0; n < count; ++n)
            l.push_back(std::string(array) + "[" + N(n) + "] = " + value(Work[static_cast<size_t>(n)]) + ";");
    };
    table("arrHtmPicNamesOrig",
          [&](const TWebPicItem& p) { return "PicDir+\"" + name(WithoutExtension(p.PictureName)) + ".htm\""; });
    // The original lies beside the album picture with "_or" before the extension: "sea.jpg"
    // belongs to "sea_or.jpg".
    table("arrPicNamesOrig", [&](const TWebPicItem& p) {
        return "PicDir+\"" + name(WithoutExtension(p.PictureName)) + "_or" + name(ExtractFileExt(p.PictureName)) + "\"";
    });
    table("arrPicNames", [&](const TWebPicItem& p) { return "PicDir+\"" + name(p.PictureName) + "\""; });
    table("arrIconNames", [&](const TWebPicItem& p) { return "IconDir+\"" + name(p.ThumbName) + "\""; });
    table("arrTitles", [&](const TWebPicItem& p) { return "\"" + text(p.Title) + "\""; });
    table("arrShortTitles", [&](const TWebPicItem& p) { return "\"" + text(p.ShortTitle) + "\""; });
    // A memo page is named after the description file: "sea.txt" leads to "sea.htm" in memos.
    // IndexOfMemoPage relies on the same rule in the other direction.
    table("arrMemos", [&](const TWebPicItem& p) {
        return "memoDir+\"" + name(WithExtension(FileNameOf(p.MemoPath), ".htm")) + "\"";
    });
    table("arrWidths", [&](const TWebPicItem& p) { return N(p.PictureWidth); });
    table("arrHeights", [&](const TWebPicItem& p) { return N(p.PictureHeight); });
    l.push_back("var arrNews = new Array();");
    const std::string tabs = "\t\t\t\t\t";
    // The first picture has none before it, so its step back leads to itself. Width and height are
    // passed as empty strings here and in the entries below; writeArticle takes the sizes from
    // arrWidths and arrHeights.
    l.push_back("arrNews[0] = new articleArr(\"other/play1.gif\",_Runpage(First,Last+1),_Ferma(First,First),"
                "_Runpage(First,First), _Runpage(Last+1,Last+1) ," +
                tabs +
                "_Runpage(First,First),_Runpage(First+1,First+1),arrPicNames[First-1],arrTitles[First-1],\"foto\",\"\","
                "\"\",arrIconNames[First-1],arrMemos[First-1],_LinkOriginal(arrPicNamesOrig[First-1]));");
    // The loop covers the pictures between the first and the last. Entry i is picture i+1, so back
    // leads to i and forward to i+2: entry 3 is picture 4, with neighbours 3 and 5. Play runs from
    // the picture itself to the end.
    Add(l, {"for (var i=First; i< Last; i++){",
            "arrNews[i] = new articleArr(\"other/play1.gif\",_Runpage(i+1,Last+1),_Ferma(i+1,i+1),_Runpage(1,1), "
            "_Runpage(Last+1,Last+1) ," +
                tabs +
                "_Runpage(i,i),_Runpage(i+2,i+2),arrPicNames[i],arrTitles[i],\"foto\",\"\",\"\",arrIconNames[i],"
                "arrMemos[i],_LinkOriginal(arrPicNamesOrig[i]));",
            "}"});
    // The last picture steps forward to itself, and its play command starts over from the first,
    // because nothing follows it.
    l.push_back("arrNews[Last] = new articleArr(\"other/play1.gif\",_Runpage(First,Last+1),_Ferma(Last+1,Last+1),"
                "_Runpage(First,First), _Runpage(Last+1,Last+1) ," +
                tabs +
                "_Runpage(Last,Last),_Runpage(Last+1,Last+1),arrPicNames[Last],arrTitles[Last],\"foto\",\"\",\"\","
                "arrIconNames[Last],arrMemos[Last],_LinkOriginal(arrPicNamesOrig[Last]));");
    return l;
}

// Makes audio.js, the list that audiodammi in the menu picks from. Without music the array is
// still defined but stays empty. The menu puts the name into a tag without quotes, so it is
// encoded as a URL part first and then for the script string.
Lines TWebAlbumPages::AudioScript() const {
    Lines l = {"function audioArr(aud0) {", "this.aud = aud0;", "}", "var audNews = new Array();"};
    for (size_t n = 0; n < WorkAudio.size(); ++n)
        l.push_back("audNews[" + N(static_cast<int64_t>(n)) + "] = new audioArr(\"audio/" +
                    ScriptText(UrlPart(WorkAudio[n].AlbumName)) + "\");");
    return l;
}

// Makes the part of video.js that depends on the settings: plainTitle, ingrandisci, which writes
// the slide show page into principale, and writeArticle, which returns the HTML of one picture.
// These call ihtmlGetSupported and runPage and use img without defining them, so the base script
// in front of this text has to supply them. Colours, sizes and layout are fixed when the album is
// generated.
Lines TWebAlbumPages::VideoScriptTail() const {
    const TWebAlbumSettings& s = Project.Settings;
    const std::string bc = ColorToHexString(s.BackColor), fc = ColorToHexString(s.FontColor);
    int32_t maxW, maxH;
    GetMaxPictureSize(s, maxW, maxH);
    const bool linkOriginals = s.LinkOriginals != 0;
    // This text is placed inside a script string in single quotes: its own quotes close that
    // string, add the page's name and open it again. Both halves are empty when originals are not
    // linked, so the tags stay in pairs.
    const std::string open = linkOriginals ? "<a  href=\"' + arrHtmPicNamesOrig[elt] + '\" > " : "";
    const std::string close = linkOriginals ? "</a>" : "";
    // The text starts with the quote that ends the alink value and leaves the quote of background
    // open; the text following it in the body tag closes that one. Without a texture the same
    // quote ends alink instead, so the tag is complete in both cases.
    const std::string x = HasTexture(s, {0, 2, 3, 4}) ? "\" background=\"" + Tex(s) : "";
    // The titles come encoded for a script string only: "<", ">" and a lone "&" are made
    // character references here, so that a title always shows as the text typed.
    Lines l = {"function plainTitle(t) {",
               "return String(t).replace(/&(?!#[0-9]+;)/g,'&amp;').replace(/</g,'&lt;').replace(/>/g,'&gt;');", "}",
               "function ingrandisci(z,iniz,stop,start,htmname) {", "if (! ihtmlGetSupported())", "{",
               "newWindow = window.open( htmname ,'principale','width=100%');", "newWindow.focus()", "}", "else", "{",
               "newWindow = window.open( '','principale','width=100%');", "newWindow.document.open();"};
    // The closing script tags are split in two because a browser ends a script at the first such
    // tag it meets, even inside a string. The new page loads picdata.js, passed as z, and then
    // video.js again, since it needs the data and the functions itself.
    Add(l, {"newWindow.document.writeln('<html><head><title>Pictures Slide Show</title><LINK href=script/stile.css "
            "rel=stylesheet type=text/css>');",
            "newWindow.document.writeln('<script type=text/javascript language=JavaScript src='+z+'></sc'+'ript>');",
            "newWindow.document.writeln('<script type=text/javascript language=javascript src=script/video.js></"
            "sc'+'ript>');",
            "newWindow.document.writeln('<bgsound src=' + start + ' loop=1>');"});
    // The page starts the show as soon as it has loaded. The 6000 milliseconds match the entry
    // marked as selected in the list of times below; if one changes, the other has to follow.
    l.push_back("newWindow.document.writeln('</head><body link=\"" + bc + "\" vlink=\"" + bc + "\" alink=\"" + bc + x +
                "\" leftmargin=\"0\" topmargin=\"0\"  onload=javascript:runPage('+iniz+','+stop+',6000)>');");
    // The id tempo is the name that the commands from picdata.js read as tempo.value. The values
    // are milliseconds, so 3 sec. stands as 3000.
    Add(l, {"var temp = \"\";",
            "temp +='<span style=\"position: absolute; top: 3px ; left: 10px; z-index: 6\" class=TTempo><b> Time: "
            "</b><select id=\"tempo\" size=\"1\" style=\"font-family: " +
                PlainName(s.FontName) + "; font-size: " + N(s.FontSize) + " pt; background-color: " + bc +
                "; color: " + fc + "\" ><option value=\"3000\">3 sec.</option>';",
            "temp += '<option value=\"4000\">4 sec.</option><option value=\"5000\">5 sec.</option><option "
            "value=\"6000\" selected>6 sec.</option>';",
            "temp += '<option value=\"7000\">7 sec.</option><option value=\"8000\">8 sec.</option><option "
            "value=\"9000\">9 sec.</option>';",
            "temp += '<option value=\"10000\">10 sec.</option><option value=\"11000\">11 sec.</option>';",
            "temp += '</select></span>';"});
    Add(l, {"newWindow.document.writeln( temp + '<DIV id=newsLayer style=\"height: 100%; position: relative; top: 0px; "
            "visibility: hidden; width: 100%; z-index: 5\"></div></body></html>');",
            "newWindow.document.close();", "newWindow.focus();", "}", "}"});
    // elt is the index in the arrays, from 0. The function returns its HTML as a string and leaves
    // showing it to the caller; the one thing it does by itself is to open the memo page.
    Add(l, {"function writeArticle(elt) {", "var max_PicW=" + N(maxW) + ";", "var max_PicH=" + N(maxH) + ";",
            "var ratioX=0;", "var ratioY=0;"});
    if (s.UseMemo) l.push_back("window.open(arrNews[elt].memo,'memo');");
    l.push_back("var xText = \"\";");
    l.push_back(s.FitToScreen
                    ? "xText += '  <center><table width=\"100%\"  cellpadding=0 cellspacing=0 border=\"0\" >';"
                    : "xText += '  <center><table width=\"100%\" height=\"100%\" cellpadding=0 cellspacing=0 "
                      "border=\"0\"> ';");
    // In modes 0 and 2 the button bar gets no background picture of its own, so that the page
    // behind it shows through.
    if (s.TextureMode == 0 || s.TextureMode == 2)
        l.push_back("xText +='<tr><td width=\"100%\" align=\"center\" height=\"10\" valign=\"top\" >';");
    else
        l.push_back("xText +='<tr><td background=\"other/colorbkground.gif\" width=\"100%\" align=\"center\" "
                    "height=\"10\" valign=\"top\" >';");
    Add(l, {"xText += '<img align=\"center\" src=\"other/play' + img + '.gif\">';",
            "xText += '<a onclick=\"' + arrNews[elt].url + '\"><img border=\"0\" style=\" CURSOR: hand\" hspace=2 "
            "align=\"center\" src=\"other/start.gif\" alt=\"Play Album\"></a>';",
            "xText += '<a onclick=\"' + arrNews[elt].url1 + '\"><img border=\"0\" style=\" CURSOR: hand\" hspace=2 "
            "align=\"center\" src=\"other/stop.gif\" alt=\"Stop\"></a>';",
            "xText += '<a onclick=\"javascript:runPage(1,1,tempo.value)\"><img border=\"0\" style=\" CURSOR: hand\"  "
            "hspace=4 align=\"center\" src=\"other/gotofirst.gif\" alt=\"Go to First\"></a>';",
            "xText += '<a onclick=\"' + arrNews[elt].url4 + '\"><img border=\"0\" style=\" CURSOR: hand\" hspace=4 "
            "align=\"center\" src=\"other/back.gif\" alt=\"Previous\"></a>';",
            "xText += '<a onclick=\"' + arrNews[elt].url5 + '\"><img border=\"0\" style=\" CURSOR: hand\" hspace=4 "
            "align=\"center\" src=\"other/forward.gif\" alt=\"Next\"></a>';",
            "xText += '<a onclick=\"' + arrNews[elt].url3 + '\"><img border=\"0\" style=\" CURSOR: hand\" hspace=4 "
            "align=\"center\" src=\"other/gotoend.gif\" alt=\"Go to Last\"></a>';"});
    // The inner quotes are written as &#39 because the text stands in a script string in single
    // quotes, which a real quote would end; the browser turns them back when it reads the
    // attribute. With a memo, Home has to reset two frames, otherwise the description of the last
    // picture would stay beside the presentation.
    if (s.UseMemo)
        l.push_back("xText += '<a onclick=\"javascript:window.open(&#39presentation.htm&#39,&#39principale&#39);window."
                    "open(&#39memoframe.htm&#39,&#39memo&#39)'+'\"><img style=\" CURSOR: hand\" hspace=10 "
                    "align=\"center\" src=\"other/gohome.gif\" alt=\"Home\"></a>';");
    else
        l.push_back("xText += '<a onclick=\"javascript:window.open(&#39presentation.htm&#39,&#39principale&#39)'+'\">"
                    "<img style=\" CURSOR: hand\" hspace=10 align=\"center\" src=\"other/gohome.gif\" alt=\"Home\"></a>';");
    l.push_back("xText += '</td></tr>';");
    if (!s.UseMemo)
        Add(l, {"xText += '<tr><td width=\"100%\" height=10 valign=\"middle\" align=\"center\" >';",
                "xText += '</td></tr>';"});
    // Without fitting, the picture appears at its own size, and bars, picture and title are rows
    // of the outer table, which is why this block comes before that table is closed.
    if (!s.FitToScreen) {
        Add(l, {"xText += '<tr>';", "xText += '<td width=100%  valign=middle>  ';",
                "xText += '<center><table border=\"0\" bordercolor=\"" + bc + "\" bordercolorlight=\"" + bc +
                    "\" bordercolordark=\"" + bc + "\" cellpadding=0 cellspacing=0 >';",
                "xText += '<tr><td align=\"center\" valign=\"middle\"><img  align=\"center\" "
                "src=\"other/bar.gif\"></td></tr>   ';",
                "xText += '<tr><td valign=\"middle\" align=\"center\" height=\"16\" ></td></tr>';", "// write picture",
                "xText += '<tr><td align=\"center\" valign=\"middle\">" + open +
                    "<img align=\"center\" src=\"' + arrNews[elt].img + '\">" + close + "</td></tr>   ';",
                "xText += '<tr><td valign=\"middle\" align=\"center\" height=\"16\" ></td></tr>';",
                "xText += '<tr><td align=\"center\" valign=\"middle\"><img  align=\"center\" "
                "src=\"other/bar.gif\"></td></tr>   ';",
                "// write title", "xText += '<tr><td valign=\"middle\" align=\"center\" height=\"25\" >';",
                "xText += '<p class=pictit><span style=\"background-color: " + bc +
                    "\"><b>' + plainTitle(arrNews[elt].title) + '</b></span></p>';",
                "xText += ' </td></tr>';", "xText += '</table></center></td></tr> ';"});
    }
    // The outer table ends here for both layouts. The fitted layout below then puts its parts
    // after the table, where the percentages count against the window and not against a table
    // cell.
    l.push_back("xText += ' </table></center> ';");
    if (s.FitToScreen) {
        // The choice of side follows OriginalPage, but the browser works it out for the picture
        // being shown: with max_PicW 864 and max_PicH 508, a picture of 400 x 500 has the larger
        // ratio in height and gets a height of 78%. Otherwise the width is set, a little smaller
        // when the thumbnails lie above.
        Add(l, {"ratioX = arrWidths[elt]/max_PicW ;", "ratioY = arrHeights[elt]/max_PicH ;",
                "xText += '<center><img  align=\"center\" src=\"other/bar.gif\"></center>';",
                "xText += '<table width=\"100%\" height=\"1%\"><tr> <td width=\"100%\">&nbsp;</td></tr></table>';",
                "if (ratioX < ratioY ) {",
                "xText += '  <center><img  height=78%  src=\"' + arrNews[elt].img + '\"></center>    ';", "} else { ",
                "xText += '  <center>" + open +
                    (s.Orientation == 1 ? "<img  width=90%   src=\"" : "<img  width=94%   src=\"") +
                    "' + arrNews[elt].img + '\">" + close + "</center>    ';",
                "}",
                "xText += '<table width=\"100%\" height=\"1%\"><tr> <td width=\"100%\">&nbsp;</td></tr></table>';",
                "xText += '<center><img  align=\"center\" src=\"other/bar.gif\"></center>';",
                "xText += '  <center> <p class=pictit><span style=\"background-color: " + bc +
                    "\"><b>' + plainTitle(arrNews[elt].title) + '</b></span></p> </center>    ';"});
    }
    Add(l, {"return xText;", "}"});
    return l;
}

// Makes stile.css, which the pages share. Some pages write the class names in another case, such
// as AlbumTit for .albumTit; browsers accept that for pages without a doctype, as these are, so
// adding a doctype would lose those styles.
Lines TWebAlbumPages::StyleSheet() const {
    const TWebAlbumSettings& s = Project.Settings;
    const std::string bc = ColorToHexString(s.BackColor), fc = ColorToHexString(s.FontColor);
    const std::string f = PlainName(s.FontName);
    const int32_t z = s.FontSize;
    Lines l = {"BODY {background-color: " + bc + "; COLOR: " + fc + "; FONT-FAMILY: " + f + ", Sans-serif; FONT-SIZE: " +
                   N(z) + "pt; TEXT-ALIGN: justify}",
               "P {FONT-FAMILY: " + f + ", Sans-serif; FONT-SIZE: " + N(z) + "pt; TEXT-ALIGN: justify}"};
    // Titles grow with the chosen font: size 10 gives 13 points for a picture's title, 15 for the
    // album's and 10 under a thumbnail.
    for (auto [cls, size] : {std::pair{".picTit", z + 3}, std::pair{".albumTit", z + 5}, std::pair{".ThumbTit", z}})
        l.push_back(std::string(cls) + " {COLOR: " + fc + "; FONT-FAMILY: " + f + ", sans-serif; FONT-SIZE: " + N(size) +
                    "pt; FONT-WEIGHT: bold; TEXT-ALIGN: center}");
    for (const char* cls : {".AlbumDescription", ".AlbumSoftware", ".AlbumCopyright"})
        l.push_back(std::string(cls) + " {COLOR: " + fc + "; FONT-FAMILY: " + f + ", sans-serif; FONT-SIZE: " + N(z) +
                    "pt; TEXT-ALIGN: center}");
    l.push_back(".MemoJustified {COLOR: " + fc + "; FONT-FAMILY: " + f + ", sans-serif; FONT-SIZE: " + N(z) +
                "pt; TEXT-ALIGN: justify}");
    l.push_back(".Memoalignedleft {COLOR: " + fc + "; FONT-FAMILY: " + f + ", sans-serif; FONT-SIZE: " + N(z) + "pt}");
    Add(l, {"a:active{color: " + fc + ";}", "a:link{color: " + fc + ";}", "a:visited{color: " + fc + ";}",
            "a:hover{color: " + fc + ";}"});
    return l;
}

// None of the Write methods makes a folder. The sub-folders have to exist before, since
// ClaimAlbumFile lets a missing one pass and leaves the failure to the write.
void TWebAlbumPages::WriteIndexPage() const { WriteInAlbum(Project.Settings, Project.Settings.AlbumFolder + "index.htm", IndexPage()); }
void TWebAlbumPages::WriteMenuPage() const { WriteInAlbum(Project.Settings, Project.Settings.AlbumFolder + "menu.htm", MenuPage()); }
void TWebAlbumPages::WritePresentationPage() const {
    WriteInAlbum(Project.Settings, Project.Settings.AlbumFolder + "presentation.htm", PresentationPage());
}
void TWebAlbumPages::WriteMemoFrame(const std::string& fileName) const { WriteInAlbum(Project.Settings, fileName, MemoFrame()); }
void TWebAlbumPages::WriteOriginalPage(const std::string& pageFile, const std::string& imageSource,
                                       size_t index) const {
    WriteInAlbum(Project.Settings, pageFile, OriginalPage(imageSource, index));
}
// The description is read before WriteInAlbum is entered, so an exception while reading leaves a
// page from an earlier generation as it was.
void TWebAlbumPages::WriteMemoPage(const std::string& textFile, const std::string& pageFile, size_t index) const {
    WriteInAlbum(Project.Settings, pageFile, MemoPage(ReadTextFileLines(textFile, kLargestDescriptionFile, "a description"), index));
}
void TWebAlbumPages::WriteEmptyMemoPage(const std::string& pageFile, size_t index) const {
    WriteInAlbum(Project.Settings, pageFile, EmptyMemoPage(index));
}
void TWebAlbumPages::WritePicDataScript() const {
    WriteInAlbum(Project.Settings, Folder(Project.Settings, kWebPathTree.Script) + "picdata.js", PicDataScript());
}
void TWebAlbumPages::WriteAudioScript() const {
    WriteInAlbum(Project.Settings, Folder(Project.Settings, kWebPathTree.Script) + "audio.js", AudioScript());
}
void TWebAlbumPages::WriteStyleSheet() const {
    WriteInAlbum(Project.Settings, Folder(Project.Settings, kWebPathTree.Script) + "stile.css", StyleSheet());
}

// Joins the base script from the repository and the generated tail into the album's video.js. It
// starts from the repository's copy each time, so repeated generations do not pile up one tail
// after another.
void TWebAlbumPages::WriteVideoScript() const {
    const std::string base = RepositoryFolder + kWebPathTree.Script + "video.js";
    std::ifstream in(base, std::ios::binary);
    // Opening a folder as a stream can succeed on some systems, so the kind of file is checked as
    // well. Stopping here leaves an existing video.js in the album untouched.
    if (!in || !std::filesystem::is_regular_file(base))
        throw EInOutError("The slide show script \"" + base + "\" is missing: the album cannot be written.");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without a line end the first generated line would join the last line of the base script, and
    // if that were a // comment, the function starting there would be lost.
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    for (const std::string& line : VideoScriptTail()) {
        text += line;
        text += "\r\n";
    }
    const std::string target = Folder(Project.Settings, kWebPathTree.Script) + "video.js";
    // This file does not go through WriteInAlbum, so the claim that WriteInAlbum makes for the
    // others has to be made here, before the write.
    ClaimAlbumFile(target, Project.Settings.AlbumFolder);
    WriteFileReplacing(target, text.data(), static_cast<int64_t>(text.size()));
}

// Finds the picture a memo page belongs to by comparing file names without folder and extension,
// so "sea.htm" finds the picture whose description is "sea.txt". The comparison minds upper and
// lower case, and the first match wins. When there is none, the result is the number of pictures,
// which callers must check before using it as an index, as MemoPage and EmptyMemoPage throw on it.
size_t TWebAlbumPages::IndexOfMemoPage(const std::string& pageFile) const {
    const std::string wanted = WithoutExtension(FileNameOf(pageFile));
    for (size_t i = 0; i < Project.Pictures.size(); ++i)
        if (WithoutExtension(FileNameOf(Project.Pictures[i].MemoPath)) == wanted) return i;
    return Project.Pictures.size();
}
