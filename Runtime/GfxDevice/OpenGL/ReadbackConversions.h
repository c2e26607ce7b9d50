#pragma once
// The processor's part of reading pixels back from an OpenGL device: the
// driver reads the RGBA8 the surface has, at its own copy speed, and these
// turn or pack the rows into the image's byte order in one tight pass each
// (64- or 32-byte shuffles where the processor has them, chosen once).
//
// ReadbackBands runs a banded read with the conversions of read bands on job
// workers while the calling thread has the driver read the next.
//
// Threading: any thread; the scratch rows are the calling thread's own. A
// band's conversion may run on a job worker, always finished when Run returns.
// Ownership: the caller's buffers; the scratch rows stay allocated for the
// thread's next read. Errors: none; counts are pixels and must fit the buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

// A band of a read that turns or packs its rows a band at a time, in place
// or from scratch rows: small enough to stay in the core's cache from the
// driver's copy to the conversion.
inline constexpr size_t kReadbackBandBytes = 256 * 1024;
// Bands of a read into the image whose turning overlaps the next band's
// read: larger, since each costs a hand-over to a worker (1 MiB bands ran
// about a tenth faster than 256 KiB ones at 1024 x 1024).
inline constexpr size_t kReadbackOverlapBandBytes = 1024 * 1024;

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

// Rows [0, height) read a band of `bandRows` at a time, each band into its
// own rows of the image, and converted there. `read` brings rows
// [y, y + rows) into place and runs on the calling thread only (it talks to
// the driver); `convert` turns rows already read, a run of at most a band at
// a time, and may run on a job worker while the next band is read. Without
// job workers, or with a single band, each band is converted on the calling
// thread once read.
struct ReadbackBands
{
    int height = 0;
    int bandRows = 0;
    void* context = nullptr;
    void (*read)(void* context, int y, int rows) = nullptr;
    void (*convert)(void* context, int y, int rows) = nullptr;

    bool Validate() const;
    // Every band read and converted when it returns.
    void Run() const;
};
// Whether ReadbackBands of more than one band overlap the reads with the
// conversions: the global job queue exists and has workers.
bool ReadbackBandsOverlap();
