// Tests of the small platform services: text conversion at the Windows
// boundary, MD5 and SHA-1 digests, error texts, the virtual-key table and
// the clipboard as UTF-8 text.
#include "External/Win32/Clipboard.h"
#include "Platform/Windows/PlatformServices/ClipboardText.h"
#include "Platform/Windows/PlatformServices/CryptoDigest.h"
#include "Platform/Windows/PlatformServices/TextConversion.h"
#include "Platform/Windows/PlatformServices/VirtualKeyTable.h"
#include "Platform/Windows/PlatformServices/WinUtils.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The output starts as "stale", so a conversion that gives nothing must also clear what was there.
// The result is built from size() instead of the first zero, so a terminator wrongly counted into
// the text would fail the comparison.
std::string Narrow(const char16_t* wide, int length)
{
    VelkaStr out("stale");
    ConvertWideToCodePage(wide, length, out, kCodePageUTF8);
    return std::string(out.c_str(), out.size());
}

// The opposite direction, with the same stale start and the same reliance on size().
std::u16string Wide(const char* text, int length)
{
    WideString out(u"stale");
    ConvertUTF8ToWide(text, length, out);
    return std::u16string(out.data(), out.size());
}

TEST(PlatformText, WideToUTF8)
{
    struct Case
    {
        std::u16string wide;
        std::string utf8;
    };
    // U+1F600 is the surrogate pair D83D DE00 and must come out as one four-byte sequence, not two
    // three-byte ones. The literal before "a" is split because a hex escape takes in every hex
    // digit that follows, and 'a' is one.
    const Case cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600x", "\xF0\x9F\x98\x80x"},
        // Lone surrogates become U+FFFD.
        {std::u16string(1, char16_t(0xD83D)) + u"a", "\xEF\xBF\xBD"
                                                     "a"},
        {u"a" + std::u16string(1, char16_t(0xDE00)), "a\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Narrow(c.wide.c_str(), static_cast<int>(c.wide.size())), c.utf8);
        // This form takes no length and relies on the terminator, so each case runs through both
        // ways of finding the end.
        VelkaStr out("stale");
        ConvertWideToUTF8(c.wide.c_str(), out);
        EXPECT_EQ(std::string(out.c_str()), c.utf8);
    }
    // A length cuts the text; no length, no text or another code page give nothing.
    EXPECT_EQ(Narrow(u"abcdef", 3), "abc");
    EXPECT_EQ(Narrow(u"abc", 0), "");
    EXPECT_EQ(Narrow(nullptr, 3), "");
    VelkaStr out("stale");
    ConvertWideToCodePage(u"abc", 3, out, 1252);
    EXPECT_TRUE(out.empty());
    // Unlike 1252, the ANSI constant does convert. The text is plain ASCII, so nothing here fixes
    // how other characters come out under it.
    ConvertWideToCodePage(u"abc", 3, out, kCodePageANSI);
    EXPECT_EQ(out, "abc");
    // Refilled so that the empty result below can only come from the call clearing its output.
    out = "stale";
    ConvertWideToUTF8(nullptr, out);
    EXPECT_TRUE(out.empty());
}

TEST(PlatformText, UTF8ToWide)
{
    struct Case
    {
        std::string utf8;
        std::u16string wide;
    };
    // In the first invalid case C3 announces a two-byte sequence, but '(' cannot continue it: C3
    // alone is replaced and '(' is kept. ED A0 80 would encode the surrogate D800, which UTF-8
    // forbids, so its three bytes give three replacements.
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9\xE2\x82\xAC", u"\u00e9\u20ac"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        // Invalid UTF-8: one U+FFFD per offending byte.
        {"\xC3(", u"\uFFFD("},
        {"a\xFF", u"a\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Wide(c.utf8.c_str(), static_cast<int>(c.utf8.size())), c.wide);
    }
    EXPECT_EQ(Wide("abc", 0), u"");
    EXPECT_EQ(Wide(nullptr, 3), u"");
    // Outside the Basic Multilingual Plane and back.
    const std::string astral = "\xF0\x9F\x98\x80 \xF0\x90\x8D\x88";
    // Both characters need a surrogate pair, so with the space between them the length is 2 + 1 +
    // 2 = 5 units.
    std::u16string wide = Wide(astral.c_str(), static_cast<int>(astral.size()));
    EXPECT_EQ(wide.size(), 5u);
    EXPECT_EQ(Narrow(wide.c_str(), static_cast<int>(wide.size())), astral);
}

TEST(PlatformText, PathFormsSwapSeparators)
{
    VelkaStr utf8;
    ConvertWidePathToUTF8(u"C:\\Games\\Velka\\\u00e9_Data", utf8);
    EXPECT_EQ(utf8, "C:/Games/Velka/\xC3\xA9_Data");
    // The output still holds the previous path here, so null input has to clear it.
    ConvertWidePathToUTF8(nullptr, utf8);
    EXPECT_TRUE(utf8.empty());

    WideString wide;
    ConvertUTF8ToWidePath("/home/user/Velka/a b", wide);
    EXPECT_EQ(std::u16string(wide.data(), wide.size()), u"\\home\\user\\Velka\\a b");
    ConvertUTF8ToWidePath(VelkaStr("x/y"), wide);
    EXPECT_EQ(std::u16string(wide.data(), wide.size()), u"x\\y");
    // The cast picks the const char* overload, as there is also one that takes a VelkaStr.
    ConvertUTF8ToWidePath(static_cast<const char*>(nullptr), wide);
    EXPECT_TRUE(wide.empty());
}

TEST(PlatformText, ConvertIntoABufferOnlyWhenEverythingFits)
{
    struct Case
    {
        const char* text;
        int capacity;
        int written;
        std::u16string content;
    };
    // The count written includes the terminator: "abc" needs 4 units, so capacity 4 is just
    // enough, while capacity 3 gives 0 and an empty string instead of a cut one. The four-byte
    // character takes two units and a terminator, so it fits in 3 but not in 2.
    const Case cases[] = {
        {"abc", 8, 4, u"abc"},
        {"abc", 4, 4, u"abc"},
        {"abc", 3, 0, u""},
        {"", 1, 1, u""},
        {"\xF0\x9F\x98\x80", 3, 3, u"\U0001F600"},
        {"\xF0\x9F\x98\x80", 2, 0, u""},
        {nullptr, 4, 0, u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.capacity);
        char16_t buffer[8];
        // No unit starts as zero, so the terminator that ends the string below must come from the
        // call, even in the cases that return 0.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(ConvertUTF8ToWideBuffer(c.text, buffer, c.capacity), c.written);
        EXPECT_EQ(std::u16string(buffer), c.content);
    }
    EXPECT_EQ(ConvertUTF8ToWideBuffer("abc", nullptr, 4), 0);
}

std::string Hex(const uint8_t* bytes, size_t size)
{
    std::string out;
    // Two digits and the terminator; %02x keeps the leading zero of small bytes, so each byte
    // takes exactly two characters.
    char digit[3];
    for (size_t i = 0; i < size; ++i)
    {
        snprintf(digit, sizeof(digit), "%02x", bytes[i]);
        out += digit;
    }
    return out;
}

TEST(PlatformDigest, PublishedVectors)
{
    struct Case
    {
        std::string data;
        const char* md5;
        const char* sha1;
    };
    // RFC 1321's test suite and FIPS 180's examples.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a",
         "50abf5706a150990a08b2c5ea40fa0e585554732"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data);
        uint8_t md5[kMD5DigestSize], sha1[kSHA1DigestSize];
        ASSERT_TRUE(ComputeMD5(c.data.data(), c.data.size(), md5));
        EXPECT_EQ(Hex(md5, sizeof(md5)), c.md5);
        // The flag chooses the digest: false gives SHA-1, true MD5. GenerateHash below must return
        // the same SHA-1 as lower-case hex.
        ASSERT_TRUE(ComputeCryptoDigest(c.data.data(), c.data.size(), false, sha1));
        EXPECT_EQ(Hex(sha1, sizeof(sha1)), c.sha1);
        EXPECT_EQ(std::string(GenerateHash(c.data.data(), c.data.size()).c_str()), c.sha1);
    }
}

TEST(PlatformDigest, FailureLeavesTheOutputZero)
{
    // Four spare bytes behind the longer digest keep out[size] inside the array for both digests.
    // That byte must stay 0xAA, which shows that clearing stops at the chosen digest's size.
    uint8_t out[kSHA1DigestSize + 4];
    for (bool md5 : {true, false})
    {
        memset(out, 0xAA, sizeof(out));
        EXPECT_FALSE(ComputeCryptoDigest(nullptr, 3, md5, out));
        size_t size = md5 ? kMD5DigestSize : kSHA1DigestSize;
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(out[i], 0) << i;
        EXPECT_EQ(out[size], 0xAA);
    }
    // Capturing starts after the loop, so the single message expected belongs to GenerateHash.
    LogCapture log;
    EXPECT_EQ(GenerateHash(nullptr, 3), "");
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "GenerateHash: failed to hash data, err=0");
}

TEST(PlatformErrorText, SystemTextsAndUnknownCodes)
{
    // Expected texts come from strerror itself, so the test does not depend on the C library's
    // wording. Codes without a text, negative ones included, are shown in decimal.
    EXPECT_EQ(winutils::ErrorCodeToMsg(ENOENT), strerror(ENOENT));
    EXPECT_EQ(winutils::ErrorCodeToMsg(123456), "Unknown error [123456]");
    EXPECT_EQ(winutils::ErrorCodeToMsg(-3), "Unknown error [-3]");
    EXPECT_EQ(LocalFileSystemHandler::ErrorCodeText(EACCES), strerror(EACCES));
    // Here the code is printed in unpadded lower-case hex, so EACCES, 13, reads 0xd, and the
    // message ends with a carriage return and line feed.
    EXPECT_EQ(std::string(GetOperationFailedMessage(5).c_str()),
              std::string("Operation has failed with error 0x5: ") + strerror(5) + "\r\n");
    EXPECT_EQ(std::string(GetOperationFailedMessage(EACCES).c_str()),
              std::string("Operation has failed with error 0xd: ") + strerror(EACCES) + "\r\n");
}

TEST(PlatformVirtualKeys, TableAsListedWithItsQuirks)
{
    InitVirtualKeyTable();
    struct Case
    {
        unsigned vk;
        uint32_t key;
    };
    // Ranges are checked at their ends: 0x70 gives 282 and 0x7E, 14 further on, gives 296, while
    // 0x7F is already 0. Some codes share a key, such as 0x11 and 0xA2 with 306, yet 0x10 and 0x12
    // give 0. Letters map to their lower-case character codes.
    const Case cases[] = {
        {0x08, 8},   {0x09, 9},   {0x0D, 13},  {0x13, 19},  {0x1B, 27},  {0x20, 32},  {0x30, 48},  {0x39, 57},  {'A', 97},   {'Z', 122},
        {0x60, 256}, {0x65, 261}, {0x69, 265}, {0x70, 282}, {0x7B, 293}, {0x7E, 296}, {0x7F, 0},   {0x6E, 266}, {0x6F, 267}, {0x6A, 268},
        {0x6D, 269}, {0x6B, 270}, {0x26, 273}, {0x28, 274}, {0x27, 275}, {0x25, 276}, {0x2D, 277}, {0x24, 278}, {0x23, 279}, {0x21, 280},
        {0x22, 281}, {0x2E, 127}, {0x90, 300}, {0x14, 301}, {0x91, 302}, {0xA1, 303}, {0xA0, 304}, {0xA3, 305}, {0xA2, 306}, {0x11, 306},
        {0x10, 0},   {0x12, 0},   {0xA5, 307}, {0xA4, 308}, {0x5C, 309}, {0x5B, 310}, {0x2C, 317}, {0x5D, 319}, {0xBA, 59},  {0xBB, 61},
        {0xBC, 44},  {0xBD, 45},  {0xBE, 46},  {0xBF, 47},  {0xC0, 96},  {0xDF, 96},  {0xDB, 91},  {0xDC, 92},  {0xE2, 92},  {0xDD, 93},
        {0xDE, 39},  {0x00, 0},   {0x40, 0},   {0x5E, 0},   {0xFF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyToKeyCode[c.vk], c.key) << std::hex << c.vk;
    // Counting the non-zero entries catches a code that is mapped but absent from the cases above.
    // The sum is 109, so adding a key means changing this total as well.
    int listed = 0;
    for (uint32_t key : VirtualKeyToKeyCode)
        listed += key != 0;
    // The four ranges and the 48 single codes.
    EXPECT_EQ(listed, 10 + 26 + 10 + 15 + 48);
    // Filling the table a second time must leave the entries as they were.
    InitVirtualKeyTable();
    EXPECT_EQ(VirtualKeyToKeyCode[0x11], 306u);
}

// The clipboard outlives a single test, so it is reset on both sides of each one. The allocation
// failure count is set back to 0 as well, so that one armed by a test cannot reach the next.
class PlatformClipboard : public ::testing::Test
{
protected:
    void SetUp() override { Win32TestResetClipboard(); }
    void TearDown() override
    {
        Win32TestFailNthGlobalAlloc(0);
        Win32TestResetClipboard();
    }
};

TEST_F(PlatformClipboard, TextRoundTrips)
{
    std::vector<std::string> texts = {"", "hello", "\xF0\x9F\x98\x80 \xC3\xBC"};
    // The long text ends in a three-byte character, so a cut anywhere near the end would show.
    texts.emplace_back(5000, 'x');
    texts.back().append("\xE2\x82\xAC");
    for (const std::string& text : texts)
    {
        SetClipboardText(text.c_str());
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
        EXPECT_EQ(std::string(GetClipboardText().c_str()), text);
    }
    // The block holds two bytes per UTF-8 byte and the terminator.
    SetClipboardText("abc");
    ASSERT_TRUE(OpenClipboard(nullptr));
    // "abc" and its terminator are 4 bytes, doubled to 8. This is enough for any text, since UTF-8
    // never takes fewer bytes than UTF-16 takes units.
    EXPECT_EQ(GlobalSize(static_cast<HGLOBAL>(GetClipboardData(CF_UNICODETEXT))), 8u);
    CloseClipboard();
}

TEST_F(PlatformClipboard, OnlyTextIsReadAndAFailedAllocationLeavesItEmpty)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL image = GlobalAlloc(GHND, 16);
    // Once this succeeds the clipboard owns the block, so the test does not free it.
    ASSERT_NE(SetClipboardData(CF_DIB, image), nullptr);
    CloseClipboard();
    EXPECT_EQ(GetClipboardText(), "");

    SetClipboardText("kept?");
    // Makes the next allocation fail, which is the one SetClipboardText needs for "new". The old
    // text is gone afterwards too, so a failed set does not preserve the previous content.
    Win32TestFailNthGlobalAlloc(1);
    SetClipboardText("new");
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(GetClipboardText(), "");

    // A text without its terminator is read to the block's end only.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Four bytes hold just the two units of "hi", leaving no room for a terminator.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    memcpy(GlobalLock(block), u"hi", 4);
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
    EXPECT_EQ(GetClipboardText(), "hi");
}

TEST_F(PlatformClipboard, AClipboardHeldElsewhereIsLeftAlone)
{
    SetClipboardText("before");
    std::thread holder;
    // The two flags order the threads: opened tells the test that the holder has the clipboard,
    // and release lets the holder close it.
    std::atomic<bool> opened{false}, release{false};
    holder = std::thread([&] {
        opened = OpenClipboard(nullptr);
        while (!release)
            std::this_thread::yield();
        CloseClipboard();
    });
    while (!opened)
        std::this_thread::yield();
    // With the clipboard held by the other thread, setting changes nothing and reading gives an
    // empty string; neither waits for it to become free.
    SetClipboardText("after");
    EXPECT_EQ(GetClipboardText(), "");
    release = true;
    // Joining guarantees that the holder has closed the clipboard before the last read, which must
    // find the text set at the start.
    holder.join();
    EXPECT_EQ(GetClipboardText(), "before");
}
} // namespace
