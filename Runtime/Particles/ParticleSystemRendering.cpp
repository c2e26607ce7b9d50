/*
 * Turns the live particles of a system and its renderer-less descendants into quads or meshes on
 * the graphics device. Both entry points, Render for one renderer and RenderMultiple for a list,
 * first wait for the particle jobs, because everything after them reads the particle arrays.
 * RenderMultiple cuts its list into runs that fit one chunk, and RenderParticleBatch lets the
 * renderers of a run write into it one behind the other. Both paths meet in RenderParticleSystem,
 * which gathers, sorts and colours the particles before any geometry is made.
 */
#include "Runtime/Particles/ParticleSystemRendering.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Particles/MeshParticles.h"
#include "Runtime/Particles/ParticleQuads.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticleSystemSorting.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

namespace
{
constexpr uint32_t kQuadStride = sizeof(ParticleVertex);

Matrix4x4f IdentityMatrix()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// Only the format is kept between calls; the declaration also depends on the channels the shader
// reads, so it is asked for each time.
VertexDeclaration* QuadDeclaration(const ChannelAssigns& channels)
{
    // Looked up once; the cache keeps the format for the process.
    static VertexFormat* format = nullptr;
    if (format == nullptr)
        format = GetVertexFormatCache().GetVertexFormat(kParticleVertexChannels);
    return format->GetVertexDeclaration(channels.sourceMap, nullptr);
}

// Answers how many particles were written (with a buffer) or drawn.
size_t DrawParticleQuads(ParticleVertex* buffer, const ParticleRenderContext& context, const ParticleSystemRendererData& settings,
                         const ParticleSystemParticles& particles, const ParticleRenderAttributes& attributes,
                         const ChannelAssigns& channels)
{
    const size_t n = particles.array_size();
    // With a buffer the whole group is written in one go, without chunks or a draw. The caller
    // must have reserved four vertices per particle and must draw them itself.
    if (buffer != nullptr)
        return GenerateParticleQuads(0, buffer, attributes, particles, context, settings, n, settings.renderMode);
    GfxDevice& device = GetGfxDevice();
    // The system's own transform reaches the vertices through the context, so the device must not
    // apply a world matrix a second time.
    device.SetWorldMatrix(IdentityMatrix());
    DynamicVBO& vbo = device.GetDynamicVBO();
    size_t drawn = 0;
    // With a chunk limit of L, 2L + 5 particles take three rounds of L, L and 5. An empty system
    // never enters the loop.
    for (size_t done = 0; done < n;)
    {
        const size_t k = std::min(n - done, kMaxParticlesPerChunk);
        DynamicVBOChunkHandle chunk;
        // Leaving is necessary here: done advances only after a chunk was obtained, so trying
        // again could loop forever.
        if (!vbo.GetChunk(kQuadStride, uint32_t(k * 4), 0, kPrimitiveQuads, chunk))
            break;
        const size_t written = GenerateParticleQuads(done, static_cast<ParticleVertex*>(chunk.vertices), attributes, particles, context,
                                                     settings, k, settings.renderMode);
        // Only the vertices really written are handed over, and this has to happen before the
        // draw. done moves on by k, the particles consumed, while drawn adds those written, so a
        // particle that gave no quad is not visited again.
        vbo.ReleaseChunk(chunk, uint32_t(written * 4), 0);
        vbo.DrawChunk(chunk, channels, QuadDeclaration(channels), 0, 0, 0, 0, 0);
        drawn += written;
        done += k;
    }
    return drawn;
}

// A descendant with a renderer of its own is drawn by that renderer; gathering it as well would
// draw it twice.
bool DrawsItself(const ParticleSystem& system)
{
    const Velka::GameObject* go = system.GetGameObjectPtr();
    return go != nullptr && go->QueryComponentImplementation(CLASS_ID(ParticleSystemRenderer)) != nullptr;
}

// Frees the call's temporary arrays on every way out of RenderParticleSystem, early returns
// included. Whatever is stored in these fields must come from kMemTempAlloc, also a sheetFrame
// filled in elsewhere.
struct TemporaryArrays
{
    ParticleRenderAttributes attributes;
    void* block = nullptr;
    ~TemporaryArrays()
    {
        VELKA_FREE(kMemTempAlloc, attributes.color);
        VELKA_FREE(kMemTempAlloc, attributes.size);
        VELKA_FREE(kMemTempAlloc, attributes.sheetFrame);
        VELKA_FREE(kMemTempAlloc, block);
    }
};
}

void GatherChildParticles(size_t& position, ParticleSystemParticles& destination, ParticleRenderAttributes& attributes,
                          ParticleSystem& system, bool isRoot, bool copyAxis)
{
    // Returning here leaves out the whole branch below this system, not just the system itself.
    if (!isRoot && DrawsItself(system))
        return;
    const ParticleSystemParticles& source = system.GetParticles();
    // position grows only after the size test below, so it never passes the destination's size and
    // the unsigned subtraction cannot wrap. With room for 10, 7 taken and 4 to add, 4 > 3 leaves
    // this system and its descendants out, and position stays 7.
    const size_t first = position;
    // The group was counted just before; a system that grew since is left out.
    if (source.array_size() > destination.array_size() - first)
        return;
    const size_t count = source.array_size();
    const bool axes = copyAxis && destination.GetUsesAxisOfRotation();
    // The axis is copied only if both sides hold one. A source without axes gets the up axis
    // below, so the mesh drawing never reads unset values.
    destination.CopyFromArrayAt(source, first, axes && source.GetUsesAxisOfRotation(), false);
    if (axes && !source.GetUsesAxisOfRotation())
        std::fill(destination.axisOfRotation.begin() + first, destination.axisOfRotation.begin() + first + count,
                  Vector3f(0.0f, 1.0f, 0.0f));
    // Such a system keeps its particles in local space, while the gathered array mixes several
    // systems and needs one common space. Positions take the translation too; velocities and axes
    // are directions and do not.
    if (system.GetReadOnlyState().moveWithTransform)
    {
        const Matrix4x4f& m = system.GetState().localToWorld;
        for (size_t i = first; i < first + count; ++i)
        {
            destination.position[i] = m.MultiplyPoint3(destination.position[i]);
            destination.velocity[i] = m.MultiplyVector3(destination.velocity[i]);
            destination.animatedVelocity[i] = m.MultiplyVector3(destination.animatedVelocity[i]);
            if (axes)
                destination.axisOfRotation[i] = m.MultiplyVector3(destination.axisOfRotation[i]);
        }
    }
    // Done by each system for its own range, as colours and sizes depend on its own modules. The
    // range has to be filled before this.
    system.UpdateRenderAttributes(destination, attributes, first, first + count);
    position += count;
    const Velka::GameObject* go = system.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return;
    // The walk continues only through children that have a ParticleSystem: a plain object between
    // two systems ends the branch.
    for (int c = 0; c < transform->GetChildrenCount(); ++c)
    {
        const Velka::GameObject* child = transform->GetChild(c).GetGameObjectPtr();
        if (auto* childSystem = child != nullptr ? child->QueryComponent<ParticleSystem>() : nullptr)
            GatherChildParticles(position, destination, attributes, *childSystem, false, copyAxis);
    }
}

// Uses the system's own arrays when they hold the whole group, and a gathered copy otherwise. The
// count must come from CountRenderedParticles just before, because it sizes the copy.
size_t RenderParticleSystem(ParticleSystem& system, ParticleSystemRenderer& renderer, const ChannelAssigns& channels,
                            ParticleVertex* buffer, size_t count)
{
    const ParticleSystemRendererData& settings = renderer.GetData();
    const bool meshes = settings.renderMode == kParticleRenderMesh;
    // Mesh particles never share a chunk with other renderers.
    if (meshes && buffer != nullptr)
        return 0;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f view = device.GetViewMatrix();
    Matrix4x4f inverseView;
    InvertMatrix4x4Full(view.m_Data, inverseView.m_Data);

    ParticleSystemParticles* particles = &system.GetParticles();
    ParticleSystemParticles gathered;
    // Declared after gathered and so destroyed before it: the block is freed while gathered still
    // refers to it, so gathered must not use its borrowed arrays on destruction.
    TemporaryArrays temp;
    size_t n = particles->array_size();
    // With 30 own particles and a count of 50, descendants add 20 and a copy for 50 is made. With
    // 30 and 30 nothing is copied.
    const bool useGathered = n < count;
    if (useGathered)
    {
        // Meshes turn about each particle's axis.
        if (meshes)
            gathered.SetUsesAxisOfRotation();
        // One block backs all borrowed arrays. The axis flag is set before the size is asked, so
        // that the size can allow for the axes.
        temp.block = VELKA_MALLOC_ALIGNED(kMemTempAlloc, gathered.BorrowedBlockSize(count), 16);
        gathered.BorrowArrays(temp.block, count);
        particles = &gathered;
        n = count;
    }
    if (n == 0)
        return 0;

    Matrix4x4f localToWorld = IdentityMatrix();
    // Gathered particles are already in world space and keep the identity; applying the transform
    // to them again would move them twice.
    if (!useGathered && system.GetReadOnlyState().moveWithTransform)
    {
        const Velka::GameObject* go = system.GetGameObjectPtr();
        if (const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr)
            localToWorld = transform->GetLocalToWorldMatrixNoScale();
    }
    ParticleRenderAttributes& attributes = temp.attributes;
    attributes.color = static_cast<ColorRGBA32*>(VELKA_MALLOC_ALIGNED(kMemTempAlloc, n * sizeof(ColorRGBA32), 16));
    attributes.size = static_cast<float*>(VELKA_MALLOC_ALIGNED(kMemTempAlloc, n * sizeof(float), 16));
    attributes.capacity = n;
    if (useGathered)
    {
        size_t position = 0;
        GatherChildParticles(position, gathered, attributes, system, true, meshes);
        // The attributes differ by system and so had to be computed in gathering order; the sort
        // therefore carries them along with the particles.
        if (settings.sortMode != kParticleSortNone)
            SortParticles(inverseView, gathered, settings.sortMode, &attributes, true);
    }
    else
    {
        if (settings.sortMode != kParticleSortNone)
        {
            Matrix4x4f m;
            MultiplyMatrices3x4(inverseView, localToWorld, m);
            // Reorders the system's own arrays in place. No attributes are passed because they are
            // computed afterwards, in the sorted order.
            SortParticles(m, *particles, settings.sortMode, nullptr, false);
        }
        system.UpdateRenderAttributes(*particles, attributes, 0, n);
    }

    bool orthographic = false;
    float farWidth = 0.0f, farDistance = 1.0f;
    Vector3f cameraVelocity(0, 0, 0);
    if (const Camera* camera = GetRenderManager().GetCurrentCamera())
    {
        orthographic = camera->GetOrthographic();
        farWidth = camera->CalculateFarPlaneWorldSpaceLength();
        farDistance = camera->GetFar();
        cameraVelocity = camera->GetVelocity();
    }
    else
    {
        // Without a camera nothing is limited.
        orthographic = true;
        // The negative width also serves as a mark: it makes the size limit 1 further down.
        farWidth = -1.0f;
    }
    int tilesX = 1, tilesY = 1;
    system.GetNumTiles(tilesX, tilesY);
    ParticleRenderContext context;
    // A copy, since settings refers to the renderer's stored data, which drawing must not change.
    ParticleSystemRendererData effective = settings;
    if (farWidth < 0.0f)
        effective.maxParticleSize = 1.0f;
    SetupParticleRenderContext(context, view, localToWorld, effective, orthographic, farWidth, farDistance, cameraVelocity, tilesX, tilesY,
                               attributes.sheetFrame != nullptr);
    if (meshes)
    {
        DrawMeshParticles(context, renderer, *particles, attributes, channels);
        return n;
    }
    return DrawParticleQuads(buffer, context, settings, *particles, attributes, channels);
}

void ParticleSystemRenderer::Render(int, const ChannelAssigns& channels)
{
    // Has to precede the count and all reading of particles, since the jobs may still be writing
    // them.
    ParticleSystem::SyncJobs();
    ParticleSystem* system = GetParticleSystem();
    if (system == nullptr)
        return;
    if (const MaterialPropertyBlock* block = GetCustomProperties())
        GetGfxDevice().SetShaderProperties(*block);
    size_t count = 0;
    CountRenderedParticles(count, *system, true);
    // Without a buffer the particles are drawn at once, in as many chunks as they need.
    if (count != 0)
        RenderParticleSystem(*system, *this, channels, nullptr, count);
}

namespace
{
// The type is tested before the cast because a list may hold other kinds of renderer; for those
// the answer is null and the callers skip the item.
ParticleSystemRenderer* RendererOf(const RenderMultipleMeshItem& item)
{
    if (item.renderer == nullptr || item.renderer->GetRendererType() != kRendererParticleSystem)
        return nullptr;
    return &static_cast<ParticleSystemRendererDrawInterface*>(item.renderer)->GetRenderer();
}

// total must be the sum of the items' counts, since it alone sizes the shared chunk. The first
// item's property block is applied for the whole run.
void RenderParticleBatch(const RenderMultipleMeshItem* items, int n, size_t total, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    if (n >= 1)
        if (ParticleSystemRenderer* first = RendererOf(items[0]))
            if (const MaterialPropertyBlock* block = first->GetCustomProperties())
                device.SetShaderProperties(*block);
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // A total above the limit comes only from RenderMultiple's single oversized item, which then
    // draws itself chunk by chunk.
    const bool shared = total <= kMaxParticlesPerChunk;
    if (shared && !vbo.GetChunk(kQuadStride, uint32_t(total * 4), 0, kPrimitiveQuads, chunk))
        return;
    size_t written = 0;
    for (int i = 0; i < n; ++i)
    {
        ParticleSystemRenderer* renderer = RendererOf(items[i]);
        ParticleSystem* system = renderer != nullptr ? renderer->GetParticleSystem() : nullptr;
        if (system == nullptr)
            continue;
        size_t count = 0;
        CountRenderedParticles(count, *system, true);
        if (count == 0)
            continue;
        // Each particle takes four vertices: after 10 written quads the next renderer starts at
        // vertex 40.
        ParticleVertex* at = shared ? static_cast<ParticleVertex*>(chunk.vertices) + written * 4 : nullptr;
        written += RenderParticleSystem(*system, *renderer, channels, at, count);
    }
    if (!shared)
        return;
    // written can be below total, for instance when a renderer refused the buffer and answered 0,
    // so the true number is released.
    vbo.ReleaseChunk(chunk, uint32_t(written * 4), 0);
    device.SetWorldMatrixAndType(IdentityMatrix(), 0);
    vbo.DrawChunk(chunk, channels, QuadDeclaration(channels), 0, 0, 0, 0, 0);
}
}

// Fills runs greedily in list order. With a limit of 100 and counts of 60, 30 and 50, the first
// two make a run of 90; the third would make 140, so the run is drawn and the third opens the next
// one.
void ParticleSystemRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    ParticleSystem::SyncJobs();
    int runStart = 0;
    size_t runTotal = 0;
    for (int i = 0; i < data.count;)
    {
        ParticleSystemRenderer* renderer = RendererOf(data.items[i]);
        ParticleSystem* system = renderer != nullptr ? renderer->GetParticleSystem() : nullptr;
        if (system == nullptr)
        {
            // An item without a system does not break the run; it stays inside the range and the
            // batch passes over it.
            ++i;
            continue;
        }
        size_t count = 0;
        CountRenderedParticles(count, *system, true);
        if (runTotal + count <= kMaxParticlesPerChunk)
        {
            runTotal += count;
            ++i;
        }
        else if (runTotal > 0)
        {
            RenderParticleBatch(data.items + runStart, i - runStart, runTotal, channels);
            // i is not advanced: the item that did not fit is examined again against an empty run.
            runStart = i;
            runTotal = 0;
        }
        else
        {
            // This item exceeds the limit even by itself. Any items between runStart and it had no
            // particles, so passing over them loses nothing.
            RenderParticleBatch(data.items + i, 1, count, channels);
            runStart = ++i;
        }
    }
    // Draws the run still open at the end; a run without particles would only ask for an empty
    // chunk.
    if (runStart < data.count && runTotal > 0)
        RenderParticleBatch(data.items + runStart, data.count - runStart, runTotal, channels);
}
