// Objects collection files: the byte layout, round trips and damaged or hostile files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "editing/multi_pics_format.h"
#include "platform/exception.h"

namespace {

namespace fs = std::filesystem;

// Pins the byte layout of objects collection files and what loading and saving do when something
// is wrong. Expected files are built from literals and LE numbers, then compared with what
// SaveToFile writes or fed to LoadFromFile. The refusal tests cut or patch a good two-picture file
// and hand it to ExpectRefused, which loads it into a handler already holding a block and checks
// that the handler kept its state. The save tests also look at the folder, because a failed save
// must leave the old file there untouched.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, so it is flushed and closed when the statement ends and a load right
// after it sees the whole file.
void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Low byte first whatever the host's byte order: 1000 (0x3E8) gives E8 03 00 00. The braces make a
// list of four chars, so zero bytes stay in the string instead of ending it.
std::string LE(uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>(v >> 24)};
}

void Fill(TMemoryStream& stream, const std::string& bytes) {
    stream.Clear();
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Reads the memory directly, so the result does not depend on the stream's position and the
// position stays where it was.
std::string Bytes(TMemoryStream& stream) {
    return {reinterpret_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())};
}

const std::string kDescription = TMultiPicsFormatHandler::kRepositoryDescription;
// The header of a repository collection, transcribed by hand from the layout: tag, version
// 1.0, description, checks 1 and 0, prefix size 0.
const std::string kRepositoryHeader = std::string("TMultiPicsFormatHandler") + LE(1) + LE(0) +
                                      "Zarvo Trelvane Multi Pictures Format" + LE(1) + LE(0) + LE(0);

class MultiPicsFormat : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep tests running in parallel processes out of each
        // other's folders.
        fFolder = fs::temp_directory_path() / ("zt_ocf_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(fFolder);
        fs::create_directories(fFolder);
        fFile = (fFolder / "objects.ocf").string();
    }
    void TearDown() override { fs::remove_all(fFolder); }

    // A repository handler already holding one block, to show that a refused file keeps it.
    static std::unique_ptr<TMultiPicsFormatHandler> HandlerWithMarker() {
        auto handler = std::make_unique<TMultiPicsFormatHandler>(kDescription, 1, 0);
        TPicBlock marker;
        Fill(marker.Data, "marker");
        handler->AddBlock(marker);
        return handler;
    }

    // Loads bytes and expects a refusal, for the reason given, that keeps the list and the
    // header block.
    void ExpectRefused(const std::string& bytes, const std::string& what, const std::string& reason = "") {
        WriteAll(fFile, bytes);
        auto handler = HandlerWithMarker();
        // The address tells an untouched header block from a new one with equal contents.
        TPicBlock* header = handler->HeaderBlock.get();
        EXPECT_FALSE(handler->LoadFromFile(fFile)) << what;
        EXPECT_FALSE(handler->LoadError().empty()) << what;
        EXPECT_NE(handler->LoadError().find(reason), std::string::npos) << what << ": " << handler->LoadError();
        // Fatal because GetBlock(0) below gives null for an empty list. It ends only this helper;
        // a calling loop goes on with its next case.
        ASSERT_EQ(handler->Count(), 1) << what;
        EXPECT_EQ(Bytes(handler->GetBlock(0)->Data), "marker") << what;
        EXPECT_EQ(handler->HeaderBlock.get(), header) << what;
        EXPECT_EQ(handler->PrefixSize, 0) << what;
    }

    fs::path fFolder;
    std::string fFile;
};

// Two pictures "ab" and "cdef" as the repository writes them.
const std::string kTwoPictures = kRepositoryHeader + LE(2) + LE(0) + LE(2) + "ab" + LE(4) + "cdef";

TEST_F(MultiPicsFormat, EmptyCollectionIsHeaderCountAndEmptyHeaderBlock) {
    TMultiPicsFormatHandler handler(kDescription, 1, 0);
    handler.SaveToFile(fFile);
    const std::string bytes = ReadAll(fFile);
    EXPECT_EQ(bytes, kRepositoryHeader + LE(0) + LE(0));
    EXPECT_EQ(bytes.size(), 23u + 4 + 4 + 36 + 4 + 4 + 4 + 4 + 4);
}

TEST_F(MultiPicsFormat, TwoPicturesAreWrittenInOrderAndReadBackByteForByte) {
    TMultiPicsFormatHandler writer(kDescription, 1, 0);
    TPicBlock block;
    Fill(block.Data, "ab");
    writer.AddBlock(block);
    Fill(block.Data, "cdef");
    writer.AddBlock(block);
    // AddBlock must have copied the bytes: refilling the same block afterwards may not reach the
    // saved file.
    Fill(block.Data, "changed after adding");
    writer.SaveToFile(fFile);
    EXPECT_EQ(ReadAll(fFile), kTwoPictures);

    TMultiPicsFormatHandler reader(kDescription, 1, 0);
    ASSERT_TRUE(reader.LoadFromFile(fFile)) << reader.LoadError();
    ASSERT_EQ(reader.Count(), 2);
    EXPECT_EQ(Bytes(reader.GetBlock(0)->Data), "ab");
    EXPECT_EQ(Bytes(reader.GetBlock(1)->Data), "cdef");
    EXPECT_EQ(reader.GetBlock(1)->Data.Position(), 0);
    EXPECT_EQ(reader.GetBlock(2), nullptr);
    EXPECT_EQ(reader.GetBlock(-1), nullptr);
    EXPECT_EQ(reader.HeaderBlock->Data.Size(), 0);
}

TEST_F(MultiPicsFormat, PrefixesAndHeaderBlockOfOtherParametersRoundTrip) {
    // The reader below is built with the same description and check numbers, which the file has to
    // match, while PrefixSize is taken from the file.
    TMultiPicsFormatHandler writer("Other", 7, -3);
    writer.PrefixSize = 3;
    Fill(writer.HeaderBlock->Prefix, "HHH");
    Fill(writer.HeaderBlock->Data, "head");
    TPicBlock block;
    Fill(block.Prefix, "pre");
    Fill(block.Data, std::string(1000, '\x7f'));
    writer.AddBlock(block);
    writer.SaveToFile(fFile);
    // Each block, the header block first, is its prefix, a length and its data. The length counts
    // the data alone: 4 for "head", although three prefix bytes stand before it. The check number
    // -3 is stored as FD FF FF FF.
    EXPECT_EQ(ReadAll(fFile), std::string("TMultiPicsFormatHandler") + LE(1) + LE(0) + "Other" + LE(7) +
                                  LE(static_cast<uint32_t>(-3)) + LE(3) + LE(1) + "HHH" + LE(4) + "head" + "pre" +
                                  LE(1000) + std::string(1000, '\x7f'));

    TMultiPicsFormatHandler reader("Other", 7, -3);
    ASSERT_TRUE(reader.LoadFromFile(fFile)) << reader.LoadError();
    EXPECT_EQ(reader.PrefixSize, 3);
    EXPECT_EQ(Bytes(reader.HeaderBlock->Data), "head");
    ASSERT_EQ(reader.Count(), 1);
    EXPECT_EQ(Bytes(reader.GetBlock(0)->Prefix), "pre");
    EXPECT_EQ(reader.GetBlock(0)->Data.Size(), 1000);
}

TEST_F(MultiPicsFormat, OtherVersionsAndTrailingBytesAreRead) {
    std::string bytes = kTwoPictures + "trailing";
    // Offset 23 is right after the tag, where the two version numbers take eight bytes. They are
    // reported to the caller but do not decide whether the file is read.
    bytes.replace(23, 8, LE(7) + LE(3));
    WriteAll(fFile, bytes);
    TMultiPicsFormatHandler reader(kDescription, 1, 0);
    ASSERT_TRUE(reader.LoadFromFile(fFile)) << reader.LoadError();
    EXPECT_EQ(reader.FileVersionMajor, 7);
    EXPECT_EQ(reader.FileVersionMinor, 3);
    EXPECT_EQ(reader.Count(), 2);
}

TEST_F(MultiPicsFormat, EveryCutOfAGoodFileIsRefused) {
    // Also a file that ends right after its count: it holds none of the pictures it announces.
    for (std::size_t length = 0; length < kTwoPictures.size(); ++length)
        ExpectRefused(kTwoPictures.substr(0, length), "cut at " + std::to_string(length));
}

TEST_F(MultiPicsFormat, HeadersOfOtherKindsAndImpossibleSizesAreRefused) {
    // Tag 23, version 8 and description 36 bytes put the checks at 67, the prefix size at 75, the
    // count at 79, the header block's length at 83 and the first picture's length at 87. The
    // header block's prefix takes no room, since the prefix size is 0.
    const std::size_t checks = 23 + 8 + 36, prefix = checks + 8, count = prefix + 4, headerLength = count + 4,
                      firstLength = headerLength + 4;
    struct Case {
        const char* what;
        std::size_t offset;
        std::string bytes;
        const char* reason;
    };
    // A count of 2147483647 is refused as more than the file can hold, while 3 gets past that
    // check and fails only when the third picture is looked for at the end of the file. The last
    // case asks for 11 bytes where 10 follow the first length: "ab", the second length and "cdef".
    // Values from 0x80000000 up are read as negative.
    const Case cases[] = {
        {"other tag", 0, "t", "is not an objects collection file"},
        {"other description", 23 + 8 + 35, "F", "description differs"},
        {"check A", checks, LE(2), "check numbers differ"},
        {"check B", checks + 4, LE(1), "check numbers differ"},
        {"negative prefix size", prefix, LE(0xFFFFFFFF), "prefix of -1 bytes"},
        {"huge prefix size", prefix, LE(0x7FFFFFFF), "prefix of 2147483647 bytes"},
        {"huge count", count, LE(0x7FFFFFFF), "cannot hold the 2147483647 pictures"},
        {"negative count", count, LE(0x80000000), "cannot hold the -2147483648 pictures"},
        {"one block too many", count, LE(3), "picture 3 does not fit"},
        {"negative header block", headerLength, LE(0xFFFFFFFF), "header block does not fit"},
        {"negative picture length", firstLength, LE(0xFFFFFFFE), "picture 1 does not fit"},
        {"huge picture length", firstLength, LE(0x7FFFFFFF), "picture 1 does not fit"},
        {"picture one byte longer than the file", firstLength, LE(2 + 4 + 4 + 1), "picture 1 does not fit"},
    };
    for (const Case& c : cases) {
        std::string bytes = kTwoPictures;
        // As many bytes go in as come out, so the file keeps its 101 bytes and the refusal is due
        // to the patched value, not to a missing tail.
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        ExpectRefused(bytes, c.what, c.reason);
    }
}

TEST_F(MultiPicsFormat, MissingFileThrowsTheFileError) {
    TMultiPicsFormatHandler reader(kDescription, 1, 0);
    // A missing file is an exception, whereas a damaged one is a false return with LoadError set,
    // so callers have to handle both.
    EXPECT_THROW((void)reader.LoadFromFile((fFolder / "missing.ocf").string()), EInOutError);
}

TEST_F(MultiPicsFormat, FailedSaveLeavesTheOldFileAndNoOtherFile) {
    WriteAll(fFile, kTwoPictures);
    TMultiPicsFormatHandler writer(kDescription, 1, 0);
    TPicBlock block;
    Fill(block.Prefix, "x");  // every block must have the collection's prefix size, 0
    writer.AddBlock(block);
    EXPECT_THROW(writer.SaveToFile(fFile), EWriteError);
    writer.PrefixSize = TMultiPicsFormatHandler::kMaxPrefixSize + 1;  // one the reader would refuse
    // With no blocks left and the header prefix filled to exactly the announced size, only the
    // upper limit on the prefix can refuse this save.
    writer.Blocks.clear();
    Fill(writer.HeaderBlock->Prefix, std::string(TMultiPicsFormatHandler::kMaxPrefixSize + 1, 'p'));
    EXPECT_THROW(writer.SaveToFile(fFile), EWriteError);
    EXPECT_EQ(ReadAll(fFile), kTwoPictures);
    // The single entry is objects.ocf itself, so neither failed save left a partly written file
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(fFolder), fs::directory_iterator()), 1);

    // A good save replaces the old file whole: 87 bytes take the place of 101, with nothing of the
    // old tail left.
    TMultiPicsFormatHandler good(kDescription, 1, 0);
    good.SaveToFile(fFile);
    EXPECT_EQ(ReadAll(fFile), kRepositoryHeader + LE(0) + LE(0));
    EXPECT_EQ(std::distance(fs::directory_iterator(fFolder), fs::directory_iterator()), 1);
}

}  // namespace
