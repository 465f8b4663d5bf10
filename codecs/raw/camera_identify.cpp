/*
 * Finds out which camera wrote a raw file and prepares the decoder state for loading it.
 * identify_camera resets the state, ParseContainers recognises the container by its first bytes
 * and collects make, model, sizes, white balance and data position, and IdentifyNamedCamera turns
 * these into a loader, a filter pattern and a colour matrix. The readers share one stream position
 * and one byte order in the state, so a nested reader that moves either has to be followed by a
 * restore. Both identification functions return true when the file is refused. AllocateRawPixels
 * comes afterwards, because it relies on the sizes, pattern and data position found here.
 */
#include "codecs/raw/camera_identify.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/raw/camera_bits.h"
#include "io/picture_size.h"

namespace {

// Text headers and directory searches that real files keep within a few kilobytes; a forged
// file must not make the identification, which runs on every unknown file, read it all.
constexpr int64_t kMaxHeaderSearch = int64_t{1} << 20;

// A zero divisor gives 0, the same value ResetRawDecoderState leaves in stored_red and
// stored_blue, so a broken pair of numbers never becomes an infinity.
float Ratio(double a, double b) { return b != 0 ? static_cast<float>(a / b) : 0.0f; }

// A position equal to the file size is already outside, since no byte can be read there.
bool InFile(const TRawDecoderState& st, int64_t position) { return position >= 0 && position < st.input.Size(); }

// Reads a 64-byte text field at a position; the field always ends with a zero.
void ReadTextField(TRawDecoderState& st, int64_t position, char (&field)[64]) {
    // The buffer starts zeroed and takes 63 bytes at most, so its last byte stays the terminator
    // even when the field in the file has none. The stream is left behind the text; directory
    // loops seek back themselves.
    char buffer[64] = {};
    st.input.Seek(position);
    st.input.Read(buffer, 63);
    CopyText(field, sizeof field, buffer);
}

// Reads the two bytes directly instead of through read_u16, because the byte order is not known
// yet. Both marks consist of two equal bytes, "II" giving 0x4949 and "MM" giving 0x4D4D, so the
// order of assembly does not matter for them.
uint16_t ReadOrder(TRawDecoderState& st) {
    uint8_t b[2] = {};
    st.input.Read(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

// ---------------------------------------------------------------------------------------
// TIFF

// A directory entry: the value is a 16-bit one (followed by 2 ignored bytes) for SHORT
// values of count below 3, else 32-bit; it is also the offset of the entry's data.
struct TTiffEntry {
    uint16_t tag = 0, type = 0;
    uint32_t count = 0, value = 0;
};

// Both branches consume 12 bytes in total, which keeps the entry loops in step. The short case
// needs its own read: in a big-endian file a SHORT 5 is stored as 00 05 followed by two ignored
// bytes, and a 32-bit read would make it 0x00050000.
TTiffEntry ReadTiffEntry(TRawDecoderState& st) {
    TTiffEntry e;
    e.tag = read_u16(st);
    e.type = read_u16(st);
    e.count = read_u32(st);
    if (e.type == 3 && e.count < 3) {
        e.value = read_u16(st);
        read_u16(st);
    } else {
        e.value = read_u32(st);
    }
    return e;
}

// What one ParseTiff call carries from directory to directory. Nothing is cleared between
// directories, so a directory without a size or strip entry leaves the earlier value standing.
struct TTiffWalk {
    // File position that the offsets in the entries count from: 0 for a plain TIFF file, 48 for
    // one behind the "\0MRM" header.
    int64_t base = 0;
    int32_t width = 0, height = 0;     // of the directory walked last
    int64_t stripFirst = 0;            // the first 32-bit value at the strip offsets
    int64_t stripEntryValue = 0;       // the strip offsets entry's own value
    // One guard serves the main directories, the sub-directories, Exif and the maker note, so its
    // limits apply to the walk as a whole and not to each directory anew.
    TWalkGuard guard;
};

// Reads white balance and curve position from a maker's private directory. The first bytes choose
// the layout: a complete TIFF header at byte 10 with its own byte order and offset base, a
// directory behind an 8-byte name, or a directory at once. In the last two the base stays 0 and
// entry values are taken as file positions.
void ParseMakerNote(TRawDecoderState& st, int64_t position, TWalkGuard& guard) {
    const uint16_t fileOrder = st.byte_order;
    char buf[10] = {};
    st.input.Seek(position);
    st.input.Read(buf, 10);
    int64_t base = 0, directory = 0;
    if (std::strncmp(buf, "Nikon", 5) == 0) {
        base = position + 10;
        st.input.Seek(base);
        st.byte_order = ReadOrder(st);
        read_u16(st);
        directory = base + read_u32(st);
    } else if (std::strncmp(buf, "OLYMP", 5) == 0) {
        directory = position + 8;
    } else {
        directory = position;
    }
    // The embedded header may already have changed the byte order, so this early exit has to put
    // back the file's order just as the normal end does.
    if (!InFile(st, directory)) {
        st.byte_order = fileOrder;
        return;
    }
    st.input.Seek(directory);
    int32_t entries = read_u16(st);
    while (entries-- > 0 && !st.input.AtEnd() && guard.NextEntry()) {
        const TTiffEntry e = ReadTiffEntry(st);
        // The cases below move the stream freely; this position, just behind the entry, is where
        // the loop resumes.
        const int64_t save = st.input.Tell();
        const int64_t data = base + e.value;
        st.input.Seek(data);
        switch (e.tag) {
        case 12: {
            // Declarators are initialised from left to right, so a to d follow the file. Reading
            // them inside the argument lists of Ratio would leave their order unspecified.
            const double a = read_u32(st), b = read_u32(st), c = read_u32(st), d = read_u32(st);
            st.stored_red = Ratio(a, b);
            st.stored_blue = Ratio(c, d);
            break;
        }
        case 140: st.curve_position = data + 2112; break;
        case 150: st.curve_position = data + 2; break;
        case 151:
            // These models are compared in the form the file stores them, with maker prefix and
            // any trailing blank, since CleanNames runs only after the containers are parsed. The
            // model entry must therefore have been walked before the entry that leads here.
            if (TextEquals(st.model, "NIKON D100 ")) {
                st.input.Seek(data + 72);
                // The multipliers are fixed-point numbers with 8 fraction bits: a stored 384
                // becomes 1.5.
                st.stored_red = read_u16(st) / 256.0f;
                st.stored_blue = read_u16(st) / 256.0f;
            } else if (TextEquals(st.model, "NIKON D2H")) {
                st.input.Seek(data + 10);
                const double a = read_u16(st), b = read_u16(st), c = read_u16(st), d = read_u16(st);
                st.stored_red = Ratio(a, b);
                // Here the blue pair is stored the other way round from the next model, hence d
                // over c instead of c over d.
                st.stored_blue = Ratio(d, c);
            } else if (TextEquals(st.model, "NIKON D70")) {
                st.input.Seek(data + 20);
                const double a = read_u16(st), b = read_u16(st), c = read_u16(st), d = read_u16(st);
                st.stored_red = Ratio(a, b);
                st.stored_blue = Ratio(c, d);
            }
            break;
        case 4119: st.stored_red = e.value / 256.0f; break;
        case 4120: st.stored_blue = e.value / 256.0f; break;
        default: break;
        }
        st.input.Seek(save);
    }
    // The caller goes on reading its own directory, which is in the file's order and not in the
    // note's.
    st.byte_order = fileOrder;
}

// Looks in the Exif directory for the maker note alone. The make is compared by its beginning
// because it is still the full stored text, and it must have been read from the main directory
// before.
void ParseExif(TRawDecoderState& st, int64_t position, int64_t base, TWalkGuard& guard) {
    st.input.Seek(position);
    int32_t entries = read_u16(st);
    while (entries-- > 0 && !st.input.AtEnd() && guard.NextEntry()) {
        const TTiffEntry e = ReadTiffEntry(st);
        const int64_t save = st.input.Tell();
        if (e.tag == 37500 && (TextStartsWith(st.make, "NIKON") || TextStartsWith(st.make, "OLYMPUS")))
            ParseMakerNote(st, base + e.value, guard);
        st.input.Seek(save);
    }
}

// A sub-directory holds the raw picture's own sizes and offsets.
void ParseShortDirectory(TRawDecoderState& st, TTiffWalk& walk, int64_t position) {
    // A position outside the file, or one the guard refuses, leaves the state as it was.
    if (!InFile(st, position) || !walk.guard.Enter(position)) return;
    st.input.Seek(position);
    int32_t entries = read_u16(st);
    while (entries-- > 0 && !st.input.AtEnd() && walk.guard.NextEntry()) {
        const TTiffEntry e = ReadTiffEntry(st);
        const int64_t save = st.input.Tell();
        switch (e.tag) {
        // Sizes go straight into the state, whereas ParseTiff keeps those of the main directories
        // in the walk. With several sub-directories the one read last wins.
        case 256: st.stored_width = static_cast<int32_t>(e.value); break;
        case 257: st.stored_height = static_cast<int32_t>(e.value); break;
        case 259: st.compression_tag = static_cast<int32_t>(e.value); break;
        case 262: st.photometric_tag = static_cast<int32_t>(e.value); break;
        case 273:
            // With a single strip the entry's value is the data offset itself; with several it
            // points to a list of offsets, whose first one is taken as the start of the data.
            if (e.count == 1) {
                st.raw_data_position = walk.base + e.value;
            } else {
                st.input.Seek(walk.base + e.value);
                st.raw_data_position = walk.base + read_u32(st);
            }
            break;
        case 291:
            st.curve_position = walk.base + e.value;
            // Capped before the cast, as a larger count would turn negative in the signed field.
            st.curve_count = static_cast<int32_t>(std::min<uint32_t>(e.count, 0x7FFFFFFF));
            break;
        default: break;
        }
        st.input.Seek(save);
    }
}

// Follows the chain of directories from the header at base, gathering values, and applies the
// maker-specific corrections once the chain has ended, when make, sizes and strip positions are
// all known.
void ParseTiff(TRawDecoderState& st, int64_t base) {
    TTiffWalk walk;
    walk.base = base;
    st.input.Seek(base);
    st.byte_order = ReadOrder(st);
    read_u16(st);
    int64_t offset = read_u32(st);
    // The chain ends at a zero offset, at one outside the file, or when the guard refuses the
    // directory, which also covers chains that would otherwise not finish.
    while (offset != 0 && InFile(st, base + offset) && walk.guard.Enter(base + offset)) {
        st.input.Seek(base + offset);
        int32_t entries = read_u16(st);
        while (entries-- > 0 && !st.input.AtEnd() && walk.guard.NextEntry()) {
            const TTiffEntry e = ReadTiffEntry(st);
            const int64_t save = st.input.Tell();
            const int64_t data = base + e.value;
            switch (e.tag) {
            case 17: st.stored_red = e.value / 256.0f; break;
            case 18: st.stored_blue = e.value / 256.0f; break;
            case 256: walk.width = static_cast<int32_t>(e.value); break;
            case 257: walk.height = static_cast<int32_t>(e.value); break;
            case 271: ReadTextField(st, data, st.make); break;
            case 272: ReadTextField(st, data, st.model); break;
            case 273:
                // One strip's offset stands in the entry itself; several are listed at it.
                if (e.count == 1) {
                    walk.stripFirst = data;
                } else {
                    st.input.Seek(data);
                    walk.stripFirst = base + read_u32(st);
                }
                // Kept next to stripFirst because the two differ with several strips: if the
                // entry's value is 1000, this is base + 1000, while stripFirst is base plus the
                // number stored at that place.
                walk.stripEntryValue = data;
                break;
            case 291:
                st.curve_position = data;
                st.curve_count = static_cast<int32_t>(std::min<uint32_t>(e.count, 0x7FFFFFFF));
                break;
            case 305: {
                char software[64] = {};
                ReadTextField(st, data, software);
                // With an empty make IdentifyNamedCamera refuses the file, unless a later entry or
                // the size test at the end of this function fills it again.
                if (TextStartsWith(software, "Adobe")) st.make[0] = 0;
                break;
            }
            case 324:
                CopyText(st.make, sizeof st.make, "Leaf");
                // Takes the sizes gathered so far, so the width and height entries must come
                // before this one in the walk.
                st.stored_width = walk.width;
                st.stored_height = walk.height;
                if (e.count < 2) {
                    st.raw_data_position = data;
                } else {
                    st.input.Seek(data);
                    st.raw_data_position = base + read_u32(st);
                }
                break;
            case 330:
                // A single sub-directory is given by the value itself; several are given by a list
                // of 32-bit offsets at data, so number 2, counted from 0, is read at data + 8.
                if (e.count < 2) {
                    ParseShortDirectory(st, walk, data);
                } else {
                    const uint32_t n = TextEquals(st.make, "Kodak") ? std::min<uint32_t>(e.count, 2) : e.count;
                    for (uint32_t i = 0; i < n && i < static_cast<uint32_t>(kMaxDirectories); ++i) {
                        st.input.Seek(data + 4 * static_cast<int64_t>(i));
                        const int64_t sub = base + read_u32(st);
                        // Once the stream has reached its end, the offset just read is dropped and
                        // the rest of the list is not tried.
                        if (st.input.AtEnd()) break;
                        ParseShortDirectory(st, walk, sub);
                    }
                }
                break;
            case 33405: ReadTextField(st, data, st.second_model); break;
            case 34665: ParseExif(st, data, base, walk.guard); break;
            default: break;
            }
            // Besides leading to the next entry, this puts the stream behind the last one, exactly
            // where the offset of the next directory is read after the loop.
            st.input.Seek(save);
        }
        offset = read_u32(st);
    }
    if (TextStartsWith(st.make, "OLYMPUS")) {
        // Cuts the make to its first seven letters, dropping whatever company text follows.
        st.make[7] = 0;
        st.stored_width = walk.width;
        // Rounds an odd height up to an even one: 1925 becomes 1926, 1926 stays.
        st.stored_height = walk.height + (walk.height & 1);
        st.raw_data_position = walk.stripFirst;
    }
    // For this maker the strip entry's own value is the data position, whatever its count. It
    // replaces what a sub-directory may have set.
    if (TextEquals(st.make, "Canon") && !TextEquals(st.model, "EOS D2000C"))
        st.raw_data_position = walk.stripEntryValue;
    // A file without a make, or whose make the software entry cleared, can still be recognised by
    // its square size. This has to follow the directory loop, which settles both conditions.
    if (st.make[0] == 0 && walk.width == 680 && walk.height == 680) {
        CopyText(st.make, sizeof st.make, "Imacon");
        CopyText(st.model, sizeof st.model, "Ixpress");
    }
}

// ---------------------------------------------------------------------------------------
// CIFF

void ReadCameraBalance(TRawDecoderState& st, int64_t position) {
    // Red is the second value over the first and blue the third over the fourth: 512, 1024, 600,
    // 400 give 2.0 and 1.5.
    st.input.Seek(position);
    const double first = read_u16(st);
    if (first != 0) {
        const double second = read_u16(st);
        st.stored_red = static_cast<float>(second / first);
    } else {
        st.stored_red = 0;
    }
    const double a = read_u16(st), b = read_u16(st);
    // A zero divisor leaves the third value undivided instead of producing an infinity.
    st.stored_blue = b != 0 ? static_cast<float>(a / b) : static_cast<float>(a);
}

// The white block's header; its samples are scrambled with masks of the camera's format
// that this decoder does not know, so a camera that needs the block cannot be loaded.
void ReadWhiteBlock(TRawDecoderState& st, int64_t position) {
    // Sets the unsupported text only when the marker, the following non-zero value and a depth of
    // 10 or 12 all fit; any other content leaves the state untouched.
    st.input.Seek(position);
    read_u16(st);
    if (read_u32(st) != 0x00080008) return;
    if (read_u32(st) == 0) return;
    const uint32_t depth = read_u16(st);
    if (depth != 10 && depth != 12) return;
    st.unsupported = "the Canon white sample block";
}

// The balance index comes from record 0x102A and selects the data in several other records. It
// lives here, outside the recursion, so that an index found in one nested directory reaches
// records in another that are read later.
struct TCiffWalk {
    int32_t balanceIndex = 0;
    TWalkGuard guard;
};

// Walks one block, whose last 4 bytes hold the offset of its directory, counted from the block's
// start. With start 26 and length 1000 the pointer is read at 1022; if it says 900, the directory
// is at 926. A record is 10 bytes long: type, length and offset.
void ParseCiff(TRawDecoderState& st, TCiffWalk& walk, int64_t start, int64_t length, int32_t depth) {
    // Limits the recursion, and a block shorter than 4 bytes has no room for the directory
    // pointer.
    if (depth > kMaxDirectoryDepth || length < 4) return;
    st.input.Seek(start + length - 4);
    const int64_t directory = start + read_u32(st);
    if (!InFile(st, directory) || !walk.guard.Enter(directory)) return;
    st.input.Seek(directory);
    int32_t entries = read_u16(st);
    while (entries-- > 0 && !st.input.AtEnd() && walk.guard.NextEntry()) {
        const uint32_t type = read_u16(st);
        const int64_t len = read_u32(st);
        const int64_t data = start + read_u32(st);
        const int64_t save = st.input.Tell();
        switch (type) {
        case 0x080A: {
            ReadTextField(st, data, st.make);
            // The model text follows directly behind the zero that ends the make: a make of 5
            // letters puts it at data + 6.
            ReadTextField(st, data + static_cast<int64_t>(std::strlen(st.make)) + 1, st.model);
            break;
        }
        case 0x102A:
            st.input.Seek(data + 14);
            walk.balanceIndex = read_u16(st);
            // Moving 6 to 7 keeps these two models out of the special handling of index 6 in
            // record 0x102C. It works only if the record with the names was read before this one.
            if ((TextEquals(st.model, "Canon EOS DIGITAL REBEL") || TextEquals(st.model, "Canon EOS 300D DIGITAL")) &&
                walk.balanceIndex == 6)
                walk.balanceIndex = 7;
            break;
        case 0x102C:
            if (TextEquals(st.model, "Canon PowerShot G1") || TextEquals(st.model, "Canon PowerShot Pro90 IS")) {
                st.input.Seek(data + 120);
                // The values are stored in the order [0][1], [0][0], [1][0], [1][1]. Each is
                // shifted up by 4 bits and cut to 16, so 0x0123 becomes 0x1230.
                st.canon_white_block[0][1] = static_cast<uint16_t>(read_u16(st) << 4);
                st.canon_white_block[0][0] = static_cast<uint16_t>(read_u16(st) << 4);
                st.canon_white_block[1][0] = static_cast<uint16_t>(read_u16(st) << 4);
                st.canon_white_block[1][1] = static_cast<uint16_t>(read_u16(st) << 4);
            } else {
                st.input.Seek(data + 100);
                // The 32-bit read happens only for index 6, and ReadCameraBalance seeks anew, so
                // it does not disturb the other path. Index 15 sets no balance here but makes a
                // later 0x1030 record go to ReadWhiteBlock, which wants an index above 14.
                if (walk.balanceIndex == 6 && read_u32(st) == 0)
                    walk.balanceIndex = 15;
                else
                    ReadCameraBalance(st, data + 100);
            }
            break;
        case 0x0032:
            if (TextEquals(st.model, "Canon EOS D30")) {
                static constexpr int32_t kSlot[6] = {1, 2, 3, 4, 5, 1};
                // Index 2, for example, selects slot 3, whose values start at data + 104; an index
                // outside the table falls back to slot 0.
                const int32_t slot = walk.balanceIndex >= 0 && walk.balanceIndex < 6 ? kSlot[walk.balanceIndex] : 0;
                // Fills the balance only while red is still 0, so a value from an earlier record
                // is kept.
                if (st.stored_red == 0) ReadCameraBalance(st, data + 80 + 8 * slot);
            } else {
                ReadCameraBalance(st, data + 72);
            }
            break;
        case 0x10A9: {
            int32_t index = walk.balanceIndex;
            if (TextEquals(st.model, "Canon EOS 10D")) {
                static constexpr int32_t kMap[10] = {0, 1, 3, 4, 5, 6, 0, 0, 2, 8};
                // The table translates the index into the order of this model's stored groups:
                // index 2 becomes 3 and is read at data + 26. Other models use the index as it is.
                index = index >= 0 && index < 10 ? kMap[index] : 0;
            }
            st.input.Seek(data + 2 + 8 * static_cast<int64_t>(index));
            const double a = read_u16(st), b = read_u16(st), c = read_u16(st), d = read_u16(st);
            st.stored_red = Ratio(a, b);
            st.stored_blue = Ratio(d, c);
            break;
        }
        case 0x1030:
            if (walk.balanceIndex > 14) ReadWhiteBlock(st, data);
            break;
        case 0x1031:
            st.input.Seek(data + 2);
            st.stored_width = read_u16(st);
            st.stored_height = read_u16(st);
            break;
        case 0x1835:
            st.input.Seek(data);
            st.canon_table_index = static_cast<int32_t>(std::min<uint32_t>(read_u32(st), 0x7FFFFFFF));
            break;
        default:
            // The upper byte of the type marks a nested block. Its data position becomes the new
            // start, so offsets inside it count from there: type 0x300A, shifted by 8, gives 0x30.
            if ((type >> 8) == 0x28 || (type >> 8) == 0x30) ParseCiff(st, walk, data, len, depth + 1);
            break;
        }
        st.input.Seek(save);
    }
}

// ---------------------------------------------------------------------------------------
// The other containers

void ParseNucoreHeader(TRawDecoderState& st) {
    // Expects the caller to have set the model and the starting data position, because the offset
    // from the header is added to that position rather than replacing it. Sizes follow at bytes 18
    // and 22.
    CopyText(st.make, sizeof st.make, "Nucore");
    st.byte_order = 0x4949;
    st.input.Seek(10);
    st.raw_data_position += read_u32(st);
    read_u32(st);
    st.stored_width = static_cast<int32_t>(read_u32(st));
    st.stored_height = static_cast<int32_t>(read_u32(st));
    // The model begins with 'B' only when the "BM" branch set it. For this width the row length is
    // one more than the header says, and taking off 4096 cancels the start value of that branch.
    if (st.model[0] == 'B' && st.stored_width == 2597) {
        st.stored_width = 2598;
        st.raw_data_position -= 4096;
    }
}

// Reads blanks, one sign and digits, and ignores what follows: "  -12ab" gives -12, and a text
// without digits gives 0.
int32_t LeadingNumber(const char* text) {
    int64_t v = 0;
    bool negative = false;
    while (*text == ' ') ++text;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    while (*text >= '0' && *text <= '9' && v < 0x7FFFFFFF) v = v * 10 + (*text++ - '0');
    // The loop stops once the value reaches the 32-bit maximum, but the last digit may have
    // carried it beyond, up to about ten times as much. That still fits 64 bits and is clamped
    // here.
    v = std::min<int64_t>(v, 0x7FFFFFFF);
    return static_cast<int32_t>(negative ? -v : v);
}

// Reads a text header made of 128-byte records of the form key=value, up to the record "EOHD" or
// the search limit. Records without an equals sign are skipped.
void ParseRollei(TRawDecoderState& st) {
    int64_t tx = 0, ty = 0;
    for (int64_t at = 0; at < std::min(st.input.Size(), kMaxHeaderSearch); at += 128) {
        // One byte longer than a record and zeroed, so that strchr and the text comparisons stop
        // even in a record without a terminator.
        char record[129] = {};
        st.input.Seek(at);
        st.input.Read(record, 128);
        if (std::strncmp(record, "EOHD", 4) == 0) break;
        char* value = std::strchr(record, '=');
        if (value == nullptr) continue;
        *value++ = 0;
        // The equals sign has just been overwritten with a zero, so record holds the key alone.
        // Keys keep their padding, which is why the shorter ones are compared with trailing
        // blanks.
        if (TextEquals(record, "HDR")) st.raw_data_position = LeadingNumber(value);
        if (TextEquals(record, "X  ")) st.stored_width = LeadingNumber(value);
        if (TextEquals(record, "Y  ")) st.stored_height = LeadingNumber(value);
        if (TextEquals(record, "TX ")) tx = LeadingNumber(value);
        if (TextEquals(record, "TY ")) ty = LeadingNumber(value);
    }
    // The data starts behind a block of tx by ty two-byte items: 320 by 240 moves it by 153600
    // bytes. Added after the loop, as the records may come in any order; the factors are 64-bit,
    // so the product does not overflow.
    st.raw_data_position += tx * ty * 2;
    CopyText(st.make, sizeof st.make, "Rollei");
    CopyText(st.model, sizeof st.model, "d530flex");
}

void ParseFoveon(TRawDecoderState& st) {
    st.byte_order = 0x4949;
    const int64_t size = st.input.Size();
    // The last 4 bytes of the file hold the position of the directory.
    st.input.Seek(size - 4);
    const int64_t directory = read_u32(st);
    if (!InFile(st, directory)) return;
    st.input.Seek(directory);
    bool found = false;
    // Compares one 32-bit word after another, so the tag is found only at a multiple of 4 bytes
    // from the directory's start.
    while (!st.input.AtEnd() && st.input.Tell() < directory + kMaxHeaderSearch)
        if (read_u32(st) == 0x464D4143) {  // "CAMF"
            found = true;
            break;
        }
    if (found) {
        const int64_t block = read_u32(st);
        st.input.Seek(block + 8);
        const int64_t count = read_u32(st);
        // The texts begin behind a 24-byte header and 8 bytes per entry: 10 entries put them at
        // block + 104.
        const int64_t strings = block + count * 8 + 24;
        if (strings >= 0 && strings < directory && directory <= size) {
            std::vector<char> text;
            try {
                // Room for one character per two bytes plus the final zero, which is the most the
                // loop below adds. The later push_back calls therefore never allocate, and this is
                // the one place where memory can run out.
                text.reserve(static_cast<size_t>((std::min(directory - strings, kMaxHeaderSearch)) / 2 + 1));
            } catch (const std::bad_alloc&) {
                RaiseRawOutOfMemory("parse_foveon");
            }
            st.input.Seek(strings);
            const int64_t end = std::min(directory, strings + kMaxHeaderSearch);
            // Characters are stored in 16 bits each; the low byte is enough for comparing with the
            // plain names below.
            for (int64_t at = strings; at + 1 < end; at += 2) text.push_back(static_cast<char>(read_u16(st) & 0xFF));
            // Ends the last text even when the block is cut off, so strlen stays within the
            // vector.
            text.push_back(0);
            // Names and values follow one another, each ending with a zero character.
            size_t i = 0;
            while (i < text.size()) {
                const char* name = text.data() + i;
                i += std::strlen(name) + 1;
                // A last name without a value is dropped.
                if (i >= text.size()) break;
                const char* value = text.data() + i;
                i += std::strlen(value) + 1;
                if (TextEquals(name, "CAMMANUF")) CopyText(st.make, sizeof st.make, value);
                if (TextEquals(name, "CAMMODEL")) CopyText(st.model, sizeof st.model, value);
            }
        }
    }
    // The sizes stand at a fixed place and are read even when no tag or no usable text was found.
    st.input.Seek(248);
    st.stored_width = static_cast<int32_t>(std::min<uint32_t>(read_u32(st), 0x7FFFFFFF));
    st.stored_height = static_cast<int32_t>(std::min<uint32_t>(read_u32(st), 0x7FFFFFFF));
}

struct TSizeEntry {
    int64_t size;
    const char* make;
    const char* model;
};

// Files recognised by nothing but their exact length in bytes. ParseContainers looks here last,
// and only when by_extension is set.
constexpr TSizeEntry kFileSizes[] = {
    {62464, "Kodak", "DC20"},          {124928, "Kodak", "DC20"},       {2465792, "NIKON", "E950"},
    {2940928, "NIKON", "E2100"},       {4771840, "NIKON", "E990"},      {5865472, "NIKON", "E4500"},
    {5869568, "NIKON", "E4300"},       {787456, "Creative", "PC-CAM 600"}, {1976352, "Casio", "QV-2000UX"},
    {3217760, "Casio", "QV-3*00EX"},   {6218368, "Casio", "QV-5700"},   {7684000, "Casio", "QV-4000"},
    {9313536, "Casio", "EX-P600"},     {4841984, "Pentax", "Optio S"},  {6114240, "Pentax", "Optio S4"},
    {12582980, "Sinar", ""},
};

// Reads the container's texts and values; true for a CIFF file.
bool ParseContainers(TRawDecoderState& st) {
    // The order of the tests below matters. The "MMMM" signature and the CIFF header both begin
    // with a valid TIFF byte-order mark, so they must be tried before the plain TIFF branch, which
    // would otherwise take them.
    st.input.Seek(0);
    st.byte_order = ReadOrder(st);
    const int64_t headerLength = read_u32(st);
    // Zeroed, so in a file shorter than 32 bytes the comparisons see zeros. The farthest one, 7
    // bytes from offset 25, just fits.
    uint8_t head[32] = {};
    st.input.Seek(0);
    st.input.Read(head, 32);
    const int64_t fileSize = st.input.Size();
    const bool tiffOrder = st.byte_order == 0x4949 || st.byte_order == 0x4D4D;
    static constexpr uint8_t kPhaseOne[] = {'M', 'M', 'M', 'M', 'R', 'a', 'w', 'T'};
    // The span is limited to the bytes that the file really has.
    const int64_t phaseOne = find_bytes(std::span<const uint8_t>(head, std::min<int64_t>(fileSize, 32)), kPhaseOne);

    if (phaseOne >= 0) {
        CopyText(st.make, sizeof st.make, "Phase One");
        st.raw_data_position = phaseOne;
        st.input.Seek(phaseOne + 8);
        const int64_t skip = read_u32(st);
        st.input.Skip(skip + 136);
        st.stored_width = static_cast<int32_t>(read_u32(st));
        st.input.Skip(12);
        st.stored_height = static_cast<int32_t>(read_u32(st));
    } else if (tiffOrder && std::memcmp(head + 6, "HEAPCCDR", 8) == 0) {
        st.raw_data_position = headerLength;
        TCiffWalk walk;
        ParseCiff(st, walk, headerLength, fileSize - headerLength, 0);
        // Minus one can be told apart both from 0, which means no value, and from the ratios read
        // elsewhere, which are not negative.
        if (walk.balanceIndex == 0 && TextEquals(st.model, "Canon EOS D30")) st.stored_red = -1;
        return true;
    } else if (tiffOrder) {
        ParseTiff(st, 0);
        // ParseTiff keeps main-directory sizes in its walk, so a zero width here means that no
        // sub-directory described a raw picture. Clearing the make lets the file be refused.
        if (TextStartsWith(st.make, "NIKON") && st.stored_width == 0) st.make[0] = 0;
    } else if (std::memcmp(head, "\0MRM", 4) == 0) {
        // Comes first because the reads that follow use the byte order taken from the embedded
        // TIFF header, and because the sizes, position and balance read afterwards are meant to
        // replace the TIFF ones.
        ParseTiff(st, 48);
        st.input.Seek(4);
        st.raw_data_position = static_cast<int64_t>(read_u32(st)) + 8;
        st.input.Seek(24);
        st.stored_height = read_u16(st);
        st.stored_width = read_u16(st);
        st.input.Seek(12);
        // Two blocks are stepped over by their stored lengths to reach the four balance values.
        const int64_t first = read_u32(st);
        st.input.Skip(first + 4);
        const int64_t second = read_u32(st);
        st.input.Skip(second + 12);
        const double a = read_u16(st), b = read_u16(st), c = read_u16(st), d = read_u16(st);
        st.stored_red = Ratio(a, b);
        st.stored_blue = Ratio(d, c);
    } else if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xE1 &&
               std::memcmp(head + 6, "Exif", 4) == 0) {
        st.input.Seek(4);
        // The segment length is stored at byte 4 and counts itself, so length + 4 is the position
        // right behind the segment. An ordinary JPEG has the 0xFF of its next marker there and is
        // left alone; anything else is parsed as TIFF from byte 12.
        st.input.Seek(static_cast<int64_t>(read_u16(st)) + 4);
        if (st.input.GetByte() != 0xFF) ParseTiff(st, 12);
    } else if (head[0] == 'B' && head[1] == 'M') {
        st.raw_data_position = 4096;
        st.byte_order = 0x4949;
        st.input.Seek(38);
        const uint32_t x = read_u32(st), y = read_u32(st);
        if (x == 2834 && y == 2834) {
            CopyText(st.model, sizeof st.model, "BMQ");
            ParseNucoreHeader(st);
        }
    } else if (head[0] == 'B' && head[1] == 'R') {
        CopyText(st.model, sizeof st.model, "RAW");
        ParseNucoreHeader(st);
    } else if (std::memcmp(head + 25, "ARECOYK", 7) == 0) {
        CopyText(st.make, sizeof st.make, "CONTAX");
        CopyText(st.model, sizeof st.model, "N DIGITAL");
    } else if (std::memcmp(head, "FUJIFILM", 8) == 0) {
        st.input.Seek(84);
        ParseTiff(st, static_cast<int64_t>(read_u32(st)) + 12);
        // ParseTiff has left the order of the embedded TIFF in the state, while the offset at byte
        // 100 belongs to the outer header, which is big-endian.
        st.byte_order = 0x4D4D;
        st.input.Seek(100);
        st.raw_data_position = read_u32(st);
    } else if (std::memcmp(head, "DSC-Image", 9) == 0) {
        ParseRollei(st);
    } else if (std::memcmp(head, "FOVb", 4) == 0) {
        ParseFoveon(st);
    } else if (st.by_extension) {
        for (const TSizeEntry& e : kFileSizes)
            if (e.size == fileSize) {
                CopyText(st.make, sizeof st.make, e.make);
                CopyText(st.model, sizeof st.model, e.model);
            }
    }
    return false;
}

// The maker names the file's make text is reduced to; the last one found wins.
constexpr const char* kMakerNames[] = {"Canon", "NIKON", "Kodak", "PENTAX", "MINOLTA", "Minolta", "Konica"};

// Brings make and model into the short form that the later comparisons use. It must run after the
// containers, whose own comparisons expect the stored texts.
void CleanNames(TRawDecoderState& st) {
    for (const char* name : kMakerNames)
        if (std::strstr(st.make, name) != nullptr) CopyText(st.make, sizeof st.make, name);
    // The capital spelling does not match the list above; both texts are cut to 16 characters
    // before trailing blanks are removed.
    if (TextStartsWith(st.make, "KODAK")) st.make[16] = st.model[16] = 0;
    for (char* text : {st.make, st.model}) {
        size_t n = std::strlen(text);
        while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
    }
    const size_t n = std::strlen(st.make);
    if (n > 0 && std::strncmp(st.model, st.make, n) == 0) {
        // Skips the make and the separator behind it: with a make of 5 letters, a model of 10
        // keeps its last 4. The minimum covers a model equal to the make, which becomes empty
        // instead of being read past its end.
        const size_t cut = std::min<size_t>(n + 1, std::strlen(st.model));
        // The remainder overlaps its destination, so it goes through a separate buffer.
        char rest[64] = {};
        CopyText(rest, sizeof rest, st.model + cut);
        CopyText(st.model, sizeof st.model, rest);
    }
}

// The Nikon compressed test: compression 34713, and for the D100 (which also writes
// uncompressed data under that value) a non-zero byte among every 16th of its first 256.
bool NikonIsCompressed(TRawDecoderState& st) {
    if (st.compression_tag != 34713) return false;
    // The short name is right here, since CleanNames has already removed the maker prefix and the
    // trailing blank.
    if (!TextEquals(st.model, "D100")) return true;
    uint8_t test[256] = {};
    st.input.Seek(st.raw_data_position);
    st.input.Read(test, 256);
    // Looks at 16 bytes, numbers 15, 31 and so on up to 255. Bytes missing at the end of the file
    // count as zero.
    for (int32_t i = 15; i < 256; i += 16)
        if (test[i] != 0) return true;
    return false;
}

// The four-colour response: how each camera colour answers in red, green and blue.
constexpr float kFourColourResponse[4][3] = {
    {0.11f, 0.86f, 0.08f}, {0.50f, 0.29f, 0.51f}, {0.11f, 0.92f, 0.75f}, {0.81f, 0.98f, 0.08f}};

}  // namespace

// Four camera colours to three outputs have no unique inverse. So each colour is left out in turn,
// the remaining 3 x 3 system is inverted, and the four solutions are added up in the columns of
// the colours they used. The row scaling at the end also removes the factor that comes from
// adding.
void BuildFourColourMatrix(TRawDecoderState& st) {
    std::memset(st.colour_matrix, 0, sizeof st.colour_matrix);
    for (int32_t g = 0; g < 4; ++g) {
        double work[3][6] = {};
        int32_t colourOf[3];
        for (int32_t a = 0, c = 0; c < 4; ++c) {
            if (c == g) continue;
            // Remembers which camera colour stands in which row: with g = 1 the rows 0, 1, 2 are
            // colours 0, 2, 3.
            colourOf[a] = c;
            for (int32_t i = 0; i < 3; ++i) work[a][i] = kFourColourResponse[c][i];
            ++a;
        }
        // Gauss-Jordan without pivoting on [M | I], M's rows being the colours' responses.
        for (int32_t i = 0; i < 3; ++i) work[i][3 + i] = 1;
        for (int32_t i = 0; i < 3; ++i) {
            // Copied first, because the loop overwrites this very element while dividing the row;
            // the factor f below is copied for the same reason.
            const double d = work[i][i];
            for (int32_t j = 0; j < 6; ++j) work[i][j] /= d;
            for (int32_t k = 0; k < 3; ++k) {
                if (k == i) continue;
                const double f = work[k][i];
                for (int32_t j = 0; j < 6; ++j) work[k][j] -= f * work[i][j];
            }
        }
        // Row a of M is colour c_a: column a of the inverse belongs to camera colour c_a.
        for (int32_t i = 0; i < 3; ++i)
            for (int32_t a = 0; a < 3; ++a) st.colour_matrix[i][colourOf[a]] += static_cast<float>(work[i][3 + a]);
    }
    // Scales each row to a sum of 1, so equal values in all four camera colours give that same
    // value in red, green and blue.
    for (auto& row : st.colour_matrix) {
        float sum = 0;
        for (float v : row) sum += v;
        if (sum != 0)
            for (float& v : row) v /= sum;
    }
    st.matrix_in_use = true;
}

// Clears what an earlier file may have left, since the parsers write only what they find and zero
// counts as not found. Settings such as by_extension, half_size and four_colour_mode are not
// touched.
void ResetRawDecoderState(TRawDecoderState& st, TStream* stream) {
    st.input.Attach(stream);
    st.stored_height = st.stored_width = 0;
    st.foveon_sensor = false;
    std::memset(st.make, 0, sizeof st.make);
    std::memset(st.model, 0, sizeof st.model);
    std::memset(st.second_model, 0, sizeof st.second_model);
    std::memset(st.canon_white_block, 0, sizeof st.canon_white_block);
    st.stored_red = st.stored_blue = 0;
    st.raw_data_position = st.curve_position = 0;
    st.curve_count = st.compression_tag = st.photometric_tag = 0;
    st.drop_stuffed_zero = false;
    st.unsupported.clear();
    st.bit_buffer = 0;
    st.bit_count = 0;
    st.missing_bytes = 0;
    st.diagonal_layout = false;
}

bool identify_camera(TRawDecoderState& st) {
    // Attaches the stream already in use again, so the rest of the state starts fresh on the same
    // file.
    ResetRawDecoderState(st, st.input.Stream());
    const bool ciff = ParseContainers(st);
    return IdentifyNamedCamera(st, ciff);
}

// The second half of the identification, working on names and sizes already in the state. On
// success it returns false with the stream at the raw data; true means that no picture can be
// loaded.
bool IdentifyNamedCamera(TRawDecoderState& st, bool ciff) {
    CleanNames(st);
    if (st.make[0] == 0) return true;

    // Defaults for every camera, set before ApplyModelTable so that they do not overwrite what it
    // changes.
    st.loader = TRawLoader::None;
    st.height = st.stored_height;
    st.width = st.stored_width;
    st.first_row = st.first_column = 0;
    st.colour_count = 3;
    st.filter_pattern = 0x94949494;
    st.black_level = 0;
    st.cmy_sensor = st.foveon_sensor = st.matrix_in_use = false;
    std::fill(std::begin(st.multipliers), std::end(st.multipliers), 1.0f);
    std::memset(st.colour_matrix, 0, sizeof st.colour_matrix);
    st.repeat_x = st.repeat_y = 1;
    st.white_level = 0x4000;
    st.unpacked_shift = 0;
    st.unpacked_little_endian = false;
    st.canon_file = TextEquals(st.make, "Canon");
    // Files of this maker hold lossless JPEG data when the container is not CIFF; a CIFF file gets
    // its loader only if a stored width was found.
    if (st.canon_file && !ciff) {
        st.filter_pattern = 0x61616161;
        st.loader = TRawLoader::LosslessJpeg;
    } else if (ciff && st.stored_width != 0) {
        st.loader = TRawLoader::CanonCompressed;
    }
    if (TextEquals(st.make, "NIKON"))
        st.loader = NikonIsCompressed(st) ? TRawLoader::NikonCompressed : TRawLoader::NikonUncompressed;

    if (!ApplyModelTable(st)) return true;

    // Sizes come from the file as 32-bit values: a "height" that reads negative, or no
    // width at all, is no picture.
    if (st.loader == TRawLoader::None || st.height <= 0 || st.width <= 0) return true;
    // When the container gave no stored size, the stored area is taken to be the picture itself.
    if (st.stored_height == 0) st.stored_height = st.height;
    if (st.stored_width == 0) st.stored_width = st.width;
    if (st.colour_count == 4 && !st.matrix_in_use) BuildFourColourMatrix(st);
    if (st.matrix_in_use)
        for (int32_t j = 0; j < 4; ++j) {
            // Applied after the matrix has been scaled to row sums of 1, which would otherwise
            // cancel the factors.
            st.colour_matrix[0][j] *= st.red_factor;
            st.colour_matrix[2][j] *= st.blue_factor;
        }
    // Treats the greens of the two kinds of rows as separate colours, 1 and 3. It applies only to
    // three-colour sensors with a filter pattern.
    if (st.four_colour_mode && st.filter_pattern != 0 && st.colour_count == 3) {
        for (int32_t i = 0; i < 32; i += 4) {
            // A field holds two 2-bit colours. 9 is colour 1 followed by 2 and becomes 11, colour
            // 3 followed by 2; 6 is 2 followed by 1 and becomes 14, 2 followed by 3. The default
            // 0x94949494 thus turns into 0xB4B4B4B4.
            const uint32_t field = (st.filter_pattern >> i) & 15;
            if (field == 9) st.filter_pattern ^= 2u << i;   // 9 -> 11
            if (field == 6) st.filter_pattern ^= 8u << i;   // 6 -> 14
        }
        st.colour_count = 4;
        st.multipliers[3] = st.multipliers[1];
        // The green weight is halved and given to both greens, so together they count as much as
        // before: 0.6 becomes 0.3 and 0.3.
        if (st.matrix_in_use)
            for (auto& row : st.colour_matrix) row[3] = row[1] /= 2;
    }
    st.input.Seek(st.raw_data_position);
    return false;
}

void AllocateRawPixels(TRawDecoderState& st, const char* routine) {
    // From here on the value is 0 or 1 and serves as a shift. Without a filter pattern there are
    // no pattern cells to combine, so halving is switched off.
    st.half_size = st.half_size != 0 && st.filter_pattern != 0 ? 1 : 0;
    // Rounds up when halving, so an odd last row keeps its place: 1025 rows become 513.
    const int64_t h = (static_cast<int64_t>(std::max(st.height, 0)) + st.half_size) >> st.half_size;
    const int64_t w = (static_cast<int64_t>(std::max(st.width, 0)) + st.half_size) >> st.half_size;
    // Only bytes from the raw data onwards can describe pixels; a data position behind the end of
    // the file counts as none.
    const int64_t remaining = std::max<int64_t>(st.input.Size() - st.raw_data_position, 0);
    if (h <= 0 || w <= 0 || !IEPictureSizeAcceptable(TDeclaredPicture{w, h, 64, 1}, remaining, kPixelsPerByteJpeg))
        RaiseRawOutOfMemory(routine);
    // The loaders walk the whole stored area, masked columns and rows included, so it must be
    // one the data could describe too, or a forged row length keeps them reading nothing.
    const int64_t storedHeight = std::max<int64_t>(st.stored_height, st.height);
    // The larger of stored and picture size is tested, so a stored size smaller than the picture
    // cannot weaken the check.
    const int64_t storedWidth = std::max<int64_t>(st.stored_width, st.width);
    if (!IEPictureSizeAcceptable(TDeclaredPicture{storedWidth, storedHeight, 64, 1}, remaining, kPixelsPerByteJpeg))
        RaiseRawOutOfMemory(routine);
    st.work_height = static_cast<int32_t>(h);
    st.work_width = static_cast<int32_t>(w);
    // Both size checks come before this allocation, and the product is formed in 64 bits, so a
    // declared size is judged against the file before memory is requested for it.
    if (!st.pixels.Assign(static_cast<size_t>(h * w))) RaiseRawOutOfMemory(routine);
}
