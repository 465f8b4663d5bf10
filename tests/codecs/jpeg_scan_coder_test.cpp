// The scan coder against libjpeg coding the same coefficients itself (its transcoding path,
// jpeg_write_coefficients), for coefficients that a picture rarely gives: end-of-band runs of
// the greatest length, runs that hold back more correction bits than libjpeg buffers, and
// runs of zeros past 16 before a coefficient in first and in refining scans.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "io/jpeg_band.h"
#include "io/jpeg_scan_coder.h"

namespace {

using TBytes = std::vector<uint8_t>;

enum class TPattern { Flat, EvenMagnitudes, OneBitEach, Mixed };

// Coefficient k (in zigzag order) of block b of component c.
int16_t Coefficient(TPattern pattern, int c, int64_t b, int k) {
    uint32_t h = static_cast<uint32_t>(b * 2654435761u) ^ static_cast<uint32_t>(k * 40503u) ^ static_cast<uint32_t>(c * 977u);
    h = (h ^ (h >> 15)) * 2246822519u;
    h ^= h >> 13;
    if (k == 0) return pattern == TPattern::Flat ? 0 : static_cast<int16_t>(static_cast<int32_t>(h % 1001) - 500);
    switch (pattern) {
    case TPattern::Flat: return 0;
    case TPattern::EvenMagnitudes:
        // Only magnitudes of 4: every refining scan has correction bits and no new coefficient,
        // 14 a block, so that the bits held back reach libjpeg's limit of 938 exactly.
        return k <= 14 ? static_cast<int16_t>((h & 1) != 0 ? 4 : -4) : 0;
    case TPattern::OneBitEach:
        // One correction bit a block: the bits held back pass through every count to 938.
        return k == 1 ? static_cast<int16_t>((h & 1) != 0 ? 4 : -4) : 0;
    case TPattern::Mixed: {
        // Mostly zeros with runs past 16, magnitudes of 1, 2 and 3 and a few large ones.
        if (h % 7 != 0) return 0;
        const int32_t magnitudes[] = {1, 1, 2, 3, 5, 12, 100, 1000};
        const int32_t m = magnitudes[(h >> 8) % 8];
        return static_cast<int16_t>(((h >> 20) & 1) != 0 ? m : -m);
    }
    }
    return 0;
}

TEST(JpegScanCoder, ProgressiveScansAreLibjpegsForTheSameCoefficients) {
    struct TCase {
        const char* name;
        int w, h;  // whole MCUs: no padding blocks, which libjpeg's transcoding makes up itself
        TPattern pattern;
    };
    // 200 x 176 luminance blocks: end-of-band runs reach their limit of 0x7FFF blocks.
    const TCase cases[] = {{"flat", 1600, 1408, TPattern::Flat},
                           {"evenMagnitudes", 512, 256, TPattern::EvenMagnitudes},
                           {"oneBitEach", 512, 256, TPattern::OneBitEach},
                           {"mixed", 512, 256, TPattern::Mixed}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr error{};
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_compress(&cinfo);
        unsigned char* data = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &data, &size);
        cinfo.image_width = static_cast<JDIMENSION>(c.w);
        cinfo.image_height = static_cast<JDIMENSION>(c.h);
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_YCbCr;
        jpeg_set_defaults(&cinfo);  // YCbCr, luminance 2 x 2
        jpeg_simple_progression(&cinfo);

        TJpegFrameBlocks frame;
        frame.McusAcross = c.w / 16;
        frame.McusDown = c.h / 16;
        std::vector<jvirt_barray_ptr> arrays;
        for (int ci = 0; ci < 3; ++ci) {
            TJpegComponentBlocks blocks;
            blocks.H = blocks.V = ci == 0 ? 2 : 1;
            blocks.DcTable = blocks.AcTable = ci == 0 ? 0 : 1;
            blocks.Id = ci + 1;
            blocks.WidthInBlocks = blocks.Stride = frame.McusAcross * blocks.H;
            blocks.HeightInBlocks = blocks.Rows = frame.McusDown * blocks.V;
            const size_t count = static_cast<size_t>(blocks.Stride) * blocks.Rows * 64;
            blocks.Coefficients.reset(static_cast<int16_t*>(std::malloc(count * sizeof(int16_t))));
            arrays.push_back((*cinfo.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                               TRUE, static_cast<JDIMENSION>(blocks.Stride),
                                                               static_cast<JDIMENSION>(blocks.Rows),
                                                               static_cast<JDIMENSION>(blocks.V)));
            frame.Components.push_back(std::move(blocks));
        }
        (*cinfo.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&cinfo));
        for (int ci = 0; ci < 3; ++ci) {
            TJpegComponentBlocks& blocks = frame.Components[ci];
            for (int row = 0; row < blocks.Rows; ++row) {
                JBLOCKARRAY theirs = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                                      arrays[ci], static_cast<JDIMENSION>(row), 1, TRUE);
                for (int column = 0; column < blocks.Stride; ++column) {
                    int16_t* ours = blocks.Block(row, column);
                    for (int k = 0; k < 64; ++k) {
                        ours[k] = Coefficient(c.pattern, ci, static_cast<int64_t>(row) * blocks.Stride + column, k);
                        theirs[0][column][kJpegNaturalOrder[k]] = ours[k];
                    }
                }
            }
        }
        jpeg_write_coefficients(&cinfo, arrays.data());
        TBytes ours;
        for (int i = 0; i < cinfo.num_scans; ++i) {
            const TBytes bytes = EncodeProgressiveScan(frame, ScanPlanOf(cinfo.scan_info[i]));
            ours.insert(ours.end(), bytes.begin(), bytes.end());
        }
        jpeg_finish_compress(&cinfo);
        const TBytes file(data, data + size);
        jpeg_destroy_compress(&cinfo);
        std::free(data);

        // libjpeg's scans: from the end of the frame header (SOF2) to EOI.
        size_t at = 2;
        while (at + 4 <= file.size() && !(file[at] == 0xFF && file[at + 1] == 0xC2))
            at += 2 + ((static_cast<size_t>(file[at + 2]) << 8) | file[at + 3]);
        ASSERT_LT(at + 4, file.size());
        at += 2 + ((static_cast<size_t>(file[at + 2]) << 8) | file[at + 3]);
        ASSERT_GE(file.size(), at + 2);
        const TBytes theirs(file.begin() + static_cast<std::ptrdiff_t>(at), file.end() - 2);
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_TRUE(ours == theirs);
    }
}

// The end of a sequential scan's data told from the code of its last MCU: the one end before
// one bits to the last byte, counted in the data as unstuffed, and none when two ends fit.
TEST(JpegScanCoder, ScanEndIsFoundFromTheLastMcusCode) {
    struct TCase {
        const char* name;
        TBytes data, last;
        int64_t from, to, bits;
    };
    const TCase cases[] = {
        {"aligned", {0xFE}, {0x00}, 0, 1, 8},
        {"zeros are no padding", {0x80}, {0x00}, 0, 7, 8},
        {"a stuffed byte before", {0x12, 0xFF, 0x00, 0x7F}, {0x80}, 0, 2, 17},
        {"code later in its data", {0x12, 0xFF, 0x00, 0x7F}, {0x03}, 5, 8, 19},
        {"ones only: every end fits", {0xFF, 0x00}, {0x80}, 0, 1, -1},
        {"no end fits", {0xF0}, {0x80}, 0, 1, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SequentialScanBits(c.data.data(), c.data.size(), c.last.data(), c.last.size(), c.from, c.to), c.bits);
    }

    // Scans coded by libjpeg, their last MCU found by reading all MCUs but the last.
    std::vector<int64_t> pads;
    for (const int w : {40, 41, 56, 73, 96, 130}) {
        SCOPED_TRACE(w);
        const int h = 24;
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr error{};
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_compress(&cinfo);
        unsigned char* data = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &data, &size);
        cinfo.image_width = static_cast<JDIMENSION>(w);
        cinfo.image_height = static_cast<JDIMENSION>(h);
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
        jpeg_set_defaults(&cinfo);
        std::array<TJpegHuffmanCodes, 4> dc{}, ac{};
        HuffmanCodesOf(cinfo, dc, ac);
        jpeg_start_compress(&cinfo, TRUE);
        std::vector<uint8_t> row(static_cast<size_t>(w));
        uint32_t seed = static_cast<uint32_t>(w);
        while (cinfo.next_scanline < cinfo.image_height) {
            for (uint8_t& v : row) v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
            JSAMPROW rows[] = {row.data()};
            jpeg_write_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_compress(&cinfo);
        const TBytes file(data, data + size);
        jpeg_destroy_compress(&cinfo);
        std::free(data);
        size_t at = 2;
        while (at + 4 <= file.size() && !(file[at] == 0xFF && file[at + 1] == 0xDA))
            at += 2 + ((static_cast<size_t>(file[at + 2]) << 8) | file[at + 3]);
        ASSERT_LT(at + 4, file.size());
        at += 2 + ((static_cast<size_t>(file[at + 2]) << 8) | file[at + 3]);
        const TBytes scan(file.begin() + static_cast<std::ptrdiff_t>(at), file.end() - 2);

        TJpegFrameBlocks frame;
        TJpegComponentBlocks blocks;
        blocks.WidthInBlocks = blocks.Stride = frame.McusAcross = (w + 7) / 8;
        blocks.HeightInBlocks = blocks.Rows = frame.McusDown = h / 8;
        frame.Components.push_back(std::move(blocks));
        TJpegBandScan whole, allButLast;
        ASSERT_TRUE(DecodeSequentialScan(scan.data(), scan.size(), dc, ac, frame, 0, frame.McusDown, &whole));
        const int64_t mcus = static_cast<int64_t>(frame.McusAcross) * frame.McusDown;
        ASSERT_TRUE(DecodeSequentialScan(scan.data(), scan.size(), dc, ac, frame, 0, frame.McusDown, &allButLast, mcus - 1));
        ASSERT_LT(allButLast.Bits, whole.Bits);
        EXPECT_EQ(SequentialScanBits(scan.data(), scan.size(), scan.data(), scan.size(), allButLast.Bits, whole.Bits),
                  whole.Bits);
        pads.push_back(static_cast<int64_t>(scan.size()) * 8 - whole.Bits);
    }
    // Not every scan ended on a whole byte.
    EXPECT_GT(*std::max_element(pads.begin(), pads.end()), 0);
}

}  // namespace
