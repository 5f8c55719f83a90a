// Clipboard records to and from the local clipboard's content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "client_fixture.h"
#include "text_codec.h"

namespace {

// Builds the record buffer that RestoreClipRecords reads from format and data pairs, so the
// restore tests need not lay out the bytes by hand.
std::vector<std::uint8_t> Records(const std::vector<ClipRecord>& records) {
    return BuildClipRecords(records);
}

// Copies every byte, embedded NULs included, which is why callers build strings with an explicit
// length.
std::vector<std::uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

class ClipboardTransferTest : public ::testing::Test {
protected:
    // Capture leaves a file at this path, and restore writes the metafile record's bytes there.
    std::string metafile = ::testing::TempDir() + "clip_test_METAFILE.EMF";
    FakeClipboard clipboard;
};

TEST_F(ClipboardTransferTest, Utf16RoundTripAndFirstNul) {
    // One ASCII letter, three BMP kanji and an emoji that needs a surrogate pair: 1 + 3 + 2 = 6
    // units, 12 bytes.
    const std::string text = "A日本語\U0001F600";
    const auto utf16 = Utf16leFromUtf8(text);
    EXPECT_EQ(utf16.size(), 2u * 6);  // the emoji takes a surrogate pair
    EXPECT_EQ(Utf8FromUtf16le(utf16), text);
    auto cut = utf16;
    // A NUL unit inserted at byte 2, right after 'A', ends the decoding there.
    cut.insert(cut.begin() + 2, {0, 0});
    EXPECT_EQ(Utf8FromUtf16le(cut), "A");
}

TEST_F(ClipboardTransferTest, CaptureTextImageAndMetafile) {
    clipboard.content.hasText = true;
    clipboard.content.text = "a€b";  // the euro sign is not in Shift-JIS
    // A 14-byte file header, a 40-byte info header whose size byte is set at offset 14, and 4
    // bytes of pixels.
    std::vector<std::uint8_t> bmp(14 + 40 + 4, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[14] = 40;
    clipboard.content.bmp = bmp;
    clipboard.content.emf = {1, 2, 3};

    // Records come out in a fixed order: Unicode text, byte text, DIB, enhanced metafile.
    const auto records = CaptureClipRecords(clipboard, metafile);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].format, CF_UNICODETEXT);
    EXPECT_EQ(records[0].data.size(), 8u);  // three units and a NUL unit
    EXPECT_EQ(records[1].format, CF_TEXT);
    EXPECT_EQ(records[1].data, (std::vector<std::uint8_t>{'a', '?', 'b', 0}));
    EXPECT_EQ(records[2].format, CF_DIB);
    // The DIB record is the BMP without its 14-byte file header.
    EXPECT_EQ(records[2].data, std::vector<std::uint8_t>(bmp.begin() + 14, bmp.end()));
    EXPECT_EQ(records[3].format, CF_ENHMETAFILE);
    EXPECT_EQ(records[3].data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(std::filesystem::exists(metafile));

    clipboard.content = {};
    EXPECT_TRUE(CaptureClipRecords(clipboard, metafile).empty());
}

TEST_F(ClipboardTransferTest, RestorePrefersUnicodeText) {
    auto unicode = Utf16leFromUtf8("日本語");
    unicode.insert(unicode.end(), {0, 0, 'x', 0});  // allocated beyond the text
    const auto sjis = Text(SjisFromUtf8Lossy("other") + std::string("\0junk", 5));
    // CF_TEXT comes first in the buffer, yet the Unicode record wins, and the unknown format 99
    // does not make the restore fail.
    ASSERT_TRUE(RestoreClipRecords(
        clipboard, Records({{CF_TEXT, sjis}, {CF_UNICODETEXT, unicode}, {99, {1}}}), metafile));
    EXPECT_TRUE(clipboard.content.hasText);
    EXPECT_EQ(clipboard.content.text, "日本語");
}

TEST_F(ClipboardTransferTest, RestoreByteTextUpToItsNul) {
    for (std::uint32_t format : {CF_TEXT, CF_OEMTEXT, CF_DSPTEXT}) {
        const auto bytes = Text(*SjisFromUtf8("所在") + std::string("\0zz", 3));
        ASSERT_TRUE(RestoreClipRecords(clipboard, Records({{format, bytes}}), metafile));
        EXPECT_EQ(clipboard.content.text, "所在") << format;
    }
}

TEST_F(ClipboardTransferTest, RestoreImageAndMetafile) {
    // An 8-bit DIB with a two-colour table: the bits start after it.
    std::vector<std::uint8_t> dib(40 + 8 + 4, 0);
    // Header size 40, width 1, height 1, one plane at byte 12, 8 bits at byte 14, two colours used
    // at byte 32.
    PutU32(&dib[0], 40);
    PutU32(&dib[4], 1);
    PutU32(&dib[8], 1);
    dib[12] = 1;
    dib[14] = 8;
    PutU32(&dib[32], 2);
    ASSERT_TRUE(RestoreClipRecords(clipboard, Records({{CF_DIB, dib}, {CF_ENHMETAFILE, {7, 8, 9}}}),
                                   metafile));
    const auto& bmp = clipboard.content.bmp;
    ASSERT_EQ(bmp.size(), 14 + dib.size());
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(GetU32(&bmp[2]), bmp.size());
    // The bits offset counts both headers and the 2 × 4-byte colour table: 14 + 40 + 8 = 62.
    EXPECT_EQ(GetU32(&bmp[10]), 14u + 40 + 8);
    EXPECT_EQ(DibFromBmpFile(bmp), dib);
    EXPECT_EQ(clipboard.content.emf, (std::vector<std::uint8_t>{7, 8, 9}));
    std::ifstream in(metafile, std::ios::binary);
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}),
              (std::vector<std::uint8_t>{7, 8, 9}));
}

TEST_F(ClipboardTransferTest, NoCompleteRecordEmptiesTheClipboard) {
    clipboard.content.hasText = true;
    clipboard.content.text = "old";
    // Five bytes that hold no complete record still make a successful restore: one write that
    // leaves the clipboard empty.
    ASSERT_TRUE(RestoreClipRecords(clipboard, Bytes({1, 0, 0, 0, 5}), metafile));
    EXPECT_EQ(clipboard.writes, 1);
    EXPECT_FALSE(clipboard.content.hasText);
    EXPECT_TRUE(clipboard.content.bmp.empty());
}
