/*
 * Loads and saves Targa pictures as a pair of 32-bit bitmaps, one for the colours and one whose
 * gray level is the alpha. A load checks header, id, colour map and size first, then decodes the
 * rows through a buffered reader, released at the end so that the stream stands behind the
 * picture. SaveFormat and PixelMode choose what SaveToStream writes. File, clipboard and WriteData
 * storage go through the stream methods, apart from plain bitmap files. Change handlers keep both
 * bitmaps at 32 bits; fConverting holds them off while the class itself resizes or reformats one.
 */
#include "io/targa_image.h"

#include <algorithm>
#include <cstring>

#include "io/picture_size.h"
#include "io/stream_byte_reader.h"
#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

namespace {

constexpr char kClassName[] = "TTarga";

void WriteAll(TStream& stream, const void* data, int64_t count) { stream.WriteBuffer(data, count); }

}  // namespace

TTarga::TTarga() : fBitmap(std::make_unique<TBitmap>()), fAlphaMask(std::make_unique<TBitmap>()) {
    fBitmap->SetPixelFormat(pf32bit);
    fAlphaMask->SetPixelFormat(pf32bit);
    fBitmap->OnChange = [this](TObject*) { KeepThirtyTwoBits(*fBitmap); };
    fAlphaMask->OnChange = [this](TObject*) { KeepThirtyTwoBits(*fAlphaMask); };
}

TTarga::~TTarga() = default;

// A bitmap put into the graphic in another format is converted to 32 bits, its pixels kept.
void TTarga::KeepThirtyTwoBits(TBitmap& bitmap) {
    // Changing the bitmap below can fire its OnChange, which calls this method again; fConverting
    // ends such a nested call at once.
    if (fConverting || bitmap.PixelFormat() == pf32bit) return;
    fConverting = true;
    TBitmap source;
    source.Assign(bitmap);
    bitmap.SetPixelFormat(pf32bit);
    for (int32_t y = 0; y < source.Height(); ++y) {
        uint8_t* d = bitmap.ScanLine(y);
        const uint8_t* s = source.ScanLine(y);
        for (int32_t x = 0; x < source.Width(); ++x, d += 4) {
            if (source.PixelFormat() == pf24bit) {
                std::memcpy(d, s + 3 * static_cast<size_t>(x), 3);
            } else {
                // TColor keeps red in its low byte, so 0x00FF8040 is stored as blue FF, green 80,
                // red 40.
                const TColor c = source.Canvas().Pixels(x, y);
                d[0] = static_cast<uint8_t>(c >> 16);
                d[1] = static_cast<uint8_t>(c >> 8);
                d[2] = static_cast<uint8_t>(c);
            }
            d[3] = 0;
        }
    }
    fConverting = false;
}

// Assigns the mask's content and does not keep the pointer; null empties the mask. Passing the
// graphic's own mask changes nothing and fires no event.
void TTarga::SetAlphaMask(TBitmap* mask) {
    if (mask == fAlphaMask.get()) return;
    if (mask != nullptr)
        fAlphaMask->Assign(*mask);
    else
        fAlphaMask->SetSize(0, 0);
    if (OnChange) OnChange(this);
}

// Takes over the two bitmaps; the header values, SaveFormat and PixelMode stay those of this
// graphic.
void TTarga::Assign(TObject* source) {
    auto* other = dynamic_cast<TTarga*>(source);
    if (other == nullptr) throw EConvertError("Cannot assign to a TTarga");
    if (other == this) return;
    fBitmap->Assign(*other->fBitmap);
    fAlphaMask->Assign(*other->fAlphaMask);
}

void TTarga::Changed() {
    // OnChange is the graphic's own notification; the base class fires it and marks the
    // graphic modified.
    TGraphic::Changed();
}

bool TTarga::Empty() const { return fBitmap->Empty(); }

void TTarga::Draw(TCanvas& canvas, const TRect& rect) {
    canvas.CopyRect(rect, fBitmap->Canvas(), TRect{0, 0, fBitmap->Width(), fBitmap->Height()});
}

void TTarga::LoadFromStream(TStream& stream) {
    // The reader fetches blocks ahead, so until Release the stream may stand further on than the
    // bytes used.
    TStreamByteReader reader(stream);
    uint8_t bytes[kTgaHeaderSize];
    if (reader.Read(bytes, kTgaHeaderSize) != kTgaHeaderSize) throw EInvalidGraphic("Not a valid Targa file");
    const TTgaHeader h = TTgaHeader::Parse(bytes);
    // Image type 0 holds no picture; the others must be ones the decoder knows.
    if (h.ImageType != 0 && !h.Valid()) throw EInvalidGraphic("Not a valid Targa file");
    uint8_t id[255];
    if (reader.Read(id, h.IdLength) != h.IdLength) throw EInvalidGraphic("Not a valid Targa file");
    TTgaPalette palette{};
    if (!ReadTgaColorMap(reader, h, palette)) throw EInvalidGraphic("Not a valid Targa file");
    if (h.ImageType != 0) {
        // Plain rows must all be there; packets of n bytes paint at most 128 pixels.
        const int64_t unit = std::max(1, h.PixelDepth / 8);
        // Rows are rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
        const int64_t plainBytes = (int64_t{h.Width} * h.PixelDepth + 7) / 8 * h.Height;
        const TDeclaredPicture declared{h.Width, h.Height, 64, 1};
        if ((!h.RunLength() && reader.Remaining() < plainBytes) ||
            !IEPictureSizeAcceptable(declared, reader.Remaining(),
                                     h.RunLength() ? 128 / (1 + unit) : kPixelsPerByteUncompressed))
            throw EInvalidGraphic("Not a valid Targa file");
    }

    // The checks above throw before this point, so a refused header leaves the graphic as it was.
    IdLength = h.IdLength;
    ColorMapType = h.ColorMapType;
    ImageType = h.ImageType;
    ColorMapFirst = h.ColorMapFirst;
    ColorMapLength = h.ColorMapLength;
    ColorMapEntrySize = h.ColorMapEntrySize;
    XOrigin = h.XOrigin;
    YOrigin = h.YOrigin;
    FileWidth = h.Width;
    FileHeight = h.Height;
    PixelDepth = h.PixelDepth;
    AlphaBits = h.Descriptor & 0x0F;
    TopToBottom = h.TopToBottom();
    RightToLeft = h.RightToLeft();
    ImageId.assign(reinterpret_cast<const char*>(id), h.IdLength);
    ColorMap = palette;
    // Without a colour map an 8-bit value is a gray level, so entry 200 becomes gray 200. ColorMap
    // was copied before this and keeps what the file held.
    if (h.ColorMapType != 1 && h.PixelDepth == 8)
        for (int32_t i = 0; i < 256; ++i) palette[static_cast<size_t>(i)] = TTgaColor{uint8_t(i), uint8_t(i), uint8_t(i), 255};
    if (h.PixelDepth == 1) {
        palette[0] = TTgaColor{0, 0, 0, 255};
        palette[1] = TTgaColor{255, 255, 255, 255};
    }

    // A file of image type 0 holds no picture.
    const int32_t width = h.ImageType == 0 ? 0 : h.Width, height = h.ImageType == 0 ? 0 : h.Height;
    fConverting = true;
    fBitmap->SetPixelFormat(pf32bit);
    fAlphaMask->SetPixelFormat(pf32bit);
    fBitmap->SetSize(width, height);
    fAlphaMask->SetSize(width, height);
    fConverting = false;
    // Run-length types lie 8 above the plain ones. Type 10 gives base 2 and SaveFormat 2 + 3 = 5,
    // the one value for which SaveToStream writes run lengths.
    const uint8_t baseType = h.ImageType > 8 ? static_cast<uint8_t>(h.ImageType - 8) : h.ImageType;
    SaveFormat = h.ImageType == 0 ? 0 : static_cast<uint8_t>(baseType + (h.RunLength() ? 3 : 0));
    HasAlpha = false;
    // A palette picture, base type 1, leaves PixelMode as it was.
    if (baseType == 2) PixelMode = h.PixelDepth == 16 ? 1 : h.PixelDepth == 32 ? 3 : 2;
    if (baseType == 3) PixelMode = 0;
    if (h.ImageType == 0) {
        reader.Release();
        if (OnChange) OnChange(this);
        return;
    }
    HasAlpha = h.PixelDepth == 32 || h.GreyWithAlpha();

    TTgaRowDecoder rows(h, palette, reader);
    std::vector<uint8_t> row(3 * static_cast<size_t>(h.Width) + 1), alpha(h.Width);
    std::vector<uint8_t> bits((h.Width + 7) / 8);
    bool complete = true;
    for (int32_t k = 0; k < h.Height && complete; ++k) {
        const bool packed = h.PixelDepth == 1;
        complete = rows.NextRow(packed ? bits.data() : row.data(), alpha.data());
        // The k-th row read need not be row k of the picture, since a file may start at the
        // bottom.
        const int32_t y = rows.TargetRow(k);
        uint8_t* d = fBitmap->ScanLine(y);
        uint8_t* m = fAlphaMask->ScanLine(y);
        for (int32_t x = 0; x < h.Width; ++x, d += 4, m += 4) {
            if (packed) {
                // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
                const uint8_t v = ((bits[static_cast<size_t>(x >> 3)] >> (7 - (x & 7))) & 1) ? 255 : 0;
                d[0] = d[1] = d[2] = v;
            } else {
                std::memcpy(d, &row[3 * static_cast<size_t>(x)], 3);
            }
            d[3] = 0;
            // Alpha goes to the mask as a gray level, 0 when the file has none; the picture's own
            // fourth byte stays 0.
            const uint8_t a = HasAlpha ? alpha[static_cast<size_t>(x)] : 0;
            m[0] = m[1] = m[2] = a;
            m[3] = 0;
        }
    }
    if (!complete) throw EInvalidGraphic("Targa file ends early");
    reader.Release();
    if (OnChange) OnChange(this);
}

// SaveFormat 5 writes 24-bit run lengths without the mask. Every other value writes plain true
// colour at the depth PixelMode gives, so a loaded gray or palette file comes out as true colour.
void TTarga::SaveToStream(TStream& stream) {
    const int32_t width = fBitmap->Width(), height = fBitmap->Height();
    // The header has 16 bits for each size.
    if (width > 65535 || height > 65535) throw EInvalidGraphic("Picture too large for a Targa file");
    TTgaHeader h;
    h.Width = static_cast<uint16_t>(width);
    h.Height = static_cast<uint16_t>(height);
    std::vector<uint8_t> out;
    if (SaveFormat == 5) {
        h.ImageType = 10;
        h.PixelDepth = 24;
    } else {
        // The loop below reads a mask row for each picture row, so the mask needs the picture's
        // size.
        if (fAlphaMask->Width() != width || fAlphaMask->Height() != height) {
            fConverting = true;
            fAlphaMask->SetSize(width, height);
            fConverting = false;
        }
        h.ImageType = 2;
        h.PixelDepth = static_cast<uint8_t>(PixelMode == 1 ? 16 : PixelMode == 3 ? 32 : 24);
        // A 32-bit file says that its fourth bytes are alpha.
        if (PixelMode == 3) h.Descriptor = 8;
    }
    uint8_t header[kTgaHeaderSize];
    h.Store(header);
    WriteAll(stream, header, kTgaHeaderSize);
    const int32_t unit = h.PixelDepth / 8;
    std::vector<uint8_t> row(static_cast<size_t>(width) * static_cast<size_t>(unit));
    // The bottom row goes first, the Targa order when the descriptor does not say otherwise.
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t* s = fBitmap->ScanLine(y);
        const uint8_t* m = SaveFormat == 5 ? nullptr : fAlphaMask->ScanLine(y);
        uint8_t* d = row.data();
        for (int32_t x = 0; x < width; ++x, s += 4, d += unit) {
            if (unit == 2) {
                // Packs 5 bits each of blue, green and red: 255, 128 and 8 give 31 + 512 + 1024 =
                // 1567, stored low byte first as 1F 06.
                const uint32_t v = (s[0] >> 3) | ((s[1] >> 3) << 5) | ((s[2] >> 3) << 10);
                d[0] = static_cast<uint8_t>(v);
                d[1] = static_cast<uint8_t>(v >> 8);
            } else {
                std::memcpy(d, s, 3);
                if (unit == 4) d[3] = m[4 * static_cast<size_t>(x)];
            }
        }
        if (SaveFormat == 5) {
            out.clear();
            // Each row is encoded on its own, so no packet runs over the end of a row.
            EncodeTgaRleRow(row.data(), width, 3, out);
            WriteAll(stream, out.data(), static_cast<int64_t>(out.size()));
        } else {
            WriteAll(stream, row.data(), static_cast<int64_t>(row.size()));
        }
    }
}

void TTarga::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead);
    LoadFromStream(file);
}

void TTarga::SaveToFile(const std::string& fileName) {
    // The last four characters are compared in capitals, so .bmp in any letter case saves the
    // picture as a bitmap, without its mask.
    std::string ext = fileName.size() >= 4 ? fileName.substr(fileName.size() - 4) : "";
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    if (ext == ".BMP") {
        fBitmap->SaveToFile(fileName);
        return;
    }
    TReplacingFileStream file(fileName);
    SaveToStream(file);
    file.Commit();
}

void TTarga::WriteData(TStream& stream) {
    // sizeof also counts the closing zero: 7 - 1 = 6.
    const uint8_t length = sizeof kClassName - 1;
    WriteAll(stream, &length, 1);
    WriteAll(stream, kClassName, length);
    // Plain 32 bits is the one form that writes the mask. Both settings stay changed after the
    // call.
    SaveFormat = 2;
    PixelMode = 3;
    SaveToStream(stream);
}

void TTarga::ReadData(TStream& stream) {
    uint8_t length = 0;
    stream.ReadBuffer(&length, 1);
    // The class name is skipped, not compared.
    stream.Seek(length, soCurrent);
    const int64_t at = stream.Position();
    uint8_t magic[2] = {};
    const bool bmp = stream.Read(magic, 2) == 2 && magic[0] == 'B' && magic[1] == 'M';
    // Both loaders start at the first byte of the picture, so the two bytes peeked at are given
    // back.
    stream.SetPosition(at);
    if (bmp)
        fBitmap->LoadFromStream(stream);
    else
        LoadFromStream(stream);
}

void TTarga::SaveToClipboardFormat(uint16_t& format, std::vector<uint8_t>& data) {
    TMemoryStream tga;
    SaveToStream(tga);
    const auto size = static_cast<uint32_t>(tga.Size());
    // The length goes in front, low byte first: 300 bytes give 2C 01 00 00.
    data = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    data.insert(data.end(), tga.Memory(), tga.Memory() + tga.Size());
    format = kClipboardFormat;
}

void TTarga::LoadFromClipboardFormat(uint16_t format, const std::vector<uint8_t>& data) {
    // Other formats, and data too short for the length field, are ignored without an error.
    if (format != kClipboardFormat || data.size() < 4) return;
    // The cast keeps a fourth byte of 128 or more from leaving the range of int when shifted by
    // 24.
    const uint32_t size = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
    // The length is believed only as far as the data reaches.
    TMemoryStream tga;
    tga.WriteBuffer(data.data() + 4, std::min<int64_t>(size, static_cast<int64_t>(data.size()) - 4));
    // Writing left the position at the end, and the load starts from the current position.
    tga.SetPosition(0);
    LoadFromStream(tga);
}
