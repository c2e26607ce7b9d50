#pragma once
// SpookyHash V2, 128-bit. Messages under 192 bytes take the short path
// (32-byte blocks), longer ones the long path (12 state words, 96-byte
// blocks). Both seeds go in and the two halves of the result come out in them.
//
// Threading: pure functions, callable from any thread.
#include <cstddef>
#include <cstdint>

class SpookyHash
{
public:
    static void Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);

    static constexpr size_t kNumVars = 12;
    static constexpr size_t kBlockSize = kNumVars * 8;
    static constexpr size_t kBufSize = 2 * kBlockSize;
    static constexpr uint64_t kConst = 0xdeadbeefdeadbeefull;

private:
    static void Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);
};
