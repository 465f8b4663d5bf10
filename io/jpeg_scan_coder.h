// The scans of a JPEG coded from its quantized coefficients, as libjpeg codes them, on
// several threads:
// - a progressive scan on its own: its Huffman tables are made from its own symbols (as
//   libjpeg makes them when it writes a progressive file), so no scan depends on another
//   and the scans of a picture are coded at the same time;
// - the one scan of a sequential file joined bit by bit from bands of MCU rows that libjpeg
//   coded on their own, each band's first DC codes made again from the DC values before it.
// The bytes are libjpeg's for the same coefficients, tables and scans.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

// The zigzag order: the natural position of the k-th coefficient in a file.
extern const std::array<uint8_t, 64> kJpegNaturalOrder;

// The quantized coefficients of one component, a block of 64 in zigzag order (the order of
// the file, kJpegNaturalOrder[k] being the k-th one's place in the block) for each block,
// so that a scan's band of coefficients lies together. Rows hold Stride blocks; Stride and
// Rows are the component's blocks rounded up to whole MCUs, and the blocks past
// WidthInBlocks x HeightInBlocks are the padding blocks of the interleaved scans.
struct TJpegComponentBlocks {
    struct TFree {
        void operator()(int16_t* p) const { std::free(p); }
    };
    int32_t H = 1, V = 1;  // sampling factors
    int32_t DcTable = 0, AcTable = 0;
    int32_t Id = 1;
    int32_t WidthInBlocks = 0, HeightInBlocks = 0;
    int32_t Stride = 0, Rows = 0;
    std::unique_ptr<int16_t[], TFree> Coefficients;  // Stride * Rows * 64, from malloc

    int16_t* Block(int32_t row, int32_t column) const {
        return Coefficients.get() + (static_cast<int64_t>(row) * Stride + column) * 64;
    }
};

// The MCUs of the interleaved scans and the picture's components.
struct TJpegFrameBlocks {
    int32_t McusAcross = 0, McusDown = 0;
    std::vector<TJpegComponentBlocks> Components;
};

// One scan of the script: the components (indexes into the frame's), the spectral band
// Ss..Se and the successive approximation bits Ah, Al.
struct TJpegScanPlan {
    int32_t Count = 0;
    int32_t Index[4] = {0, 0, 0, 0};
    int32_t Ss = 0, Se = 0, Ah = 0, Al = 0;
};

// The scan's bytes as they follow in the file: its DHT markers (none for a DC refinement),
// its SOS marker and the entropy-coded data, padded with one bits to a whole byte. Throws
// std::runtime_error for a coefficient out of the range of 8-bit samples.
std::vector<uint8_t> EncodeProgressiveScan(const TJpegFrameBlocks& frame, const TJpegScanPlan& scan);

// The plan of one scan of libjpeg's script.
TJpegScanPlan ScanPlanOf(const jpeg_scan_info& info);

// A Huffman table as a DHT marker gives it: Bits[l] codes of length l, then the values.
struct TJpegHuffmanCodes {
    std::array<uint8_t, 17> Bits{};
    std::array<uint8_t, 256> Values{};
};

// What joining needs of a band of MCU rows coded on its own as a sequential scan: its
// entropy-coded data (after the SOS marker), the bits it holds (without the padding), the DC
// values of the first and of the last block of each component (counted from 0 at the band's
// start) and where the first block's DC code of each component lies.
struct TJpegBandScan {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    int64_t Bits = 0;
    std::array<int32_t, 4> FirstDc{}, LastDc{};
    std::array<int64_t, 4> DcStart{}, DcEnd{};
};

// Reads the entropy-coded data of a sequential scan over all the frame's components (data
// starts after the SOS marker), coded with the tables given, as rows MCU rows of frame from
// firstRow on, each DC from 0 at the start, stopping after mcus MCUs when mcus is not
// negative: into the frame's blocks when it has them, and what joining needs into band when
// it is given (band->Bits and band->LastDc as where the reading stopped). False for data
// that does not decode.
bool DecodeSequentialScan(const uint8_t* data, size_t size, const std::array<TJpegHuffmanCodes, 4>& dcTables,
                          const std::array<TJpegHuffmanCodes, 4>& acTables, TJpegFrameBlocks& frame, int32_t firstRow,
                          int32_t rows, TJpegBandScan* band = nullptr, int64_t mcus = -1);

// The bits a sequential scan's data holds without the one bits that pad its last byte, found
// from the code of its last MCU, given as bits [from, to) of other data: the one end after
// which only one bits follow to the last byte and before which that code lies. -1 when no
// end or more than one fits. Both data as written, with the bytes stuffed after 0xFF.
int64_t SequentialScanBits(const uint8_t* data, size_t size, const uint8_t* last, size_t lastSize, int64_t from,
                           int64_t to);

// The one scan of a sequential file over all the frame's components from its bands, each
// coded on its own with the tables given and read by DecodeSequentialScan, appended top band
// first: the DHT markers, the SOS marker and the bands' data joined bit by bit, the first DC
// code of each band made again from the DC before it. The bytes are those of the picture
// coded whole. They are handed out as they are made, through one buffer kept throughout.
// Append throws std::runtime_error for a DC difference the table cannot code.
class TJpegSequentialJoin {
public:
    TJpegSequentialJoin(const TJpegFrameBlocks& frame, const std::array<TJpegHuffmanCodes, 4>& dcTables,
                        const std::array<TJpegHuffmanCodes, 4>& acTables);
    ~TJpegSequentialJoin();
    TJpegSequentialJoin(const TJpegSequentialJoin&) = delete;
    TJpegSequentialJoin& operator=(const TJpegSequentialJoin&) = delete;

    void Append(const TJpegBandScan& band);
    // The whole bytes made since the last call (the markers first); they stay valid until
    // the next Append or Finish.
    std::span<const uint8_t> TakeBytes();
    // The scan's last bytes, the last one padded with one bits.
    std::span<const uint8_t> Finish();

private:
    struct TBitWriterHandle;
    const TJpegFrameBlocks& fFrame;
    std::vector<uint8_t> fOut;
    std::unique_ptr<TBitWriterHandle> fWriter;
    std::array<std::array<uint16_t, 12>, 4> fDcCode{};
    std::array<std::array<uint8_t, 12>, 4> fDcSize{};
    std::array<int32_t, 4> fLastDc{};
    int32_t fBands = 0;
};
