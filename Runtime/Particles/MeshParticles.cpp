/*
 * Draws particles as copies of up to kMaxNumParticleMeshes meshes, transformed on the CPU into
 * dynamic buffer chunks. DrawMeshParticles first collects a reader for each usable mesh and
 * derives one output vertex layout that fits them all. It then goes through the particles in runs:
 * one pass adds up the sizes of a chunk, a second writes exactly that much. Both passes choose the
 * mesh with MeshOf, which must give the same answer each time for the sizes to hold.
 */
#include "Runtime/Particles/MeshParticles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Particles/Modules/ParticleModule.h"
#include "Runtime/Particles/ParticleQuads.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

namespace
{
// Mesh choice draws from its own stream of each particle's seed.
constexpr uint32_t kMeshParticleRandomOffset = 1135456673u;
constexpr int kUVSets = 4;

// What a missing channel reads, with stride 0.
alignas(16) constexpr float kZeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
// The neutral mesh colour: with it the vertex takes the particle's colour unchanged.
constexpr uint8_t kWhite[4] = {255, 255, 255, 255};

// Where a channel's next value lies and how far to step for the following vertex. A stride of 0
// reads the same constant again and again, so the writer needs no branch for a missing channel.
struct ChannelReader
{
    const uint8_t* data;
    uint32_t stride;
};

struct ParticleMeshSource
{
    ChannelReader position;
    ChannelReader normal;
    ChannelReader tangent;
    ChannelReader color;
    ChannelReader uv[kUVSets];
    // As used in this draw; 0 when the set is not used.
    int uvDimension[kUVSets];
    // Mesh colours in the other byte order than the particles' colours.
    bool swapColor;
    uint32_t vertexCount;
    const uint16_t* indices;
    // Whole triangles only.
    uint32_t indexCount;
};

// The output vertex: offsets into one stream.
struct MeshParticleLayout
{
    // Offsets of -1 mark a normal or tangent that is not written.
    uint32_t stride = 0;
    int normalOffset = -1;
    int colorOffset = 0;
    int tangentOffset = -1;
    int uvOffset[kUVSets] = {};
    int uvDimension[kUVSets] = {};
    int uvSets = 0;
};

ChannelReader Constant(const void* value) { return ChannelReader{static_cast<const uint8_t*>(value), 0}; }

ChannelReader Channel(const VertexData& data, ShaderChannel channel)
{
    return ChannelReader{data.GetChannelPointer(channel), data.GetChannelStride(channel)};
}

bool IsFloatChannel(const ChannelInfo& info, int minDimension)
{
    return info.format == kChannelFormatFloat && info.dimension >= minDimension;
}

// Channels the writer cannot read as it expects are replaced by constants here, so its inner loop
// needs no checks of format. The source points into the mesh and the index array, which must stay
// unchanged during the draw.
void BuildSource(const Mesh& mesh, const dynamic_array<uint16_t>& indices, uint32_t shaderChannels, ParticleMeshSource& s)
{
    const VertexData& data = mesh.GetVertexData();
    s.position = Channel(data, kShaderChannelVertex);
    const ChannelInfo& normal = data.GetChannel(kShaderChannelNormal);
    s.normal = IsFloatChannel(normal, 3) ? Channel(data, kShaderChannelNormal) : Constant(kZeros);
    const ChannelInfo& tangent = data.GetChannel(kShaderChannelTangent);
    s.tangent = IsFloatChannel(tangent, 4) ? Channel(data, kShaderChannelTangent) : Constant(kZeros);
    const ChannelInfo& color = data.GetChannel(kShaderChannelColor);
    const bool hasColor = color.format == kChannelFormatColor && color.dimension >= 4;
    s.color = hasColor ? Channel(data, kShaderChannelColor) : Constant(kWhite);
    // A constant white needs no swap, so the byte orders are compared only when the mesh has
    // colours of its own.
    s.swapColor = hasColor && mesh.GetVertexColorsSwizzled() != gGraphicsCaps.needsToSwizzleVertexColors;
    for (int j = 0; j < kUVSets; ++j)
    {
        const ShaderChannel channel = ShaderChannel(kShaderChannelTexCoord0 + j);
        const ChannelInfo& info = data.GetChannel(channel);
        // A set counts only if the mesh has it and the shader reads it.
        const bool used = info.dimension > 0 && (shaderChannels & (1u << channel)) != 0;
        s.uvDimension[j] = used ? std::min<int>(info.dimension, 4) : 0;
        // A set that is not in floats keeps its dimension but reads zeros; kZeros has four
        // entries, enough for the largest dimension.
        s.uv[j] = used && info.format == kChannelFormatFloat ? Channel(data, channel) : Constant(kZeros);
    }
    s.vertexCount = data.GetVertexCount();
    s.indices = indices.data();
    // Drops an incomplete last triangle: 8 indices give 8 / 3 * 3 = 6.
    s.indexCount = uint32_t(indices.size() / 3 * 3);
}

int BuildSources(const ParticleSystemRenderer& renderer, uint32_t shaderChannels, ParticleMeshSource* sources)
{
    int n = 0;
    for (int k = 0; k < ParticleSystemRenderer::kMaxNumParticleMeshes; ++k)
    {
        const Mesh* mesh = renderer.GetCachedMesh(k);
        const dynamic_array<uint16_t>& indices = renderer.GetCachedMeshIndices(k);
        // The first empty slot ends the list, while an undrawable mesh below is only stepped over.
        // The sources are thus packed without gaps, and n is the number that particles choose
        // from.
        if (indices.empty() || mesh == nullptr || !mesh->HasVertexData())
            break;
        // The cache logged it; a mesh changed since is left out here.
        if (!IsDrawableParticleMesh(*mesh))
            continue;
        BuildSource(*mesh, indices, shaderChannels, sources[n++]);
    }
    return n;
}

// All meshes share one vertex layout, so that particles with different meshes can lie in the same
// chunk. Each texture set takes the largest dimension found in any source, and at least 2.
uint32_t BuildLayout(const ParticleMeshSource* sources, int n, uint32_t shaderChannels, MeshParticleLayout& out, ChannelInfoArray& channels)
{
    VertexChannelsLayout layout = kVertexChannelsDefault;
    for (int j = 0; j < kUVSets; ++j)
    {
        int dimension = 0;
        for (int k = 0; k < n; ++k)
            dimension = std::max(dimension, sources[k].uvDimension[j]);
        // Counts up to the highest used set, gaps included. If only sets 0 and 2 are used, uvSets
        // is 3 and set 1 is written as well, without mesh data.
        if (dimension > 0)
            out.uvSets = j + 1;
        layout.channels[kShaderChannelTexCoord0 + j].dimension = uint8_t(std::max(dimension, 2));
    }
    uint32_t normalTangent = shaderChannels & ((1u << kShaderChannelNormal) | (1u << kShaderChannelTangent));
    // A tangent brings the normal with it, even when the shader asks for the tangent alone.
    if ((normalTangent & (1u << kShaderChannelTangent)) != 0)
        normalTangent |= 1u << kShaderChannelNormal;
    uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | normalTangent;
    for (int j = 0; j < out.uvSets; ++j)
        mask |= 1u << (kShaderChannelTexCoord0 + j);
    channels = {};
    out.stride = uint32_t(CalculateDefaultVertexChannels(mask, layout, channels));
    if ((mask & (1u << kShaderChannelNormal)) != 0)
        out.normalOffset = channels.channels[kShaderChannelNormal].offset;
    if ((mask & (1u << kShaderChannelTangent)) != 0)
        out.tangentOffset = channels.channels[kShaderChannelTangent].offset;
    out.colorOffset = channels.channels[kShaderChannelColor].offset;
    for (int j = 0; j < out.uvSets; ++j)
    {
        out.uvOffset[j] = channels.channels[kShaderChannelTexCoord0 + j].offset;
        out.uvDimension[j] = channels.channels[kShaderChannelTexCoord0 + j].dimension;
    }
    return mask;
}


// The mesh of particle i, or -1 for a particle that cannot be placed.
int MeshOf(const ParticleSystemParticles& particles, const ParticleRenderAttributes& attributes, size_t i, int n)
{
    // A NaN or infinite value would spread to every vertex of the mesh, so such a particle is left
    // out whole.
    if (!IsFinite(particles.position[i]) || !std::isfinite(attributes.size[i]) || !std::isfinite(particles.rotation[i]))
        return -1;
    if (particles.GetUsesAxisOfRotation() && !IsFinite(particles.axisOfRotation[i]))
        return -1;
    return ChooseParticleMesh(particles.randomSeed[i], n);
}

void StoreFloats(uint8_t* at, const float* values, int count) { std::memcpy(at, values, size_t(count) * sizeof(float)); }

// Copies bytes instead of casting the pointer, so the vertex data needs no float alignment.
void LoadFloats(const uint8_t* at, float* values, int count) { std::memcpy(values, at, size_t(count) * sizeof(float)); }

struct SheetTile
{
    float offsetU, offsetV, blend;
};

// Writes one particle's copy of the mesh and moves out past it, so the next particle continues
// there. The frame choice is a template argument, which keeps its test out of the vertex loop.
template<bool kFrames>
void WriteMeshParticleVertices(const ParticleMeshSource& s, const ParticleRenderContext& context, const SheetTile& tile, ColorRGBA32 color,
                               const MeshParticleLayout& layout, const Matrix4x4f& trs, const Matrix4x4f& tr, uint8_t*& out)
{
    // The readers are copied because the loop moves them on; the source must still begin at vertex
    // 0 for the next particle.
    ChannelReader position = s.position, normal = s.normal, tangent = s.tangent, meshColor = s.color;
    ChannelReader uv[kUVSets];
    std::copy(s.uv, s.uv + kUVSets, uv);
    const uint8_t particle[4] = {color.r, color.g, color.b, color.a};
    for (uint32_t v = 0; v < s.vertexCount; ++v)
    {
        float p[3];
        LoadFloats(position.data, p, 3);
        const Vector3f world = trs.MultiplyPoint3(Vector3f(p[0], p[1], p[2]));
        StoreFloats(out, &world.x, 3);
        if (layout.normalOffset >= 0)
        {
            float n[3];
            LoadFloats(normal.data, n, 3);
            // Uses the matrix without the size, so a normal keeps its length however large the
            // particle is.
            const Vector3f turned = tr.MultiplyVector3(Vector3f(n[0], n[1], n[2]));
            StoreFloats(out + layout.normalOffset, &turned.x, 3);
        }
        uint8_t c[4];
        std::memcpy(c, meshColor.data, 4);
        if (s.swapColor)
            std::swap(c[0], c[2]);
        // Multiplies two bytes without a division. Adding 1 makes 255 neutral: 256 * 200 >> 8 is
        // 200, while 127 gives 128 * 200 >> 8 = 100 and 0 gives 0.
        for (int b = 0; b < 4; ++b)
            out[layout.colorOffset + b] = uint8_t(((unsigned(c[b]) + 1u) * unsigned(particle[b])) >> 8);
        for (int j = 0; j < layout.uvSets; ++j)
        {
            float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const int own = s.uvDimension[j];
            if (own > 0)
                LoadFloats(uv[j].data, values, own);
            if constexpr (kFrames)
            {
                values[0] = values[0] * context.invTilesX + tile.offsetU;
                values[1] = values[1] * context.invTilesY + tile.offsetV;
                // The blend to the next frame only where the mesh has room for it.
                values[2] = own > 2 ? tile.blend : 0.0f;
                values[3] = 0.0f;
            }
            // Stores as many floats as the shared layout has, which can be more than this mesh
            // has; the rest are the zeros set above.
            StoreFloats(out + layout.uvOffset[j], values, layout.uvDimension[j]);
            uv[j].data += uv[j].stride;
        }
        if (layout.tangentOffset >= 0)
        {
            float t[4];
            LoadFloats(tangent.data, t, 4);
            const Vector3f turned = tr.MultiplyVector3(Vector3f(t[0], t[1], t[2]));
            // The fourth component is not a direction and is passed on unturned.
            const float stored[4] = {turned.x, turned.y, turned.z, t[3]};
            StoreFloats(out + layout.tangentOffset, stored, 4);
        }
        position.data += position.stride;
        normal.data += normal.stride;
        tangent.data += tangent.stride;
        meshColor.data += meshColor.stride;
        out += layout.stride;
    }
}

// Turns a sheet position into the offset of a tile, counting from the top row's left. With 4 by 4
// tiles and 16 frames, 0.34375 gives frame 5.5: tile 5 is column 1 of row 1, so the offsets are
// 0.25 and 0.75 - 0.25 = 0.5, and the blend is 0.5.
SheetTile TileOf(const ParticleRenderContext& context, float sheetFrame)
{
    float frame = sheetFrame * context.totalFrames;
    // The negated test also catches NaN, which must not reach the integer conversion below.
    if (!(frame >= 0.0f) || !std::isfinite(frame))
        frame = 0.0f;
    const int k = int(frame);
    const int tilesX = std::max(context.tilesX, 1);
    SheetTile tile;
    tile.offsetU = float(k % tilesX) * context.invTilesX;
    tile.offsetV = (1.0f - context.invTilesY) - float(k / tilesX) * context.invTilesY;
    tile.blend = frame - float(k);
    return tile;
}

// Makes two matrices: tr turns and moves, for normals and tangents, and trs also scales by the
// particle's size, for positions.
void PlaceParticle(const ParticleSystemParticles& particles, const ParticleRenderAttributes& attributes, size_t i, Matrix4x4f& tr,
                   Matrix4x4f& trs)
{
    Vector3f axis(0.0f, 1.0f, 0.0f);
    if (particles.GetUsesAxisOfRotation())
    {
        const Vector3f a = particles.axisOfRotation[i];
        const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        // An axis too short to be normalised falls back to the y axis, as does a system without
        // axes.
        if (length > 1e-5f)
            axis = Vector3f(a.x / length, a.y / length, a.z / length);
    }
    // A quaternion holds the half angle, in radians. A rotation of pi about y gives sin 1 and cos
    // 0, so (0, 1, 0, 0).
    const float half = particles.rotation[i] * 0.5f;
    const float s = std::sin(half);
    tr.SetTR(particles.position[i], Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half)));
    trs = tr;
    const float size = attributes.size[i];
    // Scales only the 3 by 3 part; the translation stays, so the mesh grows about the particle's
    // position.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            trs.Get(row, column) *= size;
}
}

// The vertex writer loads three raw floats for each position, and a mesh is never split between
// chunks, so it has to fit into one by itself.
bool IsDrawableParticleMesh(const Mesh& mesh)
{
    const VertexData& data = mesh.GetVertexData();
    return IsFloatChannel(data.GetChannel(kShaderChannelVertex), 3) && data.GetVertexCount() <= kMeshParticleChunkVertices;
}

int ChooseParticleMesh(uint32_t randomSeed, int meshCount)
{
    // The subtraction may wrap round, which is defined for unsigned numbers. The same seed gives
    // the same mesh as long as the number of meshes does not change.
    const float r = GenerateRandom(randomSeed - kMeshParticleRandomOffset);
    const float step = 1.0f / float(meshCount);
    for (int k = 0; k < meshCount; ++k)
        if (float(k) * step <= r && r <= float(k + 1) * step)
            return k;
    return 0;
}

void DrawMeshParticles(const ParticleRenderContext& context, const ParticleSystemRenderer& renderer,
                       const ParticleSystemParticles& particles, const ParticleRenderAttributes& attributes, const ChannelAssigns& channels)
{
    ParticleMeshSource sources[ParticleSystemRenderer::kMaxNumParticleMeshes];
    const int n = BuildSources(renderer, channels.sourceMap, sources);
    if (n == 0)
        return;
    MeshParticleLayout layout;
    ChannelInfoArray channelInfo;
    BuildLayout(sources, n, channels.sourceMap, layout, channelInfo);
    VertexDeclaration* declaration = GetVertexFormatCache().GetVertexFormat(channelInfo)->GetVertexDeclaration(channels.sourceMap, nullptr);

    GfxDevice& device = GetGfxDevice();
    // The vertices are written in the particles' own space, and the device applies this matrix to
    // them.
    device.SetWorldMatrix(context.localToWorld);
    DynamicVBO& vbo = device.GetDynamicVBO();
    // Limits the loop to particles that also have render attributes.
    const size_t count = std::min(particles.array_size(), attributes.capacity);
    const bool frames = context.hasFrames && attributes.sheetFrame != nullptr;
    for (size_t first = 0; first < count;)
    {
        uint32_t vertices = 0, indices = 0;
        size_t end = first;
        for (; end < count; ++end)
        {
            const int k = MeshOf(particles, attributes, end, n);
            if (k < 0)
                continue;
            const bool empty = vertices == 0 && indices == 0;
            // The first particle is always taken, so each run makes progress. Vertices are checked
            // before adding and never pass the limit, but indices are checked after, so the last
            // mesh may go beyond theirs. If the vertex limit were 1000, meshes of 400 would go two
            // to a chunk.
            if (!empty && (indices >= kMeshParticleChunkIndices || vertices + sources[k].vertexCount > kMeshParticleChunkVertices))
                break;
            vertices += sources[k].vertexCount;
            indices += sources[k].indexCount;
        }
        // A run that found nothing to draw ends the loop, so no empty chunk is requested.
        if (vertices == 0)
            break;
        DynamicVBOChunkHandle chunk;
        // If the buffer gives no chunk, the remaining particles are not drawn; chunks drawn before
        // stay.
        if (!vbo.GetChunk(layout.stride, vertices, indices, kPrimitiveTriangles, chunk))
            return;
        uint8_t* out = static_cast<uint8_t*>(chunk.vertices);
        uint16_t* index = chunk.indices;
        uint32_t base = 0;
        for (size_t i = first; i < end; ++i)
        {
            const int k = MeshOf(particles, attributes, i, n);
            if (k < 0)
                continue;
            const ParticleMeshSource& s = sources[k];
            Matrix4x4f tr, trs;
            PlaceParticle(particles, attributes, i, tr, trs);
            const SheetTile tile = frames ? TileOf(context, attributes.sheetFrame[i]) : SheetTile{0.0f, 0.0f, 0.0f};
            if (frames)
                WriteMeshParticleVertices<true>(s, context, tile, attributes.color[i], layout, trs, tr, out);
            else
                WriteMeshParticleVertices<false>(s, context, tile, attributes.color[i], layout, trs, tr, out);
            // Mesh indices count from the mesh's own first vertex, so they are moved by the
            // vertices already in the chunk. After a mesh of 24 vertices, index 5 becomes 29.
            for (uint32_t t = 0; t < s.indexCount; ++t)
                index[t] = uint16_t(s.indices[t] + base);
            index += s.indexCount;
            base += s.vertexCount;
        }
        vbo.ReleaseChunk(chunk, vertices, indices);
        vbo.DrawChunk(chunk, channels, declaration, 0, 0, 0, 0, 0);
        // The next run begins with the particle that did not fit.
        first = end;
    }
}
