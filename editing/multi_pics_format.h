// Objects collection files (".ocf"): a list of pictures behind a small self-describing
// header, written and read by one class. The header text and the two check numbers are
// parameters, so that the same reader refuses files of another kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/streams.h"

// One stored picture: the bytes stored ahead of it, then the picture's own bytes.
class TPicBlock {
public:
    TPicBlock() = default;
    TPicBlock(const TPicBlock&) = delete;
    TPicBlock& operator=(const TPicBlock&) = delete;

    // Both streams of source are rewound and copied whole into this block's streams.
    void CopyFrom(TPicBlock& source);

    TMemoryStream Data;
    TMemoryStream Prefix;
};

class TMultiPicsFormatHandler {
public:
    // The description and check numbers of the objects repository's collections.
    static constexpr const char* kRepositoryDescription = "Zarvo Trelvane Multi Pictures Format";
    // A block's prefix longer than this marks a damaged file, never a real one.
    static constexpr int32_t kMaxPrefixSize = 4096;
    // A collection larger than this is refused before anything of it is kept in memory.
    static constexpr int64_t kMaxTotalBytes = int64_t{1} << 31;

    TMultiPicsFormatHandler(const std::string& description, int32_t checkA, int32_t checkB);
    TMultiPicsFormatHandler(const TMultiPicsFormatHandler&) = delete;
    TMultiPicsFormatHandler& operator=(const TMultiPicsFormatHandler&) = delete;

    // Appends a copy of block (both streams copied whole); the caller keeps block.
    void AddBlock(TPicBlock& block);
    int32_t Count() const { return static_cast<int32_t>(Blocks.size()); }
    // The block at a 0-based index, or nullptr outside 0 .. Count() - 1.
    TPicBlock* GetBlock(int32_t index) const;

    // Writes the collection to a new file beside fileName, which replaces fileName only once
    // it is complete: a failed save leaves an existing file as it was. Throws EInOutError
    // when the file cannot be made, EWriteError when it cannot be written.
    void SaveToFile(const std::string& fileName);
    // Reads a collection written with the same description and check numbers. False, with
    // the reason in LoadError() and the list, the header block and PrefixSize left as they
    // were, for a file of another kind or one whose counts and lengths do not fit its bytes.
    // A file that cannot be opened throws the platform's file error.
    [[nodiscard]] bool LoadFromFile(const std::string& fileName);
    const std::string& LoadError() const { return fLoadError; }

    std::string TagText = "TMultiPicsFormatHandler";
    int32_t FileVersionMajor = 1;
    int32_t FileVersionMinor = 0;
    std::string Description;
    int32_t CheckA = 0;
    int32_t CheckB = 0;
    int32_t PrefixSize = 0;
    std::string FileDescription;
    int32_t FileCheckA = 0;
    int32_t FileCheckB = 0;
    std::unique_ptr<TPicBlock> HeaderBlock;
    std::vector<std::unique_ptr<TPicBlock>> Blocks;

private:
    [[nodiscard]] bool Refuse(const std::string& why);
    std::string fLoadError;
};
