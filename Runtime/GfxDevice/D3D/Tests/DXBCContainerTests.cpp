// Containers built from chunks, chunk lookup in built and crafted blobs
// (every blob in memory of exactly its size, so a read past it is caught
// under the address sanitizer), and the checksum against the tests' own
// step-by-step computation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/DXBCContainer.h"
#include "Runtime/GfxDevice/D3D/Tests/DXBCReference.h"

namespace
{
// One chunk, header and data, in 4-byte aligned storage.
struct Chunk
{
    // Two header words, then the data rounded up to whole words: 5 bytes of data take 2 + (5 + 3)
    // / 4 = 4 words, and the 3 bytes left over stay zero.
    std::vector<uint32_t> words;

    Chunk(uint32_t fourCC, const std::vector<uint8_t>& data) : words(2 + (data.size() + 3) / 4)
    {
        words[0] = fourCC;
        // The header keeps the byte count as given, not the padded one.
        words[1] = uint32_t(data.size());
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // 0 bytes.
        if (!data.empty())
            std::memcpy(words.data() + 2, data.data(), data.size());
    }
    // The pointer refers to this object's own words, so the Chunk must outlive whatever uses it.
    const DXBCChunkHeader* header() const { return reinterpret_cast<const DXBCChunkHeader*>(words.data()); }
};

// Borrows the chunks for the length of the call and returns a copy, so later edits to the
// container leave them as they were and a test can build from them again.
std::vector<uint8_t> Build(const std::vector<const Chunk*>& chunks)
{
    std::vector<const DXBCChunkHeader*> headers;
    for (const Chunk* chunk : chunks)
        headers.push_back(chunk->header());
    dynamic_array<uint8_t> out;
    BuildDXBCContainerIntoArray(headers.data(), uint32_t(headers.size()), out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Copies the bytes out instead of casting, so `at` need not be aligned. There is no bounds check:
// 4 bytes must follow `at`.
uint32_t Load32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

void Store32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// Bytes 3, 10, 17 and so on, modulo 256. As 7 is odd, no value repeats within 256 bytes, so data
// that is shifted or taken from the wrong place shows up in a comparison.
std::vector<uint8_t> Pattern(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

// The 16 checksum bytes sit between the magic and the version word, at offsets 4 to 19.
std::vector<uint8_t> StoredChecksum(const std::vector<uint8_t>& container)
{
    return std::vector<uint8_t>(container.begin() + 4, container.begin() + 20);
}

std::vector<uint8_t> EngineChecksum(const uint8_t* bytes, size_t length)
{
    std::vector<uint8_t> out(16);
    ComputeDXBCChecksum(bytes, length, out.data());
    return out;
}

// Offset of the chunk found in the container, or -1.
long FoundAt(const std::vector<uint8_t>& container, uint32_t fourCC)
{
    // The result is compared as a distance from the start, which lets a test tell two chunks of
    // the same tag apart.
    const DXBCChunkHeader* chunk = FindDXBCChunk(container.data(), container.size(), fourCC);
    return chunk == nullptr ? -1 : long(reinterpret_cast<const uint8_t*>(chunk) - container.data());
}

constexpr uint32_t kISGN = MakeDXBCFourCC('I', 'S', 'G', 'N');
constexpr uint32_t kOSGN = MakeDXBCFourCC('O', 'S', 'G', 'N');
constexpr uint32_t kSHDR = MakeDXBCFourCC('S', 'H', 'D', 'R');
} // namespace

TEST(DXBCContainer, FourCCKeepsTheFileByteOrder)
{
    const uint8_t bytes[] = {'D', 'X', 'B', 'C'};
    uint32_t word;
    // The expected word comes from memory, not from a number: on a little-endian machine it is
    // 0x43425844, with 'D' in the lowest byte.
    std::memcpy(&word, bytes, 4);
    EXPECT_EQ(MakeDXBCFourCC('D', 'X', 'B', 'C'), word);
}

TEST(DXBCContainer, OneChunkOfEightBytesMakesA52ByteContainerWithItsChunkAt36)
{
    // 32 bytes of fixed header, 4 for the one table entry, 8 of chunk header and 8 of data make
    // 52; the chunk starts after the table, at 32 + 4 = 36.
    const Chunk chunk(kSHDR, {1, 2, 3, 4, 5, 6, 7, 8});
    const std::vector<uint8_t> container = Build({&chunk});
    ASSERT_EQ(container.size(), 52u);
    EXPECT_EQ(std::string(container.begin(), container.begin() + 4), "DXBC");
    EXPECT_EQ(Load32(container, 20), 1u);  // version
    EXPECT_EQ(Load32(container, 24), 52u); // total size
    EXPECT_EQ(Load32(container, 28), 1u);  // chunk count
    EXPECT_EQ(Load32(container, 32), 36u);
    // The chunk must arrive whole, tag and size included, so all 16 bytes are compared with the
    // source words.
    EXPECT_EQ(std::vector<uint8_t>(container.begin() + 36, container.end()),
              std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(chunk.words.data()),
                                   reinterpret_cast<const uint8_t*>(chunk.words.data()) + 16));
    EXPECT_EQ(FoundAt(container, kSHDR), 36);
    EXPECT_EQ(FoundAt(container, kISGN), -1);
    // The sum starts behind its own field. It covers the version, the sizes and the table as well
    // as the chunks, here 32 bytes.
    EXPECT_EQ(StoredChecksum(container), dxbc_reference::Checksum(container.data() + 20, container.size() - 20));
}

TEST(DXBCContainer, ChunksFollowEachOtherAndTheChecksumCoversTheBytesFromOffset20)
{
    const Chunk input(kISGN, Pattern(24));
    // A chunk without data is a bare 8-byte header, yet it takes a table entry and can be found.
    const Chunk output(kOSGN, {});
    const Chunk code(kSHDR, Pattern(300));
    const std::vector<uint8_t> container = Build({&input, &output, &code});
    // Three table entries put the first chunk at 44. The others follow at 44 + 32 = 76 and 76 + 8
    // = 84, and the end is 84 + 308 = 392.
    const size_t first = 32 + 3 * 4;
    ASSERT_EQ(container.size(), first + (8 + 24) + 8 + (8 + 300));
    EXPECT_EQ(Load32(container, 24), container.size());
    EXPECT_EQ(FoundAt(container, kISGN), long(first));
    EXPECT_EQ(FoundAt(container, kOSGN), long(first + 32));
    EXPECT_EQ(FoundAt(container, kSHDR), long(first + 40));
    EXPECT_EQ(StoredChecksum(container), dxbc_reference::Checksum(container.data() + 20, container.size() - 20));

    // Without chunks only the 32-byte header is left, and the checksum covers its last 12 bytes:
    // version, total size and count.
    const std::vector<uint8_t> empty = Build({});
    ASSERT_EQ(empty.size(), 32u);
    EXPECT_EQ(Load32(empty, 28), 0u);
    EXPECT_EQ(FoundAt(empty, kSHDR), -1);
    EXPECT_EQ(StoredChecksum(empty), dxbc_reference::Checksum(empty.data() + 20, 12));
}

TEST(DXBCContainer, TheFirstChunkOfATagInOffsetTableOrderWins)
{
    const Chunk first(kSHDR, {1, 1, 1, 1});
    const Chunk other(kISGN, {2, 2, 2, 2});
    const Chunk second(kSHDR, {3, 3, 3, 3});
    std::vector<uint8_t> container = Build({&first, &other, &second});
    // With three entries the chunks of 12 bytes lie at 44, 56 and 68; the two kSHDR ones are
    // entries 0 and 2, stored at 32 and 40.
    const uint32_t firstAt = Load32(container, 32), secondAt = Load32(container, 40);
    EXPECT_EQ(FoundAt(container, kSHDR), long(firstAt));
    // The table, not the place in the file, gives the order.
    Store32(container, 32, secondAt);
    // After the swap the chunk at 68 is listed first and must be returned. The stored checksum no
    // longer fits the edited table, and the lookup is expected to work all the same.
    Store32(container, 40, firstAt);
    EXPECT_EQ(FoundAt(container, kSHDR), long(secondAt));
}

TEST(DXBCContainer, ABlobWithAnotherMagicHasNoChunks)
{
    const Chunk input(kISGN, Pattern(8));
    const Chunk code(kSHDR, Pattern(8));
    // One wrong letter, wrong case, zeros, and the four letters reversed as a byte-swapped word
    // would hold them. The rest of each container stays valid, so the magic alone must stop the
    // lookup.
    for (const char* magic : {"DXBD", "dxbc", "\0\0\0\0", "CBXD"})
    {
        SCOPED_TRACE(magic);
        std::vector<uint8_t> container = Build({&input, &code});
        std::memcpy(container.data(), magic, 4);
        EXPECT_EQ(FoundAt(container, kISGN), -1);
        EXPECT_EQ(FoundAt(container, kSHDR), -1);
    }
}

TEST(DXBCContainer, CraftedBlobsGiveNoChunkAndAreNotReadOutside)
{
    const Chunk code(kSHDR, Pattern(16));
    const std::vector<uint8_t> good = Build({&code}); // 32 + 4 + 24 = 60 bytes, the chunk at 36
    ASSERT_EQ(good.size(), 60u);
    // In the good blob the count is at 28, the single table entry at 32, the chunk's tag at 36,
    // its size at 40 and its data from 44 to 59. Each case breaks one of these or cuts the blob
    // short.
    struct Case
    {
        const char* name;
        size_t size; // the blob is the first `size` bytes of the edited container
        size_t at;   // where to store `value` (past the end: nothing stored)
        uint32_t value;
    };
    // The limits are missed narrowly: a size of 17 ends at 44 + 17 = 61, one byte too far, and a
    // count of 8 needs a table up to 64 although its first entry is still good. The huge values
    // catch 32-bit sums that wrap: 0xFFFFFFFC + 8 gives 4.
    const Case cases[] = {
        {"no header", 0, 99, 0},
        {"header cut", 31, 99, 0},
        {"count 0xFFFFFFFF", 60, 28, 0xFFFFFFFFu},
        {"count past the end", 60, 28, 8},
        {"offset table cut", 35, 99, 0},
        {"offset past the end", 60, 32, 61},
        {"offset at the end", 60, 32, 60},
        {"offset near 4 GB", 60, 32, 0xFFFFFFFCu},
        {"chunk header cut", 40, 32, 36},
        {"chunk header cut at the end", 60, 32, 56},
        {"chunk size past the end", 60, 40, 17},
        {"chunk size 0xFFFFFFFF", 60, 40, 0xFFFFFFFFu},
        {"chunk data cut", 59, 99, 0},
        {"offset not aligned", 60, 32, 37},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> edited = good;
        // The cases that only cut the blob use 99 for `at`, which fails this test and leaves the
        // bytes unedited.
        if (c.at + 4 <= edited.size())
            Store32(edited, c.at, c.value);
        // Exactly `size` bytes of memory, so any read past them is an error.
        const std::vector<uint8_t> blob(edited.begin(), edited.begin() + long(c.size));
        // The empty blob goes in as null with size 0, since what an empty vector's data() returns
        // is not fixed.
        EXPECT_EQ(FindDXBCChunk(blob.empty() ? nullptr : blob.data(), blob.size(), kSHDR), nullptr);
    }
    // A chunk that ends exactly at the blob's end is inside it.
    EXPECT_EQ(FoundAt(good, kSHDR), 36);
    // A null pointer has to be refused whatever the size says.
    EXPECT_EQ(FindDXBCChunk(nullptr, 100, kSHDR), nullptr);
}

TEST(DXBCContainer, ABadChunkInTheTableDoesNotHideALaterGoodOne)
{
    const Chunk first(kSHDR, Pattern(4));
    const Chunk second(kSHDR, Pattern(4));
    std::vector<uint8_t> container = Build({&first, &second});
    // The chunks lie at 40 and 52. Entry 0 now points far outside, so the lookup has to go on to
    // entry 1 and return 52 rather than give up.
    Store32(container, 32, 0xFFFFFF00u);
    EXPECT_EQ(FoundAt(container, kSHDR), long(Load32(container, 36)));
}

TEST(DXBCChecksum, TheReferenceCompressionIsMD5s)
{
    // High half of each byte first, the usual way digests are printed.
    const auto hex = [](const std::vector<uint8_t>& digest) {
        std::string out;
        for (uint8_t b : digest)
        {
            const char digits[] = "0123456789abcdef";
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        return out;
    };
    // Well-known MD5 results pin down Compress, which the container checksum shares; a mistake
    // there would otherwise make the comparison with the engine meaningless. All three messages
    // are under 56 bytes, so each takes a single block.
    EXPECT_EQ(hex(dxbc_reference::MD5(nullptr, 0)), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hex(dxbc_reference::MD5(reinterpret_cast<const uint8_t*>("abc"), 3)), "900150983cd24fb0d6963f7d28e17f72");
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(hex(dxbc_reference::MD5(reinterpret_cast<const uint8_t*>(fox.data()), fox.size())), "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(DXBCChecksum, MatchesTheStepByStepComputationAroundEveryBlockBoundary)
{
    // A rest of up to 55 bytes closes in one block (4 + 55 + 1 + 4 = 64), a rest of 56 to 63 needs
    // two. So 55 and 56 straddle that limit, 119 and 120 do it again after a whole block, and 63,
    // 64 and 65 surround the block size.
    for (size_t length : {0, 1, 55, 56, 63, 64, 65, 119, 120, 1000})
    {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::vector<uint8_t> bytes = Pattern(length);
        EXPECT_EQ(EngineChecksum(bytes.empty() ? nullptr : bytes.data(), length), dxbc_reference::Checksum(bytes.data(), length));
    }
    // Not MD5: the length moves to the front of the last block.
    const std::vector<uint8_t> bytes = Pattern(100);
    EXPECT_NE(EngineChecksum(bytes.data(), bytes.size()), dxbc_reference::MD5(bytes.data(), bytes.size()));
}
