// The shader bytecode container's checksum over a 64 KB container against a
// plain MD5 (RFC 1321's compression, unrolled, with its standard padding)
// over the same bytes, and the Direct3D 12 decoding of a 64 KB container's
// sub-program text against a plain loop turning each letter pair into a
// byte, in the same run. Reported as bytes per second of container.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3DShaderText.h"
#include "Runtime/GfxDevice/D3D/DXBCContainer.h"
#include "Runtime/GfxDevice/D3D/Fixtures/D3DShaderTextEncoder.h"

namespace
{
// Size of the whole container, headers included; BenchContainer works its payload size back from
// this, so a new value must leave a multiple of four after the 44 bytes of headers.
constexpr size_t kContainerBytes = 64 * 1024;

// Built on the first call and kept for the whole run, so the checksum and decode benchmarks and
// their references work on the same bytes and the building stays outside their timed loops.
const std::vector<uint8_t>& BenchContainer()
{
    static const std::vector<uint8_t> container = [] {
        // The fixed seed gives the same payload on every run, which keeps results comparable from
        // one run to the next.
        std::mt19937 random(64u);
        // Takes off the 32-byte container header, the 4-byte offset of the single chunk and the
        // 8-byte chunk header: 65536 - 44 = 65492 bytes, or 16373 words, so the finished container
        // comes to exactly 64 KB.
        const size_t words = (kContainerBytes - 32 - 4 - 8) / 4;
        // A chunk starts with its four-character code and its payload size in bytes, here 65492;
        // the size leaves out these two words themselves.
        std::vector<uint32_t> chunk = {MakeDXBCFourCC('S', 'H', 'E', 'X'), uint32_t(words * 4)};
        for (size_t i = 0; i < words; ++i)
            chunk.push_back(uint32_t(random()));
        // The pointer is taken only after the last push_back, since growing the vector could move
        // its storage and leave the header pointer dangling.
        const DXBCChunkHeader* headers[] = {reinterpret_cast<const DXBCChunkHeader*>(chunk.data())};
        dynamic_array<uint8_t> out;
        BuildDXBCContainerIntoArray(headers, 1, out);
        return std::vector<uint8_t>(out.begin(), out.end());
    }();
    return container;
}

// Encodes the bytes of BenchContainer, so the decoded size can be checked against that container
// and both decode benchmarks read the same text.
const std::string& BenchText()
{
    static const std::string text = [] {
        // The binding counts are encoded along with the bytes, so the decoder has them to read
        // back as well as the letter pairs.
        D3DBindingCounts counts;
        counts.srvs = 2;
        counts.cbvs = 3;
        counts.samplers = 2;
        const std::vector<uint8_t>& container = BenchContainer();
        return EncodeD3DShaderText('p', "s_5_0", counts, container.data(), container.size());
    }();
    return text;
}

// RFC 1321's MD5, written out plainly.
inline uint32_t RotateLeft(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }
// Overwrites its first argument and reads the other three. Instead of moving values between a, b,
// c and d after a step, the calls below pass them in rotated order: a, d, c, b are updated in
// turn, and each step uses the result of the one before.
#define PLAIN_MD5_STEP(f, a, b, c, d, x, s, t) a = b + RotateLeft(a + f(b, c, d) + x + t, s)
// A bitwise choice: where a bit of x is set the result takes y's bit, elsewhere z's.
#define PLAIN_MD5_F(x, y, z) (((x) & (y)) | (~(x) & (z)))
// The same choice with z as the selector: x's bit where z is set, y's where it is clear.
#define PLAIN_MD5_G(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define PLAIN_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define PLAIN_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// Mixes one 64-byte block into the running state by 64 steps, in four rounds of 16. Each round
// uses all 16 words once, in its own order, with its own function and four repeating rotation
// counts.
void PlainMD5Block(uint32_t state[4], const uint8_t* block)
{
    uint32_t x[16];
    // Copying avoids an unaligned read, as block may start at any byte. The words come out in the
    // host's byte order, which matches MD5's only on a little-endian machine.
    memcpy(x, block, 64);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Round one takes the words in order, 0 to 15.
    PLAIN_MD5_STEP(PLAIN_MD5_F, a, b, c, d, x[0], 7, 0xd76aa478);
    PLAIN_MD5_STEP(PLAIN_MD5_F, d, a, b, c, x[1], 12, 0xe8c7b756);
    PLAIN_MD5_STEP(PLAIN_MD5_F, c, d, a, b, x[2], 17, 0x242070db);
    PLAIN_MD5_STEP(PLAIN_MD5_F, b, c, d, a, x[3], 22, 0xc1bdceee);
    PLAIN_MD5_STEP(PLAIN_MD5_F, a, b, c, d, x[4], 7, 0xf57c0faf);
    PLAIN_MD5_STEP(PLAIN_MD5_F, d, a, b, c, x[5], 12, 0x4787c62a);
    PLAIN_MD5_STEP(PLAIN_MD5_F, c, d, a, b, x[6], 17, 0xa8304613);
    PLAIN_MD5_STEP(PLAIN_MD5_F, b, c, d, a, x[7], 22, 0xfd469501);
    PLAIN_MD5_STEP(PLAIN_MD5_F, a, b, c, d, x[8], 7, 0x698098d8);
    PLAIN_MD5_STEP(PLAIN_MD5_F, d, a, b, c, x[9], 12, 0x8b44f7af);
    PLAIN_MD5_STEP(PLAIN_MD5_F, c, d, a, b, x[10], 17, 0xffff5bb1);
    PLAIN_MD5_STEP(PLAIN_MD5_F, b, c, d, a, x[11], 22, 0x895cd7be);
    PLAIN_MD5_STEP(PLAIN_MD5_F, a, b, c, d, x[12], 7, 0x6b901122);
    PLAIN_MD5_STEP(PLAIN_MD5_F, d, a, b, c, x[13], 12, 0xfd987193);
    PLAIN_MD5_STEP(PLAIN_MD5_F, c, d, a, b, x[14], 17, 0xa679438e);
    PLAIN_MD5_STEP(PLAIN_MD5_F, b, c, d, a, x[15], 22, 0x49b40821);
    // Round two starts at word 1 and goes up by 5 modulo 16: 1, 6, 11, 0, 5 and so on.
    PLAIN_MD5_STEP(PLAIN_MD5_G, a, b, c, d, x[1], 5, 0xf61e2562);
    PLAIN_MD5_STEP(PLAIN_MD5_G, d, a, b, c, x[6], 9, 0xc040b340);
    PLAIN_MD5_STEP(PLAIN_MD5_G, c, d, a, b, x[11], 14, 0x265e5a51);
    PLAIN_MD5_STEP(PLAIN_MD5_G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
    PLAIN_MD5_STEP(PLAIN_MD5_G, a, b, c, d, x[5], 5, 0xd62f105d);
    PLAIN_MD5_STEP(PLAIN_MD5_G, d, a, b, c, x[10], 9, 0x02441453);
    PLAIN_MD5_STEP(PLAIN_MD5_G, c, d, a, b, x[15], 14, 0xd8a1e681);
    PLAIN_MD5_STEP(PLAIN_MD5_G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
    PLAIN_MD5_STEP(PLAIN_MD5_G, a, b, c, d, x[9], 5, 0x21e1cde6);
    PLAIN_MD5_STEP(PLAIN_MD5_G, d, a, b, c, x[14], 9, 0xc33707d6);
    PLAIN_MD5_STEP(PLAIN_MD5_G, c, d, a, b, x[3], 14, 0xf4d50d87);
    PLAIN_MD5_STEP(PLAIN_MD5_G, b, c, d, a, x[8], 20, 0x455a14ed);
    PLAIN_MD5_STEP(PLAIN_MD5_G, a, b, c, d, x[13], 5, 0xa9e3e905);
    PLAIN_MD5_STEP(PLAIN_MD5_G, d, a, b, c, x[2], 9, 0xfcefa3f8);
    PLAIN_MD5_STEP(PLAIN_MD5_G, c, d, a, b, x[7], 14, 0x676f02d9);
    PLAIN_MD5_STEP(PLAIN_MD5_G, b, c, d, a, x[12], 20, 0x8d2a4c8a);
    // Round three starts at word 5 and goes up by 3 modulo 16: 5, 8, 11, 14, 1.
    PLAIN_MD5_STEP(PLAIN_MD5_H, a, b, c, d, x[5], 4, 0xfffa3942);
    PLAIN_MD5_STEP(PLAIN_MD5_H, d, a, b, c, x[8], 11, 0x8771f681);
    PLAIN_MD5_STEP(PLAIN_MD5_H, c, d, a, b, x[11], 16, 0x6d9d6122);
    PLAIN_MD5_STEP(PLAIN_MD5_H, b, c, d, a, x[14], 23, 0xfde5380c);
    PLAIN_MD5_STEP(PLAIN_MD5_H, a, b, c, d, x[1], 4, 0xa4beea44);
    PLAIN_MD5_STEP(PLAIN_MD5_H, d, a, b, c, x[4], 11, 0x4bdecfa9);
    PLAIN_MD5_STEP(PLAIN_MD5_H, c, d, a, b, x[7], 16, 0xf6bb4b60);
    PLAIN_MD5_STEP(PLAIN_MD5_H, b, c, d, a, x[10], 23, 0xbebfbc70);
    PLAIN_MD5_STEP(PLAIN_MD5_H, a, b, c, d, x[13], 4, 0x289b7ec6);
    PLAIN_MD5_STEP(PLAIN_MD5_H, d, a, b, c, x[0], 11, 0xeaa127fa);
    PLAIN_MD5_STEP(PLAIN_MD5_H, c, d, a, b, x[3], 16, 0xd4ef3085);
    PLAIN_MD5_STEP(PLAIN_MD5_H, b, c, d, a, x[6], 23, 0x04881d05);
    PLAIN_MD5_STEP(PLAIN_MD5_H, a, b, c, d, x[9], 4, 0xd9d4d039);
    PLAIN_MD5_STEP(PLAIN_MD5_H, d, a, b, c, x[12], 11, 0xe6db99e5);
    PLAIN_MD5_STEP(PLAIN_MD5_H, c, d, a, b, x[15], 16, 0x1fa27cf8);
    PLAIN_MD5_STEP(PLAIN_MD5_H, b, c, d, a, x[2], 23, 0xc4ac5665);
    // Round four starts at word 0 and goes up by 7 modulo 16: 0, 7, 14, 5, 12.
    PLAIN_MD5_STEP(PLAIN_MD5_I, a, b, c, d, x[0], 6, 0xf4292244);
    PLAIN_MD5_STEP(PLAIN_MD5_I, d, a, b, c, x[7], 10, 0x432aff97);
    PLAIN_MD5_STEP(PLAIN_MD5_I, c, d, a, b, x[14], 15, 0xab9423a7);
    PLAIN_MD5_STEP(PLAIN_MD5_I, b, c, d, a, x[5], 21, 0xfc93a039);
    PLAIN_MD5_STEP(PLAIN_MD5_I, a, b, c, d, x[12], 6, 0x655b59c3);
    PLAIN_MD5_STEP(PLAIN_MD5_I, d, a, b, c, x[3], 10, 0x8f0ccc92);
    PLAIN_MD5_STEP(PLAIN_MD5_I, c, d, a, b, x[10], 15, 0xffeff47d);
    PLAIN_MD5_STEP(PLAIN_MD5_I, b, c, d, a, x[1], 21, 0x85845dd1);
    PLAIN_MD5_STEP(PLAIN_MD5_I, a, b, c, d, x[8], 6, 0x6fa87e4f);
    PLAIN_MD5_STEP(PLAIN_MD5_I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
    PLAIN_MD5_STEP(PLAIN_MD5_I, c, d, a, b, x[6], 15, 0xa3014314);
    PLAIN_MD5_STEP(PLAIN_MD5_I, b, c, d, a, x[13], 21, 0x4e0811a1);
    PLAIN_MD5_STEP(PLAIN_MD5_I, a, b, c, d, x[4], 6, 0xf7537e82);
    PLAIN_MD5_STEP(PLAIN_MD5_I, d, a, b, c, x[11], 10, 0xbd3af235);
    PLAIN_MD5_STEP(PLAIN_MD5_I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
    PLAIN_MD5_STEP(PLAIN_MD5_I, b, c, d, a, x[9], 21, 0xeb86d391);
    // The block's result is added to the state it began with, not stored over it; the sum wraps
    // modulo 2^32 and chains into the next block.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
#undef PLAIN_MD5_STEP
#undef PLAIN_MD5_F
#undef PLAIN_MD5_G
#undef PLAIN_MD5_H
#undef PLAIN_MD5_I

// Hashes the full blocks straight from the input, then the remainder with its padding from a local
// buffer, so the input is neither copied whole nor changed.
void PlainMD5(const uint8_t* bytes, size_t length, uint8_t digest[16])
{
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    size_t at = 0;
    for (; at + 64 <= length; at += 64)
        PlainMD5Block(state, bytes + at);
    // Zeroed and two blocks long: the zeros serve as the padding between the 0x80 marker and the
    // length, and no remainder needs more than two blocks.
    uint8_t tail[128] = {};
    const size_t rest = length - at;
    memcpy(tail, bytes + at, rest);
    tail[rest] = 0x80;
    // The marker and the 8-byte length need 9 bytes after the remainder. With 55 bytes left, 55 +
    // 9 = 64 fills one block; with 56 the length no longer fits and moves to the end of a second.
    const size_t blocks = rest < 56 ? 1 : 2;
    // Widened before the multiplication, so the bit count does not overflow where size_t has 32
    // bits.
    const uint64_t bits = uint64_t(length) * 8;
    memcpy(tail + blocks * 64 - 8, &bits, 8);
    for (size_t b = 0; b < blocks; ++b)
        PlainMD5Block(state, tail + 64 * b);
    memcpy(digest, state, 16);
}

// Hashes from kDXBCChecksummedOffset to the container's end, the same range the MD5 reference
// takes. The two results are not compared; only their speed is.
void BM_DXBCChecksum(benchmark::State& state)
{
    const std::vector<uint8_t>& container = BenchContainer();
    uint8_t checksum[16];
    for (auto _ : state)
    {
        ComputeDXBCChecksum(container.data() + kDXBCChecksummedOffset, container.size() - kDXBCChecksummedOffset, checksum);
        benchmark::DoNotOptimize(checksum);
    }
    // Counts just the bytes hashed, without those before the offset, so the rate matches the work
    // done.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(container.size() - kDXBCChecksummedOffset));
}

void BM_Reference_PlainMD5(benchmark::State& state)
{
    const std::vector<uint8_t>& container = BenchContainer();
    uint8_t digest[16];
    for (auto _ : state)
    {
        PlainMD5(container.data() + kDXBCChecksummedOffset, container.size() - kDXBCChecksummedOffset, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(container.size() - kDXBCChecksummedOffset));
}

void BM_DecodeD3D12ShaderText(benchmark::State& state)
{
    const std::string& text = BenchText();
    // Declared outside the loop, so the same array is handed to the decoder in every iteration.
    dynamic_array<uint8_t> bytes;
    D3DBindingCounts counts;
    int kind = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(DecodeD3D12ShaderText(text.c_str(), kind, bytes, counts));
        benchmark::DoNotOptimize(bytes.data());
    }
    // Checked once, after the loop, so it costs no measured time. It compares sizes only, on what
    // the last iteration left in the array.
    if (bytes.size() != BenchContainer().size())
        state.SkipWithError("the text did not decode to its container");
    // The rate is per byte of container, not per character of text, so it can be set beside the
    // reference's.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BenchContainer().size()));
}

// Every letter pair of the data, two characters to a byte, nothing skipped
// and nothing checked.
void BM_Reference_PlainLetterPairDecode(benchmark::State& state)
{
    const std::string& text = BenchText();
    // Relies on the letter pairs being the last thing in the text, two characters for each
    // container byte; whatever stands before them is passed over.
    const size_t start = text.size() - 2 * BenchContainer().size();
    std::vector<uint8_t> bytes(BenchContainer().size());
    for (auto _ : state)
    {
        const char* p = text.data() + start;
        // The letters a to p stand for 0 to 15, high half first: "dk" gives 3 and 10, so 0x3A.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(((p[2 * i] - 'a') << 4) | (p[2 * i + 1] - 'a'));
        benchmark::DoNotOptimize(bytes.data());
        // Makes the compiler treat the stored bytes as read, so the writes of one iteration cannot
        // be dropped because the next overwrites them.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
} // namespace

BENCHMARK(BM_DXBCChecksum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reference_PlainMD5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeD3D12ShaderText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reference_PlainLetterPairDecode)->Unit(benchmark::kMicrosecond);
