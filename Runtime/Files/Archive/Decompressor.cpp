/*
 * Turns compressed archive blocks back into bytes, either a whole block in one call or, for LZMA,
 * in pieces through a context that keeps the decoder between calls. A streamed block starts with
 * CreateStreamContext, may then get a dictionary limit, runs through DecompressStream until its
 * output is complete, and ends with a reset for the next block or with ReleaseStreamContext. The
 * limit has to come before the first DecompressStream call, because that call reads the properties
 * and allocates the dictionary. LZ4 decodes whole blocks only.
 */
#include "Runtime/Files/Archive/Decompressor.h"

#include <lz4.h>
#include <lzma/LzmaDec.h>

#include <climits>
#include <cstring>

namespace
{
// The SDK's allocations go to the memory manager under the file label.
void* LzmaAlloc(void*, size_t size) { return size == 0 ? nullptr : VELKA_MALLOC_ALIGNED(kMemFile, size, 16); }
void LzmaFree(void*, void* address) { VELKA_FREE(kMemFile, address); }
ISzAlloc g_LzmaAlloc = {LzmaAlloc, LzmaFree};

// Far above what the encoders reach on the most repetitive input, so no real
// block comes near it.
constexpr uint64_t kLzmaMaxRatio = 16384;
// An LZ4 length byte adds at most 255 bytes of output, so 256 lies just above what the format can
// reach.
constexpr uint64_t kLz4MaxRatio = 256;
constexpr uint32_t kLzmaMinDictionary = 1u << 12;

struct LzmaStreamState
{
    // Owns SDK memory only while initialized is true; every LzmaDec_Free call here tests that flag
    // first.
    CLzmaDec decoder;
    bool initialized;
    // Upper bound of the dictionary in bytes; UINT32_MAX means the stream's own value is taken.
    uint32_t dictionaryLimit;
};

class LzmaDecompressor : public Decompressor
{
public:
    int GetCompressionType() const override { return kCompressionLzma; }

    bool Decompress(const void* source, uint32_t* sourceSize, void* destination, uint32_t* destinationSize) override
    {
        // A block starts with five property bytes: one packs the literal and position settings,
        // four hold the dictionary size. The compressed data follows at once, with no length field
        // between.
        if (*sourceSize < LZMA_PROPS_SIZE)
            return false;
        const Byte* props = static_cast<const Byte*>(source);
        SizeT inLength = *sourceSize - LZMA_PROPS_SIZE;
        SizeT outLength = *destinationSize;
        ELzmaStatus status;
        // The one-call decoder uses the destination itself as its history, so the dictionary size
        // in the properties costs no memory here. LZMA_FINISH_ANY lets it stop when the
        // destination is full, without an end mark.
        SRes result = LzmaDecode(static_cast<Byte*>(destination), &outLength, props + LZMA_PROPS_SIZE, &inLength, props, LZMA_PROPS_SIZE,
                                 LZMA_FINISH_ANY, &status, &g_LzmaAlloc);
        // Input that ends early is no error here: the caller compares the
        // length produced with the length it expects.
        if (result != SZ_OK && result != SZ_ERROR_INPUT_EOF)
            return false;
        *sourceSize = static_cast<uint32_t>(inLength + LZMA_PROPS_SIZE);
        *destinationSize = static_cast<uint32_t>(outLength);
        return true;
    }

    bool CreateStreamContext(void** context) override
    {
        LzmaStreamState* state = static_cast<LzmaStreamState*>(*context);
        if (state == nullptr)
        {
            state = VELKA_NEW(LzmaStreamState, kMemFile)();
            LzmaDec_Construct(&state->decoder);
            *context = state;
        }
        else if (state->initialized)
            LzmaDec_Free(&state->decoder, &g_LzmaAlloc);
        // After a reset the next DecompressStream call expects property bytes again, since every
        // block brings its own.
        state->initialized = false;
        // The limit of the previous block does not carry over; set it again after each reset.
        state->dictionaryLimit = UINT32_MAX;
        return true;
    }

    void ReleaseStreamContext(void* context) override
    {
        LzmaStreamState* state = static_cast<LzmaStreamState*>(context);
        if (state == nullptr)
            return;
        if (state->initialized)
            LzmaDec_Free(&state->decoder, &g_LzmaAlloc);
        VELKA_DELETE(state, kMemFile);
    }

    bool DecompressStream(void* context, const void* source, uint32_t* sourceSize, void* destination, uint32_t* destinationSize,
                          bool finished) override
    {
        LzmaStreamState* state = static_cast<LzmaStreamState*>(context);
        if (state == nullptr)
            return false;
        // A call without input (the last flush) still hands the SDK a real
        // pointer: it copies zero bytes from it.
        static const Byte kNoInput = 0;
        const Byte* in = source ? static_cast<const Byte*>(source) : &kNoInput;
        uint32_t consumed = 0;
        if (!state->initialized)
        {
            // The first call must bring all five property bytes together, as a partial header is
            // not kept for the next call.
            if (*sourceSize < LZMA_PROPS_SIZE)
                return false;
            Byte props[LZMA_PROPS_SIZE];
            memcpy(props, in, LZMA_PROPS_SIZE);
            // Little-endian: the bytes 00 00 80 00 give 0x00800000, a dictionary of 8 MiB.
            uint32_t dictionary = props[1] | (props[2] << 8) | (props[3] << 16) | (uint32_t(props[4]) << 24);
            if (dictionary > state->dictionaryLimit)
            {
                // The smaller size is written back into the local copy of the properties, because
                // the SDK takes it from there. With a limit of 131072 an 8 MiB request becomes the
                // bytes 00 00 02 00; a limit of 1000 is raised to 4096.
                dictionary = state->dictionaryLimit < kLzmaMinDictionary ? kLzmaMinDictionary : state->dictionaryLimit;
                for (int i = 0; i < 4; ++i)
                    props[1 + i] = static_cast<Byte>(dictionary >> (8 * i));
            }
            if (LzmaDec_Allocate(&state->decoder, props, LZMA_PROPS_SIZE, &g_LzmaAlloc) != SZ_OK)
                return false;
            LzmaDec_Init(&state->decoder);
            state->initialized = true;
            consumed = LZMA_PROPS_SIZE;
        }
        uint32_t produced = 0;
        Byte* out = static_cast<Byte*>(destination);
        while (produced < *destinationSize)
        {
            SizeT inLength = *sourceSize - consumed;
            SizeT outLength = *destinationSize - produced;
            ELzmaStatus status;
            // Decodes through the SDK's own dictionary and copies out, so matches can reach data
            // of earlier calls even when the caller has reused its destination.
            SRes result = LzmaDec_DecodeToBuf(&state->decoder, out + produced, &outLength, in + consumed, &inLength,
                                              finished ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
            if (result != SZ_OK)
                return false;
            consumed += static_cast<uint32_t>(inLength);
            produced += static_cast<uint32_t>(outLength);
            // Running out of input is a normal end of a call: the sizes tell the caller how far it
            // got, and the next call goes on from the decoder's state. On a false result both
            // sizes keep their input values.
            if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT)
                break;
            // Neither side moved: the decoder waits for what this call cannot give.
            if (inLength == 0 && outLength == 0)
                break;
        }
        *sourceSize = consumed;
        *destinationSize = produced;
        return true;
    }
};

class Lz4Decompressor : public Decompressor
{
public:
    int GetCompressionType() const override { return kCompressionLz4; }

    bool Decompress(const void* source, uint32_t* sourceSize, void* destination, uint32_t* destinationSize) override
    {
        // LZ4 takes int sizes, so anything that does not fit below INT_MAX is refused before the
        // casts.
        if (*sourceSize >= uint32_t(INT_MAX) || *destinationSize >= uint32_t(INT_MAX))
            return false;
        // LZ4 needs the exact compressed length, not just an upper bound, and uses all of it; that
        // is why sourceSize stays unchanged on success.
        int length = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination), static_cast<int>(*sourceSize),
                                         static_cast<int>(*destinationSize));
        // Negative means malformed input or too little room; a block that decodes to nothing also
        // counts as failed.
        if (length <= 0)
            return false;
        *destinationSize = static_cast<uint32_t>(length);
        return true;
    }

    bool CreateStreamContext(void**) override { return false; }
    void ReleaseStreamContext(void*) override {}
    bool DecompressStream(void*, const void*, uint32_t*, void*, uint32_t*, bool) override { return false; }
};
}

Decompressor* CreateDecompressor(int compressionType, MemLabelId label)
{
    // The value is compared whole, so any flag bits stored beside the type must be masked off
    // first.
    switch (compressionType)
    {
    case kCompressionLzma: return VELKA_NEW_ALIGNED(LzmaDecompressor, label, 16)();
    case kCompressionLz4:
    case kCompressionLz4HC: return VELKA_NEW_ALIGNED(Lz4Decompressor, label, 16)();
    default: return nullptr;
    }
}

// For 100 compressed bytes the bound is 25664 for LZ4 (100 * 256 + 64) and 1638464 for LZMA. A
// 32-bit size cannot overflow the 64-bit product. Other types do not expand, so their size comes
// back as it is.
uint64_t GetMaxDecompressedSize(int compressionType, uint64_t compressedSize)
{
    switch (compressionType)
    {
    case kCompressionLzma: return compressedSize * kLzmaMaxRatio + 64;
    case kCompressionLz4:
    case kCompressionLz4HC: return compressedSize * kLz4MaxRatio + 64;
    default: return compressedSize;
    }
}

void SetStreamContextDictionaryLimit(int compressionType, void* context, uint32_t limit)
{
    if (compressionType != kCompressionLzma || context == nullptr)
        return;
    // The cast relies on the type being the one the context was made for. The limit must not be
    // below the block's decoded size, or matches reaching further back would fail.
    static_cast<LzmaStreamState*>(context)->dictionaryLimit = limit;
}
