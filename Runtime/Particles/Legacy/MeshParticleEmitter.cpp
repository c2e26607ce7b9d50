/*
 * Fills the slots that ParticleEmitter::Emit has just added, placing particles on a mesh's
 * vertices or triangles and pushing them along its normals. SetupParticles reads the mesh through
 * a view that ReadMesh builds for that one call, picks a placement rule per particle and hands the
 * local point and normal to a shared finishing step. Random numbers come from one static
 * generator, reseeded on scene load, so the order of the draws decides the results.
 */
#include "Runtime/Particles/Legacy/MeshParticleEmitter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Misc/RandomGeometry.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(MeshParticleEmitter, &MeshParticleEmitter::InitializeClass, nullptr,
                                        &MeshParticleEmitter::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(MeshParticleEmitter)

Rand MeshParticleEmitter::gMeshEmitterRand(4);

namespace legacyparticles
{
// Restarts the sequence at the seed the generator is constructed with, so emission after a scene
// load does not depend on draws made before it.
void ReseedMeshEmitterRand() { MeshParticleEmitter::gMeshEmitterRand.SetSeed(4); }

// The mesh as read in place: strided float positions and normals and the
// first sub-mesh's 16-bit indices, cut to what the buffers hold.
struct MeshSource
{
    const uint8_t* positions = nullptr;
    size_t positionStride = 0;
    const uint8_t* normals = nullptr;
    size_t normalStride = 0;
    uint32_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    int topology = 0;
    bool valid = false;

    Vector3f Position(uint32_t i) const
    {
        // Copied bytewise because the stride may leave a vertex at an address not aligned for
        // Vector3f. The index must be below vertexCount, which the callers check.
        Vector3f v;
        std::memcpy(&v, positions + i * positionStride, sizeof(v));
        return v;
    }
    Vector3f Normal(uint32_t i) const
    {
        // A zero normal marks a missing one: the finishing step skips normalising it and adds no
        // normal velocity.
        if (normals == nullptr)
            return Vector3f(0, 0, 0);
        Vector3f v;
        std::memcpy(&v, normals + i * normalStride, sizeof(v));
        return v;
    }
};

bool IsFloat3(const Mesh& mesh, ShaderChannel channel)
{
    const ChannelInfo& info = mesh.GetVertexData().GetChannel(channel);
    return info.format == kChannelFormatFloat && info.dimension >= 3;
}

MeshSource ReadMesh(const Mesh* mesh)
{
    MeshSource s;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0 || !mesh->HasVertexData())
        return s;
    const SubMesh& sub = mesh->GetSubMeshes()[0];
    const uint16_t* indices = mesh->GetSubMeshBuffer16(0);
    if (sub.indexCount == 0 || indices == nullptr)
        return s;
    s.valid = true;
    s.indices = indices;
    // Two bytes an index: with 400 bytes after firstByte, a sub-mesh declaring 300 indices is cut
    // to 200.
    const size_t available = (mesh->GetIndexBuffer().size() - sub.firstByte) / 2;
    s.indexCount = uint32_t(std::min<size_t>(sub.indexCount, available));
    s.topology = sub.topology;
    // Without float positions vertexCount stays 0 while the view remains valid: vertex placement
    // then falls back to the origin, and triangle placement rejects every particle.
    if (IsFloat3(*mesh, kShaderChannelVertex))
    {
        s.positions = mesh->GetChannelPointer(kShaderChannelVertex);
        s.positionStride = mesh->GetStride(kShaderChannelVertex);
        s.vertexCount = s.positions != nullptr ? mesh->GetVertexCount() : 0;
    }
    if (s.vertexCount > 0 && IsFloat3(*mesh, kShaderChannelNormal))
    {
        s.normals = mesh->GetChannelPointer(kShaderChannelNormal);
        s.normalStride = mesh->GetStride(kShaderChannelNormal);
    }
    return s;
}

bool Degenerate(uint16_t a, uint16_t b, uint16_t c) { return a == b || b == c || a == c; }
}

int LegacyRangedRandom(Rand& r, int min, int max)
{
    if (min < max)
        return min + int(r.Get() % uint32_t(max - min));
    if (min == max)
        return min;
    // Swapped bounds count down from min and exclude max: 5 and 2 give 5, 4 or 3.
    return min - int(r.Get() % uint32_t(min - max));
}

PPtr<Mesh> GetMeshEmitterMesh(Velka::Component& emitter) { return static_cast<MeshParticleEmitter&>(emitter).GetMesh(); }

void SetMeshEmitterMesh(Velka::Component& emitter, PPtr<Mesh> mesh) { static_cast<MeshParticleEmitter&>(emitter).SetMesh(mesh); }

MeshParticleEmitter::MeshParticleEmitter(MemLabelId label, ObjectCreationMode mode) : ParticleEmitter(label, mode) {}

void MeshParticleEmitter::InitializeClass() { GlobalCallbacks::Get().didLoadScene.Register(&legacyparticles::ReseedMeshEmitterRand); }

void MeshParticleEmitter::CleanupClass() { GlobalCallbacks::Get().didLoadScene.Unregister(&legacyparticles::ReseedMeshEmitterRand); }

void MeshParticleEmitter::Reset()
{
    Super::Reset();
    m_InterpolateTriangles = false;
    m_Systematic = false;
    m_MinNormalVelocity = 0.0f;
    m_MaxNormalVelocity = 0.0f;
}

void MeshParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int firstIndex)
{
    Rand& r = gMeshEmitterRand;
    const float dt = FrameDeltaTime();
    const legacyparticles::MeshSource mesh = legacyparticles::ReadMesh(m_Mesh);
    Matrix4x4f scale;
    scale.SetIdentity();
    if (Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr)
        transform->CalculateTransformMatrixScaleDelta(scale);
    Matrix3x3f normalMatrix = rotation * Matrix3x3f(scale);
    // The inverse transpose keeps normals perpendicular to the surface under uneven scale: with a
    // scale of (2, 1, 1) and no rotation, the normal (1, 1, 0) becomes (0.5, 1, 0) before it is
    // normalised.
    normalMatrix.InvertTranspose();

    // The rest of a particle once its local point and normal are known.
    auto finish = [&](Particle& p, const Vector3f& localPoint, const Vector3f& localNormal) {
        Vector3f n = normalMatrix.MultiplyVector3(localNormal);
        if (SqrMagnitude(n) != 0.0f)
            n = Normalize(n);
        const Vector3f l = scale.MultiplyPoint3(localPoint);
        // Assigns the position outright, so the mesh offset has to be added after it.
        SetupCommonStart(r, p, velocity, dt);
        p.position += rotation.MultiplyVector3(l);
        const float u = r.GetFloat();
        const float speed = (1.0f - u) * m_MaxNormalVelocity + u * m_MinNormalVelocity;
        p.velocity = velocity + n * speed;
        const Vector3f q = RandomPointInsideUnitSphere(r);
        p.velocity += rotation.MultiplyVector3(Scale(q, rndVelocity));
        SetupCommonRotation(r, p);
        SetupCommonColorAndSize(r, p);
        m_PrivateInfo.aabb.Encapsulate(p.position);
    };
    auto vertexRule = [&](Particle& p, uint32_t i) {
        InitParticleEnergy(r, p, dt);
        finish(p, mesh.Position(i), mesh.Normal(i));
    };
    auto originRule = [&](Particle& p) {
        InitParticleEnergy(r, p, dt);
        finish(p, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    };
    // False when the corners are not all vertices of the mesh.
    auto triangleRule = [&](Particle& p, uint16_t i0, uint16_t i1, uint16_t i2) {
        if (i0 >= mesh.vertexCount || i1 >= mesh.vertexCount || i2 >= mesh.vertexCount)
            return false;
        float a = r.GetFloat();
        float b = r.GetFloat();
        // Folds the half of the unit square beyond the diagonal back into the triangle, so no
        // weight is negative and the points spread evenly: 0.8 and 0.6 become 0.2 and 0.4, leaving
        // 0.4 for the third corner.
        if (a + b > 1.0f)
        {
            a = 1.0f - a;
            b = 1.0f - b;
        }
        const float c = 1.0f - a - b;
        const Vector3f point = mesh.Position(i0) * a + mesh.Position(i1) * b + mesh.Position(i2) * c;
        const Vector3f normal = mesh.Normal(i0) * a + mesh.Normal(i1) * b + mesh.Normal(i2) * c;
        finish(p, point, normal);
        return true;
    };

    // Next slot to fill; a rejected particle's slot is used again. With firstIndex 10 and three
    // new particles, the second rejected, slots 10 and 11 are kept and the array ends at size 12.
    size_t kept = size_t(firstIndex);
    for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
    {
        Particle& p = particles[kept];
        bool emitted = true;
        if (!mesh.valid)
            originRule(p);
        else if (m_Systematic)
        {
            if (mesh.vertexCount == 0)
                originRule(p);
            else
            {
                // The index lives on across calls, so it is checked again in case the mesh now has
                // fewer vertices. Three vertices are visited as 0, 1, 2, 0.
                if (m_VertexIndex < 0 || uint32_t(m_VertexIndex) >= mesh.vertexCount)
                    m_VertexIndex = 0;
                vertexRule(p, uint32_t(m_VertexIndex));
                if (uint32_t(++m_VertexIndex) >= mesh.vertexCount)
                    m_VertexIndex = 0;
            }
        }
        else if (m_InterpolateTriangles && mesh.topology == kPrimitiveTriangles && mesh.indexCount >= 3)
        {
            // Energy is drawn before the triangle is chosen; a rejected particle has used up its
            // draws even though its slot is overwritten.
            InitParticleEnergy(r, p, dt);
            // An incomplete last triangle is ignored: 7 indices give 2 triangles.
            const int t = LegacyRangedRandom(r, 0, int(mesh.indexCount / 3));
            emitted = triangleRule(p, mesh.indices[3 * t], mesh.indices[3 * t + 1], mesh.indices[3 * t + 2]);
        }
        else if (m_InterpolateTriangles && mesh.topology == kPrimitiveTriangleStrip && mesh.indexCount >= 3)
        {
            InitParticleEnergy(r, p, dt);
            const int c = int(mesh.indexCount);
            // k is the last corner of a strip triangle, hence the lower bound of 2.
            int k = LegacyRangedRandom(r, 2, c);
            // A strip of only joints has no triangle: give up after a pass
            // over it.
            int steps = 0;
            while (legacyparticles::Degenerate(mesh.indices[k - 2], mesh.indices[k - 1], mesh.indices[k]) && steps++ < 2 * c)
                if (++k == c)
                    k = LegacyRangedRandom(r, 2, c);
            // Giving up leaves steps at 2 * c + 1, because the failing test still increments it; a
            // triangle found on the last allowed move leaves it at 2 * c and is used.
            emitted = steps <= 2 * c && triangleRule(p, mesh.indices[k - 2], mesh.indices[k - 1], mesh.indices[k]);
        }
        else if (m_InterpolateTriangles || mesh.vertexCount == 0)
            originRule(p);
        else
            vertexRule(p, uint32_t(LegacyRangedRandom(r, 0, int(mesh.vertexCount))));
        if (emitted)
            ++kept;
    }
    particles.resize_uninitialized(kept);
}
