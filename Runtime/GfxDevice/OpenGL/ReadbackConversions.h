#pragma once
// The processor's part of reading pixels back from an OpenGL device: the
// driver reads the RGBA8 the surface has, at its own copy speed, and these
// turn or pack the rows into the image's byte order in one tight pass each
// (64- or 32-byte shuffles where the processor has them, chosen once).
//
// Threading: any thread; the scratch rows are the calling thread's own.
// Ownership: the caller's buffers; the scratch rows stay allocated for the
// thread's next read. Errors: none; counts are pixels and must fit the buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

// A band of a read that turns or packs its rows a band at a time, in place
// or from scratch rows: small enough to stay in the core's cache from the
// driver's copy to the conversion.
inline constexpr size_t kReadbackBandBytes = 256 * 1024;

// r g b a -> a r g b in memory order; `from` may be `to`.
void TurnRGBA8ToARGB8(const uint8_t* from, uint8_t* to, size_t count);
// r g b a -> r g b; `to` is `from` (packing in place) or does not overlap it.
void PackRGBA8ToRGB8(const uint8_t* from, uint8_t* to, size_t count);
// At least `bytes` of this thread's scratch rows.
uint8_t* ReadbackScratchRows(size_t bytes);

// One set of the conversions for one instruction set.
struct ReadbackConversionForm
{
    const char* name;
    void (*turn)(const uint8_t* from, uint8_t* to, size_t count);
    void (*pack)(const uint8_t* from, uint8_t* to, size_t count);
};
// Every set this processor runs, the one the conversions above use first.
std::vector<ReadbackConversionForm> ReadbackConversionForms();
