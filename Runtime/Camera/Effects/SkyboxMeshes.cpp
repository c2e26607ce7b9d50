/*
 * Supplies the sky's vertex data and keeps one static buffer and format for each of two meshes.
 * The cube is a constant table, while the sphere is computed from an octahedron by three rounds of
 * even splitting and two more near the horizon. Each buffer getter first drops a lost buffer, then
 * builds and uploads a new one if none is held. Cleanup clears the same pointers, so the next
 * getter call starts afresh.
 */
#include "Runtime/Camera/Effects/SkyboxMeshes.h"

#include <cmath>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
// All four bytes are equal, so the colour reads as opaque white in any channel order.
constexpr uint32_t kSkyboxWhite = 0xFFFFFFFFu;

// The corners a, b, c, d run around the face, starting where (u, v) is (0, 1), and form the
// triangles a b c and a c d. v is 1 along a-b, which is the upper edge on the four side faces.
#define VELKA_SKY_FACE(ax, ay, az, bx, by, bz, cx, cy, cz, dx, dy, dz)                                    \
    {ax, ay, az, kSkyboxWhite, 0, 1}, {bx, by, bz, kSkyboxWhite, 1, 1}, {cx, cy, cz, kSkyboxWhite, 1, 0}, \
        {ax, ay, az, kSkyboxWhite, 0, 1}, {cx, cy, cz, kSkyboxWhite, 1, 0},                               \
    {                                                                                                     \
        dx, dy, dz, kSkyboxWhite, 0, 0                                                                    \
    }
const SkyboxCubeVertex kSkyboxCube[kSkyboxCubeVertexCount] = {
    VELKA_SKY_FACE(-1, 1, 1, 1, 1, 1, 1, -1, 1, -1, -1, 1),     // +Z
    VELKA_SKY_FACE(1, 1, -1, -1, 1, -1, -1, -1, -1, 1, -1, -1), // -Z
    VELKA_SKY_FACE(1, 1, 1, 1, 1, -1, 1, -1, -1, 1, -1, 1),     // +X
    VELKA_SKY_FACE(-1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1), // -X
    VELKA_SKY_FACE(-1, 1, -1, 1, 1, -1, 1, 1, 1, -1, 1, 1),     // +Y
    VELKA_SKY_FACE(-1, -1, 1, 1, -1, 1, 1, -1, -1, -1, -1, -1), // -Y
};
#undef VELKA_SKY_FACE
static_assert(sizeof(kSkyboxCube) == 864);

// The four upper faces come first, then the four lower. Each is ordered so that (b - a) x (c - a)
// points to the centre. The subdivisions keep that winding, and a changed split must keep it too.
const float kSkyboxOctahedron[8][3][3] = {
    {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}},  {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},    {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
    {{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}},
    {{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {0, 0, -1}, {-1, 0, 0}},
};

// The engine's shutdown deletes the buffers while its device still exists.
void RegisterSkyboxMeshCleanup(void*) { GlobalCallbacks::Get().beforeEngineCleanup.Register(&CleanupSkyboxMeshes); }
void UnregisterSkyboxMeshCleanup(void*) { GlobalCallbacks::Get().beforeEngineCleanup.Unregister(&CleanupSkyboxMeshes); }
InitAndCleanupRegistration s_SkyboxMeshCleanup(ProcessStatic::SkyboxMeshes, &RegisterSkyboxMeshCleanup, &UnregisterSkyboxMeshCleanup);

VertexBuffer* s_CubeBuffer = nullptr;
VertexFormat* s_CubeFormat = nullptr;
VertexBuffer* s_SphereBuffer = nullptr;
VertexFormat* s_SphereFormat = nullptr;
// Stays 0 until the sphere is first built, and keeps its value through a cleanup.
int s_SphereVertexCount = 0;

SkyboxSphereVertex SkyVertex(double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    const float nx = float(x / length), ny = float(y / length), nz = float(z / length);
    return SkyboxSphereVertex{nx, ny, nz, kSkyboxWhite, nx, ny, nz};
}

// The average is pushed back onto the unit sphere: (1, 0, 0) and (0, 1, 0) give about (0.707,
// 0.707, 0). Opposite points average to length zero and must not be passed. Swapping p and q gives
// the same result, so two triangles that split a shared edge meet exactly.
SkyboxSphereVertex Midpoint(const SkyboxSphereVertex& p, const SkyboxSphereVertex& q)
{
    return SkyVertex((double(p.x) + q.x) * 0.5, (double(p.y) + q.y) * 0.5, (double(p.z) + q.z) * 0.5);
}

double DistanceSquared(const SkyboxSphereVertex& p, const SkyboxSphereVertex& q)
{
    const double dx = double(p.x) - q.x, dy = double(p.y) - q.y, dz = double(p.z) - q.z;
    return dx * dx + dy * dy + dz * dz;
}

void Emit(std::vector<SkyboxSphereVertex>& out, const SkyboxSphereVertex& a, const SkyboxSphereVertex& b, const SkyboxSphereVertex& c)
{
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}

// Turns each triangle into four, one at each corner and one in the middle. The output is cleared
// first, so it must not be the same vector as the input.
void SubdivideUniformly(const std::vector<SkyboxSphereVertex>& in, std::vector<SkyboxSphereVertex>& out)
{
    out.clear();
    for (size_t t = 0; t + 2 < in.size(); t += 3)
    {
        const SkyboxSphereVertex &a = in[t], &b = in[t + 1], &c = in[t + 2];
        const SkyboxSphereVertex mab = Midpoint(a, b), mbc = Midpoint(b, c), mac = Midpoint(a, c);
        Emit(out, a, mab, mac);
        Emit(out, mab, b, mbc);
        Emit(out, mbc, mac, mab);
        Emit(out, c, mac, mbc);
    }
}

// Splits the triangles lying within |y| <= threshold into three, along the
// horizon, so the band the eye sees most gets the finer steps.
void SubdivideHorizon(const std::vector<SkyboxSphereVertex>& in, float threshold, std::vector<SkyboxSphereVertex>& out)
{
    out.clear();
    for (size_t t = 0; t + 2 < in.size(); t += 3)
    {
        const SkyboxSphereVertex &A = in[t], &B = in[t + 1], &C = in[t + 2];
        // The corner furthest from the horizon decides: with threshold 0.5, heights of 0.1, 0.2
        // and 0.6 leave the triangle whole.
        const float highest = std::fmax(std::fabs(A.y), std::fmax(std::fabs(B.y), std::fabs(C.y)));
        if (highest > threshold)
        {
            Emit(out, A, B, C);
            continue;
        }
        const float ab = std::fabs(B.y - A.y), bc = std::fabs(B.y - C.y), ca = std::fabs(C.y - A.y);
        // Rotated so (a, b) is the flattest edge; a rotation keeps the winding.
        const SkyboxSphereVertex *a, *b, *c;
        if (ab < bc && ab < ca)
            a = &A, b = &B, c = &C;
        else if (bc < ab && bc < ca)
            a = &B, b = &C, c = &A;
        else
            a = &C, b = &A, c = &B;
        // Only the edges meeting at c are cut, which leaves a tip triangle at c and a four-sided
        // rest above the whole edge a-b.
        const SkyboxSphereVertex mca = Midpoint(*c, *a), mbc = Midpoint(*b, *c);
        Emit(out, *c, mca, mbc);
        // The four-sided rest is cut along its shorter diagonal, which avoids thinner triangles;
        // equal lengths take the one from mbc to a.
        if (DistanceSquared(mbc, *a) > DistanceSquared(mca, *b))
        {
            Emit(out, mca, *a, *b);
            Emit(out, mbc, mca, *b);
        }
        else
        {
            Emit(out, mbc, mca, *a);
            Emit(out, mbc, *a, *b);
        }
    }
}

// Step 1 of both getters: a lost buffer is dropped so it is built again.
VertexBuffer* KeptBuffer(VertexBuffer*& buffer)
{
    if (buffer != nullptr && buffer->IsLost())
    {
        GetGfxDevice().DeleteVertexBuffer(buffer);
        buffer = nullptr;
    }
    return buffer;
}

VertexBuffer* UploadBuffer(const void* data, size_t size)
{
    GfxDevice& device = GetGfxDevice();
    VertexBuffer* buffer = device.CreateVertexBuffer();
    // A null result is stored by the getters as it is, so their next call tries again.
    if (buffer != nullptr)
        device.UpdateVertexBuffer(buffer, kGfxBufferModeStatic, 0, int(size), data, 0);
    return buffer;
}
} // namespace

const SkyboxCubeVertex* GetSkyboxCubeVertices() { return kSkyboxCube; }

void BuildSkyboxSphereVertices(std::vector<SkyboxSphereVertex>& out)
{
    std::vector<SkyboxSphereVertex> current, next;
    for (const auto& triangle : kSkyboxOctahedron)
        for (const auto& p : triangle)
            current.push_back(SkyVertex(p[0], p[1], p[2]));
    // Each round multiplies the triangles by four: 8 become 512, or 1536 vertices, before the
    // horizon rounds.
    for (int pass = 0; pass < 3; ++pass)
    {
        SubdivideUniformly(current, next);
        current.swap(next);
    }
    // The rounds use 0.5 and then 0.25, so triangles close to the horizon can be split twice.
    float threshold = 0.5f;
    for (int pass = 0; pass < 2; ++pass, threshold *= 0.5f)
    {
        SubdivideHorizon(current, threshold, next);
        current.swap(next);
    }
    out.swap(current);
}

VertexBuffer* GetSkyboxCubeVertexBuffer()
{
    if (KeptBuffer(s_CubeBuffer) == nullptr)
        s_CubeBuffer = UploadBuffer(kSkyboxCube, sizeof(kSkyboxCube));
    return s_CubeBuffer;
}

VertexFormat* GetSkyboxCubeVertexFormat()
{
    if (s_CubeFormat == nullptr)
        s_CubeFormat = GetVertexFormatCache().GetVertexFormat(kSkyboxVertexChannels);
    return s_CubeFormat;
}

VertexBuffer* GetSkyboxSphereVertexBuffer()
{
    if (KeptBuffer(s_SphereBuffer) != nullptr)
        return s_SphereBuffer;
    std::vector<SkyboxSphereVertex> vertices;
    BuildSkyboxSphereVertices(vertices);
    s_SphereVertexCount = int(vertices.size());
    s_SphereBuffer = UploadBuffer(vertices.data(), vertices.size() * sizeof(SkyboxSphereVertex));
    return s_SphereBuffer;
}

VertexFormat* GetSkyboxSphereVertexFormat()
{
    if (s_SphereFormat == nullptr)
    {
        VertexChannelsLayout layout = kVertexChannelsDefault;
        // The default is two components, as the cube uses. The sphere stores three, and without
        // this the format would not match its 28-byte vertex.
        layout.channels[kShaderChannelTexCoord0].dimension = 3;
        ChannelInfoArray channels = {};
        CalculateDefaultVertexChannels(kSkyboxVertexChannels, layout, channels);
        s_SphereFormat = GetVertexFormatCache().GetVertexFormat(channels);
    }
    return s_SphereFormat;
}

int GetSkyboxSphereVertexCount() { return s_SphereVertexCount; }

void CleanupSkyboxMeshes()
{
    // Buffers can only be deleted through a device, so without one the pointers stay as they are.
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    device.DeleteVertexBuffer(s_CubeBuffer);
    s_CubeBuffer = nullptr;
    device.DeleteVertexBuffer(s_SphereBuffer);
    s_SphereBuffer = nullptr;
}
