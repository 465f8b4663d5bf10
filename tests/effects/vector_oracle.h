// Runs drawing scripts both on our code and on the python3 transcription
// (scripts/vector_oracle.py) of the smooth component and of the Wu and wide lines.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "effects/smooth_ln.h"
#include "effects/vector_draw.h"
#include "effects_oracle.h"

// The oracle's pictures after each script, each run from the input.
inline std::vector<TBitmap> RunVectorOracle(const TBitmap& input, const std::vector<std::string>& scripts) {
    TTestFolder folder;
    WritePnmFile(PpmFromBitmap(input), folder / "in.ppm");
    std::string command = "python3 " ZT_EFFECTS_SCRIPTS_DIR "/vector_oracle.py " + folder / "in.ppm" + " " + folder / "out";
    for (const std::string& script : scripts) command += " '" + script + "'";
    RunTool("python3", "python3", command);
    std::vector<TBitmap> expected(scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i)
        BitmapFromPnm(ReadPnmFile(folder / ("out-" + std::to_string(i) + ".ppm")), expected[i]);
    return expected;
}

// The same script on a smooth component holding a copy of the bitmap on page 1 (exported
// back at the end); wu and wide lines go through the bitmap's canvas.
inline void RunVectorScript(TBitmap& bitmap, const std::string& script) {
    static const std::pair<const char*, TPenMode> kModes[] = {
        {"black", pmBlack}, {"white", pmWhite}, {"nop", pmNop}, {"not", pmNot}, {"copy", pmCopy},
        {"notcopy", pmNotCopy}, {"mergepennot", pmMergePenNot}, {"maskpennot", pmMaskPenNot},
        {"mergenotpen", pmMergeNotPen}, {"masknotpen", pmMaskNotPen}, {"merge", pmMerge}, {"notmerge", pmNotMerge},
        {"mask", pmMask}, {"notmask", pmNotMask}, {"xor", pmXor}, {"notxor", pmNotXor}};
    static const std::pair<const char*, TPenStyle> kStyles[] = {
        {"solid", psSolid}, {"dash", psDash}, {"dot", psDot}, {"dashdot", psDashDot},
        {"dashdotdot", psDashDotDot}, {"clear", psClear}, {"insideframe", psInsideFrame}};
    TSmoothLn smooth;
    smooth.SetPage(1);
    smooth.ImportBitmap(bitmap);
    TCanvas& canvas = bitmap.Canvas();
    std::stringstream commands(script);
    std::string command;
    while (std::getline(commands, command, ';')) {
        std::stringstream in(command);
        std::string op;
        if (!(in >> op)) continue;
        int32_t a = 0, b = 0, c = 0, d = 0, e = 0;
        if (op == "pen") {
            std::string mode, style;
            in >> a >> b >> c >> d >> mode >> style;
            smooth.Pen.Color = canvas.Pen.Color = RGB(static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c));
            smooth.Pen.Width = d;
            for (const auto& [name, value] : kModes)
                if (mode == name) smooth.Pen.Mode = value;
            for (const auto& [name, value] : kStyles)
                if (style == name) smooth.Pen.Style = value;
            continue;
        }
        in >> a >> b >> c >> d >> e;
        if (op == "moveto") smooth.MoveTo(a, b);
        else if (op == "lineto") smooth.SmoothLineTo(a, b);
        else if (op == "spot") smooth.Spot(a, b);
        else if (op == "ellipse") smooth.SmoothEllipse(a, b, c, d, 0);
        else if (op == "wu" || op == "wide") {
            smooth.ExportDraw(canvas, 0, 0);
            if (op == "wu") DrawWuLine(canvas, a, b, c, d);
            else DrawWideAALine(a, canvas, b, c, d, e);
            smooth.ImportBitmap(bitmap);
        } else ADD_FAILURE() << "unknown command " << op;
    }
    smooth.ExportDraw(canvas, 0, 0);
}

// Each script run on a copy of the input by us and by the transcription gives the same
// picture.
inline void ExpectScriptsMatchOracle(const TBitmap& input, const std::vector<std::string>& scripts) {
    const std::vector<TBitmap> expected = RunVectorOracle(input, scripts);
    for (size_t i = 0; i < scripts.size(); ++i) {
        SCOPED_TRACE(scripts[i]);
        TBitmap actual;
        actual.Assign(input);
        RunVectorScript(actual, scripts[i]);
        EXPECT_TRUE(SamePicture(actual, expected[i]));
    }
}
