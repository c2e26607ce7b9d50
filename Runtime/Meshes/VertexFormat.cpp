#include "Runtime/Meshes/VertexFormat.h"

#include <algorithm>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"

uint32_t gDefaultVertexChannelMask = kDefaultVertexChannelMaskInitial;

namespace
{
// Bits 3 to 6: the four channels that may borrow a lower texture coordinate set.
constexpr uint32_t kTexCoordChannels = 0x78u;
StaticInstanceHolder<VertexFormatCache> s_VertexFormatCache(ProcessStatic::VertexFormatCache, kMemVertexData, "", "VertexFormatCache");

// The declaration and the appended buffers both take their slot from here, so a change affects
// both together.
int DefaultSlot(int channel) { return channel == kShaderChannelNormal || channel == kShaderChannelTangent ? 1 : 0; }

int HighestStream(const ChannelInfoArray& channels)
{
    // Stays -1 when no channel is present, so callers that add one get zero streams.
    int highest = -1;
    for (const ChannelInfo& c : channels.channels)
        if (c.dimension != 0 && int(c.stream) > highest)
            highest = c.stream;
    return highest;
}
} // namespace

VertexFormat::VertexFormat(const ChannelInfoArray& channels, uint32_t id, uint32_t flags)
    : m_Id(id), m_ChannelMask(0), m_Channels(channels), m_FlagsHigh(uint8_t(flags >> 24)), m_Flags(flags)
{
    // A channel counts as present when its dimension is nonzero; its stream, offset and format are
    // not looked at.
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (channels.channels[i].dimension != 0)
            m_ChannelMask |= 1u << i;
}

int VertexFormat::GetStreamCount() const { return std::max(1, HighestStream(m_Channels) + 1); }

ChannelInfoArray VertexFormat::BuildDeclarationChannels(uint32_t mask, const VertexFormat* additional) const
{
    // If this format uses streams 0 and 1, nextStream starts at 2. An additional format using only
    // its stream 0 is then moved to stream 2, and the first default stream becomes 3.
    int nextStream = GetStreamCount();
    ChannelInfoArray extra = {};
    uint32_t extraMask = 0;
    if (additional != nullptr)
    {
        extra = additional->m_Channels;
        extraMask = additional->m_ChannelMask;
        for (ChannelInfo& c : extra.channels)
            if (c.dimension != 0)
                c.stream = uint8_t(c.stream + nextStream);
        nextStream += 1 + HighestStream(additional->m_Channels);
    }
    ChannelInfoArray out = {};
    int slotStream[2] = {-1, -1};
    const ChannelInfo* lastTexCoord = nullptr;
    // The loop ends at the highest requested bit but also visits unrequested channels below it,
    // because they may lend their texture coordinates.
    for (int i = 0; i < kShaderChannelCount && (1u << i) <= mask; ++i)
    {
        const uint32_t bit = 1u << i;
        // The additional format wins when both formats hold the channel.
        const ChannelInfo& source = (extraMask & bit) != 0 ? extra.channels[i] : m_Channels.channels[i];
        const bool present = source.dimension != 0;
        const bool texCoord = (kTexCoordChannels & bit) != 0;
        // Recorded before the mask test, so a set that was not requested can still be lent. With
        // only channel 3 present and mask 0x20, channel 5 reads channel 3's stream and offset.
        if (texCoord && present)
            lastTexCoord = &source;
        if ((mask & bit) == 0)
            continue;
        if (present)
            out.channels[i] = source;
        else if (texCoord)
        {
            if (lastTexCoord != nullptr)
                out.channels[i] = *lastTexCoord;
        }
        else if ((gDefaultVertexChannelMask & bit) != 0)
        {
            const int slot = DefaultSlot(i);
            if (slotStream[slot] < 0)
                slotStream[slot] = nextStream++;
            // Normal and tangent share the slot 1 stream, normal at byte 0 and tangent at byte 4,
            // each as four one-byte components.
            const uint8_t offset = (i == kShaderChannelNormal || i == kShaderChannelColor) ? 0 : 4;
            out.channels[i] = ChannelInfo{uint8_t(slotStream[slot]), offset, kChannelFormatColor, 4};
        }
    }
    return out;
}

VertexDeclaration* VertexFormat::GetVertexDeclaration(uint32_t requestedChannels, const VertexFormat* additional)
{
    // Channels that nothing here can resolve are dropped first, so requests differing only in
    // those share one entry.
    const uint32_t mask = requestedChannels & (m_ChannelMask | gDefaultVertexChannelMask | kTexCoordChannels);
    // Additional id 2 with mask 0x0B gives 0x000000020000000B; a zero upper half means no
    // additional format.
    const uint64_t key = (uint64_t(additional != nullptr ? additional->m_Id : 0u) << 32) | mask;
    // Bisection over the sorted keys.
    const auto found =
        std::lower_bound(m_Declarations.begin(), m_Declarations.end(), key, [](const Entry& e, uint64_t k) { return e.key < k; });
    if (found != m_Declarations.end() && found->key == key)
        return found->declaration;

    const ChannelInfoArray channels = BuildDeclarationChannels(mask, additional);
    GfxDevice* device = (m_Flags & 0xFFu) != 0 ? GetRealGfxDevice() : &GetGfxDevice();
    VertexDeclaration* declaration = device != nullptr ? device->GetVertexDeclaration(channels) : nullptr;
    // Inserting at the lower bound keeps the keys sorted for the next search.
    m_Declarations.insert(found, Entry{key, declaration});
    return declaration;
}

VertexFormatCache::~VertexFormatCache()
{
    for (auto& entry : m_Formats)
        VELKA_DELETE(entry.second, kMemVertexData);
}

void VertexFormatCache::ClearDeclarations()
{
    // The formats and their ids survive, so VertexFormat pointers held elsewhere stay valid and
    // ask the device again on their next request.
    for (auto& entry : m_Formats)
        entry.second->ClearDeclarations();
}

VertexFormat* VertexFormatCache::GetVertexFormat(const ChannelInfoArray& channels)
{
    auto found = m_Formats.find(channels);
    if (found != m_Formats.end())
        return found->second;
    // The increment comes first, so ids start at 1 and 0 stays free to mean no additional format
    // in declaration keys.
    VertexFormat* format = VELKA_NEW(VertexFormat, kMemVertexData)(channels, ++m_Created, 0);
    m_Formats.emplace(channels, format);
    return format;
}

VertexFormat* VertexFormatCache::GetVertexFormat(uint32_t channelMask)
{
    ChannelInfoArray channels = {};
    CalculateDefaultVertexChannels(channelMask, kVertexChannelsDefault, channels);
    return GetVertexFormat(channels);
}

VertexFormatCache& GetVertexFormatCache() { return *s_VertexFormatCache.Get(); }

void AddDefaultVertexStreams(MeshBuffers& buffers, int vertexCount, uint32_t requestedChannels, uint32_t presentChannels)
{
    const uint32_t missing = requestedChannels & gDefaultVertexChannelMask & ~presentChannels;
    int slotStream[2] = {-1, -1};
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((missing & (1u << i)) == 0)
            continue;
        const int slot = DefaultSlot(i);
        // Normal and tangent missing together add one stream, not two, and nothing is appended
        // beyond four streams.
        if (slotStream[slot] >= 0 || buffers.streamCount >= 4)
            continue;
        slotStream[slot] = buffers.streamCount;
        buffers.streams[buffers.streamCount++] = GetGfxDevice().GetDefaultVertexStream(slot, vertexCount);
    }
}

void AddDefaultVertexStreamsForMesh(MeshBuffers& buffers, const DrawBuffersRange& range, uint32_t requestedChannels,
                                    uint32_t presentChannels)
{
    // The count must reach the last vertex the range addresses: base 100, first 20 and count 30
    // need 150 vertices.
    AddDefaultVertexStreams(buffers, int(range.baseVertex + range.firstVertex + range.vertexCount), requestedChannels, presentChannels);
}
