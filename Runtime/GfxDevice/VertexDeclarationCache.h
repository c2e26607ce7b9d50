#pragma once
// One cache per device that turns a vertex layout into the back end's
// declaration object once and shares it among all draws. Layouts are keyed
// byte-wise (memcmp order); a declaration whose creation failed is stored
// as null and returned until Clear, so creation is not retried every draw.
// Threading: the device's thread only. Ownership: the cache owns the
// declarations it made; Clear destroys them in map order (kMemGfxDevice).
#include <cstring>
#include <map>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class VertexDeclarationCache
{
public:
    VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;
    // Derived caches call Clear in their destructor: the destroy operation is theirs.
    virtual ~VertexDeclarationCache() {}
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

    VertexDeclaration* GetVertexDecl(const VertexChannelsLayout& layout);
    void Clear();
    size_t GetCount() const { return m_Map.size(); }

private:
    struct LayoutLess
    {
        bool operator()(const VertexChannelsLayout& a, const VertexChannelsLayout& b) const
        {
            return std::memcmp(&a, &b, sizeof(VertexChannelsLayout)) < 0;
        }
    };
    using Map = std::map<VertexChannelsLayout, VertexDeclaration*, LayoutLess,
                         stl_allocator<std::pair<const VertexChannelsLayout, VertexDeclaration*>, MemLabelIdentifier::kMemGfxDevice>>;
    Map m_Map;
};
