/*
 * Reads descriptions of filter plug-ins straight from module bytes, without loading the modules.
 * ScanFolder collects paths and hands each to LoadPluginFile, which maps the file and tries the
 * ELF reader first and the Windows reader when that finds nothing. Both readers locate raw
 * property lists and pass them to ReadPiPL, which fills one TPSPluginInfo per list. Reads of file
 * structures go through TBytes, and a failed range check ends in EBadPluginModule, which
 * LoadPluginFile catches so that one damaged module does not stop a scan. Texts are copied into
 * the entries, so these stay valid after the mapping is gone.
 */
#include "commands/plugin_list.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/streams.h"
#include "platform/unaligned.h"
#include "shell/services/app_paths.h"

namespace {

// Packs four characters with the first in the highest byte, so "kind" becomes 0x6B696E64. A key
// read from a file as a little-endian number therefore matches when its bytes are stored reversed,
// as "dnik". The array length of 5 counts the closing NUL and makes a literal of another length
// fail to compile.
constexpr int32_t Code(const char (&text)[5]) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(text[3])));
}

// The position in this table is both the case number in ReadPiPL's switch and the bit number in
// Properties, so new keys belong at the end and existing ones must keep their places.
constexpr int32_t kKeys[] = {Code("kind"), Code("name"), Code("catg"), Code("wx86"), Code("fici"),
                             Code("vers"), Code("mode"), Code("enbl"), Code("prty"), Code("pnme")};
// The position here is the value stored in TPSPluginInfo::Kind.
constexpr int32_t kKinds[] = {Code("8BFM"), Code("8BSM"), Code("8BAM"), Code("8BEM"), Code("8BIF"), Code("8BCM")};
constexpr int kPrtyIndex = 8;
// Equals the size of FilterCaseInfo and caps the copy into it; the two must change together.
constexpr size_t kFilterCaseBytes = 28;

// Returns the position of code in the table, or -1. Callers rely on the -1: ReadPiPL skips unknown
// keys by it, and an unknown kind turns into 255 when cast to uint8_t.
template <size_t N>
int IndexOfCode(const int32_t (&table)[N], int32_t code) {
    for (int i = static_cast<int>(N) - 1; i >= 0; --i)
        if (table[i] == code) return i;
    return -1;
}

// Drops leading bytes up to and including the space, control characters among them. The unsigned
// cast matters: as signed chars, bytes from 0x80 up would be negative and be trimmed too.
std::string TrimLeft(std::string text) {
    size_t i = 0;
    while (i < text.size() && static_cast<uint8_t>(text[i]) <= ' ') ++i;
    return text.substr(i);
}

// A text whose first byte counts its characters; the count never reaches past the data.
std::string PascalText(const uint8_t* data, size_t length) {
    // Without data there is no count byte to read, and length - 1 below would wrap to a huge
    // number.
    if (length == 0) return {};
    // A count of 10 in a value of 5 bytes yields the 4 characters that are there.
    const size_t n = std::min<size_t>(data[0], length - 1);
    return TrimLeft(std::string(reinterpret_cast<const char*>(data + 1), n));
}

// A text ending at its first NUL, or at the end of its data.
std::string ZeroText(const uint8_t* data, size_t length) {
    // Without a NUL, find returns the end of the data and the whole range becomes the text.
    const uint8_t* end = std::find(data, data + length, uint8_t{0});
    return TrimLeft(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(end - data)));
}

// The first four data bytes, zeros where the data is shorter.
std::array<uint8_t, 4> FirstFour(const uint8_t* data, size_t length) {
    std::array<uint8_t, 4> b{};
    std::copy_n(data, std::min<size_t>(length, 4), b.begin());
    return b;
}

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8.
size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

[[noreturn]] void Bad(const char* what) { throw EBadPluginModule(what); }

// Bounds-checked view of a module's bytes.
struct TBytes {
    const uint8_t* Data;
    size_t Size;
    // Compares by subtraction instead of adding offset and length, since a sum of two
    // file-supplied 64-bit numbers could wrap and pass. The first test keeps Size - offset from
    // going below zero.
    bool Has(uint64_t offset, uint64_t length) const { return offset <= Size && length <= Size - offset; }
    uint16_t U16(uint64_t offset) const {
        if (!Has(offset, 2)) Bad("truncated module");
        return GetLE16(Data + offset);
    }
    uint32_t U32(uint64_t offset) const {
        if (!Has(offset, 4)) Bad("truncated module");
        return GetLE32(Data + offset);
    }
    uint64_t U64(uint64_t offset) const {
        return static_cast<uint64_t>(U32(offset)) | (static_cast<uint64_t>(U32(offset + 4)) << 32);
    }
};

}  // namespace

// The list starts with a 10-byte head, of which only the count at byte 6 is used. Each property
// then has a 16-byte head, with its key at 4 and its length at 12, followed by the value padded to
// four bytes. A value of 5 bytes thus takes 16 + 8 = 24 bytes. A repeated key overwrites the
// earlier value.
size_t ReadPiPL(const uint8_t* data, size_t size, TPSPluginInfo& info) {
    const TBytes bytes{data, size};
    // The count is signed, so a negative one reads no properties and the function returns 10. Data
    // shorter than 10 bytes throws here.
    const int32_t count = static_cast<int32_t>(bytes.U32(6));
    size_t at = 10;
    // An inflated count cannot run on for long: each round moves at least 16 bytes on or stops at
    // size, where the next key read throws.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t key = static_cast<int32_t>(bytes.U32(at + 4));
        const uint32_t length = bytes.U32(at + 12);
        if (!bytes.Has(at + 16, length)) Bad("property beyond its list");
        const uint8_t* value = data + at + 16;
        const int index = IndexOfCode(kKeys, key);
        switch (index) {
        case 0: {
            const auto b = FirstFour(value, length);
            info.Kind = static_cast<uint8_t>(IndexOfCode(kKinds, static_cast<int32_t>(GetLE32(b.data()))));
            break;
        }
        case 1: info.Name = PascalText(value, length); break;
        case 2: info.Category = PascalText(value, length); break;
        case 3: info.EntryPoint = ZeroText(value, length); break;
        case 4:
            info.FilterCaseInfo.fill(0);
            std::copy_n(value, std::min<size_t>(length, kFilterCaseBytes), info.FilterCaseInfo.begin());
            break;
        case 5: {
            const auto b = FirstFour(value, length);
            // The first byte becomes the highest, so bytes 1, 2, 3, 4 give 0x01020304. "mode"
            // below is read the other way round, lowest byte first.
            info.Version = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                           (static_cast<uint32_t>(b[2]) << 8) | b[3];
            break;
        }
        case 6: info.SupportedModes = GetLE32(FirstFour(value, length).data()); break;
        case 7: info.EnableInfo = ZeroText(value, length); break;
        case 9: info.PickerID = PascalText(value, length); break;
        default: break;
        }
        // Unknown keys (-1) leave no trace, though their bytes are still stepped over. "name",
        // index 1, sets the value 2.
        if (index >= 0 && index != kPrtyIndex) info.Properties = static_cast<uint16_t>(info.Properties | (1u << index));
        // The last property's padding may be missing at the very end of the data.
        at = std::min(at + 16 + Align4(length), size);
    }
    return at;
}

// Walks the section table and reads the lists of every section named "PIPL". A file that is not
// little-endian ELF, or has no sections, gives an empty result, whereas one whose tables point
// outside the file throws.
std::vector<TPSPluginInfo> ReadElfPlugins(const uint8_t* data, size_t size) {
    std::vector<TPSPluginInfo> result;
    const TBytes bytes{data, size};
    if (size < 20 || data[0] != 0x7F || data[1] != 'E' || data[2] != 'L' || data[3] != 'F') return result;
    // Byte 4 of an ELF file tells the class, 1 for 32-bit and 2 for 64-bit; the header fields
    // below sit at different offsets in each.
    const bool wide = data[4] == 2;
    if ((data[4] != 1 && !wide) || data[5] != 1) return result;  // little-endian only
    const uint64_t shoff = wide ? bytes.U64(0x28) : bytes.U32(0x20);
    const uint16_t shentsize = bytes.U16(wide ? 0x3A : 0x2E);
    const uint16_t shnum = bytes.U16(wide ? 0x3C : 0x30);
    const uint16_t shstrndx = bytes.U16(wide ? 0x3E : 0x32);
    if (shnum == 0) return result;
    // 64 and 40 are the sizes of a section header in the two classes. A larger entry size is
    // accepted because section() steps by shentsize, while a smaller one would let its reads run
    // into the next entry.
    if (shentsize < (wide ? 64 : 40) || shstrndx >= shnum || !bytes.Has(shoff, uint64_t{shnum} * shentsize))
        Bad("section table beyond the file");
    struct TSection {
        uint32_t Name, Type;
        uint64_t Offset, Size;
    };
    // Decodes one section header. The 64-bit form has wider fields before the offset, which moves
    // it from 0x10 to 0x18. The index must be below shnum, as the table's range was checked for
    // that many entries only.
    auto section = [&](uint32_t i) {
        const uint64_t at = shoff + uint64_t{i} * shentsize;
        return wide ? TSection{bytes.U32(at), bytes.U32(at + 4), bytes.U64(at + 0x18), bytes.U64(at + 0x20)}
                    : TSection{bytes.U32(at), bytes.U32(at + 4), bytes.U32(at + 0x10), bytes.U32(at + 0x14)};
    };
    const TSection names = section(shstrndx);
    if (!bytes.Has(names.Offset, names.Size)) Bad("section names beyond the file");
    // A section of this type occupies no bytes in the file, so its offset and size must not be
    // used to read from it.
    constexpr uint32_t kNoBits = 8;
    for (uint32_t i = 0; i < shnum; ++i) {
        const TSection s = section(i);
        // Guarantees at least one readable byte and keeps the subtraction in the ZeroText call
        // from wrapping. One bad name rejects the module, even on an unrelated section.
        if (s.Name >= names.Size) Bad("section name beyond its table");
        const uint8_t* name = data + names.Offset + s.Name;
        if (ZeroText(name, names.Size - s.Name) != "PIPL" || s.Type == kNoBits) continue;
        if (!bytes.Has(s.Offset, s.Size)) Bad("PIPL section beyond the file");
        const uint8_t* lists = data + s.Offset;
        size_t at = 0;
        // Lists follow one another; the section may end in zero padding.
        while (s.Size - at >= 10 && std::any_of(lists + at, lists + s.Size, [](uint8_t b) { return b != 0; })) {
            TPSPluginInfo info;
            // The next list starts on a four-byte boundary counted from the section's start: a
            // list of 34 bytes puts it at 36.
            at += Align4(ReadPiPL(lists + at, s.Size - at, info));
            result.push_back(std::move(info));
            // Rounding up can step past an unpadded end. Leaving here keeps s.Size - at in the
            // loop condition from wrapping.
            if (at > s.Size) break;
        }
    }
    return result;
}

namespace {

// The resource tree of a Windows module: type, name, language, data.
class TPeResources {
public:
    // Reads the section table first, because Offset needs fSections to turn the resource
    // directory's address into a file position. A module without resources is no error:
    // fHasResources stays false and OfType returns nothing.
    explicit TPeResources(const TBytes& bytes) : fBytes(bytes) {
        const uint32_t pe = bytes.U32(0x3C);
        if (bytes.U32(pe) != 0x00004550) Bad("no PE signature");
        const uint16_t sectionCount = bytes.U16(pe + 6);
        const uint16_t optionalSize = bytes.U16(pe + 20);
        const uint64_t optional = uint64_t{pe} + 24;
        const uint16_t magic = bytes.U16(optional);
        uint64_t directories = 0, directoryCount = 0;
        // The 64-bit header (0x20B) has wider fields than the 32-bit one (0x10B), so its directory
        // count and directories lie 16 bytes further on.
        if (magic == 0x10B) directories = optional + 96, directoryCount = bytes.U32(optional + 92);
        else if (magic == 0x20B) directories = optional + 112, directoryCount = bytes.U32(optional + 108);
        else Bad("unknown optional header");
        const uint64_t sectionTable = optional + optionalSize;
        if (!bytes.Has(sectionTable, uint64_t{sectionCount} * 40)) Bad("section table beyond the file");
        for (uint16_t i = 0; i < sectionCount; ++i) {
            const uint64_t at = sectionTable + uint64_t{i} * 40;
            fSections.push_back({bytes.U32(at + 8), bytes.U32(at + 12), bytes.U32(at + 16), bytes.U32(at + 20)});
        }
        // Resources are directory number 2 at 8 bytes each, hence byte 16. The directories must
        // hold at least three entries, 24 bytes, and these must end before the section table.
        if (directoryCount <= 2 || directories + 24 > sectionTable) return;
        const uint32_t rva = bytes.U32(directories + 16);
        if (rva == 0) return;
        fRoot = Offset(rva, 16);
        fHasResources = true;
    }

    // The data of every resource of the named type, in the order of the names, with the
    // integer name (0 for a named resource).
    struct TResource {
        // Data points into the module's bytes and is valid only as long as they are.
        uint32_t Id;
        const uint8_t* Data;
        size_t Size;
    };
    // Descends from type to name to language. The type must be given in upper case, since Entries
    // folds names to it; types with integer names have an empty Name and do not match a text.
    std::vector<TResource> OfType(const std::string& type) const {
        std::vector<TResource> result;
        if (!fHasResources) return result;
        for (const TEntry& t : Entries(fRoot)) {
            if (!t.Directory || t.Name != type) continue;
            for (const TEntry& n : Entries(fRoot + t.Target)) {
                if (!n.Directory) continue;
                // Only the first language of each name is taken, so a plug-in translated several
                // times is listed once.
                const std::vector<TEntry> languages = Entries(fRoot + n.Target);
                if (languages.empty() || languages.front().Directory) continue;
                // Positions within the tree count from fRoot, but the address stored in this data
                // entry is relative to the loaded image and must go through Offset.
                const uint64_t entry = fRoot + languages.front().Target;
                const uint32_t size = fBytes.U32(entry + 4);
                const uint64_t at = Offset(fBytes.U32(entry), size);
                result.push_back({n.Name.empty() ? n.Id : 0, fBytes.Data + at, size});
            }
        }
        return result;
    }

private:
    struct TSection {
        uint32_t VirtualSize, VirtualAddress, RawSize, RawOffset;
    };
    struct TEntry {
        std::string Name;  // upper case; empty for an integer name
        // The raw name field: an integer name as it stands, or the flagged text position when Name
        // is set.
        uint32_t Id;
        bool Directory;
        // Counted from fRoot, with the directory flag removed.
        uint32_t Target;
    };

    // The file offset of length bytes at rva, all inside one section's raw data.
    uint64_t Offset(uint32_t rva, uint64_t length) const {
        for (const TSection& s : fSections) {
            if (rva < s.VirtualAddress) continue;
            const uint64_t inside = rva - s.VirtualAddress;
            if (inside + length > s.RawSize) continue;
            const uint64_t at = uint64_t{s.RawOffset} + inside;
            if (!fBytes.Has(at, length)) Bad("resource beyond the file");
            return at;
        }
        Bad("address outside every section");
    }

    // Lists one directory, which may be at any level. Its 16-byte head ends in two counts, of text
    // names and of integer names; the 8-byte entries of both kinds follow in one run.
    std::vector<TEntry> Entries(uint64_t directory) const {
        const uint32_t count = uint32_t{fBytes.U16(directory + 12)} + fBytes.U16(directory + 14);
        if (!fBytes.Has(directory + 16, uint64_t{count} * 8)) Bad("resource directory beyond the file");
        std::vector<TEntry> entries;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = directory + 16 + uint64_t{i} * 8;
            const uint32_t name = fBytes.U32(at), target = fBytes.U32(at + 4);
            // The top bit of the target marks a further directory, its absence a data entry.
            TEntry e{{}, name, (target & 0x80000000u) != 0, target & 0x7FFFFFFFu};
            if (name & 0x80000000u) {
                // The text is a 16-bit character count followed by that many 16-bit characters.
                const uint64_t text = fRoot + (name & 0x7FFFFFFFu);
                const uint16_t length = fBytes.U16(text);
                if (!fBytes.Has(text + 2, uint64_t{length} * 2)) Bad("resource name beyond the file");
                for (uint16_t k = 0; k < length; ++k) {
                    const uint16_t c = fBytes.U16(text + 2 + uint64_t{k} * 2);
                    // Characters outside ASCII become '?', which is enough because names are only
                    // compared with ASCII type names.
                    e.Name += static_cast<char>(c < 128 ? std::toupper(c) : '?');
                }
                // An empty text would otherwise pass for an integer name.
                if (e.Name.empty()) e.Name = "?";
            }
            // A directory head and a data entry are both 16 bytes long, so one check serves either
            // kind.
            if (!fBytes.Has(fRoot + e.Target, 16)) Bad("resource entry beyond the file");
            entries.push_back(std::move(e));
        }
        return entries;
    }

    TBytes fBytes;
    std::vector<TSection> fSections;
    uint64_t fRoot = 0;
    bool fHasResources = false;
};

}  // namespace

// Property lists win: the older pair is looked at only when no "PIPL" resource exists. The size
// test also covers the header position that TPeResources reads at 0x3C.
std::vector<TPSPluginInfo> ReadWindowsPlugins(const uint8_t* data, size_t size) {
    std::vector<TPSPluginInfo> result;
    if (size < 64 || data[0] != 'M' || data[1] != 'Z') return result;
    const TPeResources resources(TBytes{data, size});
    for (const auto& r : resources.OfType("PIPL")) {
        TPSPluginInfo info;
        ReadPiPL(r.Data, r.Size, info);
        info.Windows = true;
        result.push_back(std::move(info));
    }
    if (!result.empty()) return result;
    // The older pair, numbered from 1 on; the first number missing from either ends it.
    const auto pimi = resources.OfType("PIMI");
    const auto names = resources.OfType("_8BFM");
    // The pointer refers into the vector passed in, so pimi and names must outlive its use.
    // Resources named by text carry Id 0 and are not found, as the numbers start at 1.
    auto find = [](const auto& list, uint32_t n) -> const TPeResources::TResource* {
        for (const auto& r : list)
            if (r.Id == n) return &r;
        return nullptr;
    };
    for (uint32_t n = 1;; ++n) {
        const auto* category = find(pimi, n);
        const auto* name = find(names, n);
        if (!category || !name) break;
        TPSPluginInfo info;
        // The text starts after a two-byte word, and a resource with nothing beyond it gives an
        // empty text.
        info.Name = name->Size > 2 ? ZeroText(name->Data + 2, name->Size - 2) : std::string();
        info.Category = category->Size > 2 ? ZeroText(category->Data + 2, category->Size - 2) : std::string();
        // The first pair gets "ENTRYPOINT1". Entries from this path have no Properties bits set
        // and keep Kind 0.
        info.EntryPoint = "ENTRYPOINT" + std::to_string(n);
        info.Windows = true;
        result.push_back(std::move(info));
    }
    return result;
}

bool ComparePluginInfo(const TPSPluginInfo& a, const TPSPluginInfo& b) {
    if (a.Category != b.Category) return a.Category < b.Category;
    return a.Name < b.Name;
}

namespace {

// A module's bytes mapped for reading: the readers touch only the headers, the section
// table and the property lists, so only those pages are ever read from the disk.
class TMappedModule {
public:
    // On failure fData stays null, which the caller must test before reading. Only an oversized
    // file is told apart, through TooLarge.
    explicit TMappedModule(const std::string& fileName) {
        // Without waiting: a FIFO named like a plug-in would hold the list for ever.
        const int fd = OpenRegularFileForReading(fileName);
        if (fd < 0) return;
        struct stat st {};
        // mmap refuses a length of zero, so empty files are left out here.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            static_cast<uint64_t>(st.st_size) <= kLargestPluginModule) {
            // The mapping stays valid after the descriptor is closed below.
            void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                fData = static_cast<const uint8_t*>(p);
                fSize = static_cast<size_t>(st.st_size);
            }
        } else if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) > kLargestPluginModule) {
            TooLarge = true;
        }
        ::close(fd);
    }
    ~TMappedModule() {
        if (fData) ::munmap(const_cast<uint8_t*>(fData), fSize);
    }
    // A copy would unmap the same pages a second time.
    TMappedModule(const TMappedModule&) = delete;
    TMappedModule& operator=(const TMappedModule&) = delete;
    const uint8_t* Data() const { return fData; }
    size_t Size() const { return fSize; }
    bool TooLarge = false;

private:
    const uint8_t* fData = nullptr;
    size_t fSize = 0;
};

}  // namespace

// Collects into a local list first, so a module that turns out damaged halfway adds none of its
// entries.
void TPSPluginList::LoadPluginFile(const std::string& fileName) {
    const TMappedModule module(fileName);
    if (module.TooLarge) {
        // A failure to write the log must not end the scan of the remaining modules.
        try {
            WriteErrorLog("Filter plug-in skipped, " + fileName + ": larger than any filter module");
        } catch (const std::exception&) {
        }
        return;
    }
    if (!module.Data()) return;
    std::vector<TPSPluginInfo> found;
    try {
        found = ReadElfPlugins(module.Data(), module.Size());
        // An ELF file without plug-ins comes this way too, and is turned away by the missing "MZ".
        if (found.empty()) found = ReadWindowsPlugins(module.Data(), module.Size());
    } catch (const EBadPluginModule& e) {
        try {
            WriteErrorLog("Filter plug-in skipped, " + fileName + ": " + e.Message());
        } catch (const std::exception&) {
        }
        return;
    }
    for (TPSPluginInfo& info : found) {
        info.FileName = fileName;
        fItems.push_back(std::move(info));
    }
}

void TPSPluginList::ScanFolder(const std::string& folder, bool recursive) {
    namespace fs = std::filesystem;
    std::string base = folder;
    if (base.empty() || base.back() != '/') base += '/';
    std::error_code error;
    std::vector<std::string> modules, folders;
    // Errors are taken as codes instead of exceptions: a folder that cannot be opened or read
    // further ends the loop quietly, and what was found so far is still used.
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        // The type tests below follow links, so a linked module is accepted. Linked folders are
        // left out, as one pointing to its own parent would make the recursion go round in
        // circles.
        const bool link = it->is_symlink(statError);
        if (it->is_regular_file(statError)) {
            // Compares the last four characters without regard to case, so "Blur.8BF" counts.
            std::string extension = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (extension == ".8bf") modules.push_back(base + name);
        } else if (recursive && !link && it->is_directory(statError) && !name.starts_with("."))
            folders.push_back(base + name);
    }
    // Directory order is arbitrary; sorting the paths fixes the order in which modules are loaded.
    std::sort(modules.begin(), modules.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& file : modules) LoadPluginFile(file);
    for (const std::string& sub : folders) ScanFolder(sub, true);
    // A stable sort keeps entries with equal category and name in the order they were loaded.
    std::stable_sort(fItems.begin(), fItems.end(), ComparePluginInfo);
}

// The reference points into fItems, so a later scan, load or Clear can invalidate it.
const TPSPluginInfo& TPSPluginList::GetInfo(int32_t index) const {
    if (index < 0 || index >= Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return fItems[static_cast<size_t>(index)];
}
