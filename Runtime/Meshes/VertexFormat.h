#pragma once
// Vertex formats and their declarations. The process-wide VertexFormatCache
// keeps one VertexFormat per distinct channel layout (offsets included);
// each format keeps its declarations in a short sorted array keyed by the
// requested channel mask and the id of an optional additional format, so a
// draw costs one bisection search and the ordered map is reached only when a
// mesh changes its layout. Channels a mesh lacks borrow a lower texture
// coordinate set or a default stream the device supplies.
// Threading: no locks; one thread at a time (the main thread).
// Ownership: formats live until the cache is destroyed at shutdown; the
// declarations are the device's (its declaration cache).
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Meshes/VertexData.h"

class GfxDevice;
class VertexDeclaration;
struct MeshBuffers;

// The channels for which the device can supply a default stream. Slot 1
// serves normal and tangent, slot 0 every other channel.
extern uint32_t gDefaultVertexChannelMask;
constexpr uint32_t kDefaultVertexChannelMaskInitial =
    (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) | (1u << kShaderChannelTangent);

class VertexFormat
{
public:
    VertexFormat(const ChannelInfoArray& channels, uint32_t id, uint32_t flags);
    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;

    VertexDeclaration* GetVertexDeclaration(uint32_t requestedChannels, const VertexFormat* additional);
    // The layout a declaration request resolves to (what the device is asked for).
    ChannelInfoArray BuildDeclarationChannels(uint32_t mask, const VertexFormat* additional) const;
    int GetStreamCount() const;
    uint32_t GetId() const { return m_Id; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    uint8_t GetFlagsHigh() const { return m_FlagsHigh; }
    const ChannelInfoArray& GetChannels() const { return m_Channels; }
    size_t GetDeclarationCount() const { return m_Declarations.size(); }
    // Forgets the declarations (they belong to a device that is going away).
    void ClearDeclarations() { m_Declarations.clear(); }

private:
    // Ordered by additional id, then channel mask: one 64-bit key.
    struct Entry
    {
        uint64_t key; // additional id << 32 | channel mask
        VertexDeclaration* declaration;
    };

    uint32_t m_Id;
    uint32_t m_ChannelMask;
    ChannelInfoArray m_Channels;
    uint8_t m_FlagsHigh;
    std::vector<Entry> m_Declarations;
    uint32_t m_Flags;
};

class VertexFormatCache
{
public:
    VertexFormatCache() = default;
    ~VertexFormatCache();
    VertexFormatCache(const VertexFormatCache&) = delete;
    VertexFormatCache& operator=(const VertexFormatCache&) = delete;

    VertexFormat* GetVertexFormat(const ChannelInfoArray& channels);
    // All channels of the mask packed in stream 0, default formats.
    VertexFormat* GetVertexFormat(uint32_t channelMask);
    size_t GetFormatCount() const { return m_Formats.size(); }
    // For a device being destroyed or replaced: every format forgets its declarations.
    void ClearDeclarations();

private:
    struct Less
    {
        bool operator()(const ChannelInfoArray& a, const ChannelInfoArray& b) const { return ChannelInfoArrayLess(a, b); }
    };
    std::map<ChannelInfoArray, VertexFormat*, Less> m_Formats;
    uint32_t m_Created = 0;
};

VertexFormatCache& GetVertexFormatCache();

// Appends the default streams a draw needs for requested channels the mesh lacks.
void AddDefaultVertexStreams(MeshBuffers& buffers, int vertexCount, uint32_t requestedChannels, uint32_t presentChannels);
void AddDefaultVertexStreamsForMesh(MeshBuffers& buffers, const DrawBuffersRange& range, uint32_t requestedChannels,
                                    uint32_t presentChannels);
