/*
 * Checks the sky's cube and sphere geometry, the vertex buffers cached from it and the formats
 * that describe it, on a device that records its calls as text. The geometry tests read the CPU
 * arrays directly, and the buffer tests then hold the recorded calls and bytes against those
 * arrays. The buffers stay cached behind the getters from one call to the next, so each test ends
 * by releasing them while a device is set.
 */
#include "Runtime/Camera/Effects/SkyboxMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Meshes/TestSupport/MeshTestDevice.h"
#include "Runtime/Meshes/VertexFormat.h"

namespace SkyboxMeshTesting
{
struct Vec
{
    double x, y, z;
};
Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Widens a vertex's position to doubles, so the cross and dot products add next to no rounding of
// their own. It needs only x, y and z, which lets cube and sphere vertices share it.
template<class V>
Vec At(const V& v)
{
    return {v.x, v.y, v.z};
}

// The sign of the triangle's normal seen from the centre, +1 facing out.
template<class V>
double Facing(const V& a, const V& b, const V& c)
{
    const Vec n = Cross(At(b) - At(a), At(c) - At(a));
    const Vec centroid = {(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0, (a.z + b.z + c.z) / 3.0};
    // The normal is not scaled to unit length, so the tests look at the sign and the distance from
    // zero. For (1,0,0), (0,1,0), (0,0,1) the normal is (1,1,1), the centroid (1/3,1/3,1/3) and
    // the result 1; swapping two corners gives -1.
    return Dot(n, centroid);
}

class SkyboxMeshTest : public MeshDeviceTest
{
protected:
    void TearDown() override
    {
        // Comes before the base TearDown, because a cleanup without a device releases nothing, as
        // CleanupNeedsADeviceAndTheNextRequestRebuilds shows, and the buffers would carry over
        // into the next test.
        CleanupSkyboxMeshes();
        MeshDeviceTest::TearDown();
    }
    // Returns a copy, so the bytes can still be compared after the buffer is deleted. The cast
    // holds only for buffers made by the recording device.
    static std::vector<uint8_t> Bytes(VertexBuffer* buffer) { return static_cast<RecordingVertexBuffer*>(buffer)->m_Data; }
};

TEST_F(SkyboxMeshTest, CubeFacesLieOnTheirPlanesWithTheTableTexcoordsAndOneWinding)
{
    const SkyboxCubeVertex* cube = GetSkyboxCubeVertices();
    // +Z, -Z, +X, -X, +Y, -Y: the axis and sign each face sits on.
    const struct
    {
        int axis;
        float side;
    } faces[6] = {{2, 1}, {2, -1}, {0, 1}, {0, -1}, {1, 1}, {1, -1}};
    // The corner order is c0, c1, c2, c0, c2, c3 on each face, so entries 0 and 3 agree, as do 2
    // and 4.
    const float uv[6][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 0}};
    for (int f = 0; f < 6; ++f)
    {
        const SkyboxCubeVertex* v = cube + 6 * f;
        for (int i = 0; i < 6; ++i)
        {
            const float coordinate[3] = {v[i].x, v[i].y, v[i].z};
            EXPECT_EQ(coordinate[faces[f].axis], faces[f].side) << "face " << f << " vertex " << i;
            EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
            EXPECT_EQ(v[i].u, uv[i][0]) << "face " << f << " vertex " << i;
            EXPECT_EQ(v[i].v, uv[i][1]) << "face " << f << " vertex " << i;
        }
        // The two triangles share the diagonal c0-c2 and cover the face.
        EXPECT_EQ(std::memcmp(&v[0], &v[3], sizeof(SkyboxCubeVertex)), 0) << f;
        EXPECT_EQ(std::memcmp(&v[2], &v[4], sizeof(SkyboxCubeVertex)), 0) << f;
        EXPECT_NE(std::memcmp(&v[1], &v[5], sizeof(SkyboxCubeVertex)), 0) << f;
        // Every triangle winds the same way seen from inside, as the sphere's do.
        EXPECT_LT(Facing(v[0], v[1], v[2]), 0) << f;
        EXPECT_LT(Facing(v[3], v[4], v[5]), 0) << f;
    }
}

TEST_F(SkyboxMeshTest, SphereHasItsTriangleCountUnitDirectionsAndTheOctahedronsWinding)
{
    std::vector<SkyboxSphereVertex> sphere;
    BuildSkyboxSphereVertices(sphere);
    // 5040 vertices are 1680 separate triangles. A wrong count stops the test here, since the
    // second loop reads three vertices per step.
    ASSERT_EQ(sphere.size(), 5040u);
    for (size_t i = 0; i < sphere.size(); ++i)
    {
        const SkyboxSphereVertex& v = sphere[i];
        EXPECT_NEAR(std::sqrt(Dot(At(v), At(v))), 1.0, 1e-6) << i;
        // The texcoord has to repeat the position exactly, while the length above is allowed a
        // tolerance for float rounding.
        EXPECT_EQ(v.tx, v.x) << i;
        EXPECT_EQ(v.ty, v.y) << i;
        EXPECT_EQ(v.tz, v.z) << i;
        EXPECT_EQ(v.color, 0xFFFFFFFFu) << i;
    }
    double area = 0;
    for (size_t t = 0; t < sphere.size(); t += 3)
    {
        const double facing = Facing(sphere[t], sphere[t + 1], sphere[t + 2]);
        // Octahedron triangle 0 faces inwards; nothing degenerate either.
        EXPECT_LT(facing, -1e-6) << "triangle " << t / 3;
        const Vec n = Cross(At(sphere[t + 1]) - At(sphere[t]), At(sphere[t + 2]) - At(sphere[t]));
        // Half the length of the cross product is the triangle's area. The sum has to fall between
        // about 12.315 and 12.566.
        area += 0.5 * std::sqrt(Dot(n, n));
    }
    // Flat triangles on the unit sphere: a little under 4 pi, and no holes or overlaps.
    EXPECT_GT(area, 4 * M_PI * 0.98);
    EXPECT_LT(area, 4 * M_PI);
}

TEST_F(SkyboxMeshTest, BuffersAreBuiltOnceAndAgainWithTheSameBytesAfterALoss)
{
    const struct
    {
        const char* name;
        VertexBuffer* (*get)();
        // The cube's 36 vertices of 24 bytes make 864, and the sphere's 5040 of 28 bytes make
        // 141120.
        int size;
    } meshes[] = {{"cube", &GetSkyboxCubeVertexBuffer, 864}, {"sphere", &GetSkyboxSphereVertexBuffer, 5040 * 28}};
    for (const auto& mesh : meshes)
    {
        m_Device.ClearLog();
        VertexBuffer* first = mesh.get();
        ASSERT_NE(first, nullptr) << mesh.name;
        const std::string name = RecordingGfxDevice::NameOf(first);
        EXPECT_EQ(m_Device.Lines(),
                  (std::vector<std::string>{"CreateVertexBuffer " + name, "UpdateVertexBuffer " + name + " mode=0 usage=0 size=" +
                                                                              std::to_string(mesh.size) + " data=true flags=0"}))
            << mesh.name;
        const std::vector<uint8_t> bytes = Bytes(first);
        m_Device.ClearLog();
        EXPECT_EQ(mesh.get(), first) << mesh.name;
        EXPECT_TRUE(m_Device.Lines().empty()) << mesh.name;

        // The replacement happens inside the next get call, which deletes the lost buffer, creates
        // a new one and uploads again, hence the three lines. The old name was copied earlier
        // because the buffer is gone by then.
        first->MarkLost();
        VertexBuffer* rebuilt = mesh.get();
        ASSERT_NE(rebuilt, nullptr);
        const std::vector<std::string> lines = m_Device.Lines();
        ASSERT_EQ(lines.size(), 3u) << mesh.name;
        EXPECT_EQ(lines[0], "DeleteVertexBuffer " + name) << mesh.name;
        EXPECT_EQ(lines[1], "CreateVertexBuffer " + RecordingGfxDevice::NameOf(rebuilt)) << mesh.name;
        EXPECT_EQ(Bytes(rebuilt), bytes) << mesh.name;
    }
    EXPECT_EQ(GetSkyboxSphereVertexCount(), 5040);
    std::vector<SkyboxSphereVertex> sphere;
    BuildSkyboxSphereVertices(sphere);
    ASSERT_EQ(Bytes(GetSkyboxSphereVertexBuffer()).size(), sphere.size() * sizeof(SkyboxSphereVertex));
    EXPECT_EQ(std::memcmp(Bytes(GetSkyboxSphereVertexBuffer()).data(), sphere.data(), sphere.size() * sizeof(SkyboxSphereVertex)), 0);
    EXPECT_EQ(std::memcmp(Bytes(GetSkyboxCubeVertexBuffer()).data(), GetSkyboxCubeVertices(), 864), 0);
}

TEST_F(SkyboxMeshTest, CleanupNeedsADeviceAndTheNextRequestRebuilds)
{
    VertexBuffer* cube = GetSkyboxCubeVertexBuffer();
    VertexBuffer* sphere = GetSkyboxSphereVertexBuffer();
    const std::string cubeName = RecordingGfxDevice::NameOf(cube), sphereName = RecordingGfxDevice::NameOf(sphere);

    // With no device the cleanup must keep its hold on both buffers. If it dropped the pointers
    // here, the requests below would create new buffers and the old ones could no longer be
    // deleted through it.
    SetGfxDevice(nullptr);
    CleanupSkyboxMeshes();
    SetGfxDevice(&m_Device);
    m_Device.ClearLog();
    EXPECT_EQ(GetSkyboxCubeVertexBuffer(), cube);
    EXPECT_EQ(GetSkyboxSphereVertexBuffer(), sphere);
    EXPECT_TRUE(m_Device.Lines().empty());

    CleanupSkyboxMeshes();
    EXPECT_EQ(m_Device.Lines(), (std::vector<std::string>{"DeleteVertexBuffer " + cubeName, "DeleteVertexBuffer " + sphereName}));
    m_Device.ClearLog();
    ASSERT_NE(GetSkyboxCubeVertexBuffer(), nullptr);
    ASSERT_NE(GetSkyboxSphereVertexBuffer(), nullptr);
    EXPECT_EQ(Take("CreateVertexBuffer").size(), 2u);
}

TEST_F(SkyboxMeshTest, FormatsAreTheDefaultLayoutOfMask13WithAThreeComponentTexcoordOnTheSphere)
{
    const struct
    {
        const char* name;
        VertexFormat* format;
        int texcoordDimension;
    } formats[] = {{"cube", GetSkyboxCubeVertexFormat(), 2}, {"sphere", GetSkyboxSphereVertexFormat(), 3}};
    for (const auto& f : formats)
    {
        ASSERT_NE(f.format, nullptr) << f.name;
        EXPECT_EQ(f.format->GetChannelMask(), kSkyboxVertexChannels) << f.name;
        const ChannelInfoArray& c = f.format->GetChannels();
        const ChannelInfo& position = c.channels[kShaderChannelVertex];
        const ChannelInfo& color = c.channels[kShaderChannelColor];
        const ChannelInfo& uv = c.channels[kShaderChannelTexCoord0];
        // The sphere vertex's offsets serve for both formats, because the two vertex types agree
        // up to the start of the texcoord and differ only in its width: 16 + 8 = 24 bytes for the
        // cube, 16 + 12 = 28 for the sphere.
        EXPECT_EQ(int(position.offset), int(offsetof(SkyboxSphereVertex, x))) << f.name;
        EXPECT_EQ(int(position.dimension), 3) << f.name;
        EXPECT_EQ(int(color.offset), int(offsetof(SkyboxSphereVertex, color))) << f.name;
        EXPECT_EQ(int(color.format), int(kChannelFormatColor)) << f.name;
        EXPECT_EQ(int(uv.offset), int(offsetof(SkyboxSphereVertex, tx))) << f.name;
        EXPECT_EQ(int(uv.format), int(kChannelFormatFloat)) << f.name;
        EXPECT_EQ(int(uv.dimension), f.texcoordDimension) << f.name;
    }
    // Asking again has to give the same format object, while cube and sphere keep separate ones.
    EXPECT_EQ(GetSkyboxCubeVertexFormat(), formats[0].format);
    EXPECT_EQ(GetSkyboxSphereVertexFormat(), formats[1].format);
    EXPECT_NE(formats[0].format, formats[1].format);
}
} // namespace SkyboxMeshTesting
