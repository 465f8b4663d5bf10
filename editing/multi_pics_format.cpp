/*
 * Turns a list of picture blocks into one binary file and back. Saving measures the blocks against
 * the size limits, then writes a header (tag, version, description, check numbers, prefix size,
 * block count), the header block and the pictures, each block as prefix, 32-bit length and data.
 * Loading compares tag, description and check numbers with the handler's own and swaps the new
 * blocks in at the end. The two directions mirror each other field by field, so a change to one
 * needs the same change in the other.
 */
#include "editing/multi_pics_format.h"

#include <limits>

#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/unaligned.h"

namespace {

// The cast to unsigned keeps the bit pattern, so negative values survive the round trip through
// ReadInteger: 258 is stored as 02 01 00 00, -1 as FF FF FF FF.
void AppendInteger(std::vector<uint8_t>& bytes, int32_t value) {
    uint8_t le[4];
    PutLE32(le, static_cast<uint32_t>(value));
    bytes.insert(bytes.end(), le, le + 4);
}

void AppendText(std::vector<uint8_t>& bytes, const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

// Takes the bytes from memory, so the stream's current position does not matter; an empty prefix
// or picture adds nothing to the file.
void WriteStream(TStream& file, TMemoryStream& stream) {
    if (stream.Size() > 0) file.WriteBuffer(stream.Memory(), stream.Size());
}

// Reads a file front to back, knowing at each step how many bytes are left, so that no
// count or length taken from the file is trusted before it is compared with them.
class TCollectionReader {
public:
    // Counts from the file's current position; reading from the file past the reader would make
    // fRemaining wrong.
    explicit TCollectionReader(TStream& file) : fFile(file), fRemaining(file.Size() - file.Position()) {}
    int64_t Remaining() const { return fRemaining; }
    bool ReadText(std::size_t length, std::string& text) {
        if (static_cast<int64_t>(length) > fRemaining) return false;
        text.assign(length, '\0');
        Take(text.data(), static_cast<int64_t>(length));
        return true;
    }
    bool ReadInteger(int32_t& value) {
        if (fRemaining < 4) return false;
        uint8_t le[4];
        Take(le, 4);
        value = static_cast<int32_t>(GetLE32(le));
        return true;
    }
    // Reads length bytes into stream, which is rewound and cut to them.
    bool ReadStream(int64_t length, TMemoryStream& stream) {
        if (length < 0 || length > fRemaining) return false;
        stream.SetSize(length);
        if (length > 0) Take(stream.Memory(), length);
        stream.SetPosition(0);
        return true;
    }

private:
    // Callers compare count with fRemaining first. A read that throws leaves fRemaining unchanged.
    void Take(void* buffer, int64_t count) {
        fFile.ReadBuffer(buffer, count);
        fRemaining -= count;
    }
    TStream& fFile;
    int64_t fRemaining;
};

}  // namespace

// The source must be another block: the clearing would empty its streams before they were copied.
void TPicBlock::CopyFrom(TPicBlock& source) {
    Data.Clear();
    Prefix.Clear();
    Data.CopyFrom(source.Data, 0);
    Prefix.CopyFrom(source.Prefix, 0);
}

TMultiPicsFormatHandler::TMultiPicsFormatHandler(const std::string& description, int32_t checkA, int32_t checkB)
    : Description(description), CheckA(checkA), CheckB(checkB), HeaderBlock(std::make_unique<TPicBlock>()) {}

// The prefix is not compared with PrefixSize here; a mismatch surfaces in SaveToFile.
void TMultiPicsFormatHandler::AddBlock(TPicBlock& block) {
    auto copy = std::make_unique<TPicBlock>();
    copy->CopyFrom(block);
    Blocks.push_back(std::move(copy));
}

// The handler keeps ownership; the pointer is dead once a successful LoadFromFile has replaced
// Blocks.
TPicBlock* TMultiPicsFormatHandler::GetBlock(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return Blocks[static_cast<std::size_t>(index)].get();
}

void TMultiPicsFormatHandler::SaveToFile(const std::string& fileName) {
    // Every block must fit the file's 32-bit lengths, and the whole file must be one this
    // program reads back; both are checked before the target is touched.
    if (PrefixSize < 0 || PrefixSize > kMaxPrefixSize)
        throw EWriteError("A block prefix of " + std::to_string(PrefixSize) + " bytes is too large for a collection");
    // Counts what follows the header, the same quantity LoadFromFile compares with kMaxTotalBytes.
    // With no pictures, no prefix and an empty header block it is 4, the length field alone.
    int64_t total = 0;
    const auto account = [&](TPicBlock& block) {
        if (block.Prefix.Size() != PrefixSize)
            throw EWriteError("A block's prefix of " + std::to_string(block.Prefix.Size()) +
                              " bytes differs from the collection's " + std::to_string(PrefixSize));
        if (block.Data.Size() > std::numeric_limits<int32_t>::max())
            throw EWriteError("A picture of " + std::to_string(block.Data.Size()) + " bytes is too large for a collection");
        total += PrefixSize + 4 + block.Data.Size();
    };
    account(*HeaderBlock);
    for (auto& block : Blocks) account(*block);
    if (total > kMaxTotalBytes)
        throw EWriteError("The collection of " + std::to_string(total) + " bytes is too large to save");

    std::vector<uint8_t> header;
    AppendText(header, TagText);
    AppendInteger(header, 1);
    AppendInteger(header, 0);
    AppendText(header, Description);
    AppendInteger(header, CheckA);
    AppendInteger(header, CheckB);
    AppendInteger(header, PrefixSize);
    // The count fits 32 bits: each block adds at least 4 bytes to total, so the limit of 2^31
    // allows fewer than 2^29 pictures.
    AppendInteger(header, Count());

    TReplacingFileStream file(fileName);
    file.WriteBuffer(header.data(), static_cast<int64_t>(header.size()));
    const auto write = [&](TPicBlock& block) {
        WriteStream(file, block.Prefix);
        std::vector<uint8_t> length;
        AppendInteger(length, static_cast<int32_t>(block.Data.Size()));
        file.WriteBuffer(length.data(), 4);
        WriteStream(file, block.Data);
    };
    write(*HeaderBlock);
    for (auto& block : Blocks) write(*block);
    // An exception in the writes above skips this call, and the target then keeps its old content.
    file.Commit();
}

bool TMultiPicsFormatHandler::Refuse(const std::string& why) {
    fLoadError = why;
    return false;
}

bool TMultiPicsFormatHandler::LoadFromFile(const std::string& fileName) {
    fLoadError.clear();
    TFileStream file(fileName, fmOpenRead);
    TCollectionReader reader(file);
    const std::string notCollection = "\"" + fileName + "\" is not an objects collection file";

    std::string tag;
    if (!reader.ReadText(TagText.size(), tag) || tag != TagText) return Refuse(notCollection);
    int32_t major = 0, minor = 0;
    if (!reader.ReadInteger(major) || !reader.ReadInteger(minor)) return Refuse(notCollection + " (it ends in its header)");
    // The version is stored but not compared. The fields named File... are filled as they are
    // read, so a refused file can change them too.
    FileVersionMajor = major;
    FileVersionMinor = minor;
    if (!reader.ReadText(Description.size(), FileDescription) || FileDescription != Description)
        return Refuse(notCollection + " of this kind (its description differs)");
    if (!reader.ReadInteger(FileCheckA) || !reader.ReadInteger(FileCheckB) || FileCheckA != CheckA || FileCheckB != CheckB)
        return Refuse(notCollection + " of this kind (its check numbers differ)");

    const std::string damaged = "The objects collection \"" + fileName + "\" is damaged: ";
    int32_t prefixSize = 0, count = 0;
    if (!reader.ReadInteger(prefixSize) || !reader.ReadInteger(count)) return Refuse(damaged + "it ends in its header");
    if (prefixSize < 0 || prefixSize > kMaxPrefixSize)
        return Refuse(damaged + "a block prefix of " + std::to_string(prefixSize) + " bytes");
    // The header block and each of the count blocks take at least their prefix and length.
    const int64_t leastBlock = int64_t{prefixSize} + 4;
    // Worked in 64 bits so that a huge count cannot overflow: with a prefix size of 0 and a count
    // of 2, at least 3 * 4 = 12 bytes must remain. This also bounds how many blocks the loop
    // makes.
    if (count < 0 || (int64_t{count} + 1) * leastBlock > reader.Remaining())
        return Refuse(damaged + "it cannot hold the " + std::to_string(count) + " pictures it announces");
    if (reader.Remaining() > kMaxTotalBytes) return Refuse(damaged + "it is larger than any collection this program writes");

    // Everything is read aside and kept only once the whole file has been read.
    std::vector<std::unique_ptr<TPicBlock>> blocks;
    std::unique_ptr<TPicBlock> headerBlock;
    try {
        // Pass -1 reads the header block, which is stored ahead of the pictures; messages number
        // the pictures from 1.
        for (int64_t i = -1; i < count; ++i) {
            auto block = std::make_unique<TPicBlock>();
            int32_t length = 0;
            if (!reader.ReadStream(prefixSize, block->Prefix) || !reader.ReadInteger(length) ||
                !reader.ReadStream(length, block->Data))
                return Refuse(damaged + (i < 0 ? std::string("its header block") : "picture " + std::to_string(i + 1)) +
                              " does not fit the file");
            if (i < 0)
                headerBlock = std::move(block);
            else
                blocks.push_back(std::move(block));
        }
    } catch (const EReadError& e) {
        // The file shrank while it was read.
        return Refuse(damaged + e.Message());
    }
    // Nothing from here on can throw, so the three members change together or not at all.
    PrefixSize = prefixSize;
    HeaderBlock = std::move(headerBlock);
    Blocks = std::move(blocks);
    return true;
}
