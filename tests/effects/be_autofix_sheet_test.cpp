// The automatic and smart corrections on photo-like ImageMagick fixtures: ImageMagick's own
// measure as a sanity check (a dull picture comes out wider), and
// a before/after sheet, autofix_sheet.png beside this test program, for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "effects/be_mask.h"
#include "effects/bitmap_editor.h"
#include "effects_test_util.h"

namespace {

// Runs three generated plasma pictures through four corrections of Tbitmapeditor and tiles the
// originals and the results into one PNG. Each correction gets a fresh copy of the original and a
// fresh editor, so that no step builds on another, and its result goes out as a PPM file that the
// ImageMagick commands can read. The checks are coarse: each correction must change some pixel,
// Quick Fix must widen the tone range of the dull fixture as ImageMagick measures it, and the
// sheet must exist at the end.
std::string ToolOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    // Empty when the pipe could not be opened or the command printed nothing; the exit status is
    // dropped, so callers must check the text itself.
    return out;
}

TEST(AutoFixSheet, ImageMagickSeesTheCorrectionsAndTheSheetIsRendered) {
    TTestFolder folder;
    struct TFixture { const char* name; const char* make; };
    // The fixed seeds are there to give the same plasma on each run. The dull one is squeezed into
    // the middle half of the range, roughly 64 to 191 in 8 bits, which leaves room at both ends
    // for a correction to use.
    const TFixture fixtures[] = {
        {"dull", "-seed 7 -size 600x400 plasma: +level 25%,75%"},
        {"dark", "-seed 5 -size 600x400 plasma: -blur 0x2 -evaluate multiply 0.45"},
        {"cast", "-seed 9 -size 600x400 plasma: -blur 0x2 -modulate 100,25 -fill '#c08040' -colorize 25%"},
    };
    using TStep = std::function<void(Tbitmapeditor&, TBitmap&)>;
    // The labels become the tile captions, and the loop below picks out "Quick Fix" by its text:
    // renaming it only here would silently skip the range check.
    const std::pair<const char*, TStep> steps[] = {
        {"Quick Fix", [](Tbitmapeditor& e, TBitmap& b) { e.QuickFix(&b, TRect{0, 0, b.Width(), b.Height()}, false); }},
        {"Smart Flash normal", [](Tbitmapeditor& e, TBitmap& b) {
             e.SmartFlash(&b, TRect{0, 0, b.Width(), b.Height()}, 0, 150, 1, TbeChannelTableMode::PerChannel, 0,
                          TBeMaskReduced::Yes);
         }},
        {"Fill Light 150 / Back 80", [](Tbitmapeditor& e, TBitmap& b) {
             e.FillLight(&b, TRect{0, 0, b.Width(), b.Height()}, 150, 80, 4, 1, TbeChannelTableMode::Luminance,
                         TbeChannelTableMode::Luminance, 0, TBeMaskReduced::Yes);
         }},
        {"Expand Dynamic Range", [](Tbitmapeditor& e, TBitmap& b) {
             e.ExpandDynamicRange(&b, TRect{0, 0, b.Width(), b.Height()}, TbeDynamicRangeAmounts{},
                                  TbeRangeStrength::Gentle, TbeStretchFirst::Yes, nullptr, -1);
         }},
    };
    // Collects montage's arguments in drawing order: the original, then its four results. That
    // makes five tiles a fixture, which is why the sheet is laid out with 5x; another step needs
    // another column.
    std::string tiles;
    // Counts on across the fixtures, tile0 to tile11, because montage reads all the files after
    // the loop and a reused name would overwrite an earlier tile.
    int index = 0;
    for (const TFixture& f : fixtures) {
        const std::string in = folder / (std::string(f.name) + ".ppm");
        RunTool("convert", "imagemagick", std::string("convert ") + f.make + " -depth 8 " + in);
        TBitmap original;
        BitmapFromPnm(ReadPnmFile(in), original);
        tiles += " -label '" + std::string(f.name) + "' " + in;
        for (const auto& [label, step] : steps) {
            TBitmap result;
            result.Assign(original);
            Tbitmapeditor editor;
            step(editor, result);
            EXPECT_NE(PixelBytes(result), PixelBytes(original)) << f.name << " " << label;
            const std::string out = folder / ("tile" + std::to_string(index++) + ".ppm");
            WritePnmFile(PpmFromBitmap(result), out);
            tiles += " -label '" + std::string(label) + "' " + out;
            // Comes after the tile was added, so that the results which are not measured still
            // reach the sheet.
            if (std::string(label) != "Quick Fix") continue;
            if (std::string(f.name) == "dull") {
                // convert's %[min] and %[max] over all channels.
                const std::string fmt = " -format '%[min] %[max]' info:";
                double lowBefore = 0, highBefore = 0, lowAfter = 0, highAfter = 0;
                // Requires both numbers to be read, since a command that failed gives text without
                // them and the zeros set above would then be compared.
                ASSERT_EQ(std::sscanf(ToolOutput("convert " + in + fmt).c_str(), "%lf %lf", &lowBefore, &highBefore), 2);
                ASSERT_EQ(std::sscanf(ToolOutput("convert " + out + fmt).c_str(), "%lf %lf", &lowAfter, &highAfter), 2);
                EXPECT_GT(highAfter - lowAfter, highBefore - lowBefore) << "the dull picture's tones spread";
            }
        }
    }
    const std::string sheet = std::string(ZT_REVIEW_DIR) + "/autofix_sheet.png";
    RunTool("montage", "imagemagick",
            "montage" + tiles + " -tile 5x -geometry 300x200+6+6 -pointsize 13 -background '#d0d0d0' " + sheet);
    EXPECT_TRUE(std::filesystem::exists(sheet));
}

}  // namespace
