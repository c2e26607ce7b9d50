#pragma once
// Block decoders of archive containers behind one small interface, made by
// compression type with CreateDecompressor.
//
// Threading: a decompressor holds no state, so one object serves any number
// of blocks and threads; a stream context belongs to one caller at a time.
// Ownership: the caller owns the object (delete it with VELKA_DELETE under
// the label it was made with) and every context it made.
// Errors: every failure is a false result; nothing is logged.
#include <cstdint>

#include "Runtime/Core/Allocator/MemoryMacros.h"

enum ArchiveCompressionType : int
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3,
    kCompressionTypeMask = 0x3f,
};

class Decompressor
{
public:
    virtual ~Decompressor() {}
    virtual int GetCompressionType() const = 0;
    // One whole block. Sizes: available bytes and room on input, bytes
    // consumed and produced on success.
    virtual bool Decompress(const void* source, uint32_t* sourceSize, void* destination, uint32_t* destinationSize) = 0;
    // Creates the decoding state of a streamed block in *context, or resets
    // the state already there.
    virtual bool CreateStreamContext(void** context) = 0;
    virtual void ReleaseStreamContext(void* context) = 0;
    // The next part of a streamed block; finished says that the stream ends
    // with this destination.
    virtual bool DecompressStream(void* context, const void* source, uint32_t* sourceSize, void* destination, uint32_t* destinationSize,
                                  bool finished) = 0;
};

// Types 1 (LZMA), 2 and 3 (LZ4, both reported as 2); null for the others.
Decompressor* CreateDecompressor(int compressionType, MemLabelId label);

// The most output a block of this type can decode from compressedSize bytes
// (LZ4 and LZMA cannot expand beyond a fixed ratio). A larger size claimed by
// a block table is a forgery: readers check it before they allocate.
uint64_t GetMaxDecompressedSize(int compressionType, uint64_t compressedSize);

// A streamed LZMA block never needs a history longer than the block itself:
// the reader bounds the dictionary of a fresh or reset context by the block's
// size, so that a forged properties byte cannot ask for gigabytes. Ignored
// for other types and for a context without state.
void SetStreamContextDictionaryLimit(int compressionType, void* context, uint32_t limit);
