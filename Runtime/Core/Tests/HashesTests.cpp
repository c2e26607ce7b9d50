/*
 * Pins the engine's hash functions, and the text forms of Hash128 and GUID, to exact values. CRC32
 * and MD5 are compared with zlib and OpenSSL over seeded random bytes, while the Murmur, Spooky
 * and string hashes are held to constants. The streaming forms of CRC32 and MD5 are fed the same
 * bytes in pieces and must end at the same result as one call. The text tests fix nibble order,
 * case and short or long input, and the GUID test checks the version and variant bits. The tests
 * share no state beyond the small helpers at the top, so they can run in any order.
 */
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/HashFunctions.h"
#include "Runtime/Core/Utilities/HashText.h"
#include "Runtime/Core/Utilities/MD5.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Core/Utilities/SpookyHash.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
// The C++ standard fixes the output of mt19937 for a given seed, so a failure with these bytes can
// be repeated on any platform. Each byte is the low eight bits of one draw.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(count);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

std::string DigestHex(const uint8_t* digest) { return std::string(BytesToHexString(digest, 16).c_str()); }

// Runs the whole Init, Update, Final sequence with a single update, which makes it the one-shot
// result that the piecewise test is measured beside.
std::string MD5Hex(const void* data, size_t length)
{
    MD5Context ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, data, length);
    uint8_t digest[16];
    MD5Final(&ctx, digest);
    return DigestHex(digest);
}

// The published verification of the MurmurHash family: hash the keys {},
// {0}, {0,1} ... {0..254} with seed 256 - length, hash the concatenated
// results with seed 0 and read the first four bytes little-endian.
template<class HashFn>
uint32_t MurmurVerification(size_t hashBytes, HashFn hash)
{
    // The buffer grows by one byte per round, and byte i is written just before a hash that covers
    // only i bytes. Round 0 therefore hashes nothing with seed 256, round 3 hashes {0,1,2} with
    // seed 253, and round 255 hashes 255 bytes with seed 1.
    uint8_t key[256];
    // The 256 results lie back to back without gaps, because the final pass hashes them as one
    // block: 1024 bytes for a 4-byte hash, 2048 for an 8-byte one.
    std::vector<uint8_t> hashes(hashBytes * 256);
    for (int i = 0; i < 256; ++i)
    {
        key[i] = static_cast<uint8_t>(i);
        hash(key, i, 256u - i, &hashes[i * hashBytes]);
    }
    std::vector<uint8_t> final(hashBytes);
    hash(hashes.data(), hashes.size(), 0u, final.data());
    // Needs hashBytes to be at least 4. For an 8-byte hash the last four bytes of the result do
    // not enter the verification value.
    return uint32_t(final[0]) | uint32_t(final[1]) << 8 | uint32_t(final[2]) << 16 | uint32_t(final[3]) << 24;
}
}

TEST(HashesCRC32, CheckValueAndAgreementWithZlibAcrossSplitsAndAlignments)
{
    EXPECT_EQ(CRC32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CRC32("", 0), 0u);
    // A null pointer is acceptable when the length is 0, and the start value put straight through
    // Finish must give 0, the CRC of no data.
    EXPECT_EQ(CRC32Finish(CRC32Update(kCRC32Start, nullptr, 0)), 0u);

    // The 64 spare bytes keep the largest case in range: offset 7 plus length 4096 ends at 4103 of
    // 4160.
    std::vector<uint8_t> data = RandomBytes(4096 + 64, 1);
    for (size_t offset : {0, 1, 3, 7})
        for (size_t length : {1, 15, 16, 17, 31, 33, 63, 64, 65, 79, 80, 127, 128, 129, 255, 1000, 4096})
        {
            const uint8_t* p = data.data() + offset;
            uLong expected = crc32(0L, p, static_cast<uInt>(length));
            EXPECT_EQ(CRC32(p, length), expected) << "offset " << offset << " length " << length;
            // The table form on its own, which the folding path leaves the tail to.
            EXPECT_EQ(CRC32Finish(CRC32UpdateTable(kCRC32Start, p, length)), expected) << "length " << length;
            // The same data fed in two ranges at every split.
            size_t split = length / 3;
            // Length 1 gives a split of 0, so the first update is empty and must leave the state
            // alone. Length 4096 splits into 1365 and 2731 bytes, so the second range starts at a
            // different alignment from the first.
            uint32_t crc = CRC32Update(kCRC32Start, p, split);
            // The running state goes from one update to the next as it is. Finish belongs after
            // the last range only, since its result is the final CRC and not a state to continue
            // from.
            crc = CRC32Update(crc, p + split, length - split);
            EXPECT_EQ(CRC32Finish(crc), expected);
        }
}

TEST(HashesMD5, RFC1321TestSuite)
{
    struct Case
    {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The digest comes back as a std::string, so this compares characters and not pointers. The
    // terminator of each text is left out of the hash by strlen.
    for (const Case& c : cases)
        EXPECT_EQ(MD5Hex(c.text, strlen(c.text)), c.digest) << '"' << c.text << '"';
}

TEST(HashesMD5, AgreesWithOpenSSLForPaddingBoundariesAndPieceByPieceUpdates)
{
    std::vector<uint8_t> data = RandomBytes(300, 2);
    // 55, 56 and 64 bytes are where the padding needs one or two blocks.
    for (size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 300})
    {
        uint8_t reference[16];
        unsigned int referenceLength = 0;
        // An assertion rather than an expectation, because a failed call would leave the reference
        // bytes unset and the comparisons below meaningless.
        ASSERT_EQ(EVP_Digest(data.data(), length, reference, &referenceLength, EVP_md5(), nullptr), 1);
        EXPECT_EQ(MD5Hex(data.data(), length), DigestHex(reference)) << "length " << length;

        for (size_t piece : {1, 7, 63, 64})
        {
            MD5Context ctx;
            MD5Init(&ctx);
            // Length 0 never enters the loop, so Final directly follows Init. Pieces of 7 do not
            // divide a 64-byte block: after nine of them 63 bytes are buffered and the tenth
            // crosses the boundary. Pieces of 64 fill a block exactly each time.
            for (size_t at = 0; at < length; at += piece)
                MD5Update(&ctx, data.data() + at, std::min(piece, length - at));
            uint8_t digest[16];
            MD5Final(&ctx, digest);
            EXPECT_EQ(DigestHex(digest), DigestHex(reference)) << "length " << length << " piece " << piece;
        }
    }
}

TEST(HashesMD5, ContextCountsBytesInLowAndHighWords)
{
    MD5Context ctx;
    MD5Init(&ctx);
    // Set after Init, which would otherwise overwrite it. The counter is in bytes: 0xFFFFFFF0 + 32
    // is 0x100000010, so the low word wraps to 0x10 and the high word takes the carry. This
    // reaches the wrap without hashing 4 GB.
    ctx.count[0] = 0xFFFFFFF0u;
    uint8_t block[64] = {};
    MD5Update(&ctx, block, 32);
    EXPECT_EQ(ctx.count[0], 0x10u);
    EXPECT_EQ(ctx.count[1], 1u);
}

TEST(HashesMurmur, PublishedVerificationValues)
{
    EXPECT_EQ(MurmurVerification(4,
                                 [](const void* k, size_t n, uint32_t seed, void* out) {
                                     // MurmurHash2 returns its value, while the verification wants
                                     // bytes in a buffer, so the lambda copies them out. memcpy
                                     // avoids writing an integer through a byte pointer.
                                     uint32_t h = MurmurHash2(k, n, seed);
                                     memcpy(out, &h, 4);
                                 }),
              0x27864C1Eu);
    EXPECT_EQ(MurmurVerification(4,
                                 [](const void* k, size_t n, uint32_t seed, void* out) {
                                     uint32_t h = MurmurHash2A(k, n, seed);
                                     memcpy(out, &h, 4);
                                 }),
              0x7FBD4396u);
    EXPECT_EQ(MurmurVerification(8,
                                 [](const void* k, size_t n, uint32_t seed, void* out) {
                                     uint64_t h = MurmurHash64A(k, n, seed);
                                     memcpy(out, &h, 8);
                                 }),
              0x1F0D3804u);
    // This variant writes to the output pointer itself, so the arguments pass straight through.
    EXPECT_EQ(MurmurVerification(4, [](const void* k, size_t n, uint32_t seed, void* out) { MurmurHash3_x86_32(k, n, seed, out); }),
              0xB0F57EE3u);
}

TEST(HashesMurmur, EmptyInputStillMixesTailAndLength)
{
    // No bytes: the zero tail word and the zero length are still mixed in
    // (each multiplies h by m), so a non-zero seed does not come back as is.
    EXPECT_NE(MurmurHash2A("", 0, 1), 1u);
    // The expected value is rebuilt by hand from here on. uint32_t arithmetic wraps modulo 2^32,
    // as the hash needs.
    uint32_t m = 0x5bd1e995u;
    uint32_t h = 1u * m; // tail word 0: k = 0, h = h * m ^ 0
    h = h * m;           // length 0
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    EXPECT_EQ(MurmurHash2A("", 0, 1), h);
    // The unaligned read path must match the aligned one.
    std::vector<uint8_t> data = RandomBytes(64, 3);
    // One byte longer than the data, so that the copy can start at index 1, an odd address, with
    // all 64 bytes still fitting.
    std::vector<uint8_t> shifted(65);
    memcpy(shifted.data() + 1, data.data(), 64);
    // 63 bytes leave the longest tail for both word sizes: 15 words of 4 plus 3 bytes, and 7 words
    // of 8 plus 7 bytes. Both the word loop and the tail are thus compared.
    EXPECT_EQ(MurmurHash2A(data.data(), 63, 9), MurmurHash2A(shifted.data() + 1, 63, 9));
    EXPECT_EQ(MurmurHash64A(data.data(), 63, 9), MurmurHash64A(shifted.data() + 1, 63, 9));
}

TEST(HashesSpooky, PublishedResultsOnBothPaths)
{
    // Buffers filled with (i + 128) & 0xFF. The low 32 bits at lengths 0 ... 7
    // are the algorithm's published test values; 191/192 straddle the switch
    // from the short to the long path.
    struct Case
    {
        size_t offset;
        size_t length;
        uint64_t seed1, seed2;
        uint64_t hash1, hash2;
    };
    const uint64_t s1 = 0x0123456789abcdefull, s2 = 0xfedcba9876543210ull;
    const Case cases[] = {
        {0, 0, 0, 0, 0x232706fc6bf50919ull, 0x8b72ee65b4e851c7ull},     {0, 15, 0, 0, 0x68e09c3383ec01f9ull, 0x03fc84b7e6beb112ull},
        {0, 16, 0, 0, 0x8d4789b8f274736cull, 0x571fc8b06e34f05dull},    {0, 191, 0, 0, 0x57067b56e13d9e19ull, 0x2f4af0dc8be304d6ull},
        {0, 192, 0, 0, 0x246ed6ee77e012bdull, 0xd3aeed226839e477ull},   {0, 193, 0, 0, 0x2cc90c582d05114cull, 0x8d535d63e790b65cull},
        {0, 300, 0, 0, 0x5442ec1537e2b1daull, 0x6df5ca2601f64e63ull},   {0, 1000, 0, 0, 0xa7b4843f78852c1bull, 0x6644df49ececbd74ull},
        {1, 191, s1, s2, 0xb64ab4803037a5c5ull, 0xd080141a55d669afull}, {1, 192, s1, s2, 0x2b3cd70050b5adc6ull, 0x5596ea8119cc00faull},
        {1, 300, s1, s2, 0x8bf55be2698cbae6ull, 0x90702a8c7d751567ull}, {1, 1000, s1, s2, 0x66f37a949f63b6b8ull, 0x4570099262c15643ull},
    };
    uint8_t buf[1024];
    // The cast wraps at 256: buf[0] is 0x80, buf[127] is 0xFF and buf[128] is 0x00.
    for (int i = 0; i < 1024; ++i)
        buf[i] = static_cast<uint8_t>(i + 128);
    for (const Case& c : cases)
    {
        // Hash128 reads the two seeds from these variables and overwrites them with the result, so
        // each case needs fresh copies.
        uint64_t h1 = c.seed1, h2 = c.seed2;
        SpookyHash::Hash128(buf + c.offset, c.length, &h1, &h2);
        EXPECT_EQ(h1, c.hash1) << "length " << c.length << " offset " << c.offset;
        EXPECT_EQ(h2, c.hash2) << "length " << c.length << " offset " << c.offset;
    }
    // Computed with both seeds 0. The first entry is the low half of the length 0 row above,
    // 0x232706fc6bf50919.
    const uint32_t published[] = {0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf, 0x8223b279, 0x5bcb315e, 0x53fe88a1, 0xf9f1a233};
    for (size_t length = 0; length < 8; ++length)
    {
        uint64_t h1 = 0, h2 = 0;
        SpookyHash::Hash128(buf, length, &h1, &h2);
        EXPECT_EQ(static_cast<uint32_t>(h1), published[length]) << "length " << length;
    }
}

// Plain ASCII hashes the same whether bytes are signed or not, so only the rows with bytes of 0x80
// and above catch a change in sign extension.
TEST(HashesString, SignExtendedBytesAndFinalMix)
{
    struct Case
    {
        const char* text;
        uint32_t hash;
    };
    const Case cases[] = {
        {"", 0x5902879eu}, // the final mix of the offset basis alone
        {"a", 0xd94aa0cfu},    {"Horizontal", 0xf9ffccc3u}, {"Mouse ScrollWheel", 0x906bb07eu},
        {"\x80", 0x807f09f7u}, // 0x80 enters as 0xFFFFFF80 (0x0ed34376 if it were not)
        {"\xff", 0x7e54f6cau}, {"\xc3\x84", 0xa1c05b57u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HashString(c.text), c.hash) << '"' << c.text << '"';
}

TEST(HashesText, Hash128TextFormsAndLengthRules)
{
    Hash128 h;
    // Byte i has high nibble i and low nibble 15 - i: 0x0f, 0x1e, up to 0xf0. The two nibbles of a
    // byte are never equal, so swapping them would show in the text.
    for (int i = 0; i < 16; ++i)
        h.hashData.bytes[i] = static_cast<uint8_t>(0x10 * i + 15 - i);
    const std::string text = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    EXPECT_EQ(Hash128ToString(h).c_str(), text);
    EXPECT_EQ(StringToHash128(text), h);
    EXPECT_EQ(Hash128ToString(Hash128()).c_str(), std::string(32, '0'));

    // Upper case reads the same; non-hex characters read as 0.
    EXPECT_EQ(StringToHash128("0F1E2D3C4B5A69788796A5B4C3D2E1F0"), h);
    EXPECT_EQ(StringToHash128("zz").hashData.bytes[0], 0);
    // A bad character costs only its own nibble: g supplies a high nibble of 0 and the 1 after it
    // is still read.
    EXPECT_EQ(StringToHash128("g1").hashData.bytes[0], 0x01);

    // 31 characters read 15 bytes (the odd one is dropped) and leave byte 15 zero.
    Hash128 fifteen = StringToHash128(text.substr(0, 31));
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(fifteen.hashData.bytes[i], h.hashData.bytes[i]);
    EXPECT_EQ(fifteen.hashData.bytes[15], 0);
    // Over 32 characters, only the first 32 count.
    EXPECT_EQ(StringToHash128(text + "ffffffff"), h);
    EXPECT_EQ(StringToHash128(""), Hash128());

    // Each word is laid out lowest byte first, so 0x12345678 prints as 78563412, and -1 becomes
    // ffffffff.
    EXPECT_EQ(Hash128FromWords(0x12345678, 1, -1, 0).c_str(), std::string("7856341201000000ffffffff00000000"));
}

TEST(HashesText, GUIDStringReversesNibblesWithinWords)
{
    // Each word prints from its lowest nibble up: 0x12345678 gives 87654321 and 0x00000001 gives
    // 10000000. The words themselves keep their order.
    GUID g(0x12345678u, 0x9abcdef0u, 0x00000001u, 0xF0000000u);
    EXPECT_EQ(GUIDToString(g).c_str(), std::string("876543210fedcba910000000"
                                                   "0000000f"));

    // The same 16 bytes as a Hash128 print in memory order instead.
    Hash128 h;
    memcpy(h.hashData.bytes, g.data, 16);
    EXPECT_EQ(Hash128ToString(h).c_str(), std::string("78563412f0debc9a01000000000000f0"));
    // The two forms are not interchangeable: the first byte, 0x78, prints as 87 for a GUID and 78
    // for a Hash128.
    EXPECT_NE(std::string(GUIDToString(g).c_str()), std::string(Hash128ToString(h).c_str()));
}

TEST(HashesText, HexHelpers)
{
    // Covers a zero byte, which must keep both digits, and 0x7f and 0x80 on either side of the
    // sign bit.
    const uint8_t bytes[] = {0x00, 0x7f, 0x80, 0xab, 0xff};
    EXPECT_EQ(BytesToHexString(bytes, sizeof(bytes)).c_str(), std::string("007f80abff"));
    char raw[12];
    memset(raw, '#', sizeof(raw));
    BytesToHex(bytes, sizeof(bytes), raw);
    // Needs the explicit length, as the buffer holds no terminator to stop at.
    EXPECT_EQ(std::string(raw, 10), "007f80abff");
    EXPECT_EQ(raw[10], '#'); // no terminator written

    uint8_t back[5] = {};
    // The count is in output bytes, so 5 consumes ten characters. Mixed case is accepted.
    HexToBytes("007F80aBfF", 5, back);
    EXPECT_EQ(memcmp(back, bytes, 5), 0);
}

TEST(HashesGUID, InitMakesDistinctVersion4GUIDsInTheWordLayout)
{
    std::set<GUID> seen;
    for (int i = 0; i < 64; ++i)
    {
        GUID g;
        ASSERT_EQ(g.Init(), 0);
        EXPECT_TRUE(g.IsValid());
        // Data3 is the high half of word 1: its top nibble is the version.
        EXPECT_EQ(g.data[1] >> 28, 4u);
        // Data4[0] is the lowest byte of word 2: its top bits are the variant.
        EXPECT_EQ((g.data[2] & 0xC0u), 0x80u);
        seen.insert(g);
    }
    // A set drops duplicates, so 64 entries mean that no two of the 64 GUIDs were equal.
    EXPECT_EQ(seen.size(), 64u);
}
