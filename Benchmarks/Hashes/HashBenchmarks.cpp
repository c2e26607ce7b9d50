/*
 * Measures the throughput of several hash functions over one shared 64 MiB buffer of pseudo-random
 * bytes, with zlib and OpenSSL as references for CRC-32 and MD5. Each benchmark hands a small
 * lambda to a common template, which fetches the buffer before timing starts, hashes it whole once
 * per iteration and reports bytes processed. The buffer is built on first use and then shared
 * read-only, so all functions see identical input.
 */
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/MD5.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Core/Utilities/SpookyHash.h"

namespace
{
// Must stay a multiple of 8, because the fill below writes eight bytes per step, and must fit
// zlib's 32-bit length.
constexpr size_t kSize = 64u << 20;

const std::vector<uint8_t>& Data()
{
    // A static local is filled once, on the first call. The fixed seed gives the same bytes in
    // each run.
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> v(kSize);
        std::mt19937_64 rng(12345);
        for (size_t i = 0; i < kSize; i += 8)
        {
            uint64_t r = rng();
            // Shifting the low byte out first makes the contents independent of the host's byte
            // order.
            for (int j = 0; j < 8; ++j)
                v[i + j] = static_cast<uint8_t>(r >> (8 * j));
        }
        return v;
    }();
    return data;
}

// Taking the callable as a template parameter lets the compiler inline it. Its result must depend
// on the hash, since that is what keeps the work alive.
template<class Fn>
void Run(benchmark::State& state, Fn fn)
{
    const std::vector<uint8_t>& data = Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(fn(data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_CRC32(benchmark::State& state)
{
    Run(state, [](const uint8_t* p, size_t n) { return CRC32(p, n); });
}

void BM_Reference_zlib_crc32(benchmark::State& state)
{
    Run(state, [](const uint8_t* p, size_t n) { return crc32(0L, p, static_cast<uInt>(n)); });
}

void BM_MD5(benchmark::State& state)
{
    // Context set-up and finalisation are timed too, as they are in the one-call OpenSSL
    // reference.
    Run(state, [](const uint8_t* p, size_t n) {
        MD5Context ctx;
        MD5Init(&ctx);
        MD5Update(&ctx, p, n);
        uint8_t digest[16];
        MD5Final(&ctx, digest);
        return digest[0];
    });
}

void BM_Reference_OpenSSL_MD5(benchmark::State& state)
{
    Run(state, [](const uint8_t* p, size_t n) {
        uint8_t digest[16];
        unsigned int length = 0;
        EVP_Digest(p, n, digest, &length, EVP_md5(), nullptr);
        return digest[0];
    });
}

void BM_MurmurHash2A(benchmark::State& state)
{
    Run(state, [](const uint8_t* p, size_t n) { return MurmurHash2A(p, n, 0); });
}

void BM_MurmurHash64A(benchmark::State& state)
{
    Run(state, [](const uint8_t* p, size_t n) { return MurmurHash64A(p, n, 0); });
}

void BM_MurmurHash3_x86_32(benchmark::State& state)
{
    Run(state, [](const uint8_t* p, size_t n) {
        uint32_t h;
        MurmurHash3_x86_32(p, n, 0, &h);
        return h;
    });
}

void BM_SpookyHash128(benchmark::State& state)
{
    Run(state, [](const uint8_t* p, size_t n) {
        // These carry the seeds in and the two hash halves out. The xor makes the result depend on
        // both.
        uint64_t a = 0, b = 0;
        SpookyHash::Hash128(p, n, &a, &b);
        return a ^ b;
    });
}
}

BENCHMARK(BM_CRC32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_zlib_crc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MD5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_OpenSSL_MD5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MurmurHash2A)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MurmurHash64A)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MurmurHash3_x86_32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpookyHash128)->Unit(benchmark::kMillisecond);
