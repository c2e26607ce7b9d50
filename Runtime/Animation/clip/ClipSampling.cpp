/*
 * Samples a clip through a ClipMemory and a ClipOutput that come from the caller's allocator. For
 * streamed curves, the whole-clip and by-index calls alike let UpdateStreamedCache move the cache
 * to the asked time and then evaluate the cached cubic; dense curves go through DenseFrames, and
 * constants are read straight from the blob. Because these calls share the cache, several at one
 * time decode once, while each step back in time starts the stream over. A memory must be created
 * before sampling and destroyed with the allocator that made it.
 */
#include "Runtime/Animation/clip/ClipSampling.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"

namespace
{
constexpr UInt32 kFrameHeaderBytes = 8;
constexpr UInt32 kKeyBytes = 20;

// Applies the frames at or before time from m_ReadOffset on. A frame whose
// header or keys would run past the data ends the stream.
void UpdateStreamedCache(const StreamedClip& clip, float time, ClipMemory& memory)
{
    // The cache already holds the keys for this time, which makes repeated calls at one time
    // cheap.
    if (time == memory.m_Time)
        return;
    if (time < memory.m_Time)
    {
        // Cleared too, so a curve whose first key lies after time gives 0 as
        // in a fresh memory rather than the segment a later time left.
        if (memory.m_Cache != nullptr)
            memset(static_cast<void*>(memory.m_Cache), 0, sizeof(StreamedCacheItem) * memory.m_CacheCount);
        memory.m_Time = -std::numeric_limits<float>::infinity();
        memory.m_ReadOffset = 0;
    }
    const UInt8* data = reinterpret_cast<const UInt8*>(clip.data.begin());
    // Byte offsets are 32-bit; a stream that long is read up to 4 GB.
    const UInt32 size = clip.data.size() > 0x3FFFFFFFu ? 0xFFFFFFFCu : clip.data.size() * 4u;
    UInt32 at = memory.m_ReadOffset;
    while (at <= size && size - at >= kFrameHeaderBytes)
    {
        float frameTime;
        UInt32 keys;
        memcpy(&frameTime, data + at, 4);
        memcpy(&keys, data + at + 4, 4);
        // The division keeps a huge key count from overflowing: 48 bytes left hold (48 - 8) / 20 =
        // 2 keys. A NaN frame time fails the negated comparison and ends the reading here too.
        if (!(frameTime <= time) || keys > (size - at - kFrameHeaderBytes) / kKeyBytes)
            break;
        const UInt8* key = data + at + kFrameHeaderBytes;
        for (UInt32 k = 0; k < keys; ++k, key += kKeyBytes)
        {
            UInt32 curve;
            memcpy(&curve, key, 4);
            if (curve >= memory.m_CacheCount)
                continue;
            StreamedCacheItem& item = memory.m_Cache[curve];
            item.time = frameTime;
            // Fills a, b, c and d in one copy, which relies on their staying adjacent and in this
            // order in StreamedCacheItem.
            memcpy(&item.a, key + 4, 16);
        }
        at += kFrameHeaderBytes + keys * kKeyBytes;
    }
    memory.m_ReadOffset = at;
    memory.m_Time = time;
}

inline float EvaluateItem(const StreamedCacheItem& item, float time)
{
    // With a = b = 0, c = 2, d = 1 and a key at time 1, time 1.5 gives x = 0.5 and the value 2. A
    // zeroed item gives 0.
    const float x = time - item.time;
    return ((item.a * x + item.b) * x + item.c) * x + item.d;
}
} // namespace

ClipMemory* CreateClipMemory(const Clip& clip, UInt32 curveCount, RuntimeAllocator& allocator)
{
    const UInt32 streamed = clip.m_StreamedClip.curveCount;
    // A count may leave out constants, but not streamed or dense curves. With 10 streamed, 5 dense
    // and 3 constant curves the range is 15 to 18: 16 keeps one constant, while 20 is reported and
    // becomes 18.
    const UInt64 least = UInt64(streamed) + clip.m_DenseClip.m_CurveCount;
    const UInt64 most = least + clip.m_ConstantClip.data.size();
    UInt64 count = curveCount;
    if (count < least || count > most)
    {
        ErrorString(Format("A clip memory for %u curves was asked of a clip with %llu to %llu curves; it samples %llu.", curveCount,
                           static_cast<unsigned long long>(least), static_cast<unsigned long long>(most),
                           static_cast<unsigned long long>(count < least ? least : most))
                        .c_str());
        count = count < least ? least : most;
    }

    auto* memory = static_cast<ClipMemory*>(allocator.Allocate(sizeof(ClipMemory), alignof(ClipMemory)));
    if (memory == nullptr)
        return nullptr;
    // The block is raw memory with no constructor run, so each field has to be set by hand; the
    // cache stays null when the clip has no streamed curves.
    memory->m_Cache = nullptr;
    if (streamed != 0)
    {
        memory->m_Cache =
            static_cast<StreamedCacheItem*>(allocator.Allocate(sizeof(StreamedCacheItem) * streamed, alignof(StreamedCacheItem)));
        if (memory->m_Cache == nullptr)
        {
            allocator.Deallocate(memory);
            return nullptr;
        }
        memset(static_cast<void*>(memory->m_Cache), 0, sizeof(StreamedCacheItem) * streamed);
    }
    memory->m_CacheCount = streamed;
    // Below every finite time, so the first sample goes forward from the start of the stream.
    memory->m_Time = -std::numeric_limits<float>::infinity();
    memory->m_ReadOffset = 0;
    memory->m_ConstantCount = UInt32(count - least);
    return memory;
}

void DestroyClipMemory(ClipMemory* memory, RuntimeAllocator& allocator)
{
    if (memory == nullptr)
        return;
    allocator.Deallocate(memory->m_Cache);
    allocator.Deallocate(memory);
}

ClipOutput* CreateClipOutput(UInt32 count, RuntimeAllocator& allocator)
{
    auto* output = static_cast<ClipOutput*>(allocator.Allocate(sizeof(ClipOutput), alignof(ClipOutput)));
    if (output == nullptr)
        return nullptr;
    output->m_Values = nullptr;
    if (count != 0)
    {
        output->m_Values = static_cast<float*>(allocator.Allocate(sizeof(float) * size_t(count), alignof(float)));
        if (output->m_Values == nullptr)
        {
            allocator.Deallocate(output);
            return nullptr;
        }
        // SampleClip leaves constants beyond m_ConstantCount unwritten; zeroing gives those
        // elements a defined value.
        memset(output->m_Values, 0, sizeof(float) * size_t(count));
    }
    return output;
}

ClipOutput* CreateClipOutput(const Clip& clip, RuntimeAllocator& allocator)
{
    const UInt64 count = UInt64(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.data.size();
    // Refuses rather than narrows: a wrapped total would give an array shorter than what
    // SampleClip writes.
    if (count > std::numeric_limits<UInt32>::max())
    {
        ErrorString("A clip output was asked for more curves than a clip can have.");
        return nullptr;
    }
    return CreateClipOutput(UInt32(count), allocator);
}

void DestroyClipOutput(ClipOutput* output, RuntimeAllocator& allocator)
{
    if (output == nullptr)
        return;
    allocator.Deallocate(output->m_Values);
    allocator.Deallocate(output);
}

void SampleClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    float* out = output.m_Values;
    const UInt32 streamed = clip.m_StreamedClip.curveCount;
    if (streamed != 0)
    {
        UpdateStreamedCache(clip.m_StreamedClip, time, memory);
        // The memory may hold fewer streamed curves than this clip; the curves past its cache are
        // written as 0 and nothing is read beyond it.
        const UInt32 cached = memory.m_CacheCount < streamed ? memory.m_CacheCount : streamed;
        const StreamedCacheItem* cache = memory.m_Cache;
        UInt32 i = 0;
        // Four curves a step: independent chains the compiler interleaves.
        for (; i + 4 <= cached; i += 4)
        {
            out[i + 0] = EvaluateItem(cache[i + 0], time);
            out[i + 1] = EvaluateItem(cache[i + 1], time);
            out[i + 2] = EvaluateItem(cache[i + 2], time);
            out[i + 3] = EvaluateItem(cache[i + 3], time);
        }
        for (; i < cached; ++i)
            out[i] = EvaluateItem(cache[i], time);
        for (; i < streamed; ++i)
            out[i] = 0;
        // Steps by the clip's count, not the cached one, so that dense values keep their place.
        out += streamed;
    }

    const DenseClip& dense = clip.m_DenseClip;
    if (dense.m_CurveCount != 0)
    {
        const float* a;
        const float* b;
        float w;
        if (DenseFrames(dense, time, a, b, w))
            for (UInt32 j = 0; j < dense.m_CurveCount; ++j)
                out[j] = a[j] + (b[j] - a[j]) * w;
        else
            memset(out, 0, sizeof(float) * dense.m_CurveCount);
        out += dense.m_CurveCount;
    }

    const UInt32 constants =
        memory.m_ConstantCount < clip.m_ConstantClip.data.size() ? memory.m_ConstantCount : clip.m_ConstantClip.data.size();
    if (constants != 0)
        memcpy(out, clip.m_ConstantClip.data.begin(), sizeof(float) * constants);
}

float EvaluateClipAtIndex(const Clip& clip, float time, ClipMemory& memory, UInt32 index)
{
    const UInt32 streamed = clip.m_StreamedClip.curveCount;
    if (index < streamed)
    {
        UpdateStreamedCache(clip.m_StreamedClip, time, memory);
        return index < memory.m_CacheCount ? EvaluateItem(memory.m_Cache[index], time) : 0.0f;
    }
    // Makes index relative to the next group; the check above rules out wrapping. With 10 streamed
    // and 5 dense curves, 12 becomes dense curve 2 and 16 becomes constant 1.
    index -= streamed;
    const DenseClip& dense = clip.m_DenseClip;
    if (index < dense.m_CurveCount)
    {
        const float* a;
        const float* b;
        float w;
        if (!DenseFrames(dense, time, a, b, w))
            return 0.0f;
        return a[index] + (b[index] - a[index]) * w;
    }
    index -= dense.m_CurveCount;
    // Checks against the clip's own constants, not m_ConstantCount, so a constant that SampleClip
    // leaves out can still be read here.
    return index < clip.m_ConstantClip.data.size() ? clip.m_ConstantClip.data[index] : 0.0f;
}

void EvaluateClipAtIndices(const Clip& clip, float time, ClipMemory& memory, const UInt32* indices, UInt32 count, float* out)
{
    const UInt32 streamed = clip.m_StreamedClip.curveCount;
    const DenseClip& dense = clip.m_DenseClip;
    // Each group is located on first need, so indices may come in any order or repeat, and a list
    // without streamed indices leaves memory untouched. denseReady and denseValid are separate so
    // that a failed lookup is remembered and not repeated.
    bool streamedReady = false, denseReady = false, denseValid = false;
    const float* a = nullptr;
    const float* b = nullptr;
    float w = 0;
    for (UInt32 k = 0; k < count; ++k)
    {
        UInt32 index = indices[k];
        if (index < streamed)
        {
            if (!streamedReady)
            {
                UpdateStreamedCache(clip.m_StreamedClip, time, memory);
                streamedReady = true;
            }
            out[k] = index < memory.m_CacheCount ? EvaluateItem(memory.m_Cache[index], time) : 0.0f;
            continue;
        }
        index -= streamed;
        if (index < dense.m_CurveCount)
        {
            if (!denseReady)
            {
                denseValid = DenseFrames(dense, time, a, b, w);
                denseReady = true;
            }
            out[k] = denseValid ? a[index] + (b[index] - a[index]) * w : 0.0f;
            continue;
        }
        index -= dense.m_CurveCount;
        out[k] = index < clip.m_ConstantClip.data.size() ? clip.m_ConstantClip.data[index] : 0.0f;
    }
}
