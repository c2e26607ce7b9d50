#pragma once
// Message digests: MD5 (the engine's own) and SHA-1 (OpenSSL's).
//
// Threading: any thread; no shared state. Errors: false, with the output all
// zero; GenerateHash logs which step failed and answers an empty text.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"

constexpr size_t kMD5DigestSize = 16;
constexpr size_t kSHA1DigestSize = 20;

// The raw digest of length bytes into out (16 bytes for MD5, 20 for SHA-1),
// which is zeroed first.
bool ComputeCryptoDigest(const void* data, size_t length, bool useMD5, uint8_t* out);
bool ComputeMD5(const void* data, size_t length, uint8_t out[kMD5DigestSize]);
// The SHA-1 of the bytes as 40 lower-case hexadecimal digits; empty on failure.
VelkaStr GenerateHash(const void* data, size_t length);
