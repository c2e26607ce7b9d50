/*
 * Computes a 16-byte MD5 digest over input that may arrive in pieces. A context is initialised,
 * fed any number of times and then finished. Feeding advances the byte count, completes a block
 * left partial by an earlier call, hashes whole 64-byte blocks straight from the caller's memory
 * and keeps the tail in the context. Finishing sends the padding and the length through the same
 * feeding path, so the last block needs no code of its own.
 */
#include "Runtime/Core/Utilities/MD5.h"

#include <cstring>

#include "Runtime/Core/Utilities/ByteLoads.h"

namespace
{
// s must stay within 1 to 31, since shifting a 32-bit value by 32 is undefined; the steps pass 4
// to 23.
inline uint32_t Rotl(uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

// Each step adds the message word and constant before the round function,
// which is the only part that waits for the previous step; G is split in two
// disjoint terms so that the half not using b is ready early as well.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_H(x, y, z) ((x) ^ ((y) ^ (z)))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Only the first register is written. The calls rotate the register names instead of moving
// values: the word just computed is passed as b to the next step, so (a, b, c, d) is followed by
// (d, a, b, c), and after four steps the names line up again.
#define MD5_STEP(f, a, b, c, d, w, k, s) (a) = (b) + Rotl((a) + (w) + (k) + f((b), (c), (d)), (s))
// Where a bit of d is set the bit of b is taken, otherwise that of c. The two terms never share a
// set bit, so adding them separately gives the same sum as adding their OR.
#define MD5_STEP_G(a, b, c, d, w, k, s) (a) = (b) + Rotl((a) + (w) + (k) + (~(d) & (c)) + ((d) & (b)), (s))

void Transform(uint32_t state[4], const uint8_t* block)
{
    // Words are read straight from the block (little-endian target).
#define x(i) byte_loads::Load32(block + 4 * (i))
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    MD5_STEP(MD5_F, a, b, c, d, x(0), 0xd76aa478, 7);
    MD5_STEP(MD5_F, d, a, b, c, x(1), 0xe8c7b756, 12);
    MD5_STEP(MD5_F, c, d, a, b, x(2), 0x242070db, 17);
    MD5_STEP(MD5_F, b, c, d, a, x(3), 0xc1bdceee, 22);
    MD5_STEP(MD5_F, a, b, c, d, x(4), 0xf57c0faf, 7);
    MD5_STEP(MD5_F, d, a, b, c, x(5), 0x4787c62a, 12);
    MD5_STEP(MD5_F, c, d, a, b, x(6), 0xa8304613, 17);
    MD5_STEP(MD5_F, b, c, d, a, x(7), 0xfd469501, 22);
    MD5_STEP(MD5_F, a, b, c, d, x(8), 0x698098d8, 7);
    MD5_STEP(MD5_F, d, a, b, c, x(9), 0x8b44f7af, 12);
    MD5_STEP(MD5_F, c, d, a, b, x(10), 0xffff5bb1, 17);
    MD5_STEP(MD5_F, b, c, d, a, x(11), 0x895cd7be, 22);
    MD5_STEP(MD5_F, a, b, c, d, x(12), 0x6b901122, 7);
    MD5_STEP(MD5_F, d, a, b, c, x(13), 0xfd987193, 12);
    MD5_STEP(MD5_F, c, d, a, b, x(14), 0xa679438e, 17);
    MD5_STEP(MD5_F, b, c, d, a, x(15), 0x49b40821, 22);

    // The second round takes word (5i + 1) mod 16 at step i: 1, 6, 11, 0 and so on.
    MD5_STEP_G(a, b, c, d, x(1), 0xf61e2562, 5);
    MD5_STEP_G(d, a, b, c, x(6), 0xc040b340, 9);
    MD5_STEP_G(c, d, a, b, x(11), 0x265e5a51, 14);
    MD5_STEP_G(b, c, d, a, x(0), 0xe9b6c7aa, 20);
    MD5_STEP_G(a, b, c, d, x(5), 0xd62f105d, 5);
    MD5_STEP_G(d, a, b, c, x(10), 0x02441453, 9);
    MD5_STEP_G(c, d, a, b, x(15), 0xd8a1e681, 14);
    MD5_STEP_G(b, c, d, a, x(4), 0xe7d3fbc8, 20);
    MD5_STEP_G(a, b, c, d, x(9), 0x21e1cde6, 5);
    MD5_STEP_G(d, a, b, c, x(14), 0xc33707d6, 9);
    MD5_STEP_G(c, d, a, b, x(3), 0xf4d50d87, 14);
    MD5_STEP_G(b, c, d, a, x(8), 0x455a14ed, 20);
    MD5_STEP_G(a, b, c, d, x(13), 0xa9e3e905, 5);
    MD5_STEP_G(d, a, b, c, x(2), 0xfcefa3f8, 9);
    MD5_STEP_G(c, d, a, b, x(7), 0x676f02d9, 14);
    MD5_STEP_G(b, c, d, a, x(12), 0x8d2a4c8a, 20);

    // The third round takes word (3i + 5) mod 16: 5, 8, 11, 14, 1 and so on.
    MD5_STEP(MD5_H, a, b, c, d, x(5), 0xfffa3942, 4);
    MD5_STEP(MD5_H, d, a, b, c, x(8), 0x8771f681, 11);
    MD5_STEP(MD5_H, c, d, a, b, x(11), 0x6d9d6122, 16);
    MD5_STEP(MD5_H, b, c, d, a, x(14), 0xfde5380c, 23);
    MD5_STEP(MD5_H, a, b, c, d, x(1), 0xa4beea44, 4);
    MD5_STEP(MD5_H, d, a, b, c, x(4), 0x4bdecfa9, 11);
    MD5_STEP(MD5_H, c, d, a, b, x(7), 0xf6bb4b60, 16);
    MD5_STEP(MD5_H, b, c, d, a, x(10), 0xbebfbc70, 23);
    MD5_STEP(MD5_H, a, b, c, d, x(13), 0x289b7ec6, 4);
    MD5_STEP(MD5_H, d, a, b, c, x(0), 0xeaa127fa, 11);
    MD5_STEP(MD5_H, c, d, a, b, x(3), 0xd4ef3085, 16);
    MD5_STEP(MD5_H, b, c, d, a, x(6), 0x04881d05, 23);
    MD5_STEP(MD5_H, a, b, c, d, x(9), 0xd9d4d039, 4);
    MD5_STEP(MD5_H, d, a, b, c, x(12), 0xe6db99e5, 11);
    MD5_STEP(MD5_H, c, d, a, b, x(15), 0x1fa27cf8, 16);
    MD5_STEP(MD5_H, b, c, d, a, x(2), 0xc4ac5665, 23);

    // The fourth round takes word 7i mod 16: 0, 7, 14, 5 and so on.
    MD5_STEP(MD5_I, a, b, c, d, x(0), 0xf4292244, 6);
    MD5_STEP(MD5_I, d, a, b, c, x(7), 0x432aff97, 10);
    MD5_STEP(MD5_I, c, d, a, b, x(14), 0xab9423a7, 15);
    MD5_STEP(MD5_I, b, c, d, a, x(5), 0xfc93a039, 21);
    MD5_STEP(MD5_I, a, b, c, d, x(12), 0x655b59c3, 6);
    MD5_STEP(MD5_I, d, a, b, c, x(3), 0x8f0ccc92, 10);
    MD5_STEP(MD5_I, c, d, a, b, x(10), 0xffeff47d, 15);
    MD5_STEP(MD5_I, b, c, d, a, x(1), 0x85845dd1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x(8), 0x6fa87e4f, 6);
    MD5_STEP(MD5_I, d, a, b, c, x(15), 0xfe2ce6e0, 10);
    MD5_STEP(MD5_I, c, d, a, b, x(6), 0xa3014314, 15);
    MD5_STEP(MD5_I, b, c, d, a, x(13), 0x4e0811a1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x(4), 0xf7537e82, 6);
    MD5_STEP(MD5_I, d, a, b, c, x(11), 0xbd3af235, 10);
    MD5_STEP(MD5_I, c, d, a, b, x(2), 0x2ad7d2bb, 15);
    MD5_STEP(MD5_I, b, c, d, a, x(9), 0xeb86d391, 21);

#undef x
    // The incoming state is added back, which chains the blocks and keeps the steps from simply
    // being run backwards.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_F
#undef MD5_STEP_G
#undef MD5_H
#undef MD5_I
#undef MD5_STEP
}

void MD5Init(MD5Context* context)
{
    context->count[0] = context->count[1] = 0;
    // Stored low byte first, the four words read 01 23 45 67 89 ab cd ef and then the same bytes
    // in reverse.
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

void MD5Update(MD5Context* context, const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Bytes waiting in the buffer, taken before the count moves on. After 100 bytes, used is 36
    // and room is 28.
    uint32_t used = context->count[0] & 63;
    // Both halves are joined so that a carry out of the low word reaches the high one.
    uint64_t total = (uint64_t(context->count[1]) << 32 | context->count[0]) + length;
    context->count[0] = static_cast<uint32_t>(total);
    context->count[1] = static_cast<uint32_t>(total >> 32);

    if (used != 0)
    {
        size_t room = 64 - used;
        if (length < room)
        {
            memcpy(context->buffer + used, p, length);
            return;
        }
        memcpy(context->buffer + used, p, room);
        Transform(context->state, context->buffer);
        p += room;
        length -= room;
    }
    for (; length >= 64; p += 64, length -= 64)
        Transform(context->state, p);
    // Keeps the 0 to 63 bytes left over. Older bytes behind them are never hashed, because the
    // count alone tells how much of the buffer is valid.
    memcpy(context->buffer, p, length);
}

void MD5Final(MD5Context* context, uint8_t digest[16])
{
    // The bit count is taken before padding changes the byte count.
    uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) << 3;
    uint8_t lengthBytes[8];
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = static_cast<uint8_t>(bits >> (8 * i));

    static const uint8_t kPadding[64] = {0x80};
    // Padding must end at 56 bytes into a block to leave 8 for the length. With used at 10, 46
    // bytes are added; with used at 60, another 60 reach 120, which is 56 into the next block. The
    // largest case, used at 56, needs 64 bytes, exactly the size of kPadding.
    uint32_t used = context->count[0] & 63;
    MD5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
    // These 8 bytes complete the block, so this call runs the last Transform and state is final
    // afterwards.
    MD5Update(context, lengthBytes, 8);

    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<uint8_t>(context->state[i] >> (8 * j));
    memset(context, 0, sizeof(*context));
}
