/*
 * Checks the containers and detectors for image metadata: tag directories, JPEG markers, IPTC
 * items, DICOM tags, ICC profiles, Exif and XMP blocks. Inputs are built in memory, so no sample
 * pictures are needed. WriteDirectory feeds the tag handler tests, while the others pass bytes
 * directly to the class or function concerned. Besides the good cases they cover short data,
 * indexes out of range and copies that must outlive changes to their source.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "io/dicom_tags.h"
#include "io/exif.h"
#include "io/icc.h"
#include "io/io_params.h"
#include "io/jpeg_markers.h"
#include "io/tags_handler.h"
#include "io/xmp.h"

namespace {

// Replaces the stream's content with a two-byte entry count, low byte first, and entryBytes of
// filler. The two sizes are independent on purpose, so that a test can announce more entries than
// it delivers. An honest directory needs 12 bytes per entry, hence 24 for two.
void WriteDirectory(TIETagsHandler& tags, uint16_t count, int32_t entryBytes) {
    tags.Stream().Clear();
    const uint8_t head[2] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
    tags.Stream().WriteBuffer(head, 2);
    std::vector<uint8_t> entries(static_cast<size_t>(entryBytes), 0x11);
    if (entryBytes > 0) tags.Stream().WriteBuffer(entries.data(), entryBytes);
}

}  // namespace

TEST(TagsHandler, LoadsTheEntriesTheStreamHolds) {
    TIETagsHandler tags;
    WriteDirectory(tags, 2, 24);
    tags.ReloadTags();
    EXPECT_EQ(tags.TagCount(), 2);
    WriteDirectory(tags, 0, 0);
    tags.ReloadTags();
    EXPECT_EQ(tags.TagCount(), 0);
}

// Nothing to read leaves the table alone, whereas a stream that does hold a count of 0 empties it,
// as the test above shows.
TEST(TagsHandler, EmptyStreamKeepsTheOldTable) {
    TIETagsHandler tags;
    WriteDirectory(tags, 1, 12);
    tags.ReloadTags();
    tags.Stream().Clear();
    tags.ReloadTags();
    EXPECT_EQ(tags.TagCount(), 1);
}

TEST(TagsHandler, CountBeyondTheDataIsRefused) {
    // A maker note from a damaged file announcing 5000 entries in 30 bytes.
    TIETagsHandler tags;
    // 5000 entries would take 60000 bytes, but only 28 follow the count.
    WriteDirectory(tags, 5000, 28);
    tags.ReloadTags();
    EXPECT_EQ(tags.TagCount(), 0);
    WriteDirectory(tags, 3, 35);  // one byte short of three entries
    tags.ReloadTags();
    EXPECT_EQ(tags.TagCount(), 0);
    tags.Stream().Clear();
    // A single byte cannot even hold the two-byte count.
    tags.Stream().WriteBuffer("\x01", 1);
    tags.ReloadTags();
    EXPECT_EQ(tags.TagCount(), 0);
}

TEST(MarkerList, KeepsPayloadsAndRangeChecksIndexes) {
    TIEMarkerList list;
    // Length 5 takes in the literal's terminating zero, which the memcmp at the end compares as
    // well.
    list.AddMarker(0xE0, reinterpret_cast<const uint8_t*>("JFIF"), 5);
    list.AddMarker(0xFE, reinterpret_cast<const uint8_t*>("comment"), 7);
    EXPECT_EQ(list.IndexOf(0xFE), 1);
    EXPECT_EQ(list.IndexOf(0xE1), -1);
    // SetMarker takes the length before the data, the reverse of AddMarker.
    list.SetMarker(1, 0xE1, 3, reinterpret_cast<const uint8_t*>("abc"));
    EXPECT_EQ(list.GetMarkerType(1), 0xE1);
    EXPECT_EQ(list.GetMarkerLength(1), 3);
    EXPECT_EQ(list.GetMarkerType(2), 0);
    EXPECT_EQ(list.GetMarkerData(-1), nullptr);
    list.DeleteMarker(7);
    TIEMarkerList copy;
    copy.Assign(&list);
    // Assigning null must leave the copy as it was: it still has two markers below, even after the
    // source has lost one.
    copy.Assign(nullptr);
    list.DeleteMarker(0);
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(std::memcmp(copy.GetMarkerData(0), "JFIF", 5), 0);
}

TEST(IPTCList, ChangesAreMarked) {
    TIEIPTCInfoList list;
    EXPECT_FALSE(list.UserChanged());
    EXPECT_EQ(list.AddItem(2, 120, 3, reinterpret_cast<const uint8_t*>("abc")), 0);
    EXPECT_TRUE(list.UserChanged());
    EXPECT_EQ(list.GetRecordNumber(0), 2);
    EXPECT_EQ(list.GetDatasetNumber(0), 120);
    EXPECT_EQ(list.GetItemLength(0), 3);
    EXPECT_EQ(list.GetRecordNumber(1), 0);
}

TEST(DicomTags, ValueRepresentationsAndCopies) {
    TIEDICOMTags tags;
    auto data = std::make_unique<uint8_t[]>(3);
    std::memcpy(data.get(), "AB", 3);
    tags.AddTag(0x28, 0x10, "OW", std::move(data), 2);
    tags.AddTag(0x28, 0x11, "", nullptr, 0);
    // A representation that is not two characters long is stored as zeros, and a negative length
    // becomes 0 with the data block dropped.
    tags.AddTag(0x28, 0x12, "ABC", std::make_unique<uint8_t[]>(1), -5);
    tags.AddTag(0x28, 0x13, "US", std::make_unique<uint8_t[]>(1), 0);
    EXPECT_EQ(std::string(tags.GetTag(0)->VR, 2), "OW");
    EXPECT_EQ(tags.GetTag(1)->VR[0], 0);
    EXPECT_EQ(tags.GetTag(2)->VR[1], 0);
    EXPECT_EQ(tags.GetTag(2)->Length, 0);
    EXPECT_FALSE(tags.GetTag(2)->Data);
    EXPECT_EQ(tags.GetTag(4), nullptr);
    TIEDICOMTags copy;
    copy.Assign(tags);
    ASSERT_EQ(copy.Count(), 4);
    // Length is 2, yet the copy is read as a C string, so Assign has to leave a zero right behind
    // the counted bytes.
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.GetTag(0)->Data.get()), "AB");
    EXPECT_NE(copy.GetTag(0)->Data.get(), tags.GetTag(0)->Data.get());
    EXPECT_FALSE(copy.GetTag(3)->Data);  // length 0: copied without a data block
}

TEST(Icc, ProfilesOpenCopyAndRefuseGarbage) {
    TIEICC srgb;
    srgb.LoadSRGB();
    ASSERT_TRUE(srgb.IsValid());
    TIEICC copy;
    copy.Assign(srgb);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.Raw(), srgb.Raw());
    TIEICC fromBytes;
    fromBytes.LoadFromBuffer(srgb.Raw().data(), static_cast<int64_t>(srgb.Raw().size()));
    EXPECT_TRUE(fromBytes.IsValid());
    const uint8_t garbage[200] = {1, 2, 3};
    // The object held a valid profile until now; a failed load must not leave it looking valid.
    fromBytes.LoadFromBuffer(garbage, sizeof garbage);
    EXPECT_FALSE(fromBytes.IsValid());
    // An ICC header alone takes 128 bytes, so 100 bytes end inside it.
    fromBytes.LoadFromBuffer(srgb.Raw().data(), 100);  // cut short
    EXPECT_FALSE(fromBytes.IsValid());
    copy.Clear();
    EXPECT_FALSE(copy.IsValid());
    EXPECT_TRUE(copy.Raw().empty());
}

TEST(ExifBlock, SignatureWithinTheGivenBytes) {
    const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0};
    EXPECT_TRUE(IsEXIFBlock(exif, 6));
    // Four letters and one zero are enough; the second zero of the usual signature is not
    // required.
    EXPECT_TRUE(IsEXIFBlock(exif, 5));
    EXPECT_FALSE(IsEXIFBlock(exif, 4));  // the terminating zero lies outside the block
    const uint8_t longer[] = {'E', 'x', 'i', 'f', 'X', 0};
    EXPECT_FALSE(IsEXIFBlock(longer, 6));
    EXPECT_FALSE(IsEXIFBlock(nullptr, 10));
}

TEST(Xmp, FindsBuildsAndReadsPackets) {
    TIOParamsVals p;
    p.XMP_INFO = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    const std::vector<uint8_t> marker = BuildXMPMarker(p);
    // The signature is 28 characters of text plus its terminating zero, 29 bytes in all. The
    // comparisons below read that far, so a wrong size has to stop the test here.
    ASSERT_EQ(marker.size(), 29 + p.XMP_INFO.size());
    EXPECT_EQ(std::memcmp(marker.data(), "http://ns.adobe.com/xap/1.0/\0", 29), 0);
    // The result points into the caller's buffer, just behind the signature, so it is good only as
    // long as that buffer.
    EXPECT_EQ(IsXMPBlock(marker.data(), static_cast<int64_t>(marker.size())), marker.data() + 29);
    TIOParamsVals q;
    EXPECT_TRUE(ReadXMPFromMarker(marker.data(), static_cast<int64_t>(marker.size()), q));
    EXPECT_EQ(q.XMP_INFO, p.XMP_INFO);
    EXPECT_EQ(IsXMPBlock(marker.data(), 29), nullptr);  // too short to hold a packet
    // The first 24 characters decide; the packet starts after the 29-byte signature even when
    // the version part differs, and 30 bytes are enough.
    std::vector<uint8_t> variant(marker.begin(), marker.begin() + 30);
    // Index 24 is the '1' of "1.0", the first byte past the 24 compared; index 23, changed next,
    // is the slash before it and the last one that counts.
    variant[24] = '2';
    EXPECT_EQ(IsXMPBlock(variant.data(), 30), variant.data() + 29);
    variant[23] = 'X';
    EXPECT_EQ(IsXMPBlock(variant.data(), 30), nullptr);
    const uint8_t exif[40] = {'E', 'x', 'i', 'f'};
    EXPECT_EQ(IsXMPBlock(exif, 40), nullptr);
    EXPECT_FALSE(ReadXMPFromMarker(exif, 40, q));
    // A refused block leaves the text from the earlier successful read in place.
    EXPECT_EQ(q.XMP_INFO, p.XMP_INFO);
}
