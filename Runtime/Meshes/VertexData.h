#pragma once
// The processor-side vertex buffer of a mesh: up to eight shader channels,
// each in its own format and dimension, spread over up to four interleaved
// streams inside one block (32-byte aligned, 16 zero bytes past dataSize so
// vector code may read past the last vertex; kMemVertexData). Layouts are
// always recomputed by UpdateStreams, never taken from a file.
// Threading: a VertexData is written by its sole owner; readers that hold
// the mesh's shared data may read it from any thread.
// Errors: bad stored data is logged (DebugStringToFile) and loads with no
// vertices or no channels; unsupported conversions log and skip a channel.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

constexpr int kMaxVertexStreams = 4;
constexpr size_t kVertexDataPadding = 16;
constexpr size_t kVertexDataAlignment = 32;
constexpr size_t kVertexStreamAlignment = 16;

// The eight channels' stream, offset, format and dimension; the device's
// layout record, so a cache key and a mesh layout are one type.
using ChannelInfoArray = VertexChannelsLayout;
// Byte-wise, unsigned: the order of the format and declaration caches.
bool ChannelInfoArrayLess(const ChannelInfoArray& a, const ChannelInfoArray& b);
bool ChannelInfoArrayEqual(const ChannelInfoArray& a, const ChannelInfoArray& b);

// Which channels each stream holds; masks of one layout are disjoint.
struct VertexStreamsLayout
{
    uint32_t channelMasks[kMaxVertexStreams];
};

// Every channel in its default format in stream 0 (stream and offset unused).
extern const VertexChannelsLayout kVertexChannelsDefault;
extern const VertexStreamsLayout kVertexStreamsDefault;
// Skinning rewrites stream 0 (vertex, normal, tangent) and leaves stream 1.
extern const VertexStreamsLayout kVertexStreamsSkinned;

struct StreamInfo
{
    uint32_t channelMask;
    uint32_t offset;
    uint8_t reserved0;
    uint8_t reserved1;
    uint8_t stride;
    uint8_t reserved2;
};
static_assert(sizeof(StreamInfo) == 12);

// What the device layer is handed of a mesh's vertices.
struct VertexBufferData
{
    ChannelInfoArray channels;
    StreamInfo streams[kMaxVertexStreams];
    uint8_t* buffer;
    uint32_t bufferSize;
    uint32_t vertexCount;
};

int GetChannelFormatSize(uint8_t format);
inline int GetChannelSize(const ChannelInfo& info) { return GetChannelFormatSize(info.format) * info.dimension; }

class VertexData
{
public:
    VertexData() = default;
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Recomputes the layout only; returns the new dataSize.
    size_t UpdateStreams(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& streams,
                         const VertexChannelsLayout& channels);
    // Changes the vertex count and the channel set, keeping surviving data.
    void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& streams,
                const VertexChannelsLayout& channels);
    // This must be empty: only the channels of the mask, in the source's streams and formats.
    void CopyWithChannels(const VertexData& source, uint32_t channels);
    // This must be empty: a one-channel view of a caller-owned array, never freed here.
    void WrapExternalChannel(void* data, uint32_t vertexCount, ShaderChannel channel, uint8_t format, uint8_t dimension);
    void ReleaseExternalChannel();
    void SwapEndianness();
    void Swap(VertexData& other);
    // Frees the block; layout and vertex count stay (the device copy is drawn).
    void FreeData() { FreeBlock(); }

    VertexStreamsLayout GetStreamsLayout() const;
    VertexChannelsLayout GetChannelsLayout() const;

    bool HasChannel(ShaderChannel channel) const { return (m_CurrentChannels & (1u << channel)) != 0; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    size_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetDataPtr() const { return m_Data; }
    const ChannelInfoArray& GetChannels() const { return m_Channels; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels.channels[channel]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    // Address of the channel in vertex 0; null when absent.
    uint8_t* GetChannelPointer(ShaderChannel channel) const;
    uint32_t GetChannelStride(ShaderChannel channel) const { return m_Streams[m_Channels.channels[channel].stream].stride; }
    void FillBufferData(VertexBufferData& out) const;

    // The stored form ("VertexData").
    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void FreeBlock();
    bool AllocateBlock(size_t dataSize);
    // Applies a stored channel list of 0, 6 or 8 entries; false for any other length.
    bool ApplyStoredChannels(const ChannelInfo* entries, size_t count);
    void RebuildLayoutFromChannels();

    ChannelInfoArray m_Channels = {};
    StreamInfo m_Streams[kMaxVertexStreams] = {};
    uint32_t m_VertexSize = 0;
    uint8_t* m_Data = nullptr;
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    size_t m_DataSize = 0;
    bool m_External = false;
};

size_t CalculateVertexChannelOffsets(uint32_t channels, const VertexChannelsLayout& layout, int* offsets);
size_t CalculateDefaultVertexChannels(uint32_t channels, const VertexChannelsLayout& layout, ChannelInfoArray& out);
size_t CalculateMergedVertexChannels(uint32_t channelsA, const VertexChannelsLayout& layoutA, uint32_t channelsB,
                                     const VertexChannelsLayout& layoutB, ChannelInfoArray& out);

void CopyVertexChannels(uint32_t vertexCount, uint32_t channels, const StreamInfo* sourceStreams, const ChannelInfoArray& sourceChannels,
                        const uint8_t* sourceData, const StreamInfo* destinationStreams, const ChannelInfoArray& destinationChannels,
                        uint8_t* destinationData);
void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channels, const VertexData& source, VertexData& destination);
// False (and logged) for a pair that has no conversion; nothing is written then.
bool ConvertVertexChannel(uint8_t sourceFormat, uint8_t destinationFormat, uint32_t vertexCount, const uint8_t* source, size_t sourceStride,
                          int sourceDimension, uint8_t* destination, size_t destinationStride, int destinationDimension);
void SetDefaultVertexValues(uint32_t firstVertex, uint32_t count, uint32_t channels, VertexData& vertexData);
// Exact for every input (signed zeros, subnormals, infinities, NaN payloads).
// The texture library has its own table-driven one in the global namespace.
namespace Meshes
{
float HalfToFloat(uint16_t half);
}
