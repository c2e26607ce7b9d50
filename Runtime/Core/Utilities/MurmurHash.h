#pragma once
// The MurmurHash family as the engine's tables and caches key with it:
// MurmurHash2A (shader property names, property blocks), MurmurHash2 (the
// script caches' class-identifier keys), MurmurHash64A (the collision cache)
// and MurmurHash3 x86 32-bit.
// Bytes are read little-endian at any alignment.
//
// Threading: pure functions, callable from any thread.
#include <cstddef>
#include <cstdint>

uint32_t MurmurHash2(const void* bytes, size_t length, uint32_t seed);
uint32_t MurmurHash2A(const void* bytes, size_t length, uint32_t seed);
uint64_t MurmurHash64A(const void* bytes, size_t length, uint64_t seed);
void MurmurHash3_x86_32(const void* bytes, size_t length, uint32_t seed, void* out);
