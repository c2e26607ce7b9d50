/*
 * Keeps a particle renderer's settings, mesh cache and visibility, and gathers bounds and particle
 * counts over a group of systems. The stored mesh references are turned into a gapless list of raw
 * mesh pointers with 16-bit triangle indices, which has to be rebuilt when the references change.
 * A listener on the cached meshes lets a deletion message clear those pointers before they dangle.
 * Visibility changes are handed on to the system on the same game object. The group functions
 * recurse through the transform's children and stop at a child system that has its own renderer.
 */
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <cmath>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Particles/MeshParticles.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(ParticleSystemRenderer, &ParticleSystemRenderer::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

namespace
{
// Holds the initial values from the struct, so Reset and the setters' fallbacks share one source.
const ParticleSystemRendererData kDefaults;

// A setter's value: NaN gives the default, infinities and negatives are
// what would make quads of no sensible size.
float SanitizeScale(float value, float fallback)
{
    if (std::isnan(value))
        return fallback;
    // Negative infinity counts as negative and gives 0; positive infinity gives the fallback. For
    // the length scale, -3 becomes 0 and +infinity becomes 2.
    if (!std::isfinite(value) || value < 0.0f)
        return value < 0.0f ? 0.0f : fallback;
    return value;
}

bool HasOwnRenderer(const ParticleSystem& system)
{
    const Velka::GameObject* go = system.GetGameObjectPtr();
    return go != nullptr && go->QueryComponentImplementation(CLASS_ID(ParticleSystemRenderer)) != nullptr;
}

// Visits direct children only; depth comes from visitors that call this again for the child they
// are given.
template<class Visit>
void ForEachChildSystem(ParticleSystem& system, Visit&& visit)
{
    const Velka::GameObject* go = system.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        const Velka::GameObject* child = transform->GetChild(i).GetGameObjectPtr();
        if (child == nullptr)
            continue;
        if (auto* childSystem = child->QueryComponent<ParticleSystem>())
            visit(*childSystem);
    }
}

void CombineBounds(ParticleSystem& system, const Transform* rootTransform, MinMaxAABB& bounds, bool isRoot)
{
    if (!isRoot && HasOwnRenderer(system))
        return;
    const MinMaxAABB& own = system.GetBounds();
    AABB box(own.GetCenter(), own.GetExtent());
    // The box of a system that does not move with its transform is taken as world space and
    // brought into the root's frame. With an unrotated root at (10, 0, 0), a box centred at (12,
    // 0, 0) ends up centred at (2, 0, 0).
    if (!system.GetReadOnlyState().moveWithTransform && rootTransform != nullptr)
    {
        AABB moved;
        InverseRotateAABB(box, rootTransform->GetPosition(), rootTransform->GetRotation(), moved);
        box = moved;
    }
    const Vector3f lo = box.GetCenter() - box.GetExtent();
    const Vector3f hi = box.GetCenter() + box.GetExtent();
    // The root is handled before its children, so this assignment discards the caller's old bounds
    // and the descendants then only extend the box.
    if (isRoot)
        bounds = MinMaxAABB(lo, hi);
    else
    {
        bounds.Encapsulate(lo);
        bounds.Encapsulate(hi);
    }
    ForEachChildSystem(system, [&](ParticleSystem& child) { CombineBounds(child, rootTransform, bounds, false); });
}
}

// NaN fails the comparison and so becomes 0 as well.
float SanitizeMaxParticleSize(float value) { return value > 0.0f ? value : 0.0f; }

float SanitizeNormalDirection(float value)
{
    if (value < 0.0f)
        return 0.0f;
    if (value > 1.0f)
        return 1.0f;
    return value;
}

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererParticleSystem, label, mode)
{
    // Starts hidden; UpdateRenderer shows it once a system is found on the game object.
    SetVisible(false);
}

// The cache holds raw pointers, so without this handler a deleted mesh would leave them dangling.
void ParticleSystemRenderer::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(ParticleSystemRenderer), kDidDeleteMesh, &DeleteMeshMessage,
                                              kDidDeleteMesh.m_DataType);
}

void ParticleSystemRenderer::DeleteMeshMessage(Object* receiver, int, MessageData& data)
{
    static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(data.GetPointer<Mesh>());
}

void ParticleSystemRenderer::MainThreadCleanup()
{
    for (int k = 0; k < kMaxNumParticleMeshes; ++k)
    {
        // The listeners must leave the meshes' user lists while this object still exists, or a
        // mesh would later notify a renderer that is gone.
        m_MeshListeners[k].RemoveFromList();
        m_CachedMesh[k] = nullptr;
    }
    Super::MainThreadCleanup();
}

void ParticleSystemRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A load may have changed the references, so the cache is rebuilt from them.
    UpdateCachedMeshes();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    m_Data.maxParticleSize = SanitizeMaxParticleSize(m_Data.maxParticleSize);
    m_Data.normalDirection = SanitizeNormalDirection(m_Data.normalDirection);
}

void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    m_Data = kDefaults;
    for (PPtr<Mesh>& mesh : m_Mesh)
        mesh = PPtr<Mesh>();
    m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void ParticleSystemRenderer::SetMaxParticleSize(float value)
{
    // NaN is tested first because the shared repair would turn it into 0 rather than the default.
    // NaN gives 0.5, -1 gives 0, and infinity passes the repair and is caught below.
    m_Data.maxParticleSize = std::isnan(value) ? kDefaults.maxParticleSize : SanitizeMaxParticleSize(value);
    // An infinite limit is no limit; keep the stored value finite.
    if (!std::isfinite(m_Data.maxParticleSize))
        m_Data.maxParticleSize = kDefaults.maxParticleSize;
}

void ParticleSystemRenderer::SetLengthScale(float value) { m_Data.lengthScale = SanitizeScale(value, kDefaults.lengthScale); }

void ParticleSystemRenderer::SetVelocityScale(float value) { m_Data.velocityScale = SanitizeScale(value, kDefaults.velocityScale); }

void ParticleSystemRenderer::SetCameraVelocityScale(float value)
{
    m_Data.cameraVelocityScale = SanitizeScale(value, kDefaults.cameraVelocityScale);
}

ParticleSystem* ParticleSystemRenderer::GetParticleSystem() const
{
    const Velka::GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
}

int ParticleSystemRenderer::GetMeshCount() const
{
    int count = 0;
    for (Mesh* mesh : m_CachedMesh)
        count += mesh != nullptr ? 1 : 0;
    return count;
}

// Here k walks the references and next the filled slots. Since next never exceeds k, clearing slot
// k cannot wipe an entry already accepted. References {A, none, B, none} give the slots {A, B,
// null, null}.
void ParticleSystemRenderer::UpdateCachedMeshes()
{
    int next = 0;
    for (int k = 0; k < kMaxNumParticleMeshes; ++k)
    {
        m_CachedMesh[k] = nullptr;
        m_MeshListeners[k].RemoveFromList();
        if (m_Mesh[k].GetInstanceID() == 0)
            continue;
        Mesh* mesh = m_Mesh[k];
        // A non-zero ID may still not resolve to a mesh.
        if (mesh == nullptr)
            continue;
        if (mesh->GetSubMeshCount() != 1)
        {
            m_CachedIndices[k].clear();
            continue;
        }
        // The cached indices are 16 bits wide, so they cannot address a vertex beyond 65535.
        if (!IsDrawableParticleMesh(*mesh))
        {
            const std::string message =
                "The particle mesh '" + std::string(mesh->GetName()) + "' with " + std::to_string(mesh->GetVertexCount()) +
                " vertices cannot be drawn as particles (float positions and at most 65536 vertices); it is skipped.";
            WarningStringObject(message.c_str(), GetInstanceID());
            m_CachedIndices[k].clear();
            continue;
        }
        m_CachedMesh[next] = mesh;
        dynamic_array<uint16_t>& indices = m_CachedIndices[next];
        const SubMesh& sub = mesh->GetSubMeshFast(0);
        const uint16_t* source = mesh->GetSubMeshBuffer16(0);
        // A missing index buffer counts as zero indices, which leaves the mesh cached with an
        // empty list.
        const int count = source != nullptr ? int(sub.indexCount) : 0;
        // Strips are unrolled so that users of the cache see triangle lists only: a strip of 5
        // indices without repeats holds 3 triangles and becomes 9 indices. Topologies other than
        // strips and triangles get an empty list.
        if (sub.topology == kPrimitiveTriangleStrip)
        {
            indices.resize_uninitialized(size_t(CountTrianglesInStrip(source, count)) * 3);
            if (!indices.empty())
                DestripifyIndices(source, count, indices.data());
        }
        else if (sub.topology == kPrimitiveTriangles)
            indices.assign(source, source + count);
        else
            indices.clear();
        // The same mesh in two slots is one user entry.
        bool listed = false;
        // Looks for an earlier slot that holds this mesh with a linked listener. For {A, A} only
        // the first listener is linked, and one deletion message is enough because OnMeshDeleted
        // checks all slots.
        for (int j = 0; j < next; ++j)
            listed = listed || (m_CachedMesh[j] == mesh && m_MeshListeners[j].IsInList());
        if (!listed)
            mesh->AddObjectUser(m_MeshListeners[next]);
        ++next;
    }
}

void ParticleSystemRenderer::OnMeshDeleted(Mesh* mesh)
{
    // The loop does not stop at the first match, since one mesh may fill several slots.
    for (int k = 0; k < kMaxNumParticleMeshes; ++k)
    {
        if (m_CachedMesh[k] != mesh)
            continue;
        m_CachedMesh[k] = nullptr;
        m_MeshListeners[k].RemoveFromList();
    }
}

// With a system present the renderer is shown and its bounds are marked as changed; without one it
// is taken out of the manager. The base update runs in both cases.
void ParticleSystemRenderer::UpdateRenderer()
{
    if (GetParticleSystem() != nullptr)
    {
        SetVisible(true);
        BoundsChanged();
    }
    else
        UpdateManagerState(false);
    Super::UpdateRenderer();
}

void ParticleSystemRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    if (ParticleSystem* system = GetParticleSystem())
        system->RendererBecameVisible();
}

void ParticleSystemRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    if (ParticleSystem* system = GetParticleSystem())
        system->RendererBecameInvisible();
}

void ParticleSystemRenderer::SetLocalAABB(const AABB& bounds)
{
    // Only stored here; UpdateLocalAABB copies it into the transform info that the base class
    // works with.
    m_LocalAABB = bounds;
    UpdateManagerState(true);
}

void ParticleSystemRenderer::UpdateLocalAABB() { m_TransformInfo.localAABB = m_LocalAABB; }

AABB ParticleSystemRenderer::GetWorldAABBNoScale() const
{
    const Velka::GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    // Without a transform there is nothing to apply, so the local bounds are returned as they are.
    if (transform == nullptr)
        return m_LocalAABB;
    AABB out;
    RotateAABB(m_LocalAABB, transform->GetPosition(), transform->GetRotation(), out);
    return out;
}

// Defined here because the renderer class is only forward-declared where the header defines the
// draw interface.
int ParticleSystemRendererDrawInterface::GetInstanceID() const { return m_Renderer.GetInstanceID(); }

const MaterialPropertyBlock* ParticleSystemRendererDrawInterface::GetPropertyBlock() const { return m_Renderer.GetCustomProperties(); }

void CombineParticleSystemBounds(ParticleSystem& system, MinMaxAABB& bounds, bool isRoot)
{
    const Velka::GameObject* go = system.GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    // The root's transform is passed down the whole recursion, so descendants' world-space boxes
    // are converted into the root's frame, not their own. If it is null, the boxes are combined
    // unconverted.
    CombineBounds(system, transform, bounds, isRoot);
}

// Adds to count without resetting it, so the caller sets the starting value. The stop rule matches
// CombineBounds, so the count and the bounds cover the same systems.
void CountRenderedParticles(size_t& count, ParticleSystem& system, bool isRoot)
{
    if (!isRoot && HasOwnRenderer(system))
        return;
    count += system.GetParticles().array_size();
    ForEachChildSystem(system, [&](ParticleSystem& child) { CountRenderedParticles(count, child, false); });
}
