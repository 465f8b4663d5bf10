// Camera identification: every container kind on a synthetic file of
// scripts/raw_fixtures.py (exiftool reading the same files back), the make and model
// clean-up, the model table's rows, the file-size table and the walks over damaged
// directory structures.
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "codecs/raw/camera_bits.h"
#include "codecs/raw/camera_loaders.h"
#include "tests/codecs/camera_raw_util.h"

namespace {

// One row for both tests over kContainers: ContainerKinds checks the sizes, position and loader,
// and AgreesWithExiftool uses the file name and the exiftool level. The stored size is the whole
// sensor as the container records it, while width, height, top and left give the picture area. For
// canon.crw that is 2312 x 1720 starting at row 6, column 12 of a stored 2376 x 1728.
struct TContainerCase {
    const char* file;
    const char* make;
    const char* model;
    int32_t storedWidth, storedHeight;
    int64_t position;  // -1: from the .offset sidecar of tifffile
    int32_t width, height, top, left;
    TRawLoader loader;
    int32_t exiftool;  // 0: exiftool does not read the container; 1: make and model; 2: and the size
};

const TContainerCase kContainers[] = {
    {"canon.crw", "Canon", "PowerShot G2", 2376, 1728, 26, 2312, 1720, 6, 12, TRawLoader::CanonCompressed, 2},
    {"minolta.mrw", "MINOLTA", "DiMAGE A1", 8, 6, 124, 8, 6, 0, 0, TRawLoader::Packed12, 2},
    {"fuji.raf", "FUJIFILM", "FinePix S5000", 2500, 2499, 251 + 11824, 2500, 2499, 0, 0, TRawLoader::FujiDiagonal, 1},
    {"sigma.x3f", "SIGMA", "SD10", 1152, 763, 0, 1136, 756, 2, 8, TRawLoader::Foveon, 1},
    {"nucore.raw", "Nucore", "RAW", 16, 12, 64, 16, 12, 0, 0, TRawLoader::Nucore, 0},
    {"nucore_bmq.raw", "Nucore", "BMQ", 2598, 1950, 8192, 2598, 1950, 0, 0, TRawLoader::Nucore, 0},
    {"rollei.rdc", "Rollei", "d530flex", 1316, 1032, 1024 + 10 * 8 * 2, 1300, 1030, 1, 6, TRawLoader::Rollei, 0},
    {"phaseone.tif", "Phase One", "H10", 4072, 2682, 0, 4012, 2672, 5, 26, TRawLoader::PhaseOne, 0},
    {"contax.raw", "CONTAX", "N DIGITAL", 3072, 2047, 6656, 3072, 2047, 0, 0, TRawLoader::Packed12, 0},
    {"kodak_dc120.kdc", "Kodak", "KODAK DC120 ZOOM DIGITAL CAMERA", 848, 976, 0, 848, 976, 0, 0, TRawLoader::KodakDc120, 0},
    {"leaf.mos", "Leaf", "Valeo 6", 48, 32, -1, 48, 32, 0, 0, TRawLoader::Unpacked, 2},
    {"kodak.tif", "KODAK", "DCS460", 12, 4, -1, 8, 4, 0, 2, TRawLoader::KodakEasy, 1},
    {"olympus.orf", "OLYMPUS", "E-10", 10, 8, -1, 10, 8, 0, 0, TRawLoader::Unpacked, 2},
    {"olympus_odd.orf", "OLYMPUS", "E-10", 10, 8, -1, 10, 8, 0, 0, TRawLoader::Unpacked, 1},
    {"nikon.nef", "NIKON", "D1X", 20, 12, -1, 4024, 12, 0, 0, TRawLoader::NikonUncompressed, 1},
};

class ContainerKinds : public ::testing::TestWithParam<TContainerCase> {};

// Runs the whole identification on the bytes of one fixture, from recognising the container to the
// model's geometry, so a failure here can come from either stage. The ModelTable tests below enter
// after the container and help to tell the two apart.
TEST_P(ContainerKinds, GiveMakeModelSizesAndDataPosition) {
    const TContainerCase& c = GetParam();
    const TRawFixtures& fx = TRawFixtures::Get();
    TRawFile f(fx.Bytes(c.file));
    // Identify returns true when it refuses a file, so false is the success case throughout these
    // tests. The assertion stops the test here because the state of a refused file says nothing
    // about the expectations below.
    ASSERT_FALSE(f.Identify()) << c.file;
    const TRawDecoderState& st = *f.st;
    EXPECT_STREQ(st.make, c.make);
    EXPECT_STREQ(st.model, c.model);
    EXPECT_EQ(st.stored_width, c.storedWidth);
    EXPECT_EQ(st.stored_height, c.storedHeight);
    // A negative position in the table is replaced by the offset recorded when the fixture was
    // written, which keeps the expectation right if the TIFF layout of the fixture moves.
    EXPECT_EQ(st.raw_data_position, c.position >= 0 ? c.position : fx.Offset(c.file));
    EXPECT_EQ(st.width, c.width);
    EXPECT_EQ(st.height, c.height);
    EXPECT_EQ(st.first_row, c.top);
    EXPECT_EQ(st.first_column, c.left);
    EXPECT_EQ(st.loader, c.loader);
    // Recording the position is not enough: identification must also leave the stream standing on
    // it, whatever directories it visited last.
    EXPECT_EQ(st.input.Tell(), st.raw_data_position);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ContainerKinds, ::testing::ValuesIn(kContainers),
                         [](const auto& info) {
                             // gtest accepts just letters, digits and underscores in parameter
                             // names, so canon.crw becomes canon_crw. Two files that differ in
                             // punctuation alone would collide, and gtest requires unique names.
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// exiftool knows most containers: its make holds ours (ours is the cleaned maker name), its
// model ends with ours, and where it reports the stored sensor its size is ours.
TEST(CameraIdentification, AgreesWithExiftool) {
    const TRawFixtures& fx = TRawFixtures::Get();
    zt_test::RequireToolOf("exiftool");
    for (const TContainerCase& c : kContainers) {
        // Rows at level 0 have nothing to compare with, so they are passed over before the tool is
        // run.
        if (c.exiftool == 0) continue;
        SCOPED_TRACE(c.file);
        const std::string out = fx.File(std::string(c.file) + ".exif");
        // Three -s options make exiftool print bare values, one to a line, in the order the tags
        // are asked for. The three getline calls below depend on that order of make, model and
        // size.
        ASSERT_EQ(std::system(("exiftool -s -s -s -Make -Model -ImageSize " + Quoted(fx.File(c.file)) + " > " +
                               Quoted(out) + " 2>/dev/null")
                                  .c_str()),
                  0);
        const std::vector<uint8_t> text = ReadFileBytes(out);
        std::istringstream lines(std::string(text.begin(), text.end()));
        std::string make, model, size;
        std::getline(lines, make);
        std::getline(lines, model);
        // Where no size is printed this read fails and leaves the string empty, which does no harm
        // because the size is compared at level 2 alone.
        std::getline(lines, size);
        TRawFile f(fx.Bytes(c.file));
        ASSERT_FALSE(f.Identify());
        EXPECT_NE(make.find(f.st->make), std::string::npos) << make;
        // Guards the subtraction in the next line: with a shorter reported model the unsigned
        // difference would wrap round and substr would throw instead of giving a readable failure.
        ASSERT_GE(model.size(), std::strlen(f.st->model));
        // Compares the tail alone, since a file's own model text may begin with the maker. For
        // "Canon PowerShot G2", 18 characters, and our "PowerShot G2", 12, the comparison starts
        // at character 6.
        EXPECT_EQ(model.substr(model.size() - std::strlen(f.st->model)), f.st->model);
        if (c.exiftool == 2) {
            // Compared with the stored size and not the picture size: for canon.crw the text must
            // be 2376x1728, not 2312x1720.
            EXPECT_EQ(size, std::to_string(f.st->stored_width) + "x" + std::to_string(f.st->stored_height));
        }
    }
}

// Both fixtures carry a balance of 2.0 for red and for blue, so one loop serves two quite
// different containers. A mix-up of red and blue would not show here, as the values are equal.
TEST(CameraIdentification, ReadsTheStoredWhiteBalanceOfCiffAndMrw) {
    const TRawFixtures& fx = TRawFixtures::Get();
    for (const char* file : {"canon.crw", "minolta.mrw"}) {
        TRawFile f(fx.Bytes(file));
        ASSERT_FALSE(f.Identify());
        EXPECT_FLOAT_EQ(f.st->stored_red, 2.0f) << file;
        EXPECT_FLOAT_EQ(f.st->stored_blue, 2.0f) << file;
    }
    TRawFile canon(fx.Bytes("canon.crw"));
    ASSERT_FALSE(canon.Identify());
    EXPECT_EQ(canon.st->canon_table_index, 1);
    // The multipliers stay apart from the balance of 2.0 read from the same file: identification
    // fills both, and ScaleChannels takes the stored pair when the camera's balance is asked for.
    EXPECT_FLOAT_EQ(canon.st->multipliers[0], 1.965f);
    EXPECT_FLOAT_EQ(canon.st->multipliers[2], 1.208f);
}

TEST(CameraIdentification, RefusesFilesThatAreNoCameraRaw) {
    const TRawFixtures& fx = TRawFixtures::Get();
    // A Nikon TIFF without the raw picture's sub-directory, and an EXIF JPEG whose header is
    // followed by an ordinary marker.
    for (const char* file : {"nikon_noraw.nef", "plain_exif.jpg"}) {
        TRawFile f(fx.Bytes(file));
        EXPECT_TRUE(f.Identify()) << file;
    }
    // A Phase One header whose stored height reads negative as a 32-bit value.
    std::vector<uint8_t> phase = {'M', 'M', 'M', 'M', 'R', 'a', 'w', 'T', 0, 0, 0, 4};
    // Pads the header with zeros so that the value 100 lies at byte 152. Twelve more zeros then
    // put the height at byte 168, and the file ends right after it at 172 bytes.
    phase.resize(152);
    for (uint8_t b : {0, 0, 0, 100}) phase.push_back(b);
    phase.resize(phase.size() + 12);
    // Big-endian 0x80000010 is -2147483632 as a signed 32-bit value. It must be refused before it
    // can serve as a size for rows or buffers.
    for (uint8_t b : {0x80, 0, 0, 0x10}) phase.push_back(b);
    TRawFile negative(phase);
    EXPECT_TRUE(negative.Identify());
    // Passing true stands for a format chosen by extension, which admits the file-size table. Even
    // so, an empty file and 1000 letters must be refused.
    TRawFile empty(std::vector<uint8_t>{});
    EXPECT_TRUE(empty.Identify(true));
    TRawFile text(std::vector<uint8_t>(1000, 'x'));
    EXPECT_TRUE(text.Identify(true));
}

// The file-size table names headerless cameras; any file of those sizes would match, so it
// is used only when the caller chose the RAW format by extension.
TEST(CameraIdentification, FileSizeTableOnlyWhenChosenByExtension) {
    // This size belongs to both the E990 and the E995, so the table alone cannot decide between
    // them and the contents have to. The same zeros serve twice, first refused without the
    // extension and then accepted with it.
    std::vector<uint8_t> zeros(4771840, 0);
    TRawFile unknown(zeros);
    EXPECT_TRUE(unknown.Identify(false));
    TRawFile e990(zeros);
    ASSERT_FALSE(e990.Identify(true));
    EXPECT_STREQ(e990.st->make, "NIKON");
    EXPECT_STREQ(e990.st->model, "E990");  // the byte statistics: 2000 zeros
    EXPECT_EQ(e990.st->filter_pattern, 0xB4B4B4B4u);
    EXPECT_TRUE(e990.st->matrix_in_use);
    std::vector<uint8_t> varied(4771840);
    // Steps of 7 modulo 256 run through all 256 byte values before repeating, because 7 is odd.
    // The bytes are therefore spread evenly, the opposite of the zero-filled file, and the same
    // size must now give the other model.
    for (size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<uint8_t>(i * 7 + 1);
    TRawFile e995(varied);
    ASSERT_FALSE(e995.Identify(true));
    EXPECT_STREQ(e995.st->model, "E995");
    EXPECT_EQ(e995.st->filter_pattern, 0xE1E1E1E1u);
    EXPECT_FLOAT_EQ(e995.st->multipliers[3], 1.035f);

    // The small Kodak DC20 file: 242 x 249 of 256-byte rows after one row and a byte, four
    // colours and its own matrix (half of each of its two tables).
    TRawFile dc20(std::vector<uint8_t>(62464, 0));
    ASSERT_FALSE(dc20.Identify(true));
    EXPECT_STREQ(dc20.st->model, "DC20");
    EXPECT_EQ(dc20.st->height, 242);
    EXPECT_EQ(dc20.st->width, 249);
    EXPECT_EQ(dc20.st->stored_width, 256);
    // One row of 256 bytes and one byte more make 257. From there 242 rows of 256 bytes end at
    // 62209, inside the 62464 bytes of the file.
    EXPECT_EQ(dc20.st->raw_data_position, 257);
    EXPECT_EQ(dc20.st->filter_pattern, 0x8D8D8D8Du);
    EXPECT_EQ(dc20.st->loader, TRawLoader::KodakEasy);
    EXPECT_FLOAT_EQ(dc20.st->colour_matrix[0][0], 1.625f);   // (2.25 + 1) / 2
    EXPECT_FLOAT_EQ(dc20.st->colour_matrix[2][1], -0.875f);  // (-1.75 + 0) / 2
    EXPECT_FLOAT_EQ(dc20.st->multipliers[3], 1.036f);
}

// A little-endian TIFF built by hand: each directory is (tag, type, count, value) entries
// followed by the next directory's offset.
struct TTiffBuilder {
    // The eight-byte TIFF header: little-endian mark, the number 42 and the offset of the first
    // directory. That offset is fixed at 8, directly behind the header, so a directory has to be
    // appended before any text.
    std::vector<uint8_t> bytes{'I', 'I', 42, 0, 8, 0, 0, 0};
    // Low byte first, to agree with the "II" mark in the header. U32 builds on this by writing its
    // low half first.
    void U16(uint32_t v) { bytes.push_back(v & 255), bytes.push_back(v >> 8 & 255); }
    void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
    void Put(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // Appends a directory; returns the position of its next-directory field.
    uint32_t Directory(const std::vector<std::array<uint32_t, 4>>& entries, uint32_t next) {
        U16(static_cast<uint32_t>(entries.size()));
        // An entry takes 2 + 2 + 4 + 4 = 12 bytes, the figure the tests use to work out where the
        // texts land. The value is written as 32 bits for 16-bit types too, which is right here
        // because a little-endian short sits in the first two of the four bytes.
        for (const auto& e : entries) U16(e[0]), U16(e[1]), U32(e[2]), U32(e[3]);
        const uint32_t at = static_cast<uint32_t>(bytes.size());
        U32(next);
        return at;
    }
    // Copies the terminator as well, so "OLYMPUS" takes 8 bytes and a following text starts 8
    // further on. The counts in the directory entries include it.
    uint32_t Text(const char* s) {
        const uint32_t at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), s, s + std::strlen(s) + 1);
        return at;
    }
};

TEST(CameraIdentification, DirectoryChainsThatLoopEnd) {
    // A directory whose next-directory offset and sub-directory both point back at itself.
    TTiffBuilder t;
    // The entries hold the address of the texts, so it must be known before either is written: 8
    // for the header, 2 for the entry count, 5 x 12 for the entries and 4 for the next offset give
    // 74. Adding or removing an entry means changing the 5.
    const uint32_t makeAt = 8 + 2 + 5 * 12 + 4;
    // Tags 271 and 272 are make and model, 330 a sub-directory, 256 and 257 width and height. Both
    // texts are longer than the 4 bytes a value field holds, "E-10" being 5 with its terminator,
    // so the entries carry offsets. The sub-directory and the next directory both name offset 8,
    // this very directory.
    t.Directory({{271, 2, 8, makeAt}, {272, 2, 5, makeAt + 8}, {330, 4, 1, 8}, {256, 3, 1, 64}, {257, 3, 1, 48}}, 8);
    t.Text("OLYMPUS");
    t.Text("E-10");
    TRawFile f(t.bytes);
    // Ending the walk is not enough: the loop must not cost the values already read, so the file
    // is still accepted and keeps its 64 x 48.
    ASSERT_FALSE(f.Identify());
    EXPECT_EQ(f.st->stored_width, 64);
    EXPECT_EQ(f.st->stored_height, 48);

    // A CIFF heap whose one entry is a sub-heap covering the heap itself.
    std::vector<uint8_t> ciff = {'I', 'I', 26, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'};
    // The header gives 26 as the start of the heap, so the bytes are padded up to exactly that
    // length before the heap is appended.
    ciff.resize(26);
    // One entry in little-endian order: count 1, type 0x300A, length 16, offset 0, and then the
    // closing four bytes that place the entry table at the heap's start. Offset 0 with length 16
    // spans these same 16 bytes, so following the entry leads back to where the walk began.
    const uint8_t heap[] = {1, 0, 0x0A, 0x30, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ciff.insert(ciff.end(), std::begin(heap), std::end(heap));
    TRawFile c(ciff);
    EXPECT_TRUE(c.Identify());  // the walk ends; no make was found
}

TEST(CameraIdentification, TextsAreCutAndAlwaysTerminated) {
    // A make of 100 characters without a terminator at the end of the file, and a model
    // beginning with the make.
    TTiffBuilder t;
    // 8 + 2 + 2 x 12 + 4 = 38, where the make begins. The model follows 100 bytes later with no
    // terminator between them, so a reader that trusted the text to end by itself would run on
    // into the model.
    const uint32_t makeAt = 8 + 2 + 2 * 12 + 4;
    // The model's count of 20 overshoots as well: "OLYMPUS C5050Z" and its terminator are 15 bytes
    // and the last in the file, so the read meets the end 5 bytes early.
    t.Directory({{271, 2, 100, makeAt}, {272, 2, 20, makeAt + 100}}, 0);
    std::string make = "OLYMPUS" + std::string(93, 'Z');
    t.bytes.insert(t.bytes.end(), make.begin(), make.end());
    const char model[] = "OLYMPUS C5050Z";
    t.bytes.insert(t.bytes.end(), model, model + sizeof model);
    TRawFile f(t.bytes);
    (void)f.Identify();
    // The known maker name is found at the start of the run of letters and replaces the whole of
    // it. The model can then lose that name and the space behind it, leaving "C5050Z".
    EXPECT_STREQ(f.st->make, "OLYMPUS");
    EXPECT_STREQ(f.st->model, "C5050Z");
    EXPECT_EQ(f.st->loader, TRawLoader::OlympusInterlaced);
}

// The model table's rows, spot-checked through the identification's steps after the
// container (names and stored sizes as a container would leave them).
struct TRowCase {
    const char* make;
    const char* model;
    // What the container is taken to have found. Zeros stand in rows whose geometry must come from
    // the camera's entry alone, as with the PowerShot A50, which still has to give 1290 x 968.
    int32_t storedWidth, storedHeight;
    int32_t compression;
    int32_t width, height, top, left;
    // Zero means there is no colour filter to describe. It goes with one colour for the DCS460A
    // and with three for the DCS PRO 14N.
    uint32_t pattern;
    int32_t colours;
    TRawLoader loader;
    float mul[4];
    int32_t black, white;
};

// Names are given as files carry them, with maker prefixes and trailing spaces, so a row also
// depends on the clean-up running before the lookup. Margins may be written out: the EOS-1Ds Mark
// II expects 5108 - 98 = 5010 columns and 3349 - 13 = 3336 rows.
const TRowCase kRows[] = {
    {"Canon", "Canon PowerShot 600", 0, 0, 0, 854, 613, 0, 0, 0xE1E4E1E4, 4, TRawLoader::Canon600, {1.137f, 1.257f, 1, 1}, 0, 0x4000},
    {"Canon", "Canon PowerShot A50", 0, 0, 0, 1290, 968, 0, 0, 0x1B4E4B1E, 4, TRawLoader::CanonASeries, {1.75f, 1.381f, 1, 1.182f}, 0, 0x4000},
    {"Canon", "Canon PowerShot G1", 2144, 1560, 0, 2088, 1550, 8, 4, 0x61616161, 3, TRawLoader::LosslessJpeg, {1.785f, 1, 1.266f, 1}, 0, 0x4000},
    {"Canon", "Canon PowerShot S30", 2144, 1560, 0, 2088, 1550, 8, 4, 0xB4B4B4B4, 4, TRawLoader::LosslessJpeg, {1.446f, 1.405f, 1.016f, 1}, 0, 0x4000},
    {"Canon", "Canon EOS Kiss Digital", 3152, 2068, 0, 3088, 2056, 12, 64, 0x61616161, 3, TRawLoader::LosslessJpeg, {1.882f, 1, 1.094f, 1}, 0, 16000},
    {"Canon", "Canon EOS-1Ds Mark II", 0, 0, 0, 5108 - 98, 3349 - 13, 13, 98, 0x94949494, 3, TRawLoader::LosslessJpeg, {1.609f, 1, 1.848f, 1}, 0, 0x3A00},
    {"Canon", "Canon EOS D2000C", 1728, 1152, 0, 1728, 1152, 0, 0, 0x61616161, 3, TRawLoader::LosslessJpeg, {1, 1, 1.25f, 1}, 800, 0x4000},
    {"NIKON CORPORATION", "NIKON D100 ", 3034, 2024, 34713, 3037, 2024, 0, 0, 0x61616161, 3, TRawLoader::NikonUncompressed, {2.374f, 1, 1.677f, 1}, 0, 15632},
    {"NIKON", "E950", 1616, 1203, 0, 1616, 1203, 0, 0, 0x4B4B4B4B, 4, TRawLoader::NikonE950, {1.18193f, 1, 1.16452f, 1.1725f}, 0, 0x4000},
    {"NIKON", "E4500", 2288, 1708, 0, 2288, 1708, 0, 0, 0xB4B4B4B4, 4, TRawLoader::NikonUncompressed, {1.3f, 1.3f, 1, 1.148f}, 0, 0x4000},
    {"FUJIFILM", "FinePixS2Pro", 0, 0, 0, 3583, 3584, 0, 0, 0x61616161, 3, TRawLoader::FujiS2Pro, {1.424f, 1, 1.718f, 1}, 512, 0x4000},
    {"FUJIFILM", "FinePix E550", 0, 0, 0, 3588, 3587, 0, 0, 0x49494949, 3, TRawLoader::FujiDiagonal, {1.45f, 1, 1.25f, 1}, 0, 0xF800},
    {"KONICA MINOLTA", "DiMAGE A2", 3288, 2472, 0, 3288, 2472, 0, 0, 0x94949494, 3, TRawLoader::Packed12, {1.42f, 1, 1.25f, 1}, 0, 16380},
    {"PENTAX Corporation", "PENTAX *ist D", 0, 0, 0, 3040, 2024, 0, 0, 0x94949494, 3, TRawLoader::Unpacked, {1.76f, 1.07f, 1, 1}, 0, 0x4000},
    {"Phase One", "", 4098, 4128, 0, 4098, 4098, 20, 26, 0x49494949, 3, TRawLoader::PhaseOne, {1.963f, 1, 1.43f, 1}, 0, 0xFFFF},
    {"Imacon", "Ixpress", 4080, 4084, 0, 4080, 4084, 0, 0, 0x49494949, 3, TRawLoader::Ixpress, {1.963f, 1, 1.43f, 1}, 0, 0xFFFF},
    {"Panasonic", "DMC-LC1", 0, 0, 0, 2568, 1928, 0, 0, 0x94949494, 3, TRawLoader::Unpacked, {1.883f, 1, 1.367f, 1}, 0, 0x4000},
    {"OLYMPUS", "E-20,E-20N,E-20P", 2560, 1920, 0, 2560, 1920, 0, 0, 0x94949494, 3, TRawLoader::Unpacked, {1.43f, 1, 1.77f, 1}, 640, 0x4000},
    {"SONY", "DSC-F828", 0, 0, 0, 3288, 2460, 0, 5, 0xB4B4B4B4, 4, TRawLoader::Sony, {1.512f, 1.02f, 1.405f, 1}, 0, 0x4000},
    {"Casio", "QV-5700", 0, 0, 0, 2576, 1924, 0, 0, 0x94949494, 3, TRawLoader::Casio10, {1, 1, 1, 1}, 0, 0x4000},
    {"KODAK", "DCS460A", 3072, 2048, 1, 3068, 2048, 0, 2, 0, 1, TRawLoader::KodakEasy, {1, 1, 1, 1}, 0, 0x4000},
    {"Kodak", "DCS PRO 14N", 4500, 3000, 65000, 4500, 3000, 0, 0, 0, 3, TRawLoader::KodakYuv, {1, 1.0323f, 1.258f, 1}, 0, 0x4000},
    {"Kodak", "DC25", 0, 0, 0, 249, 242, 0, 0, 0xB4B4B4B4, 4, TRawLoader::KodakEasy, {1, 1, 1, 1}, 0, 0x4000},
};

// gtest lists the instantiated cases under Rows/ModelTable, apart from the plain ModelTable tests
// further down.
class ModelTable : public ::testing::TestWithParam<TRowCase> {};

TEST_P(ModelTable, RowSetsGeometryPatternLoaderMultipliersAndLevels) {
    const TRowCase& r = GetParam();
    TRawFile f(std::vector<uint8_t>(2048, 0));
    TRawDecoderState& st = *f.st;
    // The reset has to come first, because the names, sizes and compression set after it are the
    // state a container reader would hand over.
    ResetRawDecoderState(st, f.stream.get());
    CopyText(st.make, sizeof st.make, r.make);
    CopyText(st.model, sizeof st.model, r.model);
    st.stored_width = r.storedWidth;
    st.stored_height = r.storedHeight;
    // The compression can decide the loader within one maker: the Kodak rows expect KodakEasy for
    // 1 and KodakYuv for 65000, and a value of 5 is refused in a test below.
    st.compression_tag = r.compression;
    ASSERT_FALSE(IdentifyNamedCamera(st, false)) << r.model;
    EXPECT_EQ(st.width, r.width);
    EXPECT_EQ(st.height, r.height);
    EXPECT_EQ(st.first_row, r.top);
    EXPECT_EQ(st.first_column, r.left);
    EXPECT_EQ(st.filter_pattern, r.pattern);
    EXPECT_EQ(st.colour_count, r.colours);
    EXPECT_EQ(st.loader, r.loader);
    // All four are checked even for cameras with fewer colours; those rows expect 1 in the last
    // place, so a stray fourth multiplier would show.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(st.multipliers[i], r.mul[i]) << "multiplier " << i;
    EXPECT_EQ(st.black_level, r.black);
    EXPECT_EQ(st.white_level, r.white);
}

INSTANTIATE_TEST_SUITE_P(Rows, ModelTable, ::testing::ValuesIn(kRows), [](const auto& info) {
    // The index keeps the names unique and non-empty. The Phase One row has no model text and
    // would otherwise have an empty name; with its index it is called _14.
    std::string name = std::string(info.param.model) + "_" + std::to_string(info.index);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(ModelTable, KodakWithUnknownCompressionIsRefused) {
    TRawFile f(std::vector<uint8_t>(64, 0));
    ResetRawDecoderState(*f.st, f.stream.get());
    CopyText(f.st->make, 64, "KODAK");
    CopyText(f.st->model, 64, "DCS760C");
    // The sizes are plausible ones, which leaves the compression of 5 as the reason for the
    // refusal.
    f.st->stored_width = 3000, f.st->stored_height = 2000, f.st->compression_tag = 5;
    EXPECT_TRUE(IdentifyNamedCamera(*f.st, false));
}

TEST(ModelTable, MakerNamesAreCleaned) {
    struct Case {
        const char* make;
        const char* model;
        const char* cleanMake;
        const char* cleanModel;
    };
    // The Kodak case shows a cut at 16 characters: "KODAK Company of" and "KODAK DCS Pro 14" are
    // both exactly that long. The model keeps its leading KODAK there, as the cut make is no
    // longer a prefix of it, whereas PENTAX is removed from "PENTAX Optio S". Minolta keeps the
    // spelling found in the file, in capitals or not.
    const Case kCases[] = {
        {"Canon", "Canon EOS 10D", "Canon", "EOS 10D"},
        {"KONICA MINOLTA CAMERA, INC.", "DiMAGE A2  ", "MINOLTA", "DiMAGE A2"},
        {"Minolta Co., Ltd.", "DiMAGE Z2", "Minolta", "DiMAGE Z2"},
        {"KODAK Company of Rochester", "KODAK DCS Pro 14nx camera", "KODAK Company of", "KODAK DCS Pro 14"},
        {"PENTAX Corporation ", "PENTAX Optio S", "PENTAX", "Optio S"},
    };
    for (const Case& c : kCases) {
        TRawFile f(std::vector<uint8_t>(64, 0));
        ResetRawDecoderState(*f.st, f.stream.get());
        CopyText(f.st->make, 64, c.make);
        CopyText(f.st->model, 64, c.model);
        (void)IdentifyNamedCamera(*f.st, false);
        // The names are compared whatever the identification returned: these cases set no stored
        // sizes, so acceptance is not what they test.
        EXPECT_STREQ(f.st->make, c.cleanMake) << c.make;
        EXPECT_STREQ(f.st->model, c.cleanModel) << c.model;
    }
}

TEST(ModelTable, FourColourModeSplitsTheSecondGreen) {
    TRawFile f(std::vector<uint8_t>(64, 0));
    ResetRawDecoderState(*f.st, f.stream.get());
    f.st->four_colour_mode = true;
    CopyText(f.st->make, 64, "NIKON");
    CopyText(f.st->model, 64, "D1H");
    f.st->stored_width = 2000, f.st->stored_height = 1312;
    ASSERT_FALSE(IdentifyNamedCamera(*f.st, false));
    // Taking two bits to a site from the low end, 0x16 reads 2, 1, 1, 0 and 0x1E reads 2, 3, 1, 0,
    // so one of the two greens has become colour 3 while red and blue stay in place.
    EXPECT_EQ(f.st->filter_pattern, 0x1E1E1E1Eu);  // 0x16: the 6 of each byte becomes 14
    EXPECT_EQ(f.st->colour_count, 4);
    // The fourth colour is still green light, so it must be scaled like the first green; different
    // factors would leave a regular pattern in even areas.
    EXPECT_FLOAT_EQ(f.st->multipliers[3], f.st->multipliers[1]);
}

TEST(ModelTable, FourColourCamerasGetAMatrixWhoseRowsSumToOne) {
    TRawFile f(std::vector<uint8_t>(64, 0));
    ResetRawDecoderState(*f.st, f.stream.get());
    CopyText(f.st->make, 64, "NIKON");
    CopyText(f.st->model, 64, "E4500");
    f.st->stored_width = 2288, f.st->stored_height = 1708;
    ASSERT_FALSE(IdentifyNamedCamera(*f.st, false));
    ASSERT_TRUE(f.st->matrix_in_use);
    // With a row sum of 1, equal input in the four colours comes out unchanged in each output
    // colour, 500 giving 500, so grey stays grey. The tolerance covers float rounding.
    for (const auto& row : f.st->colour_matrix) EXPECT_NEAR(row[0] + row[1] + row[2] + row[3], 1.0, 1e-5);
}

}  // namespace
