/*
 * Tests editing of a mesh through its public setters, reading the results back with the
 * extractors, the index getters and the raw stream, and comparing exact log entries and change
 * messages. The shared fixture builds small meshes whose positions follow a fixed formula, so
 * expected bounds and ranges can be worked out by hand. Messages collect in a global list and log
 * entries in a recorder; both are emptied as they are read, so the order of those reads matters.
 * Many tests are one long sequence in which a step depends on the mesh state left by the step
 * before.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Tests/MeshLogRecorder.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"

namespace
{
using Indices32 = std::vector<uint32_t>;

// Vertex v lies at (v, v % 7, v % 3), so vertex 8 is (8, 1, 2). Since x is the index itself, no
// two vertices coincide and the x bounds show which vertices were counted. Expected values further
// down are computed from this formula, so changing it breaks them.
std::vector<Vector3f> Positions(uint32_t count)
{
    std::vector<Vector3f> p(count);
    for (uint32_t v = 0; v < count; ++v)
        p[v] = Vector3f(float(v), float(v % 7), float(v % 3));
    return p;
}

std::vector<Vector3f> ReadPositions(const Mesh& mesh)
{
    // The extractor gets only a bare pointer, so the buffer must already have room for the mesh's
    // whole vertex count.
    std::vector<Vector3f> out(mesh.GetVertexCount());
    mesh.ExtractVertexArray(out.data());
    return out;
}

// Fixture for the editing tests. Meshes made by its helper start with an empty log, but the helper
// leaves the global message list alone, so a test that counts messages must clear that list
// itself.
class MeshEditingTest : public MeshTest
{
protected:
    // A mesh of n positions and one triangle sub-mesh.
    Mesh* MakeEditedMesh(uint32_t n, const Indices32& triangles)
    {
        Mesh* mesh = MakeMesh();
        const std::vector<Vector3f> p = Positions(n);
        mesh->SetVertices(p.data(), p.size());
        // An empty list skips the index call altogether, which gives tests a mesh with vertices
        // and no indices.
        if (!triangles.empty())
        {
            // An EXPECT is used because the ASSERT macros return without a value and so do not
            // compile in a function that returns a pointer.
            EXPECT_TRUE(mesh->SetIndices(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles));
        }
        // Drops whatever the set-up logged, so that the next read of the log shows only what the
        // test itself caused.
        m_Log.Take();
        return mesh;
    }
    // Returns the messages for one receiver in the order they arrived. The global list is emptied
    // as a whole, so messages to other receivers are lost with this call.
    std::vector<std::string> MessagesTo(const Object* user)
    {
        std::vector<std::string> out;
        for (const ReceivedMessage& m : g_MeshMessages)
            if (m.receiver == user)
                out.push_back(m.message);
        g_MeshMessages.clear();
        return out;
    }
    MeshLogRecorder m_Log;
};
} // namespace

// One mesh goes through the entire sequence: the count limit, shrinking with and without indices
// in the way, then moving vertices with an equal and with a new count.
TEST_F(MeshEditingTest, SetVerticesLimitsAndBounds)
{
    Mesh* mesh = MakeMesh();
    const int id = mesh->GetInstanceID();
    Object* user = MakeUser();
    ListNode<Object> node(user);
    // Registers the user with the mesh, which makes it a receiver of the change messages checked
    // below.
    mesh->AddObjectUser(node);

    const std::vector<Vector3f> most = Positions(65535);
    mesh->SetVertices(most.data(), most.size());
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);
    EXPECT_TRUE(m_Log.Take().empty());
    // The count goes from 0 to 65535, so the bounds are recalculated and the second message
    // follows the first.
    EXPECT_EQ(MessagesTo(user), (std::vector<std::string>{"OnDidModifyMesh", "OnDidModifyMeshBounds"}));

    // One vertex more than the accepted 65535. The refusal must leave the old vertices in place
    // and tell the users nothing.
    const std::vector<Vector3f> tooMany = Positions(65536);
    mesh->SetVertices(tooMany.data(), tooMany.size());
    EXPECT_EQ(m_Log.Take(), (std::vector<LoggedEntry>{{"Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", id}}));
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);
    EXPECT_TRUE(MessagesTo(user).empty());

    // Shrinking below a referenced vertex is refused until the indices go.
    const std::vector<Vector3f> hundred = Positions(100);
    // Going down from 65535 to 100 is accepted because no index refers to a vertex yet.
    mesh->SetVertices(hundred.data(), hundred.size());
    // The highest index is 60, so the mesh needs at least 61 vertices and an array of 50 is
    // refused.
    const uint32_t triangle[] = {0, 60, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    const std::vector<Vector3f> fifty = Positions(50);
    m_Log.Take();
    mesh->SetVertices(fifty.data(), fifty.size());
    EXPECT_EQ(m_Log.Take(), (std::vector<LoggedEntry>{{"Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                                                       "referenced by the triangles array.",
                                                       id}}));
    EXPECT_EQ(mesh->GetVertexCount(), 100u);
    // Dropping the sub-meshes takes their indices along, so nothing refers to vertex 60 any more
    // and the same 50 positions are now accepted.
    mesh->SetSubMeshCount(0, false);
    mesh->SetVertices(fifty.data(), fifty.size());
    EXPECT_EQ(mesh->GetVertexCount(), 50u);
    EXPECT_EQ(ReadPositions(*mesh), fifty);

    // The same count moves the vertices but keeps the bounds.
    const AABB before = mesh->GetBounds();
    std::vector<Vector3f> moved = fifty;
    for (Vector3f& p : moved)
        p += Vector3f(100, 0, 0);
    // The edits since the last check sent messages of their own; without this they would be
    // counted with those of the next call.
    g_MeshMessages.clear();
    mesh->SetVertices(moved.data(), moved.size());
    EXPECT_EQ(mesh->GetBounds(), before);
    EXPECT_EQ(MessagesTo(user), std::vector<std::string>{"OnDidModifyMesh"});
    EXPECT_EQ(ReadPositions(*mesh), moved);
    // A new count recalculates them.
    mesh->SetVertices(moved.data(), 10);
    // The first ten moved vertices have x from 100 to 109, so the centre is 104.5 and the extent,
    // which is half the size, is 4.5.
    EXPECT_EQ(mesh->GetBounds().GetCenter().x, 104.5f);
    EXPECT_EQ(mesh->GetBounds().GetExtent().x, 4.5f);
    // The node is a local variable, so it leaves the mesh's user list before it goes out of scope.
    node.RemoveFromList();
}

// Growing from 3 to 5 vertices must carry over the channels that the call does not supply. Old
// vertices keep their values, new ones get white colours and zero normals.
TEST_F(MeshEditingTest, GrowingFillsNewVerticesWithDefaults)
{
    Mesh* mesh = MakeEditedMesh(3, {});
    const Vector3f normals[3] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
    const ColorRGBA32 colors[3] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12)};
    mesh->SetNormals(normals, 3);
    mesh->SetColors(colors, 3);
    const std::vector<Vector3f> five = Positions(5);
    mesh->SetVertices(five.data(), 5);

    std::vector<ColorRGBA32> gotColors(5);
    std::vector<Vector3f> gotNormals(5);
    mesh->ExtractColorArray(gotColors.data());
    mesh->ExtractNormalArray(gotNormals.data());
    // Vertex 2 is the last old one, where a copy that stops short or uses a wrong stride would
    // show.
    EXPECT_EQ(gotColors[2], colors[2]);
    EXPECT_EQ(gotNormals[2], normals[2]);
    for (int v = 3; v < 5; ++v)
    {
        EXPECT_EQ(gotColors[v], ColorRGBA32(255, 255, 255, 255)) << v;
        EXPECT_EQ(gotNormals[v], Vector3f::zero) << v;
    }
    EXPECT_EQ(ReadPositions(*mesh), five);
}

// Runs each channel setter through the same four steps: a wrong length, the right length, removal,
// and setting again.
TEST_F(MeshEditingTest, ChannelSettersFormatsAndRefusals)
{
    Mesh* mesh = MakeEditedMesh(4, {});
    const Vector3f v3[4] = {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9), Vector3f(1, 0, 0)};
    const Vector4f v4[4] = {Vector4f(1, 2, 3, -1), Vector4f(4, 5, 6, 1), Vector4f(7, 8, 9, 1), Vector4f(0, 0, 1, -1)};
    // Twelve floats serve four vertices of up to three components. The one-component case reads
    // only the first four of them, the two-component cases the first eight.
    const float uv3[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const ColorRGBAf fc[4] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f)};
    struct Case
    {
        // Not only a label: it is pasted into the expected log text as the property name.
        const char* name;
        // Takes the number of elements to pass; the cases turn 0 into a null pointer, which is the
        // request to remove the channel.
        std::function<void(Mesh&, size_t)> set;
        ShaderChannel channel;
        uint8_t format, dimension;
    };
    const Case cases[] = {
        {"normals", [&](Mesh& m, size_t n) { m.SetNormals(n != 0 ? v3 : nullptr, n); }, kShaderChannelNormal, kChannelFormatFloat, 3},
        {"tangents", [&](Mesh& m, size_t n) { m.SetTangents(n != 0 ? v4 : nullptr, n); }, kShaderChannelTangent, kChannelFormatFloat, 4},
        {"uv", [&](Mesh& m, size_t n) { m.SetUv(0, n != 0 ? uv3 : nullptr, 3, n); }, kShaderChannelTexCoord0, kChannelFormatFloat, 3},
        {"uv2", [&](Mesh& m, size_t n) { m.SetUv(1, n != 0 ? uv3 : nullptr, 1, n); }, kShaderChannelTexCoord1, kChannelFormatFloat, 1},
        {"uv", [&](Mesh& m, size_t n) { m.SetUv(2, reinterpret_cast<const Vector2f*>(n != 0 ? uv3 : nullptr), n); },
         kShaderChannelTexCoord2, kChannelFormatFloat, 2},
        {"uv", [&](Mesh& m, size_t n) { m.SetUv(3, n != 0 ? uv3 : nullptr, 2, n); }, kShaderChannelTexCoord3, kChannelFormatFloat, 2},
        {"colors", [&](Mesh& m, size_t n) { m.SetColors(n != 0 ? fc : nullptr, n); }, kShaderChannelColor, kChannelFormatFloat, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.channel);
        // Three elements for four vertices must be refused without creating the channel. The entry
        // carries 0 in place of the mesh's instance ID.
        c.set(*mesh, 3);
        EXPECT_EQ(m_Log.Take(), (std::vector<LoggedEntry>{
                                    {std::string("Mesh.") + c.name +
                                         " is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
                                     0}}));
        EXPECT_FALSE(mesh->HasChannel(c.channel));
        c.set(*mesh, 4);
        EXPECT_TRUE(m_Log.Take().empty());
        const ChannelInfo& info = mesh->GetVertexData().GetChannel(c.channel);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.dimension, c.dimension);
        // A null array of length 0 removes the channel and is not treated as a wrong length.
        c.set(*mesh, 0);
        EXPECT_FALSE(mesh->HasChannel(c.channel));
        // Puts the channel back, since the checks after the loop read the tangents and UV sets
        // again.
        c.set(*mesh, 4);
    }
    // What was set reads back.
    std::vector<Vector4f> tangents(4);
    mesh->ExtractTangentArray(tangents.data());
    EXPECT_EQ(tangents[3], v4[3]);
    std::vector<float> uv(4 * 3);
    mesh->ExtractUvArray(0, uv.data(), 3);
    EXPECT_EQ(uv, std::vector<float>(uv3, uv3 + 12));
    // Fewer components than stored are cut, more are zero-filled.
    std::vector<float> uv1(4 * 4, -1.0f);
    // The buffer starts out as -1, so the zeros in the result were really written. The set stores
    // one float per vertex, 0 to 3, and vertex 2 therefore reads as (2, 0, 0, 0).
    mesh->ExtractUvArray(1, uv1.data(), 4);
    EXPECT_EQ(uv1, (std::vector<float>{0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));

    // Out-of-range sets and component counts do nothing at all.
    const uint32_t channels = mesh->GetAvailableChannels();
    // Sets 0 to 3 were accepted above and 4 is one past them; 5 and 0 are component counts outside
    // the range. Unlike a wrong array length, these calls log nothing, so a caller gets no hint.
    mesh->SetUv(4, uv3, 2, 4);
    mesh->SetUv(0, uv3, 5, 4);
    mesh->SetUv(0, uv3, 0, 4);
    EXPECT_TRUE(m_Log.Take().empty());
    EXPECT_EQ(mesh->GetAvailableChannels(), channels);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelTexCoord0).dimension, 3);
}

// Byte colours are stored with red and blue exchanged when the device asks for it, and the mesh
// remembers this in a flag so that reading can undo it.
TEST_F(MeshEditingTest, ByteColoursFollowTheDeviceSwizzle)
{
    Mesh* mesh = MakeEditedMesh(2, {});
    const ColorRGBA32 colors[2] = {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(255, 0, 51, 255)};
    for (bool swizzle : {false, true})
    {
        SCOPED_TRACE(swizzle);
        // The capability is global and is consulted when colours are set, so it has to change
        // before the call. It stays true after the loop, and the checks below rely on that.
        gGraphicsCaps.needsToSwizzleVertexColors = swizzle;
        mesh->SetColors(colors, 2);
        EXPECT_EQ(mesh->GetVertexColorsSwizzled(), swizzle);
        const uint8_t* stored = mesh->GetChannelPointer(kShaderChannelColor);
        // For the colour (10, 20, 30, 40) the exchanged bytes start with 30 and have 10 at offset
        // 2.
        EXPECT_EQ(stored[0], swizzle ? 30 : 10);
        EXPECT_EQ(stored[2], swizzle ? 10 : 30);
        // Reading back undoes the exchange.
        ColorRGBA32 bytes[2];
        mesh->ExtractColorArray(bytes);
        EXPECT_EQ(bytes[0], colors[0]);
        EXPECT_EQ(bytes[1], colors[1]);
        ColorRGBAf floats[2];
        mesh->ExtractColorArray(floats);
        // The float reader must undo the exchange as well as divide by 255: red 255 gives 1 and
        // blue 51 gives 0.2.
        EXPECT_EQ(floats[1].r, 1.0f);
        EXPECT_EQ(floats[1].g, 0.0f);
        EXPECT_EQ(floats[1].b, 0.2f);
    }
    // Float colours are stored as they are and clear the flag.
    const ColorRGBAf fc[2] = {ColorRGBAf(0.25f, 0.5f, 0.75f, 1), ColorRGBAf(1, 1, 1, 0)};
    // The device still asks for swizzling and the flag is still set from the last pass, so this
    // shows that the float path ignores the one and clears the other.
    mesh->SetColors(fc, 2);
    EXPECT_FALSE(mesh->GetVertexColorsSwizzled());
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatFloat);
    ColorRGBA32 bytes[2];
    mesh->ExtractColorArray(bytes);
    // Conversion rounds to the nearest byte: 0.25 * 255 = 63.75 gives 64, 127.5 gives 128 and
    // 191.25 gives 191.
    EXPECT_EQ(bytes[0], ColorRGBA32(64, 128, 191, 255));
    // Removing byte colours clears the flag too.
    mesh->SetColors(colors, 2);
    // The cast picks the byte overload; a bare null pointer would fit both the byte and the float
    // version.
    mesh->SetColors(static_cast<const ColorRGBA32*>(nullptr), 0);
    EXPECT_FALSE(mesh->HasChannel(kShaderChannelColor));
    EXPECT_FALSE(mesh->GetVertexColorsSwizzled());
    // A missing channel reads as zeros.
    mesh->ExtractColorArray(bytes);
    // The element held (255, 255, 255, 0) from the previous read, so the zeros come from this call
    // and are not left over.
    EXPECT_EQ(bytes[1], ColorRGBA32(0, 0, 0, 0));
}

// Writing a stream accepts any range inside it, while reading demands the whole stream at once. In
// both directions the element size must equal the stride.
TEST_F(MeshEditingTest, RawStreamAccess)
{
    Mesh* mesh = MakeEditedMesh(20, {});
    const int id = mesh->GetInstanceID();
    // Three floats of 4 bytes each, as the mesh has positions only. The sizes in the tables below
    // depend on it.
    ASSERT_EQ(mesh->GetVertexData().GetStream(0).stride, 12);
    std::vector<Vector3f> data(10, Vector3f(-1, -2, -3));
    // One call and the log entry it must produce. The table of reads further down shares this type
    // but leaves the destination unused.
    struct Case
    {
        size_t elementSize, count, destination;
        int stream;
        LoggedEntry error;
    };
    // Stream 1 is a valid index but holds no channel, so it fails on its stride of 0 and not on
    // the index. Destination 21 lies past the 20 vertices, and 5 + 16 = 21 runs one over. The
    // source holds just 10 vertices, so the call with 16 has to be refused before any data is
    // read.
    const Case refused[] = {
        {12, 10, 5, 4, {"Invalid stream index in SetVertexData", id}},
        {12, 10, 5, -1, {"Invalid stream index in SetVertexData", id}},
        {16, 10, 5, 0, {"Array in SetVertexData() has wrong element size. Got 16 but expected 12.", 0}},
        {12, 10, 5, 1, {"Array in SetVertexData() has wrong element size. Got 12 but expected 0.", 0}},
        {12, 1, 21, 0, {"Invalid destOffset in SetVertexDataRange()", id}},
        {12, 16, 5, 0, {"Invalid count in SetVertexDataRange()", id}},
    };
    const std::vector<Vector3f> before = ReadPositions(*mesh);
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.error.message);
        mesh->SetVertexData(data.data(), c.elementSize, c.count, c.destination, c.stream);
        EXPECT_EQ(m_Log.Take(), std::vector<LoggedEntry>{c.error});
        // A refused write must not change even the part of the range that would have fitted.
        EXPECT_EQ(ReadPositions(*mesh), before);
    }
    // Ten vertices from vertex 5 change 5-14 only; all of the stream reads back.
    mesh->SetVertexData(data.data(), 12, 10, 5, 0);
    EXPECT_TRUE(m_Log.Take().empty());
    std::vector<Vector3f> expected = before;
    std::fill(expected.begin() + 5, expected.begin() + 15, Vector3f(-1, -2, -3));
    EXPECT_EQ(ReadPositions(*mesh), expected);
    std::vector<Vector3f> whole(20);
    mesh->GetVertexData(whole.data(), 12, 20, 0);
    EXPECT_EQ(whole, expected);
    // The end of the stream is reachable, one past it is not.
    mesh->SetVertexData(data.data(), 12, 0, 20, 0);
    EXPECT_TRUE(m_Log.Take().empty());

    const Case getRefused[] = {
        {12, 20, 0, 4, {"Invalid stream index in GetVertexData", id}},
        {8, 20, 0, 0, {"Array in GetVertexData() has wrong element size. Got 8 but expected 12.", 0}},
        {12, 19, 0, 0, {"Array in GetVertexData() has wrong size. Got 19 but expected 20.", 0}},
    };
    for (const Case& c : getRefused)
    {
        SCOPED_TRACE(c.error.message);
        // The filler value shows whether a refused read has touched the caller's buffer.
        std::vector<Vector3f> out(20, Vector3f(7, 7, 7));
        mesh->GetVertexData(out.data(), c.elementSize, c.count, c.stream);
        EXPECT_EQ(m_Log.Take(), std::vector<LoggedEntry>{c.error});
        EXPECT_EQ(out[0], Vector3f(7, 7, 7));
    }
}

// Each refused call must log its own reason and leave the three triangle indices and the topology
// as they were.
TEST_F(MeshEditingTest, SetIndicesRefusals)
{
    Mesh* mesh = MakeEditedMesh(4, {0, 1, 2});
    const int id = mesh->GetInstanceID();
    const uint32_t four[] = {0, 1, 2, 3};
    // The four vertices are numbered 0 to 3, so 4 is the first index out of range.
    const uint32_t outside[] = {0, 1, 4};
    // The bad index sits in the middle, so a check of only the first or last element would miss
    // it.
    const uint16_t outside16[] = {0, 9, 1};
    struct Case
    {
        const char* name;
        std::function<bool(Mesh&)> call;
        std::string error;
    };
    // The mesh has a single sub-mesh, which makes index 1 out of bounds. The last case uses lines,
    // where the multiple-of-3 rule does not apply, and so reaches the range check through 16-bit
    // input.
    const Case cases[] = {
        {"null", [](Mesh& m) { return m.SetIndices(static_cast<const uint32_t*>(nullptr), 3, 0, kPrimitiveTriangles); },
         "failed setting triangles. triangles is NULL"},
        {"sub-mesh", [&](Mesh& m) { return m.SetIndices(four, 3, 1, kPrimitiveTriangles); },
         "Failed setting triangles. Submesh index is out of bounds."},
        {"not a multiple of 3", [&](Mesh& m) { return m.SetIndices(four, 4, 0, kPrimitiveTriangles); },
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"outside", [&](Mesh& m) { return m.SetIndices(outside, 3, 0, kPrimitiveTriangles); },
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"},
        {"outside, 16-bit", [&](Mesh& m) { return m.SetIndices(outside16, 3, 0, kPrimitiveLines); },
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call(*mesh));
        EXPECT_EQ(m_Log.Take(), (std::vector<LoggedEntry>{{c.error, id}}));
        EXPECT_EQ(mesh->GetTotalIndexCount(), 3u);
        // Would read as lines if the last case stored its topology before checking the indices.
        EXPECT_EQ(mesh->GetSubMeshFast(0).topology, kPrimitiveTriangles);
    }
    // Four indices are fine as a quad; reserving needs no data and checks nothing.
    EXPECT_TRUE(mesh->SetIndices(four, 4, 0, kPrimitiveQuads));
    // A null pointer is accepted here only because of the reserve flag; the first case above shows
    // it refused without. There is no index data to compute bounds from, so that step is switched
    // off too.
    EXPECT_TRUE(
        mesh->SetIndicesComplex(nullptr, 6, 0, kPrimitiveTriangles, Mesh::kIndicesReserveOnly | Mesh::kIndicesDontRecalculateBounds));
    EXPECT_TRUE(m_Log.Take().empty());
    EXPECT_EQ(mesh->GetTotalIndexCount(), 6u);
}

// Sub-meshes share one index buffer, one after the other. When one changes size, the data behind
// it has to move and its first byte has to be adjusted.
TEST_F(MeshEditingTest, SubMeshRangesMoveWithTheirNeighbours)
{
    Mesh* mesh = MakeEditedMesh(10, {});
    mesh->SetSubMeshCount(2, false);
    const uint32_t six[] = {0, 1, 2, 3, 4, 5};
    const uint32_t second[] = {9, 8, 7};
    ASSERT_TRUE(mesh->SetIndices(six, 6, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh->SetIndices(second, 3, 1, kPrimitiveTriangles));
    // Six indices of 2 bytes each come first, so the second sub-mesh starts at byte 12; with nine
    // indices it starts at byte 18.
    EXPECT_EQ(mesh->GetSubMeshFast(1).firstByte, 12u);
    const uint32_t nine[] = {2, 3, 4, 4, 5, 6, 6, 5, 3};
    ASSERT_TRUE(mesh->SetIndices(nine, 9, 0, kPrimitiveTriangles));
    EXPECT_EQ(mesh->GetSubMeshFast(1).firstByte, 18u);
    Indices32 out;
    mesh->GetIndices(out, 1);
    // The offset alone is not enough: this shows that the indices themselves moved along with it.
    EXPECT_EQ(out, (Indices32{9, 8, 7}));
    mesh->GetIndices(out, 0);
    EXPECT_EQ(out, Indices32(nine, nine + 9));
    // The nine indices use vertices 2 to 6, so the range starts at 2 and spans 5 vertices. The
    // other sub-mesh uses 7 to 9, which gives 7 and 3.
    EXPECT_EQ(mesh->GetSubMeshFast(0).firstVertex, 2u);
    EXPECT_EQ(mesh->GetSubMeshFast(0).vertexCount, 5u);
    EXPECT_EQ(mesh->GetSubMeshFast(1).firstVertex, 7u);
    EXPECT_EQ(mesh->GetSubMeshFast(1).vertexCount, 3u);
    // Positions are (v, v % 7, v % 3): vertices 7-9 span x 7..9, y 0..2, z 0..2.
    EXPECT_EQ(mesh->GetSubMeshFast(1).localAABB, AABB(Vector3f(8, 1, 1), Vector3f(1, 1, 1)));
    // Shrinking moves the rest down.
    ASSERT_TRUE(mesh->SetIndices(second, 3, 0, kPrimitiveTriangles));
    EXPECT_EQ(mesh->GetSubMeshFast(1).firstByte, 6u);
    mesh->GetIndices(out, 1);
    EXPECT_EQ(out, (Indices32{9, 8, 7}));
    EXPECT_EQ(mesh->GetTotalIndexCount(), 6u);

    // Covering all vertices takes the mesh's bounds and range as they are.
    mesh->SetLocalAABB(AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
    ASSERT_TRUE(mesh->SetIndicesComplex(six, 6, 0, kPrimitiveTriangles, Mesh::kIndicesCoverAllVertices));
    EXPECT_EQ(mesh->GetSubMeshFast(0).firstVertex, 0u);
    // The indices name only vertices 0 to 5, yet the range is the mesh's full 10, because the flag
    // skips the scan of the indices. The caller has to be right about the coverage.
    EXPECT_EQ(mesh->GetSubMeshFast(0).vertexCount, 10u);
    EXPECT_EQ(mesh->GetSubMeshFast(0).localAABB, mesh->GetLocalAABB());

    // Sub-mesh counts: more appends empty ones at the end, fewer cut the buffer.
    mesh->SetSubMeshCount(4, true);
    ASSERT_EQ(mesh->GetSubMeshCount(), 4u);
    // Six and three indices are in the buffer, 9 * 2 = 18 bytes, so an empty sub-mesh added at the
    // end starts there.
    EXPECT_EQ(mesh->GetSubMeshFast(3).firstByte, 18u);
    EXPECT_EQ(mesh->GetSubMeshFast(3).indexCount, 0u);
    EXPECT_EQ(mesh->GetSubMeshFast(3).localAABB, AABB::zero);
    mesh->SetSubMeshCount(1, false);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    // Only the six indices of the first sub-mesh remain.
    EXPECT_EQ(mesh->GetTotalIndexCount(), 6u);
    mesh->SetSubMeshCount(0, false);
    EXPECT_EQ(mesh->GetSubMeshCount(), 0u);
    EXPECT_EQ(mesh->GetTotalIndexCount(), 0u);
    // The vector still holds 9, 8, 7 from before, so the check for emptiness below shows that a
    // failed read clears it.
    mesh->GetIndices(out, 0);
    // The log was last emptied during set-up, so a single entry also means that none of the edits
    // above logged anything.
    EXPECT_EQ(m_Log.Take(), (std::vector<LoggedEntry>{{"Failed getting indices. Submesh index is out of bounds.", mesh->GetInstanceID()}}));
    EXPECT_TRUE(out.empty());
}

// Reads different topologies as plain triangle lists. Quads are split in two, strips are unrolled
// with every second triangle turned, and lines are reported as an error.
TEST_F(MeshEditingTest, TrianglesOfEveryTopology)
{
    Mesh* mesh = MakeEditedMesh(8, {});
    const int id = mesh->GetInstanceID();
    mesh->SetSubMeshCount(4, false);
    const uint32_t tri[] = {0, 1, 2};
    const uint32_t quad[] = {3, 4, 5, 6, 7}; // one whole quad, one surplus index
    // The windows (1, 2, 2) and (2, 2, 3) repeat an index and are dropped. The last one, (2, 3,
    // 4), is at odd position 3, so its first two indices are exchanged to keep the winding and it
    // comes out as 3, 2, 4.
    const uint32_t strip[] = {0, 1, 2, 2, 3, 4};
    const uint32_t lines[] = {0, 1};
    ASSERT_TRUE(mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh->SetIndices(quad, 5, 1, kPrimitiveQuads));
    ASSERT_TRUE(mesh->SetIndices(strip, 6, 2, kPrimitiveTriangleStrip));
    ASSERT_TRUE(mesh->SetIndices(lines, 2, 3, kPrimitiveLines));

    struct Case
    {
        int subMesh; // -1: all of them
        Indices32 triangles;
        std::vector<LoggedEntry> errors;
    };
    // The quad 3, 4, 5, 6 becomes 3, 4, 5 and 3, 5, 6, and the surplus 7 is ignored. Asking for
    // all sub-meshes logs the lines once and still returns the triangles of the other three.
    const Case cases[] = {
        {0, {0, 1, 2}, {}},
        {1, {3, 4, 5, 3, 5, 6}, {}},
        {2, {0, 1, 2, 3, 2, 4}, {}},
        {3, {}, {{"Failed getting triangles. Submesh topology is lines or points.", id}}},
        {4, {}, {{"Failed getting triangles. Submesh index is out of bounds.", id}}},
        {-1, {0, 1, 2, 3, 4, 5, 3, 5, 6, 0, 1, 2, 3, 2, 4}, {{"Failed getting triangles. Submesh topology is lines or points.", id}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.subMesh);
        // The value 99 must be gone afterwards: the member functions replace the contents of the
        // vector, on failure as well.
        Indices32 out = {99};
        if (c.subMesh < 0)
            mesh->GetTriangles(out);
        else
            mesh->GetTriangles(out, uint32_t(c.subMesh));
        EXPECT_EQ(out, c.triangles);
        EXPECT_EQ(m_Log.Take(), c.errors);
    }
    // The static form appends and answers with its code.
    Indices32 out = {7};
    EXPECT_EQ(Mesh::AppendTriangles(out, 0, mesh->GetSubMeshes(), mesh->GetSharedData()), Mesh::kAppendTrianglesSuccess);
    EXPECT_EQ(out, (Indices32{7, 0, 1, 2}));
    EXPECT_EQ(Mesh::AppendTriangles(out, 3, mesh->GetSubMeshes(), mesh->GetSharedData()), Mesh::kAppendTrianglesBadTopology);
    EXPECT_EQ(Mesh::AppendTriangles(out, 9, mesh->GetSubMeshes(), mesh->GetSharedData()), Mesh::kAppendTrianglesOutOfRange);
    // The static form reports failure through its return code alone and leaves logging to its
    // caller.
    EXPECT_TRUE(m_Log.Take().empty());

    uint32_t t[3] = {};
    // Triangles are numbered across sub-meshes after conversion: 0 is the plain triangle, 1 and 2
    // the quad, 3 and 4 the strip. Dropped strip windows take no number.
    EXPECT_TRUE(mesh->ExtractTriangle(4, t));
    EXPECT_EQ(std::vector<uint32_t>(t, t + 3), (Indices32{3, 2, 4}));
    m_Log.Take();
    Mesh* one = MakeEditedMesh(3, {0, 1, 2});
    EXPECT_TRUE(one->ExtractTriangle(0, t));
    EXPECT_FALSE(one->ExtractTriangle(1, t));
}

TEST_F(MeshEditingTest, IndexValidationAndByteSwap)
{
    // The highest index is 258, so 259 vertices are just enough and 258 are one too few. Its two
    // bytes also differ, which the byte swap needs to be visible.
    Mesh* mesh = MakeEditedMesh(300, {0, 1, 258});
    EXPECT_TRUE(mesh->ValidateVertexCount(259, nullptr, 0));
    EXPECT_FALSE(mesh->ValidateVertexCount(258, nullptr, 0));
    // Indices passed in are checked instead of the mesh's own: the highest is 4, so 5 vertices
    // suffice although the mesh itself needs 259.
    const uint16_t given[] = {3, 4};
    EXPECT_TRUE(mesh->ValidateVertexCount(5, given, 2));
    EXPECT_FALSE(mesh->ValidateVertexCount(4, given, 2));
    // An empty list needs no vertices at all, so even a count of 0 is valid.
    EXPECT_TRUE(mesh->ValidateVertexCount(0, given, 0));
    mesh->ByteSwapIndices();
    // Swapping turns 1 (0x0001) into 0x0100 and 258 (0x0102) into 0x0201.
    EXPECT_EQ(mesh->GetSubMeshBuffer16(0)[1], 0x0100);
    EXPECT_EQ(mesh->GetSubMeshBuffer16(0)[2], 0x0201);
}

TEST_F(MeshEditingTest, SkinWeightsAndBoneIndices)
{
    Mesh* mesh = MakeEditedMesh(2, {});
    const int id = mesh->GetInstanceID();
    // Each entry lists four weights, then four bone indices. The highest bone index is 4, so at
    // least 5 bones are needed.
    BoneInfluence skin[2] = {{{1, 0, 0, 0}, {4, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {1, 2, 0, 0}}};
    // One entry for two vertices is refused and no skin is stored.
    EXPECT_FALSE(mesh->SetBoneWeights(skin, 1));
    EXPECT_EQ(m_Log.Take(),
              (std::vector<LoggedEntry>{{"Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                                         "Mesh.vertices array.",
                                         id}}));
    EXPECT_TRUE(mesh->GetSkin().empty());
    const float uv[4] = {1, 2, 3, 4};
    // The UVs are set before the weights, so that adding the skin has to move existing data into a
    // new stream layout.
    mesh->SetUv(0, uv, 2, 2);
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 2));
    // A skinned mesh keeps its positions, normals and tangents in a stream of their own.
    EXPECT_EQ(mesh->GetVertexData().GetStream(0).channelMask, 0x01u);
    EXPECT_EQ(mesh->GetVertexData().GetStream(1).channelMask, 0x08u);
    std::vector<float> gotUv(4);
    mesh->ExtractUvArray(0, gotUv.data(), 2);
    EXPECT_EQ(gotUv, std::vector<float>(uv, uv + 4));
    EXPECT_EQ(ReadPositions(*mesh), Positions(2));

    struct Case
    {
        int bones;
        bool valid;
    };
    // Index 4 is valid from 5 bones up. A count of 0 cannot satisfy any index.
    for (const Case& c : {Case{4, false}, Case{5, true}, Case{100, true}, Case{0, false}})
        EXPECT_EQ(mesh->VerifyBoneIndices(c.bones), c.valid) << c.bones;
    // A negative index stays invalid until the cache is cleared.
    mesh->GetSharedData().m_Skin[1].boneIndex[3] = -1;
    EXPECT_TRUE(mesh->VerifyBoneIndices(5)); // still the cached maximum
    mesh->ClearSkinCache();
    EXPECT_FALSE(mesh->VerifyBoneIndices(5));
    // A negative index makes the skin invalid for any number of bones, so a larger count does not
    // help.
    EXPECT_FALSE(mesh->VerifyBoneIndices(500));
    mesh->GetSharedData().m_Skin[1].boneIndex[3] = 0;
    // The data is in order again, but the invalid result is cached just like a maximum and holds
    // until the next clear.
    EXPECT_FALSE(mesh->VerifyBoneIndices(500));
    mesh->ClearSkinCache();
    EXPECT_TRUE(mesh->VerifyBoneIndices(5));

    // Bind poses are a plain copy.
    const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    g_MeshMessages.clear();
    mesh->SetBindposes(poses, 2);
    EXPECT_EQ(mesh->GetBindposeCount(), 2u);
    EXPECT_TRUE(g_MeshMessages.empty());
    // No weights: the skin goes.
    EXPECT_TRUE(mesh->SetBoneWeights(nullptr, 0));
    EXPECT_TRUE(mesh->GetSkin().empty());
    EXPECT_EQ(ReadPositions(*mesh), Positions(2));
}

// Clearing drops vertices and indices but leaves bind poses and bounds. The argument decides only
// whether the channel layout stays.
TEST_F(MeshEditingTest, ClearKeepsLayoutOnRequest)
{
    for (bool keep : {true, false})
    {
        SCOPED_TRACE(keep);
        // A fresh mesh for each pass, because the first one has been emptied.
        Mesh* mesh = MakeEditedMesh(4, {0, 1, 2});
        const Vector3f n[4] = {};
        mesh->SetNormals(n, 4);
        const Matrix4x4f pose = Matrix4x4f::identity;
        mesh->SetBindposes(&pose, 1);
        const AABB bounds = mesh->GetBounds();
        // With two sub-meshes beforehand, the count of 1 after clearing shows a reset to a single
        // empty sub-mesh.
        mesh->SetSubMeshCount(2, false);
        mesh->Clear(keep);
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
        // The kept mask 0x03 is positions and normals, the two channels this mesh was given; they
        // stay declared with no vertices behind them.
        EXPECT_EQ(mesh->GetAvailableChannels(), keep ? 0x03u : 0u);
        EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh->GetSubMeshFast(0).indexCount, 0u);
        EXPECT_EQ(mesh->GetTotalIndexCount(), 0u);
        EXPECT_EQ(mesh->GetBindposeCount(), 1u);
        EXPECT_EQ(mesh->GetBounds(), bounds);
        EXPECT_TRUE(mesh->AreVerticesDirty());
        EXPECT_TRUE(mesh->AreIndicesDirty());
    }
}

TEST_F(MeshEditingTest, CopyTransformedScalesPositionsAndKeepsUnitDirections)
{
    Mesh* source = MakeEditedMesh(3, {0, 1, 2});
    const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0)};
    const Vector4f tangents[3] = {Vector4f(1, 0, 0, -1), Vector4f(0, 0, 1, 1), Vector4f(0, 1, 0, 1)};
    const float uv[6] = {1, 2, 3, 4, 5, 6};
    source->SetNormals(normals, 3);
    source->SetTangents(tangents, 3);
    source->SetUv(1, uv, 2, 3);
    const AABB sourceBounds = source->GetBounds();

    // The target differs on purpose: more vertices, other indices, and colours that the source
    // lacks. All of that must give way to the source's layout.
    Mesh* target = MakeEditedMesh(5, {0, 1, 4});
    const ColorRGBA32 colors[5] = {};
    target->SetColors(colors, 5);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 2));
    target->CopyTransformed(*source, scale);

    EXPECT_EQ(target->GetVertexCount(), 3u);
    EXPECT_EQ(target->GetAvailableChannels(), source->GetAvailableChannels());
    std::vector<Vector3f> p = ReadPositions(*target);
    const std::vector<Vector3f> sp = ReadPositions(*source);
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(p[v], sp[v] * 2.0f) << v;
    std::vector<Vector3f> gotNormals(3);
    std::vector<Vector4f> gotTangents(3);
    target->ExtractNormalArray(gotNormals.data());
    target->ExtractTangentArray(gotTangents.data());
    for (int v = 0; v < 3; ++v)
    {
        // A scale of 2 would change the length of the normals, so equality shows that they are
        // brought back to unit length.
        EXPECT_EQ(gotNormals[v], normals[v]) << v;
        // Compares the fourth component too: the sign of 1 or -1 is carried over and not
        // transformed.
        EXPECT_EQ(gotTangents[v], tangents[v]) << v;
    }
    std::vector<float> gotUv(6);
    target->ExtractUvArray(1, gotUv.data(), 2);
    EXPECT_EQ(gotUv, std::vector<float>(uv, uv + 6));
    // The bounds are copied as they are, although the positions have doubled. A caller that needs
    // bounds around the scaled vertices has to recalculate them.
    EXPECT_EQ(target->GetBounds(), sourceBounds);
    Indices32 triangles;
    target->GetTriangles(triangles);
    EXPECT_EQ(triangles, (Indices32{0, 1, 2}));
    EXPECT_EQ(target->GetSubMeshFast(0).localAABB, source->GetSubMeshFast(0).localAABB);

    // A non-uniform scale: normals go through the inverse transpose.
    Matrix4x4f squash;
    squash.SetScale(Vector3f(1, 4, 1));
    const Vector3f slanted[3] = {Normalize(Vector3f(1, 1, 0)), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    source->SetNormals(slanted, 3);
    target->CopyTransformed(*source, squash);
    target->ExtractNormalArray(gotNormals.data());
    // For a scale of (1, 4, 1) the inverse transpose is (1, 0.25, 1), so the direction (1, 1, 0)
    // turns into (1, 0.25, 0). Treated like a position it would tilt the other way, to (1, 4, 0).
    const Vector3f expected = Normalize(Vector3f(1, 0.25f, 0));
    EXPECT_NEAR(gotNormals[0].x, expected.x, 1e-6f);
    EXPECT_NEAR(gotNormals[0].y, expected.y, 1e-6f);

    // Copying a mesh onto itself works from its own old block.
    source->CopyTransformed(*source, scale);
    // Vertex 2 was (2, 2, 2) when it was read earlier and must now be (4, 4, 4); a second doubling
    // would show that converted data had been read again.
    EXPECT_EQ(ReadPositions(*source)[2], sp[2] * 2.0f);
}

TEST_F(MeshEditingTest, ResizingConvertsUnswizzlesAndGrowsTheSkin)
{
    Mesh* mesh = MakeEditedMesh(2, {});
    // Must come before the colours are set, so that they are stored with red and blue exchanged.
    gGraphicsCaps.needsToSwizzleVertexColors = true;
    const ColorRGBA32 colors[2] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 0)};
    mesh->SetColors(colors, 2);
    ASSERT_TRUE(mesh->GetVertexColorsSwizzled());
    BoneInfluence skin[2] = {{{1, 0, 0, 0}, {3, 0, 0, 0}}, {{1, 0, 0, 0}, {4, 0, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 2));

    // Re-adding the colours as floats exchanges red and blue back first.
    VertexChannelsLayout formats = kVertexChannelsDefault;
    formats.channels[kShaderChannelColor].format = kChannelFormatFloat;
    // The third argument names the channels to create anew in the given formats, here only the
    // colours; the others keep theirs while the count grows from 2 to 3.
    mesh->ResizeVertices(3, mesh->GetAvailableChannels(), 1u << kShaderChannelColor, formats);
    EXPECT_FALSE(mesh->GetVertexColorsSwizzled());
    ASSERT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatFloat);
    ColorRGBAf got[3];
    mesh->ExtractColorArray(got);
    // Red is stored as the bytes 0, 0, 255, 255. Converted without the exchange it would read as
    // blue, with r at 0 and b at 1.
    EXPECT_EQ(got[0].r, 1.0f);
    EXPECT_EQ(got[0].b, 0.0f);
    EXPECT_EQ(got[1].b, 1.0f);
    // The skin follows the vertex count, new entries all zero.
    ASSERT_EQ(mesh->GetSkin().size(), 3u);
    // The old entries must keep their bone indices when the skin grows.
    EXPECT_EQ(mesh->GetSkin()[1].boneIndex[0], 4);
    EXPECT_EQ(mesh->GetSkin()[2].boneIndex[0], 0);
    EXPECT_EQ(mesh->GetSkin()[2].weight[0], 0.0f);

    // The same count and channels change nothing.
    const uint8_t* before = mesh->GetVertexDataPointer();
    mesh->ResizeVertices(3, mesh->GetAvailableChannels());
    // An unchanged pointer means that no new vertex block was allocated.
    EXPECT_EQ(mesh->GetVertexDataPointer(), before);

    // Positions in another format become float x 3 when set.
    mesh->CreateCustomFormatChannel(kShaderChannelVertex, kChannelFormatFloat16, 4);
    const std::vector<Vector3f> p = Positions(3);
    // The count stays 3, so the change of format comes from setting the positions and not from a
    // resize.
    mesh->SetVertices(p.data(), 3);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelVertex).format, kChannelFormatFloat);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelVertex).dimension, 3);
    EXPECT_EQ(ReadPositions(*mesh), p);
}

// Every edit works on a private copy while someone else holds the block.
TEST_F(MeshEditingTest, EditsLeaveAHeldBlockAsItWas)
{
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const float uv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const ColorRGBA32 colors[4] = {};
    const BoneInfluence skin[4] = {};
    const Matrix4x4f pose = Matrix4x4f::identity;
    const uint32_t quad[] = {0, 1, 2, 3};
    struct Case
    {
        const char* name;
        std::function<void(Mesh&)> edit;
    };
    // Each entry is one way of changing a mesh; a new editing function belongs in this table. The
    // temporary position arrays live until the end of the call that uses them. The raw write asks
    // for the stride because the mesh has normals besides its positions.
    const Case cases[] = {
        {"SetVertices", [](Mesh& m) { m.SetVertices(Positions(4).data(), 4); }},
        {"SetNormals", [&](Mesh& m) { m.SetNormals(normals, 4); }},
        {"SetUv", [&](Mesh& m) { m.SetUv(0, uv, 2, 4); }},
        {"SetColors", [&](Mesh& m) { m.SetColors(colors, 4); }},
        {"SetVertexData", [&](Mesh& m) { m.SetVertexData(Positions(4).data(), m.GetVertexData().GetStream(0).stride, 1, 0, 0); }},
        {"SetIndices", [&](Mesh& m) { m.SetIndices(quad, 4, 0, kPrimitiveQuads); }},
        {"SetSubMeshCount", [](Mesh& m) { m.SetSubMeshCount(0, false); }},
        {"ByteSwapIndices", [](Mesh& m) { m.ByteSwapIndices(); }},
        {"SetBoneWeights", [&](Mesh& m) { m.SetBoneWeights(skin, 4); }},
        {"SetBindposes", [&](Mesh& m) { m.SetBindposes(&pose, 1); }},
        {"Clear", [](Mesh& m) { m.Clear(true); }},
        {"CopyTransformed", [](Mesh& m) { m.CopyTransformed(m, Matrix4x4f::identity); }},
        {"RecalculateNormals", [](Mesh& m) { m.RecalculateNormals(); }},
        {"RecalculateBounds", [](Mesh& m) { m.RecalculateBounds(); }},
        {"CreateCustomFormatChannel", [](Mesh& m) { m.CreateCustomFormatChannel(kShaderChannelVertex, kChannelFormatFloat16, 4); }},
        {"RemoveChannel", [](Mesh& m) { m.RemoveChannel(kShaderChannelNormal); }},
        {"InitChannelsToDefaultValues", [](Mesh& m) { m.InitChannelsToDefaultValues(0, 4, 0xFF); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case needs its own mesh, since the previous edit has already moved the old one to
        // another block.
        Mesh* mesh = MakeEditedMesh(4, {0, 1, 2});
        // Gives the case that removes the normals a channel to remove.
        mesh->SetNormals(normals, 4);
        // Bounds that a recalculation changes.
        mesh->SetBounds(0, AABB(Vector3f(9, 9, 9), Vector3f(1, 1, 1)));
        // Takes a second reference to the block, which is what forces the next edit to copy. It is
        // paired with the release at the end of the loop body.
        SharedMeshData* held = mesh->AcquireSharedMeshData();
        const VertexData& vd = held->m_VertexData;
        // The vertex data above is a reference into the held block, while these vectors are
        // copies. Comparing the two after the edit reveals any write made in place.
        const std::vector<uint8_t> vertices(vd.GetDataPtr(), vd.GetDataPtr() + vd.GetDataSize());
        const uint32_t channels = vd.GetChannelMask();
        const std::vector<uint8_t> indices(held->m_IndexBuffer.begin(), held->m_IndexBuffer.end());
        const SubMesh subMesh = held->m_SubMeshes[0];

        c.edit(*mesh);
        // The mesh must now point to a block of its own.
        EXPECT_NE(&mesh->GetSharedData(), held);
        ASSERT_NE(vd.GetDataPtr(), nullptr);
        EXPECT_EQ(std::vector<uint8_t>(vd.GetDataPtr(), vd.GetDataPtr() + vd.GetDataSize()), vertices);
        EXPECT_EQ(vd.GetChannelMask(), channels);
        EXPECT_EQ(std::vector<uint8_t>(held->m_IndexBuffer.begin(), held->m_IndexBuffer.end()), indices);
        ASSERT_EQ(held->m_SubMeshes.size(), 1u);
        EXPECT_EQ(held->m_SubMeshes[0].indexCount, subMesh.indexCount);
        EXPECT_EQ(held->m_SubMeshes[0].topology, subMesh.topology);
        EXPECT_EQ(held->m_SubMeshes[0].localAABB, subMesh.localAABB);
        // Catches weights or bind poses written into the held block instead of the copy.
        EXPECT_TRUE(held->m_Skin.empty());
        EXPECT_TRUE(held->m_BindPose.empty());
        // The held block may go away with this call, so it has to follow the last check that reads
        // from it.
        ReleaseSharedMeshData(held);
    }
}

// No 16-bit indices set on a mesh without any: the empty sub-mesh stays
// empty and nothing is copied (the fuzz target found a copy into no buffer).
TEST_F(MeshEditingTest, NoSixteenBitIndicesOnAMeshWithoutIndicesLeaveItEmpty)
{
    Mesh* mesh = MakeEditedMesh(4, {});
    // An array needs at least one element in C++, so the count of 0 is passed separately. The
    // pointer is valid, which keeps this apart from the refused null case.
    const uint16_t none[1] = {0};
    // The flag marks the input as 16-bit. Zero indices are a valid request, so the call succeeds
    // although there is nothing to copy.
    EXPECT_TRUE(mesh->SetIndicesComplex(none, 0, 0, kPrimitiveTriangles, Mesh::kIndices16Bit));
    EXPECT_EQ(mesh->GetTotalIndexCount(), 0u);
}
