#pragma once
// MD5 message digest. Update takes ranges of any length and keeps a partial
// 64-byte block in the context; Final pads, writes the 16-byte digest and
// leaves the context to be initialised again.
//
// Threading: one context per thread at a time; no shared state.
#include <cstddef>
#include <cstdint>

struct MD5Context
{
    uint32_t count[2]; // bytes hashed so far: low and high 32-bit words
    uint32_t state[4];
    uint8_t buffer[64];
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const void* bytes, size_t length);
void MD5Final(MD5Context* context, uint8_t digest[16]);
