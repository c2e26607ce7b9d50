/*
 * Gives particles a start offset and a direction drawn from a shape, and computes the box they can
 * reach. For mesh shapes AwakeFromLoad must run first: it resolves the mesh, builds the vertex,
 * triangle and area-sum caches and seeds the generator, and Start then samples those caches
 * through SampleMesh. Start takes its draws from the one generator m_Random, so adding, removing
 * or reordering a draw changes what a given seed produces. CalculateProceduralBounds draws nothing
 * but repeats the shape cases of Start, so the two must change together.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ShapeCollisionModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Serialize/Misc/RandomGeometry.h"

namespace
{
// Works in double and rounds to float once at the end; 90 degrees gives about 1.5708.
float DegreesToRadians(float degrees) { return float(double(degrees) / 360.0 * 2.0 * 3.1415927410125732); }

// Vectors no longer than 0.00001 become zero, which avoids dividing by a vanishing length. In
// Start a zero direction therefore gives a zero velocity.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// Dividing by the length again takes out rounding error, so the point lies on the rim as closely
// as float allows.
Vector2f RimPoint(Rand& r)
{
    const Vector2f p = RandomPointOnUnitCircle(r);
    const float length = std::sqrt(p.x * p.x + p.y * p.y);
    return length > 0.00001f ? Vector2f(p.x / length, p.y / length) : Vector2f(0.0f, 0.0f);
}
}

Vector3f RandomPointInsideBox(Rand& r, const Vector3f& e)
{
    Vector3f p;
    float t = r.GetFloat();
    // Each axis runs from +e at t = 0 to -e at t = 1: e = 2 and t = 0.25 give 1.5 - 0.5 = 1.
    p.z = e.z * (1.0f - t) + (-e.z) * t;
    t = r.GetFloat();
    p.y = e.y * (1.0f - t) + (-e.y) * t;
    t = r.GetFloat();
    p.x = e.x * (1.0f - t) + (-e.x) * t;
    return p;
}

Vector3f RandomBarycentricCoordinates(Rand& r)
{
    float a = r.GetFloat();
    float b = r.GetFloat();
    // Two draws cover a square, twice the triangle wanted. Points beyond the diagonal are mirrored
    // back, which keeps the spread even and the third weight from going negative: (0.8, 0.7)
    // becomes (0.2, 0.3) with 0.5 left over.
    if (a + b > 1.0f)
    {
        a = 1.0f - a;
        b = 1.0f - b;
    }
    return Vector3f(a, b, 1.0f - a - b);
}

Vector3f RandomBarycentricOnEdge(Rand& r)
{
    // Starts from a point inside the triangle, then removes one corner's weight and gives half of
    // it to each of the other two, so the sum stays 1. In case 0 the weights (0.2, 0.3, 0.5)
    // become (0, 0.4, 0.6).
    const Vector3f w = RandomBarycentricCoordinates(r);
    const float g = w.x, h = w.y, l = w.z;
    switch (r.Get() % 3u)
    {
    case 0: return Vector3f(0.0f, h + g / 2.0f, l + g / 2.0f);
    case 1: return Vector3f(g + h / 2.0f, 0.0f, l + h / 2.0f);
    default: return Vector3f(g + l / 2.0f, h + l / 2.0f, 0.0f);
    }
}

// Indices are not checked here; the caller must have removed those beyond the vertex data, as
// BuildMeshCache does.
float ComputeTriangleAreas(size_t triangleCount, ShapeTriangle* out, const uint8_t* positions, size_t positionStride,
                           const uint16_t* indices)
{
    float total = 0.0f;
    for (size_t t = 0; t < triangleCount; ++t)
    {
        const uint16_t* tri = indices + t * 3;
        Vector3f p[3];
        // The stride is in bytes and the vertex data is raw, so positions are copied out and no
        // alignment is assumed.
        for (int k = 0; k < 3; ++k)
            std::memcpy(&p[k], positions + size_t(tri[k]) * positionStride, sizeof(Vector3f));
        // The cross product's length is the area of the parallelogram on the two edges:
        // perpendicular edges of 3 and 4 give 12, halved to 6.
        const float area = Magnitude(Cross(p[1] - p[0], p[2] - p[0])) * 0.5f;
        out[t].area = area;
        out[t].indices[0] = tri[0];
        out[t].indices[1] = tri[1];
        out[t].indices[2] = tri[2];
        total += area;
    }
    return total;
}

void ShapeModule::AwakeFromLoad(ListNode<Object>& meshUser, const ParticleSystemReadOnlyState& roState)
{
    // The node leaves the previous mesh's user list before it joins the new one.
    meshUser.RemoveFromList();
    // Must come before BuildMeshCache, which reads this pointer and not m_Mesh. It is a raw
    // pointer, cleared by DidDeleteMesh.
    m_CachedMesh = m_Mesh;
    if (m_CachedMesh != nullptr)
        m_CachedMesh->AddObjectUser(meshUser);
    BuildMeshCache();
    ResetSeed(roState);
}

void ShapeModule::BuildMeshCache()
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
    {
        // Only this exit empties the caches. The later ones just clear m_CachedMesh and leave old
        // contents behind, which Start does not sample because it tests the pointer first.
        m_Vertices.resize_uninitialized(0);
        m_Triangles.resize_uninitialized(0);
        m_AreaSums.resize_uninitialized(0);
        m_TotalArea = 0.0f;
        return;
    }
    const uint16_t* indices = mesh->GetSubMeshCount() != 0 ? mesh->GetSubMeshBuffer16(0) : nullptr;
    if (indices == nullptr)
    {
        m_CachedMesh = nullptr;
        return;
    }
    const SubMesh& subMesh = mesh->GetSubMeshFast(0);
    // An index count reaching past the index buffer is cut to what is there.
    const size_t available = (mesh->GetIndexBuffer().size() - subMesh.firstByte) / 2;
    // The cap at 0x7FFFFFFF keeps the conversion to int from turning negative.
    const int indexCount = int(std::min<size_t>(subMesh.indexCount, std::min<size_t>(available, 0x7FFFFFFF)));
    const ChannelInfo& positionChannel = mesh->GetVertexData().GetChannel(kShaderChannelVertex);
    // Three floats per vertex are copied below, so a packed format or a shorter channel can't be
    // used.
    if (positionChannel.format != kChannelFormatFloat || positionChannel.dimension < 3 ||
        mesh->GetChannelPointer(kShaderChannelVertex) == nullptr)
    {
        m_CachedMesh = nullptr;
        return;
    }
    dynamic_array<uint16_t> list(kMemDynamicArray);
    // The integer division drops an incomplete last triangle: 8 indices give 6.
    if (subMesh.topology == kPrimitiveTriangles)
        list.assign(indices, indices + (indexCount / 3) * 3);
    else if (subMesh.topology == kPrimitiveTriangleStrip)
    {
        // The strip is expanded into a plain list, sized beforehand from its triangle count, so
        // the code below deals with one layout.
        list.resize_uninitialized(size_t(CountTrianglesInStrip(indices, indexCount)) * 3);
        DestripifyIndices(indices, indexCount, list.data());
    }
    else
    {
        m_CachedMesh = nullptr;
        return;
    }
    // A damaged index buffer may name vertices that do not exist.
    const uint32_t vertexCount = mesh->GetVertexCount();
    // Compacts the list in place. kept never exceeds t, so a write can't destroy an index that is
    // still to be read. The list is not shortened afterwards; triangleCount alone marks the valid
    // part.
    size_t kept = 0;
    for (size_t t = 0; t + 3 <= list.size(); t += 3)
    {
        if (list[t] >= vertexCount || list[t + 1] >= vertexCount || list[t + 2] >= vertexCount)
            continue;
        list[kept++] = list[t];
        list[kept++] = list[t + 1];
        list[kept++] = list[t + 2];
    }
    const size_t triangleCount = kept / 3;
    const uint8_t* positions = mesh->GetChannelPointer(kShaderChannelVertex);
    const size_t positionStride = mesh->GetStride(kShaderChannelVertex);
    m_Triangles.resize_uninitialized(triangleCount);
    // This total is added up in list order, before the sort, so rounding can make it differ
    // slightly from the last running sum. SampleMesh has a fallback for a target that lands above
    // that sum.
    m_TotalArea = ComputeTriangleAreas(triangleCount, m_Triangles.data(), positions, positionStride, list.data());
    // Largest first, so that entry 0 can serve as that fallback. The stable sort keeps equal areas
    // in list order, which makes the choice for a given seed repeatable.
    std::stable_sort(m_Triangles.begin(), m_Triangles.end(),
                     [](const ShapeTriangle& a, const ShapeTriangle& b) { return a.area > b.area; });
    // The running sums in the same order and precision as a scan would add
    // them, so that a binary search picks the triangle the scan would.
    m_AreaSums.resize_uninitialized(triangleCount);
    float sum = 0.0f;
    // Areas 3, 2, 1 give the sums 3, 5, 6. They never decrease, as the binary search requires.
    for (size_t t = 0; t < triangleCount; ++t)
        m_AreaSums[t] = sum += m_Triangles[t].area;

    const ChannelInfo& normalChannel = mesh->GetVertexData().GetChannel(kShaderChannelNormal);
    const bool hasNormals = normalChannel.format == kChannelFormatFloat && normalChannel.dimension >= 3 &&
                            mesh->GetChannelPointer(kShaderChannelNormal) != nullptr;
    const ChannelInfo& colorChannel = mesh->GetVertexData().GetChannel(kShaderChannelColor);
    const bool hasByteColors = colorChannel.format == kChannelFormatColor && colorChannel.dimension != 0 &&
                               mesh->GetChannelPointer(kShaderChannelColor) != nullptr;
    // Four components are needed because four floats are copied per vertex.
    const bool hasFloatColors = colorChannel.format == kChannelFormatFloat && colorChannel.dimension >= 4 &&
                                mesh->GetChannelPointer(kShaderChannelColor) != nullptr;
    m_Vertices.resize_uninitialized(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        ShapeVertex& out = m_Vertices[v];
        std::memcpy(&out.position, mesh->GetChannelPointer(kShaderChannelVertex, v), sizeof(Vector3f));
        // A mesh without usable normals keeps this zero vector, and one without usable colours
        // keeps white, which MultiplyColor32 treats as no change.
        out.normal = Vector3f(0.0f, 0.0f, 0.0f);
        if (hasNormals)
            std::memcpy(&out.normal, mesh->GetChannelPointer(kShaderChannelNormal, v), sizeof(Vector3f));
        out.color = ColorRGBA32(255, 255, 255, 255);
        if (hasByteColors)
            std::memcpy(&out.color, mesh->GetChannelPointer(kShaderChannelColor, v), sizeof(ColorRGBA32));
        else if (hasFloatColors)
        {
            float c[4];
            std::memcpy(c, mesh->GetChannelPointer(kShaderChannelColor, v), sizeof(c));
            uint8_t b[4];
            for (int k = 0; k < 4; ++k)
                b[k] = uint8_t(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
            out.color = ColorRGBA32(b[0], b[1], b[2], b[3]);
        }
    }
}

// The caches must not be empty, since the modulo and the fallback entry both depend on them; Start
// tests this once before its loop.
bool ShapeModule::SampleMesh(Vector3f& p, Vector3f& d, ColorRGBA32& color)
{
    Rand& rand = m_Random;
    if (m_PlacementMode == kPlacementVertex)
    {
        const uint32_t k = rand.Get() % uint32_t(m_Vertices.size());
        p = m_Vertices[k].position;
        d = m_Vertices[k].normal;
        color = m_Vertices[k].color;
        return true;
    }
    // Makes the chance of a triangle proportional to its area. With the sums 3, 5, 6 a draw of
    // 0.25 gives 0.75 × 6 = 4.5, which selects the second triangle, whose share is 2 of 6.
    const float target = (1.0f - rand.GetFloat()) * m_TotalArea;
    // The first triangle whose running sum reaches the target; the largest
    // when rounding leaves the target above them all.
    const float* found = std::lower_bound(m_AreaSums.begin(), m_AreaSums.end(), target);
    const ShapeTriangle* chosen = found != m_AreaSums.end() ? &m_Triangles[size_t(found - m_AreaSums.begin())] : &m_Triangles[0];
    const Vector3f w = m_PlacementMode == kPlacementEdge ? RandomBarycentricOnEdge(rand) : RandomBarycentricCoordinates(rand);
    const ShapeVertex& a = m_Vertices[chosen->indices[0]];
    const ShapeVertex& b = m_Vertices[chosen->indices[1]];
    const ShapeVertex& c = m_Vertices[chosen->indices[2]];
    p = a.position * w.x + b.position * w.y + c.position * w.z;
    // A blend of unit normals is usually shorter than 1; Start normalises it.
    d = a.normal * w.x + b.normal * w.y + c.normal * w.z;
    // The loop below indexes the channels from r, so it relies on the four bytes lying next to
    // each other in the order r, g, b, a.
    const uint8_t* ca = &a.color.r;
    const uint8_t* cb = &b.color.r;
    const uint8_t* cc = &c.color.r;
    uint8_t out[4];
    for (int k = 0; k < 4; ++k)
    {
        const float v = std::clamp(ca[k] / 255.0f * w.x + cb[k] / 255.0f * w.y + cc[k] / 255.0f * w.z, 0.0f, 1.0f);
        out[k] = uint8_t(v * 255.0f + 0.5f);
    }
    color = ColorRGBA32(out[0], out[1], out[2], out[3]);
    return true;
}

void ShapeModule::ResetSeed(const ParticleSystemReadOnlyState& roState)
{
    // Setting the seed restarts the sequence, so a nonzero system seed repeats the same draws
    // after each reset.
    m_Random.SetSeed(roState.randomSeed != 0 ? roState.randomSeed : NextRandomSeed());
}

void ShapeModule::Start(const ParticleSystemReadOnlyState&, const ParticleSystemState& state, ParticleSystemParticles& ps,
                        const Matrix4x4f& emitterMatrix, size_t fromIndex)
{
    // An unusable or deleted mesh leaves the particles where they started.
    if (m_Type == kShapeMesh && (m_CachedMesh == nullptr || m_Vertices.empty() || m_Triangles.empty()))
        return;
    Rand& rand = m_Random;
    const float r = m_Radius;
    const float angle = DegreesToRadians(m_Angle);
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float arc = DegreesToRadians(m_Arc);
    const Vector3f scale = state.emitterScale;
    const size_t count = ps.array_size();
    for (size_t i = fromIndex; i < count; ++i)
    {
        Vector3f p(0.0f, 0.0f, 0.0f);
        Vector3f d(0.0f, 0.0f, 1.0f);
        bool randomize = m_RandomDirection;
        ColorRGBA32 meshColor;
        switch (m_Type)
        {
        case kShapeMesh: SampleMesh(p, d, meshColor); break;
        case kShapeSphere:
            p = RandomPointInsideUnitSphere(rand) * r;
            d = p;
            break;
        case kShapeSphereShell:
            p = RandomUnitVector(rand) * r;
            d = p;
            break;
        case kShapeHemisphere:
            p = RandomPointInsideUnitSphere(rand) * r;
            // Folding the lower half upwards keeps the distribution even and needs no rejected
            // draws.
            p.z = std::fabs(p.z);
            d = p;
            break;
        case kShapeHemisphereShell:
            p = RandomUnitVector(rand) * r;
            p.z = std::fabs(p.z);
            d = p;
            break;
        case kShapeCone:
        case kShapeConeShell:
        {
            const Vector2f uv = m_Type == kShapeCone ? RandomPointInsideUnitCircle(rand) : RimPoint(rand);
            p = Vector3f(r * uv.x, r * uv.y, 0.0f);
            // Without the random option the direction follows the position: the centre goes
            // straight along z and the rim leans out by the full angle. With it, a second draw
            // picks any direction within the same cone. At 30 degrees a rim point (1, 0) gives
            // (0.5, 0, 0.866).
            const Vector2f dir = m_RandomDirection ? RandomPointInsideUnitCircle(rand) : uv;
            d = Vector3f(s * dir.x, s * dir.y, c);
            // The cone has already applied the option; left set, the flag would replace d by a
            // direction from the whole sphere.
            randomize = false;
            break;
        }
        case kShapeBox:
            p = RandomPointInsideBox(rand, Vector3f(m_BoxX * 0.5f, m_BoxY * 0.5f, m_BoxZ * 0.5f));
            d = Vector3f(0.0f, 0.0f, 1.0f);
            break;
        case kShapeConeVolume:
        case kShapeConeVolumeShell:
        {
            const Vector2f uv = m_Type == kShapeConeVolume ? RandomPointInsideUnitCircle(rand) : RimPoint(rand);
            d = Vector3f(s * uv.x, s * uv.y, c);
            const float k = rand.GetFloat() * m_Length;
            // Slides the base point along its own direction by up to m_Length, so the volume
            // widens with the cone.
            p = Vector3f(r * uv.x, r * uv.y, 0.0f) + NormalizedOrZero(d) * k;
            break;
        }
        case kShapeCircle:
        {
            const float theta = (1.0f - rand.GetFloat()) * arc;
            const float t = rand.GetFloat();
            // The radius falls evenly from r to almost 0, so points lie denser towards the centre
            // than an even spread over the disc would put them.
            const float rho = (1.0f - t) * r + t * 0.00001f;
            p = Vector3f(rho * std::cos(theta), rho * std::sin(theta), 0.0f);
            d = p;
            break;
        }
        case kShapeCircleEdge:
        {
            const float theta = (1.0f - rand.GetFloat()) * arc;
            p = Vector3f(r * std::cos(theta), r * std::sin(theta), 0.0f);
            d = p;
            break;
        }
        case kShapeEdge:
        {
            const float t = rand.GetFloat();
            // Runs from r down to -r along x: r = 2 and t = 0.25 give 1.5 - 0.5 = 1.
            p = Vector3f((1.0f - t) * r - t * r, 0.0f, 0.0f);
            d = Vector3f(0.0f, 1.0f, 0.0f);
            break;
        }
        // SetShape does not clamp the type, so an unknown one can arrive here; the particle is
        // left as it was and no draw is used.
        default: continue;
        }
        // Comes after the position is drawn, so the particle still starts on the shape and only
        // its direction changes.
        if (randomize)
            d = RandomUnitVector(rand);
        const Vector3f n = NormalizedOrZero(d);
        // The emitter scale stretches the position but not the direction.
        const Vector3f offset = emitterMatrix.MultiplyVector3(Vector3f(scale.x * p.x, scale.y * p.y, scale.z * p.z));
        // The speed has to be read before the velocity is overwritten. It is kept only as far as
        // emitterMatrix does not scale.
        const float speed = Magnitude(ps.velocity[i]);
        ps.velocity[i] = emitterMatrix.MultiplyVector3(n * speed);
        // Added to the stored position, which must already hold the particle's starting place.
        ps.position[i] += offset;
        if (m_Type == kShapeMesh)
            ps.color[i] = MultiplyColor32(ps.color[i], meshColor);
        if (ps.GetUsesAxisOfRotation())
        {
            // The axis is perpendicular to both the direction and z. For a unit n the squared
            // length is the squared sine of their angle, so the limit 0.01 rejects directions
            // within about 6 degrees of z, and zero ones. The offset is tried next, then the y
            // axis, so the division below never meets a length near 0.
            Vector3f a = Cross(-n, Vector3f(0.0f, 0.0f, 1.0f));
            if (SqrMagnitude(a) <= 0.01f)
                a = Cross(-offset, Vector3f(0.0f, 0.0f, 1.0f));
            if (SqrMagnitude(a) <= 0.01f)
                a = Vector3f(0.0f, 1.0f, 0.0f);
            ps.axisOfRotation[i] = a / Magnitude(a);
        }
    }
}

void ShapeModule::CalculateProceduralBounds(MinMaxAABB& bounds, const Vector3f& emitterScale, float minDistance, float maxDistance) const
{
    const float r = m_Radius;
    const float angle = DegreesToRadians(m_Angle);
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    // The full cube fits the spheres as it is; the cases below narrow or replace it.
    Vector3f lo(-r, -r, -r), hi(r, r, r);
    switch (m_Type)
    {
    case kShapeHemisphere:
    case kShapeHemisphereShell: lo.z = 0.0f; break;
    case kShapeCone:
    case kShapeConeShell: lo.z = hi.z = 0.0f; break;
    case kShapeBox:
        hi = Vector3f(m_BoxX, m_BoxY, m_BoxZ) * 0.5f;
        lo = -hi;
        break;
    case kShapeMesh:
        if (m_CachedMesh != nullptr)
        {
            const AABB& box = m_CachedMesh->GetBounds();
            lo = box.GetCenter() - box.GetExtent();
            hi = box.GetCenter() + box.GetExtent();
        }
        else
        {
            // Without a mesh nothing is placed, so the shape shrinks to the origin.
            lo = hi = Vector3f(0.0f, 0.0f, 0.0f);
        }
        break;
    case kShapeConeVolume:
    case kShapeConeVolumeShell:
    {
        // The widest point is a rim particle at the far end: radius 1, length 5 and 30 degrees
        // reach 1 + 5 × 0.5 = 3.5 sideways and 4.33 along z.
        const float xy = r + m_Length * s;
        lo = Vector3f(-xy, -xy, 0.0f);
        hi = Vector3f(xy, xy, m_Length * c);
        break;
    }
    case kShapeCircle:
    // The flat circle gets a little thickness. m_Arc is not used, so a partial arc has the box of
    // the whole circle.
    case kShapeCircleEdge: lo.z = -0.1f, hi.z = 0.1f; break;
    case kShapeEdge: lo.y = lo.z = -0.1f, hi.y = hi.z = 0.1f; break;
    default: break;
    }
    bounds.m_Min = Scale(lo, emitterScale);
    bounds.m_Max = Scale(hi, emitterScale);

    // Bounds on the emission direction per axis; the full range stays for spheres, circles and
    // meshes.
    Vector3f dLo(-1.0f, -1.0f, -1.0f), dHi(1.0f, 1.0f, 1.0f);
    const bool cone = m_Type == kShapeCone || m_Type == kShapeConeShell;
    if (m_RandomDirection && !cone)
    {
        // With directions all around, a negative distance reaches as far as a positive one, so
        // only its size counts. Cones are left out because their random directions stay within the
        // cone.
        minDistance = std::fabs(minDistance);
        maxDistance = std::fabs(maxDistance);
    }
    else if (m_Type == kShapeHemisphere || m_Type == kShapeHemisphereShell)
    {
        dLo.z = 0.0f;
    }
    else if (cone || m_Type == kShapeConeVolume || m_Type == kShapeConeVolumeShell)
    {
        dLo = Vector3f(-s, -s, 0.0f);
        // z is bounded by 1 and not by the cosine, which makes the box somewhat larger than
        // needed.
        dHi = Vector3f(s, s, 1.0f);
    }
    else if (m_Type == kShapeBox)
    {
        dLo = Vector3f(0.0f, 0.0f, 0.0f);
        dHi = Vector3f(0.0f, 0.0f, 1.0f);
    }
    else if (m_Type == kShapeEdge)
    {
        dLo = Vector3f(0.0f, 0.0f, 0.0f);
        dHi = Vector3f(0.0f, 1.0f, 0.0f);
    }
    // Copies are needed because Encapsulate changes bounds; growing from the changed box would add
    // the distances twice.
    const Vector3f shapeMin = bounds.m_Min, shapeMax = bounds.m_Max;
    bounds.Encapsulate(shapeMin + dLo * maxDistance);
    bounds.Encapsulate(shapeMax + dHi * maxDistance);
    // A negative distance runs against the direction box, so its two ends
    // are ordered per axis.
    const Vector3f a = dLo * minDistance, b = dHi * minDistance;
    // For a box shape with minDistance -2, a.z is 0 and b.z is -2, so the bounds extend 2 below
    // the shape's lower z.
    bounds.Encapsulate(shapeMin + min(a, b));
    bounds.Encapsulate(shapeMax + max(a, b));
}
