/*
 * Keeps the vertices of a mesh in one block of up to four interleaved streams, and lays out,
 * allocates, copies, converts and byte-swaps them. UpdateStreams works out strides and offsets
 * from channel masks; Resize and CopyWithChannels then take a block from AllocateBlock and move
 * the vertices with CopyVertexChannels, which hands differing formats to ConvertVertexChannel. For
 * stored data, ApplyStoredChannels maps older channel lists to the present slots and
 * RebuildLayoutFromChannels derives the streams from them. A layout can stand without a block, so
 * m_Data has to be tested apart from the vertex count, and m_External tells whether the block is
 * borrowed.
 */
#include "Runtime/Meshes/VertexData.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

namespace
{
// Bytes of one component, indexed by channel format. Colour counts one byte per component, so a
// whole colour needs dimension 4.
constexpr int kChannelFormatSizes[kChannelFormatCount] = {4, 2, 1, 1};

constexpr VertexChannelsLayout MakeDefaultChannels()
{
    VertexChannelsLayout layout = {};
    const uint8_t formats[8] = {kChannelFormatFloat, kChannelFormatFloat, kChannelFormatColor, kChannelFormatFloat,
                                kChannelFormatFloat, kChannelFormatFloat, kChannelFormatFloat, kChannelFormatFloat};
    // Indexed by channel like the formats above, so the two arrays must stay in step: channels 0
    // and 1 are three floats, the colour four bytes, the last channel four floats.
    const uint8_t dimensions[8] = {3, 3, 4, 2, 2, 2, 2, 4};
    for (int i = 0; i < 8; ++i)
    {
        layout.channels[i].format = formats[i];
        layout.channels[i].dimension = dimensions[i];
    }
    return layout;
}

// N is a template argument so that each memcpy has a constant size the compiler can turn into
// plain moves. Source and destination must not overlap.
template<size_t N>
void CopyStrided(const uint8_t* source, size_t sourceStride, uint8_t* destination, size_t destinationStride, uint32_t count)
{
    // Packed on both sides (a channel of its own, a script's array): one copy.
    if (sourceStride == N && destinationStride == N)
    {
        std::memcpy(destination, source, size_t(count) * N);
        return;
    }
    for (uint32_t v = 0; v < count; ++v, source += sourceStride, destination += destinationStride)
        std::memcpy(destination, source, N);
}

// For channels whose size changes or has no fixed-size copy. destinationBytes is the size of the
// channel, not the stride, so the zero fill stops before the next channel of an interleaved
// vertex.
void CopyStridedPartial(const uint8_t* source, size_t sourceStride, uint8_t* destination, size_t destinationStride, uint32_t count,
                        size_t bytes, size_t destinationBytes)
{
    for (uint32_t v = 0; v < count; ++v, source += sourceStride, destination += destinationStride)
    {
        std::memcpy(destination, source, bytes);
        if (destinationBytes > bytes)
            std::memset(destination + bytes, 0, destinationBytes - bytes);
    }
}

// Goes through memcpy because a channel's address in a packed vertex need not be a multiple of 4,
// and a cast pointer would break the aliasing rules.
float LoadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void StoreFloat(uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// A channel a file may name: a stream of the four, a known format, 1 to 4 components.
bool IsStoredChannelUsable(const ChannelInfo& info)
{
    // The stream and the format are used as array indices later, so both are bounded here.
    // Dimension 0 passes; RebuildLayoutFromChannels takes it as an absent channel before it asks.
    return info.stream < kMaxVertexStreams && info.format < kChannelFormatCount && info.dimension <= 4;
}
} // namespace

const VertexChannelsLayout kVertexChannelsDefault = MakeDefaultChannels();
// One mask per stream, bit i standing for channel i. Here all eight channels share stream 0.
const VertexStreamsLayout kVertexStreamsDefault = {{0xFFu, 0u, 0u, 0u}};
// 0x83 puts channels 0, 1 and 7 in stream 0, and 0x7C puts channels 2 to 6 in stream 1. The masks
// share no bit and together make 0xFF.
const VertexStreamsLayout kVertexStreamsSkinned = {{0x83u, 0x7Cu, 0u, 0u}};

// Orders by raw bytes: good for sorted containers, without meaning as a size or a rank.
bool ChannelInfoArrayLess(const ChannelInfoArray& a, const ChannelInfoArray& b)
{
    return std::memcmp(&a, &b, sizeof(ChannelInfoArray)) < 0;
}
bool ChannelInfoArrayEqual(const ChannelInfoArray& a, const ChannelInfoArray& b)
{
    // Compares unused channels too, so equal layouts match only if those are cleared alike.
    // UpdateStreams resets them for this reason among others.
    return std::memcmp(&a, &b, sizeof(ChannelInfoArray)) == 0;
}

// An unknown format answers 0 instead of reading past the table.
int GetChannelFormatSize(uint8_t format) { return format < kChannelFormatCount ? kChannelFormatSizes[format] : 0; }

VertexData::~VertexData()
{
    if (!m_External)
        FreeBlock();
}

// A borrowed block is merely forgotten, an owned one is freed. The layout and the counts stay as
// they are.
void VertexData::FreeBlock()
{
    if (m_Data != nullptr && !m_External)
        VELKA_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
    m_External = false;
}

// Releases the current block first, so a caller that still needs the old vertices must detach
// m_Data beforehand. The block and its padding start at zero, which is what newly added channels
// rely on. On failure m_Data is null while the layout already describes the new size.
bool VertexData::AllocateBlock(size_t dataSize)
{
    FreeBlock();
    m_Data = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemVertexData, dataSize + kVertexDataPadding, kVertexDataAlignment));
    if (m_Data == nullptr)
        return false;
    std::memset(m_Data, 0, dataSize + kVertexDataPadding);
    return true;
}

// Recomputes the layout only and returns the bytes it needs without the padding. The block is not
// touched, so the caller must bring m_Data into line. A channel found in none of the stream masks
// is dropped even if it was asked for.
size_t VertexData::UpdateStreams(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& streams,
                                 const VertexChannelsLayout& channels)
{
    // Adding wins over removing: with current 0x07, remove 0x02 and add 0x80 the result is 0x85.
    // Passing ~0u as the removal therefore leaves exactly the added channels.
    const uint32_t keep = ((m_CurrentChannels & ~removeChannels) | addChannels) & 0xFFu;
    m_VertexCount = vertexCount;
    m_CurrentChannels = 0;
    m_VertexSize = 0;
    size_t offset = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo{};
        const uint32_t mask = streams.channelMasks[s] & keep;
        if (mask == 0)
            continue;
        // The masks of different streams must not overlap, since a channel has one ChannelInfo and
        // so can point to one stream only.
        m_CurrentChannels |= mask;
        stream.channelMask = mask;
        for (int i = 0; i < kShaderChannelCount; ++i)
        {
            if ((mask & (1u << i)) == 0)
                continue;
            ChannelInfo& info = m_Channels.channels[i];
            // Only added channels take the format given by the caller; a kept channel retains its
            // own, whatever the passed layout says.
            if ((addChannels & (1u << i)) != 0)
            {
                info.format = channels.channels[i].format;
                info.dimension = channels.channels[i].dimension;
            }
            info.stream = uint8_t(s);
            // The stride so far is the offset of the next channel, so channels are packed in
            // ascending order. Two channels of three floats get offsets 0 and 12 and a stride of
            // 24. Eight channels of four floats make 128 bytes, which still fits the 8-bit fields.
            info.offset = stream.stride;
            stream.stride = uint8_t(stream.stride + GetChannelSize(info));
        }
        // Rounds up to the next multiple, which works only for a power of two: if the alignment
        // were 16, 40 would become 48. The end of the last stream is not rounded.
        offset = (offset + kVertexStreamAlignment - 1) & ~(kVertexStreamAlignment - 1);
        stream.offset = uint32_t(offset);
        m_VertexSize += stream.stride;
        offset += size_t(stream.stride) * size_t(vertexCount);
    }
    // Stale entries would make equal layouts compare as different in Resize.
    for (int i = 0; i < kShaderChannelCount; ++i)
        if ((m_CurrentChannels & (1u << i)) == 0)
            m_Channels.channels[i] = ChannelInfo{};
    m_DataSize = offset;
    return offset;
}

void VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& streams,
                        const VertexChannelsLayout& channels)
{
    // The old layout is saved before UpdateStreams overwrites it in place; the copy at the end
    // needs it to find the vertices in the old block.
    const ChannelInfoArray oldChannels = m_Channels;
    StreamInfo oldStreams[kMaxVertexStreams];
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    uint8_t* oldData = m_Data;
    const uint32_t oldMask = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const size_t oldSize = m_DataSize;

    UpdateStreams(vertexCount, addChannels, removeChannels, streams, channels);
    // The layout stays set with no vertices, so a later Resize that adds nothing still grows with
    // the same channels and formats.
    if (vertexCount == 0)
    {
        FreeBlock();
        return;
    }
    // The stream offsets are compared as well. With a single stream at offset 0 a new count keeps
    // the layout, but a second stream starts behind the first one's vertices: at a stride of 24,
    // going from 10 to 100 vertices moves it from about 240 to about 2400, and the copy below is
    // needed.
    if (oldData != nullptr && ChannelInfoArrayEqual(oldChannels, m_Channels) && std::memcmp(oldStreams, m_Streams, sizeof(oldStreams)) == 0)
    {
        // The layout did not move: the surviving vertices stay where they are.
        m_Data =
            static_cast<uint8_t*>(VELKA_REALLOC_ALIGNED(kMemVertexData, oldData, m_DataSize + kVertexDataPadding, kVertexDataAlignment));
        if (m_Data != nullptr)
        {
            // When growing from 240 to 480 bytes, everything from 240 on is cleared, old padding
            // included. When shrinking, only the padding is.
            const size_t keepBytes = oldSize < m_DataSize ? oldSize : m_DataSize;
            std::memset(m_Data + keepBytes, 0, m_DataSize + kVertexDataPadding - keepBytes);
        }
        return;
    }
    // Detached first, because AllocateBlock begins with FreeBlock and would release the vertices
    // that are still to be copied.
    m_Data = nullptr;
    m_External = false;
    if (!AllocateBlock(m_DataSize))
    {
        if (oldData != nullptr)
            VELKA_FREE(kMemVertexData, oldData);
        return;
    }
    if (oldData != nullptr)
    {
        const uint32_t count = oldCount < vertexCount ? oldCount : vertexCount;
        // Only channels present before and after are copied. New ones keep the zeros of the fresh
        // block, and a channel added again with another format is converted.
        CopyVertexChannels(count, oldMask & m_CurrentChannels, oldStreams, oldChannels, oldData, m_Streams, m_Channels, m_Data);
        VELKA_FREE(kMemVertexData, oldData);
    }
}

// The source must be another object, since the members here are cleared before its vertices are
// read. Requested channels the source lacks are left out.
void VertexData::CopyWithChannels(const VertexData& source, uint32_t channels)
{
    const uint32_t mask = channels & source.m_CurrentChannels;
    VertexStreamsLayout streams = source.GetStreamsLayout();
    VertexChannelsLayout formats = source.GetChannelsLayout();
    m_CurrentChannels = 0;
    m_Channels = ChannelInfoArray{};
    UpdateStreams(source.m_VertexCount, mask, ~0u, streams, formats);
    // A source whose block was freed gives its layout only.
    if (m_VertexCount == 0 || source.m_Data == nullptr || !AllocateBlock(m_DataSize))
        return;
    if (m_DataSize == source.m_DataSize && source.m_Data != nullptr)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else if (source.m_Data != nullptr)
        CopyVertexDataChannels(m_VertexCount, mask, source, *this);
}

// Borrows the caller's memory as a single packed stream: three floats for 100 vertices give a
// stride of 12 and 1200 bytes. The memory must stay valid until ReleaseExternalChannel. The object
// should hold no block of its own, as m_Data is overwritten without being freed.
void VertexData::WrapExternalChannel(void* data, uint32_t vertexCount, ShaderChannel channel, uint8_t format, uint8_t dimension)
{
    m_Channels = ChannelInfoArray{};
    std::memset(m_Streams, 0, sizeof(m_Streams));
    ChannelInfo& info = m_Channels.channels[channel];
    info.format = format;
    info.dimension = dimension;
    m_Streams[0].channelMask = 1u << channel;
    m_Streams[0].stride = uint8_t(GetChannelSize(info));
    m_CurrentChannels = 1u << channel;
    m_VertexCount = vertexCount;
    m_VertexSize = m_Streams[0].stride;
    m_DataSize = size_t(m_VertexSize) * vertexCount;
    m_Data = static_cast<uint8_t*>(data);
    m_External = true;
}

// Does nothing for an owned block, so it cannot drop vertices that belong to this object.
void VertexData::ReleaseExternalChannel()
{
    if (!m_External)
        return;
    m_Data = nullptr;
    m_External = false;
    m_Channels = ChannelInfoArray{};
    std::memset(m_Streams, 0, sizeof(m_Streams));
    m_CurrentChannels = m_VertexCount = m_VertexSize = 0;
    m_DataSize = 0;
}

void VertexData::SwapEndianness()
{
    if (m_Data == nullptr)
        return;
    for (const StreamInfo& stream : m_Streams)
    {
        if (stream.stride == 0)
            continue;
        // Only vertices that lie wholly inside the block.
        const size_t end = m_DataSize;
        for (uint32_t v = 0; v < m_VertexCount; ++v)
        {
            const size_t base = size_t(stream.offset) + size_t(v) * stream.stride;
            // Later vertices lie further on, so the first one that does not fit ends the stream.
            if (base + stream.stride > end)
                break;
            for (int i = 0; i < kShaderChannelCount; ++i)
            {
                if ((stream.channelMask & (1u << i)) == 0)
                    continue;
                const ChannelInfo& info = m_Channels.channels[i];
                uint8_t* p = m_Data + base + info.offset;
                // The other formats have one byte per component and thus no byte order.
                if (info.format == kChannelFormatFloat)
                    SwapEndianArray(p, 4, size_t(info.dimension));
                else if (info.format == kChannelFormatFloat16)
                    SwapEndianArray(p, 2, size_t(info.dimension));
            }
        }
    }
}

// m_External must travel with m_Data, or the wrong object would free the block.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_External, other.m_External);
}

// Masks alone are enough to rebuild the streams, as UpdateStreams computes strides and offsets
// again.
VertexStreamsLayout VertexData::GetStreamsLayout() const
{
    VertexStreamsLayout layout;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        layout.channelMasks[s] = m_Streams[s].channelMask;
    return layout;
}

VertexChannelsLayout VertexData::GetChannelsLayout() const
{
    VertexChannelsLayout layout = {};
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        layout.channels[i].format = m_Channels.channels[i].format;
        layout.channels[i].dimension = m_Channels.channels[i].dimension;
    }
    return layout;
}

// Points at the channel in vertex 0; the next vertex is one stream stride further, not one channel
// size.
uint8_t* VertexData::GetChannelPointer(ShaderChannel channel) const
{
    if (!HasChannel(channel) || m_Data == nullptr)
        return nullptr;
    const ChannelInfo& info = m_Channels.channels[channel];
    return m_Data + m_Streams[info.stream].offset + info.offset;
}

// Hands out the pointer without ownership, so it goes stale when this object resizes or frees its
// block. The size leaves out the padding.
void VertexData::FillBufferData(VertexBufferData& out) const
{
    out.channels = m_Channels;
    std::memcpy(out.streams, m_Streams, sizeof(m_Streams));
    out.buffer = m_Data;
    out.bufferSize = uint32_t(m_DataSize);
    out.vertexCount = m_VertexCount;
}

bool VertexData::ApplyStoredChannels(const ChannelInfo* entries, size_t count)
{
    if (count == 0)
    {
        // The older bit assignment: bit 5 was the tangent.
        const uint32_t old = m_CurrentChannels;
        // Bits 0 to 4 stay and bit 5 moves to bit 7, so 0x23 becomes 0x83. With the channel
        // entries cleared, RebuildLayoutFromChannels finds none and builds the default formats
        // from this mask.
        m_CurrentChannels = (old & 0x1Fu) | ((old & 0x20u) != 0 ? 0x80u : 0u);
        m_Channels = ChannelInfoArray{};
        return true;
    }
    if (count == 6)
    {
        // The six-entry list has the same first five channels; its last entry goes to slot 7 and
        // slots 5 and 6 stay empty.
        for (int i = 0; i < 5; ++i)
            m_Channels.channels[i] = entries[i];
        m_Channels.channels[5] = ChannelInfo{};
        m_Channels.channels[6] = ChannelInfo{};
        m_Channels.channels[7] = entries[5];
        ChannelInfo& color = m_Channels.channels[kShaderChannelColor];
        if (color.format == kChannelFormatColor)
            color.dimension = 4;
        return true;
    }
    if (count == 8)
    {
        for (int i = 0; i < 8; ++i)
            m_Channels.channels[i] = entries[i];
        return true;
    }
    ErrorString("Unknown shader channel count");
    m_CurrentChannels = 0;
    return false;
}

// Takes the stream, format and dimension from the channel entries but computes the offsets and
// strides anew. A bad entry is dropped by itself and the others are kept.
void VertexData::RebuildLayoutFromChannels()
{
    VertexStreamsLayout streams = {};
    uint32_t set = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        ChannelInfo& info = m_Channels.channels[i];
        if (info.dimension == 0)
            continue;
        if (!IsStoredChannelUsable(info))
        {
            ErrorString("Invalid vertex channel format or stream");
            info = ChannelInfo{};
            continue;
        }
        streams.channelMasks[info.stream] |= 1u << i;
        set |= 1u << i;
    }
    if (set != 0)
    {
        const VertexChannelsLayout formats = GetChannelsLayout();
        m_CurrentChannels = 0;
        UpdateStreams(m_VertexCount, set, ~set, streams, formats);
    }
    else
    {
        // No entry described a channel, so the mask decides and the channels get the default
        // formats, all in stream 0.
        const uint32_t current = m_CurrentChannels;
        m_CurrentChannels = 0;
        UpdateStreams(m_VertexCount, current, ~current, kVertexStreamsDefault, kVertexChannelsDefault);
    }
}

// Offsets within one interleaved vertex, in ascending channel order. For the default layout and
// mask 0x0B they are 0, 12 and 24 with a stride of 32. Entries of absent channels are not written,
// and a null array asks for the stride alone.
size_t CalculateVertexChannelOffsets(uint32_t channels, const VertexChannelsLayout& layout, int* offsets)
{
    size_t stride = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((channels & (1u << i)) == 0)
            continue;
        if (offsets != nullptr)
            offsets[i] = int(stride);
        stride += size_t(GetChannelSize(layout.channels[i]));
    }
    return stride;
}

size_t CalculateDefaultVertexChannels(uint32_t channels, const VertexChannelsLayout& layout, ChannelInfoArray& out)
{
    // With an empty second mask the second layout is never chosen, so the same one can fill both
    // parameters.
    return CalculateMergedVertexChannels(channels, layout, 0, layout, out);
}

size_t CalculateMergedVertexChannels(uint32_t channelsA, const VertexChannelsLayout& layoutA, uint32_t channelsB,
                                     const VertexChannelsLayout& layoutB, ChannelInfoArray& out)
{
    // The whole layout is the answer: devices that declare every channel
    // (Direct3D 12's input elements) would read whatever a caller's
    // uninitialised array held in the channels not asked for. Copied first,
    // since the output may be one of the inputs.
    const VertexChannelsLayout a = layoutA;
    const VertexChannelsLayout b = layoutB;
    out = ChannelInfoArray{};
    size_t stride = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const uint32_t bit = 1u << i;
        if (((channelsA | channelsB) & bit) == 0)
            continue;
        // A channel in both masks takes its format from the first layout.
        const ChannelInfo& from = (channelsA & bit) != 0 ? a.channels[i] : b.channels[i];
        ChannelInfo& info = out.channels[i];
        info.stream = 0;
        info.offset = uint8_t(stride);
        info.format = from.format;
        info.dimension = from.dimension;
        stride += size_t(GetChannelSize(info));
    }
    return stride;
}

// Both sides must hold the channels in the mask and at least vertexCount vertices, in blocks that
// do not overlap. Neither pointer is tested here.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channels, const StreamInfo* sourceStreams, const ChannelInfoArray& sourceChannels,
                        const uint8_t* sourceData, const StreamInfo* destinationStreams, const ChannelInfoArray& destinationChannels,
                        uint8_t* destinationData)
{
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((channels & (1u << i)) == 0)
            continue;
        const ChannelInfo& src = sourceChannels.channels[i];
        const ChannelInfo& dst = destinationChannels.channels[i];
        const StreamInfo& srcStream = sourceStreams[src.stream];
        const StreamInfo& dstStream = destinationStreams[dst.stream];
        const uint8_t* from = sourceData + srcStream.offset + src.offset;
        uint8_t* to = destinationData + dstStream.offset + dst.offset;
        // An unsupported pair of formats writes nothing, so the destination keeps what it held,
        // which is zeros in a block fresh from AllocateBlock.
        if (src.format != dst.format)
        {
            ConvertVertexChannel(src.format, dst.format, vertexCount, from, srcStream.stride, src.dimension, to, dstStream.stride,
                                 dst.dimension);
            continue;
        }
        const size_t srcSize = size_t(GetChannelSize(src));
        const size_t dstSize = size_t(GetChannelSize(dst));
        const size_t n = srcSize < dstSize ? srcSize : dstSize;
        // The fixed-size copies need the destination channel to be filled completely. Three floats
        // into two give n = 8 and drop the third; two floats into four also give n = 8, but of 16
        // bytes, so the partial copy clears the rest.
        if (n == dstSize && n == 4)
            CopyStrided<4>(from, srcStream.stride, to, dstStream.stride, vertexCount);
        else if (n == dstSize && n == 8)
            CopyStrided<8>(from, srcStream.stride, to, dstStream.stride, vertexCount);
        else if (n == dstSize && n == 12)
            CopyStrided<12>(from, srcStream.stride, to, dstStream.stride, vertexCount);
        else
            CopyStridedPartial(from, srcStream.stride, to, dstStream.stride, vertexCount, n, dstSize);
    }
}

void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channels, const VertexData& source, VertexData& destination)
{
    CopyVertexChannels(vertexCount, channels, source.GetStreams(), source.GetChannels(), source.GetDataPtr(), destination.GetStreams(),
                       destination.GetChannels(), destination.GetDataPtr());
}

// Converts to float from the three smaller formats, and from float to colour or signed byte. Other
// pairs, equal formats included, answer false before anything is written.
bool ConvertVertexChannel(uint8_t sourceFormat, uint8_t destinationFormat, uint32_t vertexCount, const uint8_t* source, size_t sourceStride,
                          int sourceDimension, uint8_t* destination, size_t destinationStride, int destinationDimension)
{
    const int common = sourceDimension < destinationDimension ? sourceDimension : destinationDimension;
    const int destinationSize = GetChannelFormatSize(destinationFormat);
    // Components the source lacks become 0, the fourth one too: three floats into a four-byte
    // colour convert three and clear the byte at offset 3.
    const size_t fillBytes = size_t(destinationDimension - common) * size_t(destinationSize);
    auto fill = [&](uint8_t* to) {
        if (fillBytes != 0)
            std::memset(to + size_t(common) * destinationSize, 0, fillBytes);
    };
    if (destinationFormat == kChannelFormatFloat &&
        (sourceFormat == kChannelFormatFloat16 || sourceFormat == kChannelFormatColor || sourceFormat == kChannelFormatByte))
    {
        // 127 maps to 1 and -127 to -1, so -128 comes out slightly below -1. The way back clamps
        // first and never produces -128.
        const float byteScale = 1.0f / 127.0f;
        for (uint32_t v = 0; v < vertexCount; ++v, source += sourceStride, destination += destinationStride)
        {
            for (int c = 0; c < common; ++c)
            {
                float value;
                if (sourceFormat == kChannelFormatFloat16)
                {
                    uint16_t h;
                    std::memcpy(&h, source + 2 * c, 2);
                    value = Meshes::HalfToFloat(h);
                }
                else if (sourceFormat == kChannelFormatColor)
                    value = float(source[c]) / 255.0f;
                else
                    value = float(int8_t(source[c])) * byteScale;
                StoreFloat(destination + 4 * c, value);
            }
            fill(destination);
        }
        return true;
    }
    if (sourceFormat == kChannelFormatFloat && (destinationFormat == kChannelFormatColor || destinationFormat == kChannelFormatByte))
    {
        for (uint32_t v = 0; v < vertexCount; ++v, source += sourceStride, destination += destinationStride)
        {
            for (int c = 0; c < common; ++c)
            {
                float value = LoadFloat(source + 4 * c);
                if (destinationFormat == kChannelFormatColor)
                {
                    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
                    // The value is not negative here, so adding a half and truncating rounds to
                    // nearest: 0.5 gives 128.
                    destination[c] = uint8_t(int(value * 255.0f + 0.5f));
                }
                else
                {
                    value = value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
                    // floor is needed because a cast truncates towards zero. For -0.1 the sum is
                    // -12.2, which floor takes to -13, the nearest to -12.7, where a cast would
                    // give -12.
                    destination[c] = uint8_t(int8_t(std::floor(value * 127.0f + 0.5f)));
                }
            }
            fill(destination);
        }
        return true;
    }
    VELKA_ERROR_RETURN("Unsupported conversion of vertex formats", false);
}

// Channels the data lacks are ignored, and without a block nothing happens.
void SetDefaultVertexValues(uint32_t firstVertex, uint32_t count, uint32_t channels, VertexData& vertexData)
{
    const uint32_t mask = channels & vertexData.GetChannelMask();
    uint8_t* data = vertexData.GetDataPtr();
    if (data == nullptr)
        return;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((mask & (1u << i)) == 0)
            continue;
        const ChannelInfo& info = vertexData.GetChannel(i);
        const StreamInfo& stream = vertexData.GetStream(info.stream);
        const int size = GetChannelSize(info);
        const int value = i == kShaderChannelColor ? 0xFF : 0;
        // The range is cut at the vertex count: 5 vertices from 8 on in a mesh of 10 write 8 and
        // 9. Stepping by the stride leaves the other channels of a vertex alone.
        for (uint32_t v = firstVertex; v < firstVertex + count && v < vertexData.GetVertexCount(); ++v)
            std::memset(data + stream.offset + size_t(v) * stream.stride + info.offset, value, size_t(size));
    }
}

namespace Meshes
{
float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    // The bias goes from 15 to 127, hence the 112 added below: 0x3C00 has exponent 15, becomes 127
    // and yields 1.0. The 10 mantissa bits move up by 13 to fill the top of the 23.
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0x1Fu)
        bits = sign | 0x7F800000u | (mantissa << 13); // infinities and NaN keep their payload
    else if (exponent != 0)
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // Subnormal: normalise into the wider exponent range.
        uint32_t e = 113;
        // Ends because the mantissa is not zero here. Each shift halves the scale, starting from
        // 113, which stands for 2^-14. For 0x0001 ten shifts bring e to 103, which is 2^-24; the
        // leading bit is then implicit and masked off.
        while ((mantissa & 0x400u) == 0)
        {
            mantissa <<= 1;
            --e;
        }
        bits = sign | (e << 23) | ((mantissa & 0x3FFu) << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
} // namespace Meshes
