/*
 * Merges equal vertices through a hash table whose buckets are chains of kept vertices. Each input
 * vertex is compared with the chain of its bucket and is either mapped to a match or kept at the
 * next free place. The results are built in copies and written back only once a merge is certain,
 * after which the indices are rewritten through the remap.
 */
#include "Runtime/Meshes/VertexWelding.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

uint32_t HashVertex(const Vector3f& p)
{
    uint32_t v = Bits(p.x) + 11u * Bits(p.y) - 17u * Bits(p.z);
    v &= 0x7FFFFFFFu;
    v = (((v >> 10) ^ v) >> 12) ^ v;
    return v;
}

bool SameSkin(const BoneInfluence& a, const BoneInfluence& b)
{
    // Bone slots are compared in order, so the same influences listed in another order count as
    // different.
    for (int i = 0; i < 4; ++i)
        if (std::fabs(a.weight[i] - b.weight[i]) > 1e-6f || a.boneIndex[i] != b.boneIndex[i])
            return false;
    return true;
}
} // namespace

bool WeldVertexArray(dynamic_array<Vector3f>& vertices, dynamic_array<BoneInfluence>& skin, dynamic_array<uint16_t>& indices,
                     dynamic_array<uint16_t>& remap)
{
    const uint32_t n = uint32_t(vertices.size());
    // Kept places past 65,535 would not fit the 16-bit remap.
    if (n == 0 || n > kMaxWeldVertexCount)
        return false;
    const bool withSkin = !skin.empty();
    if (withSkin && skin.size() != vertices.size())
        return false;
    // A power of two lets a mask pick the bucket: 5 vertices get 8 buckets, masked with 7.
    uint32_t tableSize = 1;
    while (tableSize < n)
        tableSize <<= 1;
    // One allocation holds the bucket heads followed by the chain links; -1 ends a chain.
    std::vector<int> links(size_t(tableSize) + n, -1);
    int* heads = links.data();
    int* next = links.data() + tableSize;
    dynamic_array<uint16_t> newRemap(n, uint16_t(0), remap.get_memory_label());
    // Kept vertices are written over the input in place, never ahead of the
    // one read; a scratch copy keeps the input intact until we know merging happens.
    dynamic_array<Vector3f> kept(vertices);
    dynamic_array<BoneInfluence> keptSkin(skin);
    uint32_t count = 0;
    for (uint32_t j = 0; j < n; ++j)
    {
        const Vector3f& p = vertices[j];
        const uint32_t bucket = HashVertex(p) & (tableSize - 1);
        int match = -1;
        // A position holding a NaN equals nothing, itself included, so it is always kept.
        for (int o = heads[bucket]; o != -1; o = next[o])
            if (kept[o].x == p.x && kept[o].y == p.y && kept[o].z == p.z && (!withSkin || SameSkin(keptSkin[o], skin[j])))
            {
                match = o;
                break;
            }
        if (match >= 0)
        {
            newRemap[j] = uint16_t(match);
            continue;
        }
        kept[count] = p;
        if (withSkin)
            keptSkin[count] = skin[j];
        next[count] = heads[bucket];
        heads[bucket] = int(count);
        newRemap[j] = uint16_t(count);
        ++count;
    }
    // With no merge the remap is the identity and is still handed out, while the other arrays stay
    // untouched.
    remap = newRemap;
    if (count == n)
        return false;
    kept.resize_uninitialized(count);
    vertices = kept;
    if (withSkin)
    {
        keptSkin.resize_uninitialized(count);
        skin = keptSkin;
    }
    for (uint16_t& index : indices)
        if (index < n)
            index = newRemap[index];
    return true;
}

bool WeldVertexArray(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    // An empty skin array switches the skin comparison off.
    dynamic_array<BoneInfluence> noSkin(kMemDynamicArray);
    return WeldVertexArray(vertices, noSkin, indices, remap);
}
