/*
 * Runs the vertices of a skinned mesh through a PhysX cloth and writes the result back into the
 * renderer's own vertex copy. Initialize welds the mesh into particles in the root bone's frame
 * and builds the fabric and the cloth. UpdateFromSkinnedMesh then supplies pose, constraints and
 * collision spheres, Simulate steps the cloth, and ReadBackParticles overwrites the buffer
 * remembered by the update. LateUpdate feeds in accelerations and advances the weight that blends
 * skinned and simulated positions. Setters store their value with or without a live cloth, and
 * ApplySettings pushes the stored values once one exists.
 */
#include "Runtime/Physics/Cloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "External/PhysX/PxCloth.h"
#include "External/PhysX/PxPhysics.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Physics/CollisionMeshData.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Misc/Rand.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(Cloth)
IMPLEMENT_OBJECT_SERIALIZE(Cloth)

namespace
{
// Holds the components whose m_Cloth is alive: Initialize adds one after creation succeeds and
// Cleanup takes it out. The pointers are not owned; the destructor runs Cleanup, so none outlives
// its component.
std::vector<Cloth*> s_Cloths;


// Position and rotation only. The scale is left out because a PhysX pose cannot hold one;
// Initialize multiplies it into the particle positions instead.
physx::PxTransform ClothPoseOf(const Transform& t) { return ToPx(t.GetPosition(), t.GetRotation()); }
// Out-of-range values are reported and pulled to the nearer end, not rejected: 1.5 logs an error
// and becomes 1.
float ClothClamp01(float value, int context)
{
    if (value < 0.0f)
    {
        ErrorStringObject("value must be greater than or equal to 0", context);
        return 0.0f;
    }
    if (value > 1.0f)
    {
        ErrorStringObject("value must be smaller than or equal to 1", context);
        return 1.0f;
    }
    return value;
}
float ClothClampNonNegative(float value, int context)
{
    if (value < 0.0f)
    {
        ErrorStringObject("value must be greater than or equal to 0", context);
        return 0.0f;
    }
    return value;
}
} // namespace

const std::vector<Cloth*>& GetSimulatedCloths() { return s_Cloths; }

// Takes a plain Object so that the caller needs no knowledge of Cloth; any other type is ignored.
// With refresh set, the particles are written back into the same buffer at once, without waiting
// for a simulation step.
void SetClothSkinningInput(Object& cloth, const void* positions, const void* normals, const void* tangents, int stride, bool refresh)
{
    (void)tangents;
    auto* component = dynamic_cast<Cloth*>(&cloth);
    if (component == nullptr)
        return;
    component->UpdateFromSkinnedMesh(positions, normals, stride);
    if (refresh)
        component->ReadBackParticles();
}

// On false, out is left untouched.
bool GetClothWorldBounds(Object& cloth, AABB& out)
{
    const auto* component = dynamic_cast<const Cloth*>(&cloth);
    return component != nullptr && component->GetWorldBounds(out);
}

Cloth::Cloth(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Cloth::~Cloth() { Cleanup(); }

// Writes the fields directly and not through the setters, so a live cloth sees the defaults only
// when ApplySettings runs next.
void Cloth::Reset()
{
    Super::Reset();
    m_BendingStiffness = 0.0f;
    m_StretchingStiffness = 1.0f;
    m_UseTethers = m_UseGravity = true;
    m_Damping = 0.0f;
    m_ExternalAcceleration = m_RandomAcceleration = Vector3f(0, 0, 0);
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
    m_Friction = 0.5f;
    m_CollisionMassScale = 0.0f;
    m_UseContinuousCollision = m_UseVirtualParticles = true;
    m_SolverFrequency = 120;
    m_SleepThreshold = 0.1f;
    // An initialized cloth keeps one entry per particle, all unconstrained.
    m_Coefficients.clear();
    m_Coefficients.resize_initialized(static_cast<size_t>(m_ParticleCount), ClothConstrainCoefficients{});
    m_CapsuleColliders.clear();
    m_SphereColliders.clear();
}

// Looked up on each call and not cached, so a renderer that was removed shows up as null.
SkinnedMeshRenderer* Cloth::GetRenderer() const
{
    if (GetGameObjectPtr() == nullptr)
        return nullptr;
    return static_cast<SkinnedMeshRenderer*>(GetGameObject().QueryComponentImplementation(CLASS_ID(SkinnedMeshRenderer)));
}

// Dereferences the renderer unchecked: call it only after GetRenderer has returned non-null.
Transform& Cloth::GetRootBone() const { return GetRenderer()->GetActualRootBone(); }

// Destroys the PhysX side and detaches from the renderer, and can be called again when nothing is
// left. The coefficients are kept on purpose, so that Initialize can reuse them for the same mesh.
void Cloth::Cleanup()
{
    if (m_Cloth != nullptr)
    {
        // The fabric has to be fetched while the cloth still exists, and it is released second
        // because the cloth refers to it. Initialize makes one fabric per cloth, so both go
        // together.
        physx::PxClothFabric* fabric = m_Cloth->getFabric();
        m_Cloth->release();
        if (fabric != nullptr)
            fabric->release();
        m_Cloth = nullptr;
        s_Cloths.erase(std::remove(s_Cloths.begin(), s_Cloths.end(), this), s_Cloths.end());
    }
    // Another cloth may have taken over the renderer in the meantime; its link must not be cut.
    if (SkinnedMeshRenderer* renderer = GetRenderer(); renderer != nullptr && renderer->GetCloth() == this)
        renderer->SetCloth(nullptr);
    m_ParticleCount = m_VertexCount = 0;
    // These point into the renderer's buffer and are not freed here.
    m_OutVertices = m_OutNormals = nullptr;
}

void Cloth::RecomputeNormals()
{
    m_Normals.resize_uninitialized(m_Positions.size());
    std::fill(m_Normals.begin(), m_Normals.end(), Vector3f(0, 0, 0));
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        const uint16_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        // The cross product is left unnormalized, so larger triangles weigh more in a shared
        // vertex. A right triangle with legs 2 and 1 adds a vector of length 2, one with legs 1
        // and 1 a vector of length 1.
        const Vector3f n = Cross(m_Positions[b] - m_Positions[a], m_Positions[c] - m_Positions[a]);
        m_Normals[a] += n;
        m_Normals[b] += n;
        m_Normals[c] += n;
    }
    for (Vector3f& n : m_Normals)
    {
        const float length = Magnitude(n);
        // A particle without triangles, or whose contributions cancel out, gets a zero normal
        // instead of a division by almost zero.
        n = length > 0.00001f ? n / length : Vector3f(0, 0, 0);
    }
}

// Rebuilds everything from the renderer's current mesh. Each early return leaves m_Cloth null,
// which the other methods treat as "no cloth".
void Cloth::Initialize()
{
    // Taken before Cleanup zeroes it, so coefficients of an unchanged mesh survive.
    const int previousVertexCount = m_VertexCount;
    Cleanup();
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (renderer == nullptr)
    {
        ErrorStringObject("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", GetInstanceID());
        return;
    }
    // Done before the mesh is checked, so the renderer stays linked to this component even if one
    // of the later steps gives up.
    renderer->SetCloth(this);
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    Transform& root = GetRootBone();
    m_RootPosition = root.GetPosition();
    // Loaded coefficients name no mesh yet: they are kept for the first one.
    const bool otherMesh = !m_CoefficientsMesh.IsNull() && m_CoefficientsMesh != PPtr<Mesh>(mesh);
    // Coefficients are per particle and mean nothing on another mesh. The second test catches the
    // same mesh object whose vertex count has changed: 100 vertices before and 120 now drops them,
    // while a previous count of 0 (no earlier setup) keeps loaded ones.
    if (otherMesh || (previousVertexCount != 0 && int(mesh->GetVertexCount()) != previousVertexCount))
    {
        dynamic_array<ClothConstrainCoefficients>().swap(m_Coefficients);
    }
    m_CoefficientsMesh = mesh;

    // Particles are named by 16-bit indices, so larger meshes cannot be cloth.
    CollisionMeshTriangles welded;
    if (mesh->GetVertexCount() > physx::PX_CLOTH_MAX_16BIT_PARTICLES || !ExtractCollisionTriangles(*mesh, welded) ||
        welded.vertices.size() > physx::PX_CLOTH_MAX_16BIT_PARTICLES)
    {
        ErrorStringObject("Cannot initialize Cloth: Unable to extract collision mesh", GetInstanceID());
        return;
    }
    // From here on there are two index spaces: mesh vertices and welded particles.
    // m_VertexToParticle leads from the first to the second; if vertices 3 and 9 weld into
    // particle 2, both follow particle 2 and no seam opens between them.
    m_ParticleCount = int(welded.vertices.size());
    m_VertexCount = int(mesh->GetVertexCount());
    m_VertexToParticle.assign(welded.remap.begin(), welded.remap.end());
    m_Triangles.assign(welded.indices.begin(), welded.indices.end());
    for (size_t t = 0; t + 2 < m_Triangles.size();)
    {
        const uint16_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        // Welding can collapse a triangle onto two or fewer particles. It is overwritten with the
        // last triangle and the list is cut by three, and t stays put so that the moved triangle
        // is tested as well. With 12 indices and a collapsed triangle at 3, indices 9 to 11 move
        // to 3 to 5 and the size becomes 9.
        if (a == b || b == c || a == c)
        {
            const size_t last = m_Triangles.size() - 3;
            std::copy(m_Triangles.begin() + last, m_Triangles.end(), m_Triangles.begin() + t);
            m_Triangles.resize_uninitialized(last);
        }
        else
            t += 3;
    }
    m_Positions.assign(welded.vertices.begin(), welded.vertices.end());
    RecomputeNormals();

    PhysicsManager* manager = GetPhysicsManagerPtr();
    physx::PxScene* scene = manager != nullptr ? manager->GetClothScene() : nullptr;
    const Vector3f worldGravity = scene != nullptr ? FromPx(scene->getGravity()) : Vector3f(0, 0, 0);
    // The particles live in the root's frame, so the fabric needs gravity in that frame too; it
    // uses the direction to tell vertical from horizontal threads.
    m_Gravity = RotateVectorByQuat(Inverse(root.GetRotation()), worldGravity);

    // Entries that survived are kept and new ones get the default, so the loops below can index by
    // particle.
    m_Coefficients.resize_initialized(size_t(m_ParticleCount), ClothConstrainCoefficients{});
    // The cloth's pose carries no scale, so the root's scale is multiplied into the rest positions
    // here.
    const Matrix3x3f scale = root.GetWorldScale();
    for (Vector3f& p : m_Positions)
        p = scale.MultiplyPoint3(p);

    std::vector<physx::PxClothParticle> particles(static_cast<size_t>(m_ParticleCount));
    m_HasFixedParticles = false;
    bool anyFree = false;
    for (int k = 0; k < m_ParticleCount; ++k)
    {
        particles[k].pos = ToPx(m_Positions[k]);
        // An inverse weight of 0 means infinite mass: a particle with maxDistance 0 is pinned to
        // its skinned position, and any positive distance leaves it free.
        particles[k].invWeight = m_Coefficients[k].maxDistance > 0.0f ? 1.0f : 0.0f;
        m_HasFixedParticles |= particles[k].invWeight == 0.0f;
        anyFree |= particles[k].invWeight == 1.0f;
    }
    // An empty mesh ends here too, which is what makes particles[0] below valid.
    if (!anyFree)
    {
        LogString("All cloth particles are fixed so the Cloth component is not initialized");
        return;
    }
    physx::PxPhysics* physics = GetPhysicsSDK();
    physx::PxClothMeshDesc desc;
    desc.points.data = particles.data();
    desc.points.stride = sizeof(physx::PxClothParticle);
    desc.points.count = physx::PxU32(particles.size());
    // Positions and weights sit in the same array, so both descriptions step by the size of a
    // whole particle.
    desc.invMasses.data = &particles[0].invWeight;
    desc.invMasses.stride = sizeof(physx::PxClothParticle);
    desc.invMasses.count = physx::PxU32(particles.size());
    desc.triangles.data = m_Triangles.data();
    // Three 16-bit indices per triangle, in line with the flag set below.
    desc.triangles.stride = 6;
    desc.triangles.count = physx::PxU32(m_Triangles.size() / 3);
    desc.flags = physx::PxMeshFlag::e16_BIT_INDICES;
    physx::PxClothFabric* fabric = physics != nullptr ? physx::PxClothFabricCreate(*physics, desc, ToPx(m_Gravity), true) : nullptr;
    if (fabric == nullptr)
    {
        ErrorStringObject("Cannot initialize Cloth: Could not create PhysX PxClothFabric", GetInstanceID());
        return;
    }
    m_Cloth = physx::PxCloth::create(physx::PxTransform(physx::PxIdentity), *fabric, particles.data(), 0);
    if (m_Cloth == nullptr)
    {
        // No cloth holds the fabric yet, so Cleanup would never reach it.
        fabric->release();
        ErrorStringObject("Cannot initialize Cloth: Could not create PhysX PxClothFabric", GetInstanceID());
        return;
    }
    // Placed after the last failure exit, because Cleanup removes the entry only when m_Cloth is
    // set.
    s_Cloths.push_back(this);
    SetupColliders();
    m_Cloth->userData = this;
    // Nothing can be read back until the next UpdateFromSkinnedMesh supplies a buffer.
    m_OutVertices = m_OutNormals = nullptr;
    m_OutStride = 0;
    UpdateWorldBounds();
    ApplySettings();
}

bool Cloth::GetWorldBounds(AABB& out) const
{
    if (m_Cloth == nullptr)
        return false;
    out = m_WorldBounds;
    return true;
}

void Cloth::UpdateWorldBounds()
{
    if (m_Cloth == nullptr)
        return;
    const physx::PxBounds3 b = m_Cloth->getWorldBounds(1.0f);
    // Turns corners into centre and half size: on one axis, 2 and 6 become centre 4 and extent 2.
    m_WorldBounds = AABB(FromPx((b.minimum + b.maximum) * 0.5f), FromPx((b.maximum - b.minimum) * 0.5f));
}

// Sends the stored settings through their setters again, which also clamps values that came from a
// file. External and random acceleration and the velocity scale are absent because LateUpdate
// reads them directly.
void Cloth::ApplySettings()
{
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    if (m_Cloth != nullptr)
    {
        physx::PxClothTetherConfig tether;
        // Tethers limit how far a free particle may get from the fixed ones, so they are switched
        // off when none is fixed. m_HasFixedParticles must therefore be set before this runs.
        tether.stiffness = m_UseTethers && m_HasFixedParticles ? 1.0f : 0.0f;
        tether.stretchLimit = 1.0f;
        m_Cloth->setTetherConfig(tether);
    }
    SetUseGravity(m_UseGravity);
    SetDamping(m_Damping);
    SetWorldAccelerationScale(m_WorldAccelerationScale);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    SetUseContinuousCollision(m_UseContinuousCollision);
    ApplyVirtualParticles();
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

void Cloth::SetBendingStiffness(float value)
{
    m_BendingStiffness = ClothClamp01(value, GetInstanceID());
    if (m_Cloth == nullptr)
        return;
    // The config is read, changed and written back so that its other values survive.
    physx::PxClothStretchConfig config = m_Cloth->getStretchConfig(physx::PxClothFabricPhaseType::eBENDING);
    config.stiffness = m_BendingStiffness;
    m_Cloth->setStretchConfig(physx::PxClothFabricPhaseType::eBENDING, config);
}

void Cloth::SetStretchingStiffness(float value)
{
    if (value <= 0.0f)
    {
        ErrorStringObject("value must be greater than 0", GetInstanceID());
        value = 0.0f;
    }
    else if (value > 1.0f)
    {
        ErrorStringObject("value must be smaller than or equal to 1", GetInstanceID());
        value = 1.0f;
    }
    m_StretchingStiffness = value;
    if (m_Cloth == nullptr)
        return;
    // Stretching covers the vertical and horizontal threads; bending has its own phase and setter.
    for (auto phase : {physx::PxClothFabricPhaseType::eVERTICAL, physx::PxClothFabricPhaseType::eHORIZONTAL})
    {
        physx::PxClothStretchConfig config = m_Cloth->getStretchConfig(phase);
        config.stiffness = value;
        m_Cloth->setStretchConfig(phase, config);
    }
}

void Cloth::SetDamping(float value)
{
    m_Damping = ClothClamp01(value, GetInstanceID());
    if (m_Cloth != nullptr)
        m_Cloth->setDampingCoefficient(physx::PxVec3(m_Damping, m_Damping, m_Damping));
}

void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value;
    if (m_Cloth != nullptr)
        m_Cloth->setGravityEnabled(value);
}

void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    // An unchanged value does not mark the cloth dirty, so a script that sets the same
    // acceleration every frame does not keep waking a sleeping cloth.
    if (value == m_ExternalAcceleration)
        return;
    m_ExternalAcceleration = value;
    m_Dirty = true;
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    if (value == m_RandomAcceleration)
        return;
    m_RandomAcceleration = value;
    m_Dirty = true;
}

void Cloth::SetWorldVelocityScale(float value)
{
    if (value == m_WorldVelocityScale)
        return;
    m_WorldVelocityScale = value;
    m_Dirty = true;
}

void Cloth::SetWorldAccelerationScale(float value)
{
    m_WorldAccelerationScale = value;
    if (m_Cloth != nullptr)
        m_Cloth->setInertiaScale(value);
}

void Cloth::SetFriction(float value)
{
    m_Friction = ClothClamp01(value, GetInstanceID());
    if (m_Cloth != nullptr)
        m_Cloth->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    m_CollisionMassScale = ClothClampNonNegative(value, GetInstanceID());
    if (m_Cloth != nullptr)
        m_Cloth->setCollisionMassScale(m_CollisionMassScale);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value;
    if (m_Cloth != nullptr)
        m_Cloth->setClothFlag(physx::PxClothFlag::eSWEPT_CONTACT, value);
}

void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    ApplyVirtualParticles();
}

// Adds one extra collision point at the centre of each triangle, so that small colliders are less
// likely to slip between the real particles.
void Cloth::ApplyVirtualParticles()
{
    if (m_Cloth == nullptr)
        return;
    const physx::PxVec3 weights(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
    if (!m_UseVirtualParticles)
    {
        // A count of zero removes the virtual particles set earlier.
        m_Cloth->setVirtualParticles(0, nullptr, 1, &weights);
        return;
    }
    const size_t count = m_Triangles.size() / 3;
    std::vector<physx::PxU32> indices(count * 4);
    for (size_t t = 0; t < count; ++t)
    {
        indices[t * 4] = m_Triangles[t * 3];
        indices[t * 4 + 1] = m_Triangles[t * 3 + 1];
        indices[t * 4 + 2] = m_Triangles[t * 3 + 2];
        // Each entry is three particle indices plus an index into the weight table. The table has
        // the single row of thirds, so the last is 0: triangle (4, 7, 9) becomes 4, 7, 9, 0.
        indices[t * 4 + 3] = 0;
    }
    m_Cloth->setVirtualParticles(physx::PxU32(count), indices.data(), 1, &weights);
}

void Cloth::SetSolverFrequency(uint32_t value)
{
    if (value == 0)
    {
        ErrorStringObject("value must be greater than or equal to 1", GetInstanceID());
        value = 1;
    }
    m_SolverFrequency = value;
    if (m_Cloth != nullptr)
        m_Cloth->setSolverFrequency(float(value));
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = ClothClampNonNegative(value, GetInstanceID());
    if (m_Cloth != nullptr)
        m_Cloth->setSleepLinearVelocity(m_SleepThreshold);
}

void Cloth::SetCoefficients(const ClothConstrainCoefficients* values, size_t count)
{
    // The expected count is that of the welded particles, which can be lower than the mesh's
    // vertex count.
    if (count != m_Coefficients.size())
    {
        ErrorStringObject("Number of coefficients must match number of vertices!", GetInstanceID());
        return;
    }
    // The new distances reach the constraints with the next UpdateFromSkinnedMesh. Which particles
    // are pinned is decided in Initialize.
    std::copy(values, values + count, m_Coefficients.begin());
}

void Cloth::SetCapsuleColliders(const std::vector<PPtr<CapsuleCollider>>& colliders)
{
    m_CapsuleColliders = colliders;
    SetupColliders();
}

void Cloth::SetSphereColliders(const std::vector<SpherePair>& colliders)
{
    m_SphereColliders = colliders;
    SetupColliders();
}

// Builds the sphere list and the capsules that name its entries by index. Unique spheres come
// first, then two end spheres per capsule collider, and ComputeCollisionSpheres fills the list in
// that same order. The two must be changed together.
void Cloth::SetupColliders()
{
    if (m_Cloth == nullptr)
        return;
    m_ConnectedColliders.clear();
    std::vector<std::pair<physx::PxU32, physx::PxU32>> capsules;
    // Returns the sphere's index in the list, adding it on first use, or -1 when there is no
    // collider. Pairs (A, B) and (B, C) therefore give three spheres and the capsules (0, 1) and
    // (1, 2).
    auto append = [&](const PPtr<SphereCollider>& collider) -> int {
        if (collider.IsNull() || static_cast<SphereCollider*>(collider) == nullptr)
            return -1;
        const int id = collider.GetInstanceID();
        auto found = std::find(m_ConnectedColliders.begin(), m_ConnectedColliders.end(), id);
        if (found != m_ConnectedColliders.end())
            return int(found - m_ConnectedColliders.begin());
        m_ConnectedColliders.push_back(id);
        return int(m_ConnectedColliders.size()) - 1;
    };
    for (const SpherePair& pair : m_SphereColliders)
    {
        const int first = append(pair.first);
        const int second = append(pair.second);
        // A pair with one sphere missing, or the same sphere twice, still collides as a single
        // sphere but forms no capsule.
        if (first >= 0 && second >= 0 && first != second)
            capsules.emplace_back(physx::PxU32(first), physx::PxU32(second));
    }
    // With 3 unique spheres, the first capsule collider gets indices 3 and 4 and the second 5 and
    // 6.
    physx::PxU32 next = physx::PxU32(m_ConnectedColliders.size());
    for (const PPtr<CapsuleCollider>& capsule : m_CapsuleColliders)
        if (static_cast<CapsuleCollider*>(capsule) != nullptr)
        {
            capsules.emplace_back(next, next + 1);
            next += 2;
        }
    ComputeCollisionSpheres();
    std::vector<physx::PxClothCollisionSphere> spheres(m_CollisionSpheres.size());
    for (size_t i = 0; i < spheres.size(); ++i)
        spheres[i] = {ToPx(m_CollisionSpheres[i].first), m_CollisionSpheres[i].second};
    m_Cloth->setCollisionSpheres(spheres.data(), physx::PxU32(spheres.size()));
    // Earlier capsules would name spheres of the old list, and pile up with every setter call.
    while (m_Cloth->getNbCollisionCapsules() != 0)
        m_Cloth->removeCollisionCapsule(m_Cloth->getNbCollisionCapsules() - 1);
    for (const auto& [a, b] : capsules)
        m_Cloth->addCollisionCapsule(a, b);
}

void Cloth::ComputeCollisionSpheres()
{
    m_CollisionSpheres.clear();
    if (GetRenderer() == nullptr)
        return;
    // The matrix has no scale because the particles and the radii already include it; a scaled
    // matrix would apply it twice.
    const Matrix4x4f toRoot = GetRootBone().GetWorldToLocalMatrixNoScale();
    for (int id : m_ConnectedColliders)
    {
        PPtr<SphereCollider> ptr;
        ptr.SetInstanceID(id);
        if (const SphereCollider* sphere = ptr)
            m_CollisionSpheres.emplace_back(toRoot.MultiplyPoint3(sphere->GetWorldCenter()), sphere->GetScaledRadius());
    }
    for (const PPtr<CapsuleCollider>& ptr : m_CapsuleColliders)
        if (const CapsuleCollider* capsule = ptr)
        {
            const CapsuleDimensions d = capsule->GetScaledDimensions();
            const Matrix4x4f frame = capsule->GetWorldMatrix();
            // The two ends lie on the frame's x axis, half the cylinder's length from the middle:
            // a length of 2 puts them at +1 and -1.
            for (float sign : {1.0f, -1.0f})
                m_CollisionSpheres.emplace_back(toRoot.MultiplyPoint3(frame.MultiplyPoint3(Vector3f(sign * d.cylinderLength / 2, 0, 0))),
                                                d.radius);
        }
}

// Hands one frame of skinned vertices to the cloth, first rebuilding it if the mesh has changed.
// The buffer is also remembered as the place ReadBackParticles writes to, so it has to stay valid
// until then.
void Cloth::UpdateFromSkinnedMesh(const void* positions, const void* normals, int stride)
{
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (renderer == nullptr)
        return;
    Mesh* mesh = renderer->GetMesh();
    // A coefficient array of another length (a load, a reset) is rebuilt too.
    if (mesh == nullptr || m_CoefficientsMesh != PPtr<Mesh>(mesh) || int(mesh->GetVertexCount()) != m_VertexCount ||
        m_Coefficients.size() != static_cast<size_t>(m_ParticleCount))
        Initialize();
    if (m_Cloth == nullptr || positions == nullptr || stride <= 0)
        return;
    Transform& root = GetRootBone();
    // A target pose, unlike the global pose set further down, lets the cloth feel the root's
    // motion as inertia during the next step.
    m_Cloth->setTargetPose(ClothPoseOf(root));
    const auto* bytes = static_cast<const uint8_t*>(positions);
    auto position = [&](int i) {
        Vector3f v;
        std::memcpy(&v, bytes + size_t(i) * size_t(stride), sizeof v);
        return v;
    };
    // After a teleport, or while the world is not playing, the particles snap to the skinned
    // shape. Current and previous positions are set alike, which leaves no velocity, and the
    // global pose is moved without inertia. Copying the old particles first keeps their inverse
    // weights.
    if (m_Teleport || !IsWorldPlaying())
    {
        m_Teleport = false;
        if (physx::PxClothParticleData* data = m_Cloth->lockParticleData(physx::PxDataAccessFlag::eREADABLE))
        {
            std::vector<physx::PxClothParticle> particles(data->particles, data->particles + m_ParticleCount);
            data->unlock();
            for (int i = 0; i < m_VertexCount; ++i)
                particles[m_VertexToParticle[i]].pos = ToPx(position(i));
            m_Cloth->setParticles(particles.data(), particles.data());
        }
        m_Cloth->setGlobalPose(ClothPoseOf(root));
        m_Cloth->clearInterpolation();
    }
    const Vector3f lossy = root.GetWorldScaleLossy();
    // One factor has to serve for a radius, so the axes are averaged: a scale of (2, 1, 3) gives
    // 2.
    const float s = (lossy.x + lossy.y + lossy.z) / 3.0f;

    std::vector<physx::PxClothParticleMotionConstraint> motion(static_cast<size_t>(m_ParticleCount));
    bool used = false;
    for (int i = 0; i < m_VertexCount; ++i)
    {
        const int k = m_VertexToParticle[i];
        float radius = m_Coefficients[k].maxDistance;
        // FLT_MAX stands for "no limit" and is left unscaled, since a larger scale would overflow
        // it to infinity.
        if (radius < FLT_MAX)
        {
            radius *= s;
            used = true;
        }
        motion[k] = {ToPx(position(i)), radius};
    }
    // When no particle is limited, the constraints are cleared to save work. While fading they are
    // set regardless, because ReadBackParticles takes the skinned positions from their centres.
    if (used || m_Weight != 1.0f)
        m_Cloth->setMotionConstraints(motion.data());
    else if (m_Cloth->getNbMotionConstraints() != 0)
        m_Cloth->setMotionConstraints(nullptr);

    bool separationUsed = false;
    if (normals != nullptr)
    {
        const auto* normalBytes = static_cast<const uint8_t*>(normals);
        const float e = Magnitude(mesh->GetBounds().GetExtent());
        std::vector<physx::PxClothParticleSeparationConstraint> separation(static_cast<size_t>(m_ParticleCount));
        for (int i = 0; i < m_VertexCount; ++i)
        {
            const int k = m_VertexToParticle[i];
            Vector3f n;
            std::memcpy(&n, normalBytes + size_t(i) * size_t(stride), sizeof n);
            // Each particle is kept out of a sphere behind the surface. With maxDistance 0.5,
            // collisionSphereDistance 0.1 and scale 1, r is 1 and the centre lies 1.1 behind the
            // vertex, so the sphere's front is 0.1 behind it. The mesh extent caps r, so an
            // unlimited maxDistance still yields a finite sphere.
            float r = std::min(2.0f * m_Coefficients[k].maxDistance, e);
            const float d = m_Coefficients[k].collisionSphereDistance + r;
            if (d < FLT_MAX)
            {
                r *= s;
                separationUsed = true;
            }
            separation[k] = {ToPx(position(i) - n * d), r};
        }
        if (separationUsed)
            m_Cloth->setSeparationConstraints(separation.data());
    }
    if (!separationUsed && m_Cloth->getNbSeparationConstraints() != 0)
        m_Cloth->setSeparationConstraints(nullptr);

    // The renderer's own copy: the read-back overwrites it in place.
    m_OutVertices = const_cast<uint8_t*>(bytes);
    m_OutNormals = normals != nullptr ? const_cast<uint8_t*>(static_cast<const uint8_t*>(normals)) : nullptr;
    m_OutStride = stride;
    // Colliders move relative to the root, so the spheres are computed anew on each update; the
    // capsules keep naming them by index.
    ComputeCollisionSpheres();
    if (!m_CollisionSpheres.empty())
    {
        std::vector<physx::PxClothCollisionSphere> spheres(m_CollisionSpheres.size());
        for (size_t i = 0; i < spheres.size(); ++i)
            spheres[i] = {ToPx(m_CollisionSpheres[i].first), m_CollisionSpheres[i].second};
        m_Cloth->setCollisionSpheres(spheres.data(), physx::PxU32(spheres.size()));
    }
}

void Cloth::Simulate(float dt)
{
    if (m_Cloth == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    m_Cloth->simulate(dt, ToPx(manager != nullptr ? manager->GetGravity() : Vector3f(0, 0, 0)));
}

// Writes the simulated particles over the skinned vertices and rebuilds the normals from them.
void Cloth::ReadBackParticles()
{
    // The output is the renderer's own copy: a renderer gone or no longer
    // driven by this cloth owns no buffer to write into.
    const SkinnedMeshRenderer* renderer = GetRenderer();
    if (m_OutVertices == nullptr || m_Cloth == nullptr || renderer == nullptr || renderer->GetCloth() != this)
        return;
    physx::PxClothParticleData* data = m_Cloth->lockParticleData(physx::PxDataAccessFlag::eREADABLE);
    if (data == nullptr)
        return;
    std::vector<physx::PxClothParticleMotionConstraint> centres;
    const float w = m_Weight;
    if (w != 1.0f && m_Cloth->getNbMotionConstraints() != 0)
    {
        centres.resize(m_Cloth->getNbMotionConstraints());
        m_Cloth->getMotionConstraints(centres.data());
    }
    for (int i = 0; i < m_VertexCount; ++i)
    {
        const int k = m_VertexToParticle[i];
        Vector3f p = FromPx(data->particles[k].pos);
        // The constraint centres are the skinned positions, so at weight 0.25 a vertex is a
        // quarter simulated and three quarters skinned.
        if (!centres.empty())
            p = p * w + FromPx(centres[k].pos) * (1.0f - w);
        m_Positions[k] = p;
        std::memcpy(m_OutVertices + size_t(i) * size_t(m_OutStride), &p, sizeof p);
    }
    if (m_OutNormals != nullptr)
    {
        // Relies on m_Positions having been refreshed by the loop above.
        RecomputeNormals();
        for (int i = 0; i < m_VertexCount; ++i)
            std::memcpy(m_OutNormals + size_t(i) * size_t(m_OutStride), &m_Normals[m_VertexToParticle[i]], sizeof(Vector3f));
    }
    // Every path after a successful lock must get here; a new early return above would leave the
    // data locked.
    data->unlock();
    UpdateWorldBounds();
}

void Cloth::LateUpdate()
{
    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    if (m_Cloth != nullptr && GetRenderer() != nullptr)
    {
        Vector3f a = m_ExternalAcceleration;
        Rand& rand = GetScriptingRand();
        a.x += RandomFloatBetween(rand, -m_RandomAcceleration.x, m_RandomAcceleration.x);
        a.y += RandomFloatBetween(rand, -m_RandomAcceleration.y, m_RandomAcceleration.y);
        a.z += RandomFloatBetween(rand, -m_RandomAcceleration.z, m_RandomAcceleration.z);
        const Vector3f p = GetRootBone().GetPosition();
        if (m_HasFixedParticles && time != nullptr)
        {
            // Old minus new position points against the motion, and the drag grows with the square
            // of the speed. A root that moves 0.1 along x at 50 frames per second gives v = -5,
            // and a scale of 0.5 adds -12.5.
            const Vector3f v = (m_RootPosition - p) * time->GetInvDeltaTime();
            a += v * Magnitude(v) * m_WorldVelocityScale;
        }
        m_RootPosition = p;
        m_Cloth->setExternalAcceleration(ToPx(a));
    }
    if (m_Weight != m_TargetWeight)
    {
        // A fade time of 0 jumps to the target and avoids the division. Otherwise a step of 0.02 s
        // with a fade time of 0.1 changes the weight by 0.2, and min and max stop it exactly on
        // the target, which the comparisons here depend on.
        if (m_FadeTime == 0.0f)
            m_Weight = m_TargetWeight;
        else if (m_Weight < m_TargetWeight)
            m_Weight = std::min(m_TargetWeight, m_Weight + dt / m_FadeTime);
        else
            m_Weight = std::max(m_TargetWeight, m_Weight - dt / m_FadeTime);
        // The end of a fade-out is where the component really becomes disabled; SetEnabledFading
        // only sets the target.
        if (m_Weight == 0.0f && m_TargetWeight == 0.0f)
            SetEnabled(false);
    }
    // A changed acceleration wakes the cloth, but not while ChangePauseCount holds it asleep.
    if (m_Cloth != nullptr && m_Dirty && !m_PutToSleep)
        m_Cloth->wakeUp();
    m_Dirty = false;
}

// Moves the cloth along with the root as if it had always been there: the pose jumps without
// inertia, and the stored position keeps LateUpdate from seeing a velocity.
void Cloth::ClearTransformMotion()
{
    if (m_Cloth == nullptr || GetRenderer() == nullptr)
        return;
    m_Cloth->setGlobalPose(ClothPoseOf(GetRootBone()));
    m_RootPosition = GetRootBone().GetPosition();
}

void Cloth::ChangePauseCount(int delta)
{
    // Counted even without a cloth, so the calls made by SetEnabled stay balanced.
    m_PauseCount += delta;
    if (m_Cloth == nullptr)
        return;
    if (m_PauseCount > 0 && !m_Cloth->isSleeping())
    {
        // Records that the sleep was forced; a cloth that had already come to rest by itself is
        // not marked.
        m_PutToSleep = true;
        m_Cloth->putToSleep();
    }
    else if (m_PutToSleep)
    {
        m_PutToSleep = false;
        m_Cloth->wakeUp();
    }
}

void Cloth::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    Super::SetEnabled(enabled);
    if (enabled)
    {
        ChangePauseCount(-1);
        // Starts fully skinned and fades to simulated over 0.1 seconds, and teleports first,
        // because the particles are stale after the time spent disabled.
        m_Weight = 0.0f;
        m_TargetWeight = 1.0f;
        m_FadeTime = 0.1f;
        m_Teleport = true;
        if (SkinnedMeshRenderer* renderer = GetRenderer())
        {
            renderer->SetCloth(this);
            m_RootPosition = GetRootBone().GetPosition();
        }
    }
    else
    {
        ChangePauseCount(1);
        if (SkinnedMeshRenderer* renderer = GetRenderer(); renderer != nullptr && renderer->GetCloth() == this)
            renderer->SetCloth(nullptr);
    }
}

void Cloth::SetEnabledFading(bool enabled, float fadeTime)
{
    if (enabled)
    {
        if (!GetEnabled())
            SetEnabled(true);
        m_TargetWeight = 1.0f;
    }
    else
        m_TargetWeight = 0.0f;
    // Assigned last, because SetEnabled puts in its own fade time of 0.1.
    m_FadeTime = fadeTime;
}

void Cloth::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Clamps the loaded values and updates a cloth that already exists; a new one gets them at the
    // end of Initialize.
    ApplySettings();
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        Cleanup();
    else if (m_Cloth != nullptr)
        m_Dirty = true;
    else
        Initialize();
    if (GetEnabled())
        m_PauseCount = 0;
    else
    {
        m_PauseCount = 0;
        // Runs after Initialize, so that a cloth built for a disabled component is put to sleep at
        // once.
        ChangePauseCount(1);
    }
}

void Cloth::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // The cloth is destroyed, not paused; AwakeFromLoad builds it again, with the coefficients
    // that Cleanup left in place.
    Cleanup();
}

void Cloth::AddToManager() { GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, -1); }

void Cloth::RemoveFromManager() { BaseBehaviourManager::RemoveBehaviour(m_LateUpdateNode); }
