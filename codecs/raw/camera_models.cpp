// The model table: one row per camera or camera family, tested in this order, the first row
// that matches adjusting the defaults of the identification. A row lists what it sets;
// what it leaves at its "keep" value stays as the identification left it. Rows whose
// settings depend on the file (a byte statistic, a stored size, a sub-model) name a step
// that the code below carries out after the row's plain settings.
#include <algorithm>
#include <cstring>
#include <span>

#include "codecs/raw/camera_bits.h"
#include "codecs/raw/camera_identify.h"

namespace {

// Names what a row's text or number is compared with. Matches evaluates these against the state
// alone, except SinarPsd, which has to read the file and so goes through IsSinarPsd.
enum class TRowTest : uint8_t {
    Model,              // model equals text
    ModelPrefix,        // model begins with text
    ModelContains,      // model holds text
    ModelNoCase,        // model equals text, case ignored
    SecondModelPrefix,  // second_model begins with text
    Make,               // make equals text
    MakeNoCase,         // make equals text, case ignored
    CanonRawWidth,      // make "Canon" and stored_width equals number
    SinarPsd,           // make "Sinar" and the file begins "8BPS"
};

// RunStep carries these out after ApplyRow has copied the row, so a step can build on the row's
// values or replace them. Several steps serve more than one model and tell them apart by model
// name or stored size.
enum class TRowStep : uint8_t {
    None,
    CanonG1,           // "PowerShot G1" multipliers, the others four colours
    CanonG2S40,        // "PowerShot G2" and "PowerShot S40" multipliers
    CanonKissDigital,  // "EOS Kiss Digital" multipliers
    SizeFromMargins,   // height and width are the stored size less the margins
    NikonD100,         // uncompressed D100 files carry 6 extra columns
    NikonE990,         // E990 or E995 by the byte statistics
    NikonE2100,        // E2100 or E2500 by the packed-bit signature
    NikonE4300,        // Minolta DiMAGE Z2 files look like E4300 ones
    FujiS5000,         // the diagonal loader's layout of the S5000
    FujiS7000,         // the diagonal loader's layout of the S7000 and E550
    MinoltaCommon,     // balance at a fixed position, unpacked 12-bit data
    Minolta,           // make "MINOLTA" by model
    PhaseOne,          // by the stored height
    SinarSizes,        // sizes from the PSD header
    Leaf,              // pattern by orientation
    Rollei,            // by the stored width
    Sigma,             // by the stored sizes
    Kodak,             // make "KODAK": models, compression, the DC models
};

// Keep leaves both the state's colour matrix and its matrix_in_use flag alone; the other two
// values copy a fixed matrix and raise the flag.
enum class TRowMatrix : uint8_t { Keep, NikonCmyg, Sony };

// All ones marks "not set" because 0 is a real pattern here: the SIGMA row and the one-colour
// Kodak rows set it on purpose.
constexpr uint32_t kKeepPattern = 0xFFFFFFFFu;
// With -1 as the mark, a row can still set a field to 0, but it cannot set one to -1.
constexpr int32_t kKeep = -1;

// The table fills this with designated initialisers, which C++ requires in declaration order, so
// moving a field here breaks rows that name it. A row that gives just a text is tested for an
// equal model, since Model is the default test.
struct TModelRow {
    TRowTest test = TRowTest::Model;
    const char* text = "";
    // Read by the CanonRawWidth test alone, as the stored width to match.
    int32_t number = 0;
    int32_t height = kKeep, width = kKeep;
    int32_t rawHeight = kKeep, rawWidth = kKeep;
    // Become first_row and first_column, the margins skipped before the picture starts.
    int32_t top = kKeep, left = kKeep;
    uint32_t pattern = kKeepPattern;
    int32_t colours = kKeep;
    // Shift and littleEndian below are copied together with the loader, so a row that sets either
    // without naming a loader changes nothing.
    TRawLoader loader = TRawLoader::None;  // None keeps the loader
    int32_t shift = 0;                     // unpacked loader
    bool littleEndian = false;             // unpacked loader
    // Entries left off the end of a row's list are 0 as well, so {1.976f, 0, 1.282f} changes the
    // first and third multipliers and leaves the second and fourth.
    float mul[4] = {0, 0, 0, 0};           // 0 keeps a multiplier
    int32_t black = kKeep, white = kKeep;
    // An absolute file position that replaces the identified one. A row that needs an offset from
    // the identified position uses a step instead, as FujiS5000 does.
    int64_t position = kKeep;
    int64_t balanceAt = kKeep;             // Minolta common part
    int32_t repeatY = kKeep;
    TRowMatrix matrix = TRowMatrix::Keep;
    TRowStep step = TRowStep::None;
};

using enum TRowTest;
using enum TRowStep;
using L = TRawLoader;

// clang-format off
constexpr TModelRow kModelTable[] = {
    {.text = "PowerShot 600", .height = 613, .width = 854, .pattern = 0xE1E4E1E4, .colours = 4, .loader = L::Canon600, .mul = {1.137f, 1.257f}},
    {.text = "PowerShot A5", .height = 776, .width = 960, .rawWidth = 992, .pattern = 0x1E4E1E4E, .colours = 4, .loader = L::CanonASeries, .mul = {1.5842f, 1.2966f, 1.0419f}},
    {.text = "PowerShot A5 Zoom", .height = 776, .width = 960, .rawWidth = 992, .pattern = 0x1E4E1E4E, .colours = 4, .loader = L::CanonASeries, .mul = {1.5842f, 1.2966f, 1.0419f}},
    {.text = "PowerShot A50", .height = 968, .width = 1290, .rawWidth = 1320, .pattern = 0x1B4E4B1E, .colours = 4, .loader = L::CanonASeries, .mul = {1.75f, 1.381f, 0, 1.182f}},
    {.text = "PowerShot Pro70", .height = 1024, .width = 1552, .pattern = 0x1E4B4E1B, .colours = 4, .loader = L::CanonASeries, .mul = {1.389f, 1.343f, 0, 1.034f}},
    {.text = "PowerShot Pro90 IS", .width = 1896, .pattern = 0xB4B4B4B4, .colours = 4, .mul = {1.496f, 1.509f, 0, 1.009f}},
    {.test = CanonRawWidth, .number = 2144, .height = 1550, .width = 2088, .top = 8, .left = 4, .step = CanonG1},
    {.test = CanonRawWidth, .number = 2224, .height = 1448, .width = 2176, .top = 6, .left = 48, .mul = {1.592f, 0, 1.261f}},
    {.test = CanonRawWidth, .number = 2376, .height = 1720, .width = 2312, .top = 6, .left = 12, .mul = {1.855f, 0, 1.339f}, .step = CanonG2S40},
    {.test = CanonRawWidth, .number = 2672, .height = 1960, .width = 2616, .top = 6, .left = 12, .mul = {1.895f, 0, 1.403f}},
    {.test = CanonRawWidth, .number = 3152, .height = 2056, .width = 3088, .top = 12, .left = 64, .mul = {2.242f, 0, 1.245f}, .white = 16000, .step = CanonKissDigital},
    {.test = CanonRawWidth, .number = 3160, .height = 2328, .width = 3112, .top = 12, .left = 44, .mul = {1.85f, 0, 1.53f}},
    {.test = CanonRawWidth, .number = 3344, .height = 2472, .width = 3288, .top = 6, .left = 4, .mul = {1.621f, 0, 1.528f}},
    {.text = "EOS-1D", .height = 1662, .width = 2496, .mul = {1.976f, 0, 1.282f}, .position = 288912},
    {.text = "EOS-1DS", .height = 2718, .width = 4082, .mul = {1.66f, 0, 1.13f}, .white = 14464, .position = 289168},
    {.text = "EOS-1D Mark II", .rawHeight = 2360, .rawWidth = 3596, .top = 12, .left = 74, .pattern = 0x94949494, .mul = {1.95f, 0, 1.36f}, .step = SizeFromMargins},
    {.text = "EOS 20D", .rawHeight = 2360, .rawWidth = 3596, .top = 12, .left = 74, .pattern = 0x94949494, .mul = {1.95f, 0, 1.36f}, .step = SizeFromMargins},
    {.text = "EOS-1Ds Mark II", .rawHeight = 3349, .rawWidth = 5108, .top = 13, .left = 98, .pattern = 0x94949494, .mul = {1.609f, 0, 1.848f}, .white = 0x3A00, .step = SizeFromMargins},
    {.text = "EOS D2000C", .mul = {0, 0, 1.25f}, .black = 800},
    {.text = "D1", .pattern = 0x16161616, .mul = {0.838f, 0, 1.095f}},
    {.text = "D1H", .pattern = 0x16161616, .mul = {2.301f, 0, 1.129f}},
    {.text = "D1X", .width = 4024, .pattern = 0x16161616, .mul = {1.91f, 0, 1.22f}, .repeatY = 2},
    {.text = "D100", .pattern = 0x61616161, .mul = {2.374f, 0, 1.677f}, .white = 15632, .step = NikonD100},
    {.text = "D2H", .width = 2482, .left = 6, .pattern = 0x49494949, .mul = {2.8f, 0, 1.2f}},
    {.text = "D70", .pattern = 0x16161616, .mul = {2.043f, 0, 1.625f}},
    {.text = "E950", .height = 1203, .width = 1616, .pattern = 0x4B4B4B4B, .colours = 4, .loader = L::NikonE950, .mul = {1.18193f, 0, 1.16452f, 1.1725f}, .matrix = TRowMatrix::NikonCmyg},
    {.text = "E990", .height = 1540, .width = 2064, .colours = 4, .step = NikonE990},
    {.text = "E2100", .width = 1616, .step = NikonE2100},
    {.text = "E4300", .height = 1710, .width = 2288, .pattern = 0x16161616, .step = NikonE4300},
    {.text = "E4500", .height = 1708, .width = 2288, .pattern = 0xB4B4B4B4, .colours = 4, .mul = {1.3f, 1.3f, 0, 1.148f}},
    {.text = "E5000", .pattern = 0xB4B4B4B4, .colours = 4, .mul = {1.3f, 1.3f, 0, 1.148f}},
    {.text = "E5700", .pattern = 0xB4B4B4B4, .colours = 4, .mul = {1.3f, 1.3f, 0, 1.148f}},
    {.text = "E5400", .pattern = 0x16161616, .mul = {1.7f, 0, 1.344f}},
    {.text = "E8700", .pattern = 0x16161616, .mul = {2.131f, 0, 1.3f}},
    {.text = "E8800", .pattern = 0x16161616, .mul = {2.131f, 0, 1.3f}},
    {.text = "FinePixS2Pro", .height = 3584, .width = 3583, .pattern = 0x61616161, .loader = L::FujiS2Pro, .mul = {1.424f, 0, 1.718f}, .black = 512},
    {.text = "FinePix S5000", .height = 2499, .width = 2500, .pattern = 0x49494949, .loader = L::FujiDiagonal, .mul = {1.639f, 0, 1.438f}, .white = 0xF800, .step = FujiS5000},
    {.text = "FinePix S7000", .height = 3587, .width = 3588, .pattern = 0x49494949, .loader = L::FujiDiagonal, .mul = {1.62f, 0, 1.38f}, .white = 0xF800, .step = FujiS7000},
    {.text = "FinePix E550", .height = 3587, .width = 3588, .pattern = 0x49494949, .loader = L::FujiDiagonal, .mul = {1.45f, 0, 1.25f}, .white = 0xF800, .step = FujiS7000},
    {.text = "FinePix F700", .height = 2523, .width = 2524, .pattern = 0x49494949, .loader = L::FujiF700, .mul = {1.639f, 0, 1.438f}, .white = 0x3E00},
    {.text = "FinePix S20Pro", .height = 2523, .width = 2524, .pattern = 0x49494949, .loader = L::FujiF700, .mul = {1.639f, 0, 1.438f}, .white = 0x3E00},
    {.text = "Digital Camera KD-400Z", .height = 1712, .width = 2312, .rawWidth = 2336, .position = 4034, .balanceAt = 2032, .step = MinoltaCommon},
    {.text = "Digital Camera KD-510Z", .height = 1956, .width = 2607, .rawWidth = 2624, .pattern = 0x61616161, .position = 4032, .balanceAt = 2032, .step = MinoltaCommon},
    {.test = Make, .text = "MINOLTA", .step = Minolta},
    {.text = "*ist D", .height = 2024, .width = 3040, .loader = L::Unpacked, .shift = -2, .mul = {1.76f, 1.07f}, .position = 0x10000},
    {.text = "Optio S", .height = 1544, .width = 2068, .rawWidth = 3136, .loader = L::Packed12, .mul = {1.506f, 0, 1.152f}},
    {.text = "Optio S4", .height = 1737, .width = 2324, .rawWidth = 3520, .loader = L::Packed12, .mul = {1.308f, 0, 1.275f}},
    {.test = Make, .text = "Phase One", .loader = L::PhaseOne, .white = 0xFFFF, .step = PhaseOne},
    {.text = "Ixpress", .height = 4084, .width = 4080, .pattern = 0x49494949, .loader = L::Ixpress, .mul = {1.963f, 0, 1.43f}, .white = 0xFFFF},
    {.test = SinarPsd, .text = "Sinar", .pattern = 0x61616161, .loader = L::Unpacked, .white = 0xFFFF, .position = 68, .step = SinarSizes},
    {.test = Make, .text = "Leaf", .loader = L::Unpacked, .mul = {1.1629f, 0, 1.3556f}, .white = 0xFFFF, .step = Leaf},
    {.text = "DIGILUX 2", .height = 1928, .width = 2568, .loader = L::Unpacked, .shift = 2, .littleEndian = true, .mul = {1.883f, 0, 1.367f}, .position = 1024},
    {.text = "DMC-LC1", .height = 1928, .width = 2568, .loader = L::Unpacked, .shift = 2, .littleEndian = true, .mul = {1.883f, 0, 1.367f}, .position = 1024},
    {.text = "E-1", .pattern = 0x61616161, .loader = L::Unpacked, .shift = 2, .littleEndian = true, .mul = {1.57f, 0, 1.48f}},
    {.text = "E-10", .loader = L::Unpacked, .shift = 2, .mul = {1.43f, 0, 1.77f}},
    {.test = ModelPrefix, .text = "E-20", .loader = L::Unpacked, .shift = 2, .mul = {1.43f, 0, 1.77f}, .black = 640},
    {.text = "C5050Z", .pattern = 0x16161616, .loader = L::OlympusInterlaced, .mul = {1.533f, 0, 1.88f}},
    {.text = "C5060WZ", .loader = L::OlympusInterlaced, .mul = {2.285f, 0, 1.023f}},
    {.text = "C8080WZ", .pattern = 0x16161616, .loader = L::OlympusInterlaced, .mul = {2.335f, 0, 1.323f}},
    {.text = "N DIGITAL", .height = 2047, .width = 3072, .pattern = 0x61616161, .loader = L::Packed12, .mul = {1.366f, 0, 1.251f}, .position = 6656},
    {.text = "DSC-F828", .height = 2460, .width = 3288, .rawWidth = 3360, .left = 5, .pattern = 0xB4B4B4B4, .colours = 4, .loader = L::Sony, .mul = {1.512f, 1.02f, 1.405f}, .matrix = TRowMatrix::Sony},
    {.test = Make, .text = "Rollei", .pattern = 0x16161616, .loader = L::Rollei, .mul = {1.8f, 0, 1.3f}, .step = Rollei},
    {.test = Make, .text = "SIGMA", .pattern = 0, .loader = L::Foveon, .mul = {1.179f, 0, 0.713f}, .white = 5600, .step = Sigma},
    {.text = "PC-CAM 600", .height = 768, .width = 1024, .pattern = 0x49494949, .loader = L::EightBit, .mul = {1.14f, 0, 2.73f}, .position = 1024},
    {.text = "QV-2000UX", .height = 1208, .width = 1632, .loader = L::EightBit, .position = 3264},
    {.text = "QV-3*00EX", .height = 1546, .width = 2070, .rawWidth = 2080, .loader = L::EightBit},
    {.text = "QV-4000", .height = 1700, .width = 2260, .loader = L::Unpacked, .shift = 2},
    {.text = "QV-5700", .height = 1924, .width = 2576, .loader = L::Casio10},
    {.text = "EX-P600", .height = 2142, .width = 2844, .rawWidth = 4288, .loader = L::Packed12, .mul = {2.356f, 0, 1.069f}},
    {.test = Make, .text = "Nucore", .pattern = 0x61616161, .loader = L::Nucore},
    {.test = MakeNoCase, .text = "KODAK", .pattern = 0x61616161, .step = Kodak},
};

// The Kodak models, tested in this order once the make is known; width -4 is written as
// the change of width.
struct TKodakRow {
    // The tests are those of the main table, but KodakRow passes no number, so CanonRawWidth has
    // no use here.
    TRowTest test = TRowTest::Model;
    const char* text = "";
    // Added to the identified width, so 0 means no change and no keep value is needed.
    int32_t widthChange = 0;
    int32_t left = kKeep;
    int32_t curveCount = kKeep;
    int32_t colours = kKeep;
    uint32_t pattern = kKeepPattern;
    float mul[4] = {0, 0, 0, 0};
    int32_t black = kKeep;
    // Can turn cmy_sensor on but not off: false leaves the flag as it was.
    bool cmy = false;
};

// The first match wins, so a camera whose model is "ProBack" takes that row before the
// second_model rows are tried. Whole-name tests keep "DCS460" from catching "DCS460A", and "DCS
// Pro 14n" from catching "DCS Pro 14nx".
constexpr TKodakRow kKodakTable[] = {
    {.text = "NC2000F", .widthChange = -4, .left = 1, .curveCount = 176, .mul = {1.509f, 0, 2.686f}},
    {.text = "EOSDCS3B", .widthChange = -4, .left = 2, .mul = {1.629f, 0, 2.767f}},
    {.text = "EOSDCS1", .widthChange = -4, .left = 2, .mul = {1.386f, 0, 2.405f}},
    {.text = "DCS315C", .mul = {0, 1.068f, 1.036f}, .black = 32},
    {.text = "DCS330C", .mul = {0, 1.012f, 1.804f}, .black = 32},
    {.text = "DCS420", .widthChange = -4, .left = 2, .mul = {1.327f, 0, 2.074f}},
    {.text = "DCS460", .widthChange = -4, .left = 2, .mul = {1.724f, 0, 2.411f}},
    {.text = "DCS460A", .widthChange = -4, .left = 2, .colours = 1, .pattern = 0},
    {.text = "DCS520C", .mul = {1.006f, 0, 1.858f}, .black = 720},
    {.text = "DCS560C", .mul = {0, 1.053f, 1.703f}, .black = 750},
    {.text = "DCS620C", .mul = {0, 1.002f, 1.818f}, .black = 720},
    {.text = "DCS62$", .mul = {1.486f, 0, 1.28f}, .black = 740, .cmy = true},
    {.text = "DCS660C", .mul = {1.156f, 0, 1.626f}, .black = 855},
    {.text = "DCS660M", .colours = 1, .pattern = 0, .black = 855},
    {.text = "DCS72$", .mul = {1.35f, 0, 1.18f}, .cmy = true},
    {.text = "DCS760C", .mul = {1.06f, 0, 1.72f}},
    {.text = "DCS760M", .colours = 1, .pattern = 0},
    {.text = "ProBack", .mul = {1.06f, 0, 1.385f}},
    {.test = SecondModelPrefix, .text = "PB645C", .mul = {1.0497f, 0, 1.3306f}},
    {.test = SecondModelPrefix, .text = "PB645H", .mul = {1.201f, 0, 1.5061f}},
    {.test = SecondModelPrefix, .text = "PB645M", .mul = {1.01755f, 0, 1.5424f}},
    {.test = ModelNoCase, .text = "DCS Pro 14n", .mul = {0, 1.0323f, 1.258f}},
    {.test = ModelNoCase, .text = "DCS Pro 14nx", .mul = {1.336f, 0, 1.3155f}},
    {.test = ModelNoCase, .text = "DCS Pro SLR/c", .mul = {1.425f, 0, 1.293f}},
    {.test = ModelNoCase, .text = "DCS Pro SLR/n", .mul = {1.324f, 0, 1.483f}},
};
// clang-format on

constexpr float kNikonCmygMatrix[3][4] = {{-1.936280f, 1.800443f, -1.448486f, 2.584324f},
                                          {1.405365f, -0.524955f, -0.289090f, 0.408680f},
                                          {-1.204965f, 1.082304f, 2.941367f, -1.818705f}};
// Four columns to go with the four colours that the DSC-F828 row sets.
constexpr float kSonyMatrix[3][4] = {{1.321918f, 0.000000f, 0.149829f, -0.471747f},
                                     {-0.288764f, 1.129213f, -0.486517f, 0.646067f},
                                     {0.061336f, -0.199343f, 1.138007f, 0.000000f}};
// KodakRow stores the even blend of this and kDc20B for the DC20. The first entry becomes 0.5 x
// 2.25 + 0.5 x 1 = 1.625. Each row of both matrices sums to 1, so the rows of the blend do too; a
// change to one entry needs a balancing change in its row.
constexpr float kDc20A[3][4] = {{2.25f, 0.75f, -1.75f, -0.25f}, {-0.25f, 0.75f, 0.75f, -0.25f}, {-0.25f, -1.75f, 0.75f, 2.25f}};
// The plain half of the blend: first colour, mean of the second and third, fourth colour.
constexpr float kDc20B[3][4] = {{1, 0, 0, 0}, {0, 0.5f, 0.5f, 0}, {0, 0, 0, 1}};
// Three columns, not four, and not stored as it stands: SigmaRow scales each row by a multiplier
// first. The rows sum to about 1 before that scaling.
constexpr float kFoveonMatrix[3][3] = {{2.034395f, -0.727533f, -0.306746f},
                                       {-0.228719f, 1.231793f, -0.002829f},
                                       {-0.008615f, -0.153336f, 1.161781f}};

// The byte count comes from the state's matrix, so that array must keep the shape and element type
// of the tables, three rows of four floats.
void SetMatrix(TRawDecoderState& st, const float (&m)[3][4]) {
    std::memcpy(st.colour_matrix, m, sizeof st.colour_matrix);
    st.matrix_in_use = true;
}

// Shared by the main table and the Kodak table. It reads neither the file nor anything outside the
// state, so a test that needs file bytes has to be handled by the caller.
bool Matches(const TRawDecoderState& st, TRowTest test, const char* text, int32_t number) {
    switch (test) {
    case Model: return TextEquals(st.model, text);
    case ModelPrefix: return TextStartsWith(st.model, text);
    case ModelContains: return std::strstr(st.model, text) != nullptr;
    case ModelNoCase: return TextEqualsNoCase(st.model, text);
    case SecondModelPrefix: return TextStartsWith(st.second_model, text);
    case Make: return TextEquals(st.make, text);
    case MakeNoCase: return TextEqualsNoCase(st.make, text);
    // The make is checked too, so that another maker's camera with the same stored width does not
    // pick up Canon margins.
    case CanonRawWidth: return TextEquals(st.make, "Canon") && st.stored_width == number;
    case SinarPsd: return false;  // needs the file: tested by the caller
    }
    // Each enumerator returns above, and the switch has no default, so a compiler can warn when a
    // new test is added without a case.
    return false;
}

// Skips zeros, so a multiplier that the row does not give keeps the value from the identification.
// No row can therefore set a multiplier to 0.
void SetMultipliers(TRawDecoderState& st, const float (&mul)[4]) {
    for (int32_t i = 0; i < 4; ++i)
        if (mul[i] != 0) st.multipliers[i] = mul[i];
}

// Copies the plain settings without touching the file. It must run before RunStep, because steps
// such as SizeFromMargins compute from the stored size and margins written here.
void ApplyRow(TRawDecoderState& st, const TModelRow& row) {
    if (row.height != kKeep) st.height = row.height;
    if (row.width != kKeep) st.width = row.width;
    if (row.rawHeight != kKeep) st.stored_height = row.rawHeight;
    if (row.rawWidth != kKeep) st.stored_width = row.rawWidth;
    if (row.top != kKeep) st.first_row = row.top;
    if (row.left != kKeep) st.first_column = row.left;
    if (row.pattern != kKeepPattern) st.filter_pattern = row.pattern;
    if (row.colours != kKeep) st.colour_count = row.colours;
    // Naming a loader also resets the shift and byte order to the row's values, 0 and false when
    // not given, so nothing from an earlier choice carries over. Rows that keep the loader keep
    // both.
    if (row.loader != TRawLoader::None) {
        st.loader = row.loader;
        st.unpacked_shift = row.shift;
        st.unpacked_little_endian = row.littleEndian;
    }
    SetMultipliers(st, row.mul);
    if (row.black != kKeep) st.black_level = row.black;
    if (row.white != kKeep) st.white_level = row.white;
    if (row.position != kKeep) st.raw_data_position = row.position;
    if (row.repeatY != kKeep) st.repeat_y = row.repeatY;
    if (row.matrix == TRowMatrix::NikonCmyg) SetMatrix(st, kNikonCmygMatrix);
    if (row.matrix == TRowMatrix::Sony) SetMatrix(st, kSonyMatrix);
}

// One of 0, 85, 170, 255 occurs more than 400 times among the 2,000 bytes at 2,383,920.
bool E990Statistics(TRawDecoderState& st) {
    // Of 2,000 bytes spread evenly over 256 values, each would occur about 8 times, so a count
    // above 400, a fifth of the sample, shows a strongly repeated value. The four values looked
    // for are those whose four bit pairs are all alike: 00, 01, 10 or 11.
    int32_t counts[256] = {};
    // Moves the read position and does not restore it.
    st.input.Seek(2383920);
    for (int32_t i = 0; i < 2000; ++i) {
        const int c = st.input.GetByte();
        // A failed read returns a negative value and is counted as byte 0, which keeps the index
        // in range. More than 400 failed reads therefore make the answer true.
        ++counts[c < 0 ? 0 : c];
    }
    return counts[0] > 400 || counts[85] > 400 || counts[170] > 400 || counts[255] > 400;
}

// Each of the first 1024 blocks of 12 bytes shows the bits the E2100's packing sets.
bool E2100Signature(TRawDecoderState& st) {
    st.input.Seek(0);
    for (int32_t i = 0; i < 1024; ++i) {
        // Cleared for each block, so bytes that a short read leaves unwritten are 0 and fail the
        // tests below instead of passing on the previous block's values.
        uint8_t b[12] = {};
        st.input.Read(b, 12);
        // The AND keeps a bit only if it is set in all four bytes, so bytes 1, 6, 8 and 11 must
        // each have their two lowest bits set.
        if (((b[1] & b[6] & b[8] & b[11]) & 3) != 3) return false;
        // The shift binds tighter than the mask: bits 4 and 5 must be set in bytes 2, 4, 7 and 9.
        // An AND of 0x30 gives 0x30 >> 4 = 3 and passes, while 0x10 gives 1 and fails.
        if (((b[2] & b[4] & b[7] & b[9]) >> 4 & 3) != 3) return false;
    }
    // Reached after 1,024 x 12 = 12,288 bytes without one exception; a single failing block has
    // already returned false.
    return true;
}

// Any of the last 424 bytes is not 0.
bool MinoltaZ2(TRawDecoderState& st) {
    // Starts as zeros, so a read that delivers nothing answers false and the camera stays an
    // E4300.
    uint8_t tail[424] = {};
    st.input.Seek(st.input.Size() - 424);
    st.input.Read(tail, 424);
    return std::any_of(std::begin(tail), std::end(tail), [](uint8_t b) { return b != 0; });
}

// Used by the two KD rows and by the DiMAGE G models. It replaces loader, shift, white level and
// the first and third multipliers, whatever the row or the caller set before; sizes, position and
// pattern are the caller's business.
void MinoltaCommonPart(TRawDecoderState& st, int64_t balanceAt) {
    st.loader = TRawLoader::Unpacked;
    st.unpacked_shift = -4;
    st.unpacked_little_endian = false;
    st.white_level = 15856;
    // "MM", TIFF's mark for big-endian data. It is set ahead of the read_u16 calls below, which
    // are handed nothing but the state.
    st.byte_order = 0x4D4D;
    // kKeep arrives here for a DiMAGE G whose digit is not listed; the stored balance then stays
    // as it was.
    if (balanceAt != kKeep) {
        st.input.Seek(balanceAt);
        // The declarators are evaluated from left to right, so these are four consecutive values
        // in file order. Turning them into arguments of one call would lose that order.
        const double a = read_u16(st), b = read_u16(st), c = read_u16(st), d = read_u16(st);
        // First over third gives red and second over fourth gives blue. Doubles keep the fraction,
        // so 300 and 200 give 1.5, and a divisor of 0 stores 0 instead of dividing.
        st.stored_red = c != 0 ? static_cast<float>(a / c) : 0.0f;
        st.stored_blue = d != 0 ? static_cast<float>(b / d) : 0.0f;
    }
    st.multipliers[0] = 1.42f;
    st.multipliers[2] = 1.25f;
}

// Starts from general settings for the make, then splits three ways: "DiMAGE A" changes loader and
// white level, "DiMAGE G" goes on to MinoltaCommonPart, and other models add just the two
// multipliers.
void MinoltaRow(TRawDecoderState& st) {
    st.loader = TRawLoader::Unpacked;
    st.unpacked_shift = -2;
    st.unpacked_little_endian = false;
    st.white_level = 15860;
    if (TextStartsWith(st.model, "DiMAGE A")) {
        st.loader = TRawLoader::Packed12;
        // "DiMAGE A" fills indexes 0 to 7, so index 8 is the character after it: "DiMAGE A1" gets
        // 15916, and any other ending, even none, gets 16380.
        st.white_level = st.model[8] == '1' ? 15916 : 16380;
        st.multipliers[0] = 1.42f;
        st.multipliers[2] = 1.25f;
    } else if (!TextStartsWith(st.model, "DiMAGE G")) {
        st.multipliers[0] = 1.42f;
        st.multipliers[2] = 1.25f;
    } else {
        int64_t balanceAt = kKeep;
        // The digit after "DiMAGE G" selects data position, balance position and size. The commas
        // make each case one statement; case '5' is the one that also changes the stored width.
        switch (st.model[8]) {
        case '4':
            st.raw_data_position = 5056, balanceAt = 2078, st.height = 1716, st.width = 2304;
            break;
        case '5':
            st.raw_data_position = 4016, balanceAt = 1936, st.height = 1956, st.width = 2607, st.stored_width = 2624;
            break;
        case '6':
            st.raw_data_position = 4032, balanceAt = 2030, st.height = 2136, st.width = 2848;
            break;
        // An unlisted digit keeps the identified position and size but still receives the pattern
        // and the common part below.
        default: break;
        }
        st.filter_pattern = 0x61616161;
        // Replaces the shift of -2 and white level of 15860 set at the top with -4 and 15856, so
        // later changes to those two lines do not reach the G models.
        MinoltaCommonPart(st, balanceAt);
    }
}

// Recognises the back by its stored height, then names the model and sets picture size and
// margins. An unknown height keeps what the identification found, apart from the pattern.
void PhaseOneRow(TRawDecoderState& st) {
    struct Back {
        int32_t storedHeight;
        const char* model;
        int32_t height, width, top, left;
        // 0 in red means that both multipliers are kept, as for the H10.
        float red, blue;
    };
    static constexpr Back kBacks[] = {{2060, "LightPhase", 2048, 3080, 5, 22, 1.331f, 1.154f},
                                      {2682, "H10", 2672, 4012, 5, 26, 0, 0},
                                      {4128, "H20", 4098, 4098, 20, 26, 1.963f, 1.43f},
                                      {5488, "H25", 5458, 4098, 20, 26, 2.8f, 1.2f}};
    // There is no break, which is harmless while the stored heights in the table differ: at most
    // one entry applies.
    for (const Back& b : kBacks)
        if (st.stored_height == b.storedHeight) {
            CopyText(st.model, sizeof st.model, b.model);
            st.height = b.height, st.width = b.width, st.first_row = b.top, st.first_column = b.left;
            // The comma joins both assignments into one statement, so the test on red governs blue
            // as well.
            if (b.red != 0) st.multipliers[0] = b.red, st.multipliers[2] = b.blue;
        }
    // Must follow the loop, which may change first_row. Skipping an odd number of rows exchanges
    // the two rows of the pattern, hence the swapped hex digits: a top margin of 5 gives
    // 0x94949494, one of 20 gives 0x49494949.
    st.filter_pattern = (st.first_row & 1) != 0 ? 0x94949494 : 0x49494949;
}

// Height and width are looked up separately, so any pairing of the listed stored sizes works, and
// an unlisted size keeps its identified value. The matrix comes last because it uses the final
// multipliers.
void SigmaRow(TRawDecoderState& st) {
    if (st.stored_height == 763) st.height = 756, st.first_row = 2;
    if (st.stored_height == 1531) st.height = 1514, st.first_row = 7;
    if (st.stored_width == 1152) st.width = 1136, st.first_column = 8;
    if (st.stored_width == 2304) st.width = 2271, st.first_column = 17;
    // Detects frames with too few rows for their width: 756 x 2 = 1512 is below 2271, so rows
    // repeat twice, while 1514 x 2 = 3028 is not. The 64-bit product cannot overflow for a large
    // height.
    if (static_cast<int64_t>(st.height) * 2 < st.width) st.repeat_y = 2;
    st.foveon_sensor = true;
    // Scales the values that ApplyRow has just set, 1.179 to about 2.441 and 0.713 to about 1.640.
    // This has to happen before the matrix is built from them.
    if (TextEquals(st.model, "SD10")) {
        st.multipliers[0] *= 2.07f;
        st.multipliers[2] *= 2.3f;
    }
    // Bakes the multipliers into the matrix, row i by multiplier i. The SIGMA row gives no second
    // multiplier, so the middle row uses the identified one. The fourth column is not written.
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) st.colour_matrix[i][j] = st.multipliers[i] * kFoveonMatrix[i][j];
    st.matrix_in_use = true;
}

// Works in three stages: the model's settings, a loader from the compression tag, then the DC
// models, whose loaders replace that choice. The order matters, since a DC model is also refused
// when its compression tag is not listed.
bool KodakRow(TRawDecoderState& st) {
    for (const TKodakRow& row : kKodakTable) {
        if (!Matches(st, row.test, row.text, 0)) continue;
        st.width += row.widthChange;
        if (row.left != kKeep) st.first_column = row.left;
        if (row.curveCount != kKeep) st.curve_count = row.curveCount;
        if (row.colours != kKeep) st.colour_count = row.colours;
        if (row.pattern != kKeepPattern) st.filter_pattern = row.pattern;
        SetMultipliers(st, row.mul);
        if (row.black != kKeep) st.black_level = row.black;
        if (row.cmy) st.cmy_sensor = true;
        // Stops at the first match, so one row's width change is applied and no more.
        break;
    }
    switch (st.compression_tag) {
    case 0:
    case 1: st.loader = TRawLoader::KodakEasy; break;
    case 7: st.loader = TRawLoader::LosslessJpeg; break;
    // Accepts the camera and keeps the loader that the identification chose.
    case 32867: break;
    case 65000:
        if (st.photometric_tag == 32803) {
            st.loader = TRawLoader::KodakCompressed;
        } else {
            st.loader = TRawLoader::KodakYuv;
            // Rounds odd sizes up to even ones, 1023 to 1024, and leaves even ones alone.
            st.height += st.height & 1;
            st.width += st.width & 1;
            // Clears the 0x61616161 that the make's row, or another pattern that the model's row,
            // has put in.
            st.filter_pattern = 0;
        }
        break;
    // Refuses the camera, but the settings made so far stay in the state, so it should not be used
    // as identified after this.
    default: return false;
    }
    // Separates the two stored widths of the DC20 and DC25: above 99,999 bytes a row holds 512
    // values, otherwise 256.
    const bool large = st.input.Size() > 99999;
    if (TextEquals(st.model, "DC20")) {
        st.height = 242;
        st.width = large ? 501 : 249;
        st.stored_width = large ? 512 : 256;
        // Depends on the stored width set just above: 513 for a large file, 257 for a small one.
        st.raw_data_position = st.stored_width + 1;
        st.colour_count = 4;
        st.filter_pattern = 0x8D8D8D8D;
        for (int32_t i = 0; i < 3; ++i)
            for (int32_t j = 0; j < 4; ++j) st.colour_matrix[i][j] = 0.5f * kDc20A[i][j] + 0.5f * kDc20B[i][j];
        st.matrix_in_use = true;
        // All four are replaced here, including the first with a plain 1, so no identified
        // multiplier survives for the DC20.
        const float mul[4] = {1, 1.179f, 1.209f, 1.036f};
        std::copy(std::begin(mul), std::end(mul), st.multipliers);
        st.loader = TRawLoader::KodakEasy;
    } else if (std::strstr(st.model, "DC25") != nullptr) {
        // The test accepts "DC25" anywhere in the name; this reduces the name to the bare model.
        CopyText(st.model, sizeof st.model, "DC25");
        st.height = 242;
        st.width = large ? 501 : 249;
        st.stored_width = large ? 512 : 256;
        st.raw_data_position = large ? 15937 : 15681;
        st.colour_count = 4;
        st.filter_pattern = 0xB4B4B4B4;
        st.loader = TRawLoader::KodakEasy;
    } else if (TextEquals(st.model, "Digital Camera 40")) {
        CopyText(st.model, sizeof st.model, "DC40");
        st.height = 512, st.width = 768, st.raw_data_position = 1152;
        st.loader = TRawLoader::KodakDc40;
    } else if (std::strstr(st.model, "DC50") != nullptr) {
        st.height = 512, st.width = 768, st.raw_data_position = 19712;
        st.loader = TRawLoader::KodakDc40;
    } else if (std::strstr(st.model, "DC120") != nullptr) {
        st.height = 976, st.width = 848;
        // The switch above has already chosen LosslessJpeg for compression 7; this puts the
        // DC120's own JPEG loader in its place.
        st.loader = st.compression_tag == 7 ? TRawLoader::KodakDc120Jpeg : TRawLoader::KodakDc120;
    }
    return true;
}

// The steps of rows whose settings depend on the file; false refuses the camera.
bool RunStep(TRawDecoderState& st, const TModelRow& row) {
    // Has a case for each step. All but Kodak end in true, so a step without a way to fail simply
    // breaks.
    switch (row.step) {
    case None: break;
    case CanonG1:
        // Two kinds of camera share stored width 2144. The G1 stays with the identified pattern
        // and colour count, while the others switch to four colours and also get a second
        // multiplier.
        if (TextEquals(st.model, "PowerShot G1")) {
            st.multipliers[0] = 1.785f, st.multipliers[2] = 1.266f;
        } else {
            st.colour_count = 4;
            st.filter_pattern = 0xB4B4B4B4;
            st.multipliers[0] = 1.446f, st.multipliers[1] = 1.405f, st.multipliers[2] = 1.016f;
        }
        break;
    case CanonG2S40:
        // Overrides the 1.855 and 1.339 that the row has just set for the other cameras of this
        // width.
        if (TextEquals(st.model, "PowerShot G2") || TextEquals(st.model, "PowerShot S40"))
            st.multipliers[0] = 1.965f, st.multipliers[2] = 1.208f;
        break;
    case CanonKissDigital:
        // Replaces the row's 2.242 and 1.245; the row's white level of 16000 still applies.
        if (TextEquals(st.model, "EOS Kiss Digital")) st.multipliers[0] = 1.882f, st.multipliers[2] = 1.094f;
        break;
    case SizeFromMargins:
        // Relies on ApplyRow having set stored size and margins. For the EOS 20D this gives 2360 -
        // 12 = 2348 rows and 3596 - 74 = 3522 columns.
        st.height = st.stored_height - st.first_row;
        st.width = st.stored_width - st.first_column;
        break;
    case NikonD100:
        if (st.compression_tag == 34713 && st.loader == TRawLoader::NikonUncompressed) {
            // Must come before the width grows, because it counts from the old width: 3000 gives a
            // stored width of 3006 and then a picture width of 3003.
            st.stored_width = st.width + 6;
            st.width += 3;
        }
        break;
    case NikonE990:
        // The two models differ in which multipliers are set: the first three for the E990, but
        // first, second and fourth for the E995, which also gets no matrix.
        if (E990Statistics(st)) {
            st.filter_pattern = 0xB4B4B4B4;
            SetMatrix(st, kNikonCmygMatrix);
            st.multipliers[0] = 1.196f, st.multipliers[1] = 1.246f, st.multipliers[2] = 1.018f;
        } else {
            CopyText(st.model, sizeof st.model, "E995");
            st.filter_pattern = 0xE1E1E1E1;
            st.multipliers[0] = 1.253f, st.multipliers[1] = 1.178f, st.multipliers[3] = 1.035f;
        }
        break;
    case NikonE2100:
        if (E2100Signature(st)) {
            st.height = 1206;
            st.loader = TRawLoader::NikonE2100;
            st.multipliers[0] = 1.945f, st.multipliers[2] = 1.04f;
        } else {
            // Without the signature the file is taken for an E2500, which keeps the identified
            // loader and changes to four colours.
            CopyText(st.model, sizeof st.model, "E2500");
            st.height = 1204;
            st.filter_pattern = 0x4B4B4B4B;
            st.colour_count = 4;
            st.multipliers[0] = 1.3f, st.multipliers[1] = 1.3f, st.multipliers[3] = 1.148f;
        }
        break;
    case NikonE4300:
        // Size and pattern from the E4300 row stay valid for the DiMAGE Z2; make, model and loader
        // are what change.
        if (MinoltaZ2(st)) {
            CopyText(st.make, sizeof st.make, "Minolta");
            CopyText(st.model, sizeof st.model, "DiMAGE Z2");
            st.loader = TRawLoader::NikonE2100;
        }
        break;
    case FujiS5000:
        st.fuji_row_values = 1472, st.fuji_columns = 1423, st.fuji_rows = 2152;
        // Added to the identified position, unlike the table's position field, which would replace
        // it.
        st.raw_data_position += 11824;
        break;
    case FujiS7000: st.fuji_row_values = 2048, st.fuji_columns = 2047, st.fuji_rows = 3080; break;
    case MinoltaCommon: MinoltaCommonPart(st, row.balanceAt); break;
    case Minolta: MinoltaRow(st); break;
    case PhaseOne: PhaseOneRow(st); break;
    case SinarSizes:
        // A PSD header holds signature, version, reserved bytes and channel count in its first 4 +
        // 2 + 6 + 2 = 14 bytes; height and then width follow, 4 bytes each.
        st.input.Seek(14);
        // The clamp keeps a value with its top bit set from turning negative: 0x80000000 becomes
        // 0x7FFFFFFF.
        st.height = static_cast<int32_t>(std::min<uint32_t>(read_u32(st), 0x7FFFFFFF));
        st.width = static_cast<int32_t>(std::min<uint32_t>(read_u32(st), 0x7FFFFFFF));
        break;
    case Leaf:
        // Applies to upright pictures; wide and square ones keep the identified pattern.
        if (st.width < st.height) st.filter_pattern = 0x16161616;
        break;
    case Rollei:
        // Stored widths other than these two keep the identified size and margins.
        if (st.stored_width == 1316) st.height = 1030, st.width = 1300, st.first_row = 1, st.first_column = 6;
        if (st.stored_width == 2568) st.height = 1960, st.width = 2560, st.first_row = 2, st.first_column = 8;
        break;
    case Sigma: SigmaRow(st); break;
    // The one step whose result is passed on, because an unlisted compression tag makes it refuse
    // the camera.
    case Kodak: return KodakRow(st);
    }
    return true;
}

// Tests the make first, so the file is read, and its position moved, for Sinar cameras alone.
bool IsSinarPsd(TRawDecoderState& st) {
    if (!TextEquals(st.make, "Sinar")) return false;
    // Zeroed so that a file too short to fill it cannot compare equal to the signature.
    char head[4] = {};
    st.input.Seek(0);
    st.input.Read(head, 4);
    return std::memcmp(head, "8BPS", 4) == 0;
}

}  // namespace

// Returns after the first matching row, so order decides: a KD-400Z row is met before the one for
// make "MINOLTA", and the Canon width rows before "EOS-1D". A step that renames the model does not
// start a second search.
bool ApplyModelTable(TRawDecoderState& st) {
    for (const TModelRow& row : kModelTable) {
        const bool match = row.test == TRowTest::SinarPsd ? IsSinarPsd(st) : Matches(st, row.test, row.text, row.number);
        if (!match) continue;
        ApplyRow(st, row);
        return RunStep(st, row);
    }
    // No row matched: the camera is accepted with the settings of the identification unchanged.
    return true;
}
