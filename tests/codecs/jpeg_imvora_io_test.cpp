// JPEG through the input/output component: loading by content, file, stream and buffer,
// saving to files (replaced only when complete) and to streams with the 12-byte "JFIF"
// headers, and the parameters-only read. cjpeg makes the files, djpeg and identify judge.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "imaging/ie_bitmap.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/mem_stream.h"
#include "platform/streams.h"
#include "tests/test_tools.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Draws a colour gradient, writes it as a binary PPM and lets cjpeg turn it into the JPEG the
// tests load. The bytes wrap modulo 256: at the default width the last column is x = 52, whose red
// is 260, stored as 4.
std::string MakeJpeg(const TTestFolder& folder, const std::string& name, const std::string& options, int w = 53,
                     int h = 37) {
    const std::string ppm = folder.File(name + ".ppm");
    std::string text = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    TBytes bytes(text.begin(), text.end());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bytes.insert(bytes.end(), {uint8_t(x * 5), uint8_t(y * 7), uint8_t(x ^ y)});
    WriteFileBytes(ppm, bytes);
    const std::string file = folder.File(name);
    zt_test::RunRequired("cjpeg " + options + " -outfile " + Quoted(file) + " " + Quoted(ppm));
    // The PPM must not stay in the folder: AFailedSaveLeavesTheOldFile counts the names there and
    // expects one.
    std::remove(ppm.c_str());
    return file;
}

std::string Identify(const std::string& format, const std::string& file) {
    const TBytes out = CommandOutput("identify -format '" + format + "' " + Quoted(file));
    return std::string(out.begin(), out.end());
}

TEST(ImvoraIOJpeg, LoadFromFileReadsWhatDjpegReads) {
    TTestFolder folder;
    const std::string file = MakeJpeg(folder, "photo.jpg", "-progressive");
    TImvoraIO io;
    int32_t finished = 0;
    std::vector<int32_t> percents;
    // One load has to end in exactly one finish event, so the handler counts the calls instead of
    // setting a flag.
    io.OnFinishWork = [&](TObject*) { ++finished; };
    io.OnProgress = [&](TObject*, int32_t per) { percents.push_back(per); };
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioJPEG);
    EXPECT_EQ(io.Params().FILENAME, file);
    EXPECT_EQ(io.Params().WIDTH, 53);
    EXPECT_TRUE(io.Params().JPEG_PROGRESSIVE);
    // cjpeg writes a 1:1 aspect ratio and no resolution: the default takes its place.
    EXPECT_EQ(io.Params().DPIX(), 300);
    EXPECT_TRUE(SamePixels(PictureOf(*io.IEBitmap()), Djpeg(file)));
    EXPECT_EQ(finished, 1);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
}

TEST(ImvoraIOJpeg, NativePixelFormatKeepsGray) {
    TTestFolder folder;
    const std::string file = MakeJpeg(folder, "gray.jpeg", "-grayscale");
    TImvoraIO io;
    io.SetNativePixelFormat(true);
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie8g);
    io.SetNativePixelFormat(false);
    // The same component loads the same file again, so the changed setting has to take effect and
    // the 8-bit gray bitmap of the first load must give way to 24-bit RGB.
    io.LoadFromFile(file);
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie24RGB);
}

TEST(ImvoraIOJpeg, SaveToFileWritesWithTheParametersAndReadsBack) {
    TTestFolder folder;
    TImvoraIO io;
    io.LoadFromFile(MakeJpeg(folder, "in.jpg", ""));
    ASSERT_FALSE(io.Aborting());
    io.Params().JPEG_QUALITY = 50;
    io.Params().SetDpiX(200);
    io.Params().SetDpiY(200);
    // The extension is in capitals, and the save must still produce a JPEG.
    const std::string out = folder.File("out.JPG");
    io.SaveToFile(out);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioJPEG);
    EXPECT_EQ(io.Params().FILENAME, out);
    // identify estimates the quality from the quantisation tables, so 50 here shows that
    // JPEG_QUALITY reached the encoder.
    EXPECT_EQ(Identify("%m %w %h %Q %x", out), "JPEG 53 37 50 200");

    // A second component reads the file, so no value left in the first one can satisfy the checks.
    TImvoraIO back;
    back.LoadFromFile(out);
    ASSERT_FALSE(back.Aborting());
    EXPECT_EQ(back.Params().DPIX(), 200);
    EXPECT_TRUE(SamePixels(PictureOf(*back.IEBitmap()), Djpeg(out)));
}

TEST(ImvoraIOJpeg, MetadataTravelsFromALoadedFileToTheSavedOne) {
    TTestFolder folder;
    const std::string file = MakeJpeg(folder, "tagged.jpg", "");
    ASSERT_TRUE(RunCommand("exiftool -q -overwrite_original -Make=Harbourcam -XMP-dc:Title=Boats -Comment=kept " +
                           Quoted(file)));
    TImvoraIO io;
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().EXIF_MAKE, "Harbourcam");
    const std::string out = folder.File("saved.jpg");
    io.SaveToFile(out);
    ASSERT_FALSE(io.Aborting());
    // With -s3 exiftool prints bare values, one to a line, in the order the tags are asked for.
    const TBytes tags = CommandOutput("exiftool -s3 -Make -Title -Comment " + Quoted(out));
    EXPECT_EQ(std::string(tags.begin(), tags.end()), "Harbourcam\nBoats\nkept\n");
}

TEST(ImvoraIOJpeg, AFailedSaveLeavesTheOldFile) {
    TTestFolder folder;
    const std::string file = MakeJpeg(folder, "keep.jpg", "");
    const TBytes before = ReadFileBytes(file);
    TImvoraIO io;  // an empty picture cannot be written
    io.SaveToFile(file);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(ReadFileBytes(file), before);
    // One name means that the failed save left no temporary file beside the old one.
    EXPECT_EQ(folder.Names().size(), size_t{1});
}

TEST(ImvoraIOJpeg, ReadParamsFromFileDecodesNoPixels) {
    TTestFolder folder;
    const std::string file = MakeJpeg(folder, "p.jpg", "-rgb", 300, 20);
    TImvoraIO io;
    io.ReadParamsFromFile(file);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioJPEG);
    EXPECT_EQ(io.Params().WIDTH, 300);
    EXPECT_EQ(io.Params().HEIGHT, 20);
    // The -rgb option makes cjpeg store the components as RGB without conversion, and that is
    // reported as 0.
    EXPECT_EQ(io.Params().JPEG_COLORSPACE, 0);
    EXPECT_TRUE(io.IEBitmap()->IsEmpty());
}

TEST(ImvoraIOJpeg, StreamHeadersLetPicturesFollowOneAnother) {
    TTestFolder folder;
    TImvoraIO first, second;
    first.LoadFromFile(MakeJpeg(folder, "a.jpg", "", 20, 10));
    second.LoadFromFile(MakeJpeg(folder, "b.jpg", "", 30, 15));
    TMemoryStream stream;
    first.SetStreamHeaders(true);
    second.SetStreamHeaders(true);
    first.SaveJpegToStream(stream);
    // The second header starts where the first save stopped, so this position is also the length
    // of the first record.
    const int64_t middle = stream.Position();
    second.SaveJpegToStream(stream);
    ASSERT_FALSE(first.Aborting() || second.Aborting());
    const uint8_t* m = stream.Memory();
    // The length is given because a string built from the literal alone would end before the zero
    // byte.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(m), 5), std::string("JFIF\0", 5));
    // Bytes 8 to 11 hold the length of the JPEG data in little-endian order, without the 12 bytes
    // of the header itself.
    EXPECT_EQ(m[8] | m[9] << 8 | m[10] << 16 | m[11] << 24, middle - 12);
    // Two bytes of the length are enough here, as a 30 x 15 picture stays far below 65536 bytes.
    EXPECT_EQ(m[middle + 8] | m[middle + 9] << 8, stream.Size() - middle - 12);

    // Read back with and without StreamHeaders: the header is found either way.
    for (bool headers : {false, true}) {
        stream.SetPosition(0);
        TImvoraIO reader;
        reader.SetStreamHeaders(headers);
        reader.LoadJpegFromStream(stream);
        EXPECT_FALSE(reader.Aborting());
        EXPECT_EQ(reader.IEBitmap()->Width(), 20);
        // The reader must stop exactly at the end of the first record, because the next load
        // begins at the current position.
        EXPECT_EQ(stream.Position(), middle);
        reader.LoadFromStream(stream);
        EXPECT_FALSE(reader.Aborting());
        EXPECT_EQ(reader.Params().FILETYPE, ioJPEG);
        EXPECT_EQ(reader.IEBitmap()->Width(), 30);
        EXPECT_EQ(stream.Position(), stream.Size());
    }
}

TEST(ImvoraIOJpeg, LoadFromBufferAndBadData) {
    TTestFolder folder;
    // A restart interval of two MCU rows puts one restart marker into this picture: 37 lines make
    // three rows of 16.
    const TBytes jpeg = ReadFileBytes(MakeJpeg(folder, "in.jpg", "-restart 2"));
    TImvoraIO io;
    // With 0 in place of a format code the load has to recognise the JPEG by itself; the cut data
    // below is loaded as ioJPEG.
    io.LoadFromBuffer(jpeg.data(), static_cast<int64_t>(jpeg.size()), 0);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->Height(), 37);

    // Half a file has lost its end, and the load must report that as an abort, from a buffer as
    // well as from a file.
    const TBytes cut(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
    io.LoadFromBuffer(cut.data(), static_cast<int64_t>(cut.size()), ioJPEG);
    EXPECT_TRUE(io.Aborting());
    const std::string file = folder.File("cut.jpg");
    WriteFileBytes(file, cut);
    io.LoadFromFile(file);
    EXPECT_TRUE(io.Aborting());
}

}  // namespace
