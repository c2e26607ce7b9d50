/*
 * Drives LineRenderer through its setters, bounds, drawing and stored form. The fixture installs a
 * recording device and a current camera; tests call Render directly, then read the device's text
 * log through ChunkLines and its dynamic vertex memory through Vertices. The log accumulates over
 * draws, so it is cleared before the draws to be checked. The stored form is tested on renderers
 * without a game object, written to bytes and read back in both byte orders.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/RendererFields.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "TestSupport/LogCapture.h"

namespace linerenderertests
{
class LineRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Renderer, &RegisterClass_LineRenderer, &RegisterClass_Camera,
                    &Velka::RegisterClass_Material, &RegisterClass_Shader});
        // The ribbon is built in the space of the current camera, so one has to be set before a
        // test calls Render.
        m_Camera = static_cast<Camera*>(Object::Produce(CLASS_ID(Camera), 0, kMemBaseObject, kObjectCreationLocked));
        m_Camera->Reset();
        GetRenderManager().SetCurrentCamera(m_Camera);
        // Sources 0, 1 and 2 are the position, colour and uv of a LineStripVertex: 12 + 4 + 8
        // bytes, the stride of 24 that the draw log shows.
        m_Channels.Bind(kShaderChannelVertex, 0);
        m_Channels.Bind(kShaderChannelColor, 1);
        m_Channels.Bind(kShaderChannelTexCoord0, 2);
    }
    void TearDown() override
    {
        // The current camera is cleared before it is destroyed, so the render manager is not left
        // with a dangling pointer. m_Device is a member and dies with the fixture, so the global
        // device pointer has to be cleared as well.
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroySingleObject(m_Camera);
        ResetScene();
        SetGfxDevice(nullptr);
    }
    LineRenderer* NewLine()
    {
        Velka::GameObject* go = CreateGameObject("line", "Transform", nullptr);
        VelkaStr error;
        auto* r = static_cast<LineRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(LineRenderer), nullptr, &error));
        // gtest's ASSERT macros need a function that returns void, so a failure is just recorded
        // here and the caller can receive null.
        EXPECT_NE(r, nullptr) << error;
        return r;
    }
    // Without a game object, for stored-form round trips.
    static LineRenderer* Loose()
    {
        auto* r = static_cast<LineRenderer*>(Object::Produce(CLASS_ID(LineRenderer), 0, kMemBaseObject, kObjectCreationLocked));
        r->Reset();
        return r;
    }
    std::vector<std::string> ChunkLines()
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            if (line.find("Chunk") != std::string::npos)
                out.push_back(line);
        return out;
    }
    std::vector<LineStripVertex> Vertices(size_t count)
    {
        const std::vector<uint8_t>& bytes = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
        std::vector<LineStripVertex> out(count);
        EXPECT_GE(bytes.size(), count * sizeof(LineStripVertex));
        // Short memory has already failed the check above; this condition keeps memcpy from
        // reading past the end, and the caller gets untouched vertices.
        if (bytes.size() >= count * sizeof(LineStripVertex))
            std::memcpy(out.data(), bytes.data(), count * sizeof(LineStripVertex));
        return out;
    }
    RecordingGfxDevice m_Device;
    Camera* m_Camera = nullptr;
    ChannelAssigns m_Channels;
};

TEST_F(LineRendererTest, ScriptCallsCheckTheirArgumentsAndMarkTheBounds)
{
    LineRenderer* line = NewLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetPositions(), (std::vector<Vector3f>{Vector3f(0, 0, 0), Vector3f(0, 0, 1)})) << "Reset's two points";
    EXPECT_TRUE(line->GetVisible());
    struct Row
    {
        int count;
        int expectedCount;
        bool visible;
        const char* error;
    };
    // The rows share one renderer and depend on their order. A negative count logs and empties the
    // line, while one above 1048576 logs and changes nothing, so the last row still finds the 2
    // points of the row before. Fewer than 2 points make the line invisible.
    const Row rows[] = {
        {3, 3, true, nullptr},
        {1, 1, false, nullptr},
        {-1, 0, false, "LineRenderer.SetVertexCount: Vertex count can't be set to negative value!"},
        {2, 2, true, nullptr},
        {0x7FFFFFFF, 2, true, "LineRenderer.SetVertexCount: Vertex count can't be more than 1048576!"},
    };
    for (const Row& row : rows)
    {
        LogCapture log;
        line->SetVertexCount(row.count);
        EXPECT_EQ(line->GetVertexCount(), row.expectedCount) << row.count;
        EXPECT_EQ(line->GetVisible(), row.visible) << row.count;
        EXPECT_EQ(log.Messages(), row.error != nullptr ? std::vector<std::string>{row.error} : std::vector<std::string>{}) << row.count;
    }
    // Reset's second point was (0, 0, 1). The count has since dropped to 0 and grown to 2, so that
    // old value must not come back.
    EXPECT_EQ(line->GetPositions()[1], Vector3f(0, 0, 0)) << "new points start at the origin";

    line->SetPosition(1, Vector3f(4, 0, 0));
    LogCapture log;
    // With 2 points, index 2 is the first one out of range; the call logs and leaves the list as
    // it was.
    line->SetPosition(2, Vector3f(9, 9, 9));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"LineRenderer.SetPosition index out of bounds!"});
    EXPECT_TRUE(line->IsInUpdateList());
    EXPECT_EQ(line->GetPositions(), (std::vector<Vector3f>{Vector3f(0, 0, 0), Vector3f(4, 0, 0)}));

    // Channels are limited to 0..1: 2 becomes 255, -1 becomes 0, and 0.5 gives 127.5, which rounds
    // up to 128.
    line->SetColors(ColorRGBAf(1, 0.5f, 0, 2), ColorRGBAf(-1, 0, 0, 0));
    EXPECT_EQ(line->GetParameters().color1, ColorRGBA32(255, 128, 0, 255));
    EXPECT_EQ(line->GetParameters().color2, ColorRGBA32(0, 0, 0, 0));
}

TEST_F(LineRendererTest, BoundsComeFromThePointsInTheirOwnSpace)
{
    LineRenderer* line = NewLine();
    Transform& t = line->GetTransform();
    t.SetPosition(Vector3f(10, 0, 0));
    t.SetLocalScale(Vector3f(2, 2, 2));
    line->SetVertexCount(2);
    line->SetPosition(0, Vector3f(-1, 0, 0));
    line->SetPosition(1, Vector3f(1, 2, 0));
    line->SetWidth(5, 5);
    struct Row
    {
        bool world;
        AABB worldBox;
    };
    // AABB takes a centre and half sizes. The points (-1, 0, 0) and (1, 2, 0) give centre (0, 1,
    // 0) and half sizes (1, 1, 0). In world space the transform is ignored; otherwise the scale of
    // 2 and then the move by 10 along x give (10, 2, 0) and (2, 2, 0).
    const Row rows[] = {
        {true, AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 0))},
        {false, AABB(Vector3f(10, 2, 0), Vector3f(2, 2, 0))},
    };
    for (const Row& row : rows)
    {
        line->SetUseWorldSpace(row.world);
        AABB box;
        line->GetWorldAABB(box);
        EXPECT_EQ(box, row.worldBox) << row.world << " (the width is not added)";
    }
}

TEST_F(LineRendererTest, TheRibbonIsBuiltFromWorldPointsInCameraSpace)
{
    LineRenderer* line = NewLine();
    line->GetTransform().SetPosition(Vector3f(0, 0, 5));
    line->SetUseWorldSpace(false);
    line->SetVertexCount(3);
    line->SetPosition(0, Vector3f(0, 0, 0));
    line->SetPosition(1, Vector3f(1, 0, 0));
    line->SetPosition(2, Vector3f(2, 1, 0));
    line->SetWidth(1, 3);
    line->SetColors(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
    m_Device.ClearLog();
    line->Render(0, m_Channels);
    line->Render(1, m_Channels);
    const std::vector<std::string> once = {"GetChunk stride=24 vertices=6 indices=0 mode=1", "ReleaseChunk vertices=6 indices=0",
                                           "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(ChunkLines(), twice) << "every material slot draws the same ribbon";

    const Matrix4x4f& view = m_Camera->GetWorldToCameraMatrix();
    const Vector3f world[] = {Vector3f(0, 0, 5), Vector3f(1, 0, 5), Vector3f(2, 1, 5)};
    const std::vector<LineStripVertex> v = Vertices(6);
    const ColorRGBA32 colors[] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(128, 0, 128, 255), ColorRGBA32(0, 0, 255, 255)};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const LineStripVertex& a = v[size_t(i) * 2];
        const LineStripVertex& b = v[size_t(i) * 2 + 1];
        const Vector3f centre = view.MultiplyPoint3(world[i]);
        // The pair is centre - side and centre + side, so its mean gives back the centre, and half
        // its distance is the half width: 0.5, 1 and 1.5 for widths running from 1 to 3.
        EXPECT_NEAR((a.position.x + b.position.x) * 0.5f, centre.x, 1e-5f);
        EXPECT_NEAR((a.position.y + b.position.y) * 0.5f, centre.y, 1e-5f);
        EXPECT_FLOAT_EQ(a.position.z, centre.z);
        const float halfWidth = (1.0f + 2.0f * float(i) / 2.0f) * 0.5f;
        EXPECT_NEAR(std::hypot(b.position.x - a.position.x, b.position.y - a.position.y) * 0.5f, halfWidth, 1e-5f);
        EXPECT_EQ(a.color, colors[i]);
        EXPECT_EQ(b.color, colors[i]);
        EXPECT_EQ(a.uv, Vector2f(float(i) / 2.0f, 1.0f));
        EXPECT_EQ(b.uv, Vector2f(float(i) / 2.0f, 0.0f));
    }

    // Points that are not finite are left out; with fewer than 2 left
    // nothing is drawn.
    line->SetPosition(1, Vector3f(std::nanf(""), 0, 0));
    m_Device.ClearLog();
    line->Render(0, m_Channels);
    EXPECT_EQ(ChunkLines().front(), "GetChunk stride=24 vertices=4 indices=0 mode=1");
    for (const LineStripVertex& x : Vertices(4))
        EXPECT_TRUE(std::isfinite(x.position.x) && std::isfinite(x.position.y) && std::isfinite(x.position.z));
    // Point 1 is still NaN, so an infinite point 2 leaves a single usable point and no chunk is
    // requested.
    line->SetPosition(2, Vector3f(0, INFINITY, 0));
    m_Device.ClearLog();
    line->Render(0, m_Channels);
    EXPECT_TRUE(ChunkLines().empty());
}

TEST(LinePoints, ShortLinesStayOnTheStack)
{
    // The switch to the heap lies between 165 and 166 points; at 12 bytes a point that is between
    // 1980 and 1992 bytes.
    EXPECT_FALSE(TemporaryPoints(165).OnHeap());
    EXPECT_TRUE(TemporaryPoints(166).OnHeap());
}

// A line's points and a mesh's oldest vertex arrays store one "Vector3f"
// element: either side reads what the other wrote, in both byte orders.
struct StoredLinePoints
{
    std::vector<Vector3f> points;
    static const char* GetTypeString() { return "Points"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferStoredVector3s(transfer, points, "m_Positions", kRendererFieldFlag);
    }
};

// Type name, field name and flag match StoredLinePoints, so the two differ in how the elements are
// transferred: here directly as StoredVector3, there through TransferStoredVector3s.
struct StoredMeshVectors
{
    std::vector<StoredVector3> vectors;
    static const char* GetTypeString() { return "Points"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vectors, "m_Positions", kRendererFieldFlag);
    }
};

TEST(RendererFieldsTest, LinePointsAndMeshVectorsShareOneStoredElement)
{
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        StoredLinePoints line{{Vector3f(1, 2, 3), Vector3f(-4, 5.5f, 6)}};
        SerializeByteArray bytes;
        WriteToBytes(line, bytes, swap);
        // A four-byte count, then two elements of three four-byte floats: 28 bytes, with no
        // padding.
        EXPECT_EQ(bytes.size(), size_t(4 + 2 * 12));
        StoredMeshVectors mesh;
        ReadFromBytes(mesh, bytes, swap);
        ASSERT_EQ(mesh.vectors.size(), 2u);
        EXPECT_EQ(mesh.vectors[1].x, -4.0f);
        EXPECT_EQ(mesh.vectors[1].y, 5.5f);
        EXPECT_EQ(mesh.vectors[1].z, 6.0f);

        mesh.vectors.push_back(StoredVector3{7, 8, 9});
        SerializeByteArray meshBytes;
        WriteToBytes(mesh, meshBytes, swap);
        StoredLinePoints read;
        ReadFromBytes(read, meshBytes, swap);
        EXPECT_EQ(read.points, (std::vector<Vector3f>{Vector3f(1, 2, 3), Vector3f(-4, 5.5f, 6), Vector3f(7, 8, 9)}));
    }
}

TEST_F(LineRendererTest, StoredFormRoundTripsAndReadsTheOlderFieldName)
{
    LineRenderer* source = Loose();
    source->SetVertexCount(3);
    source->SetPosition(2, Vector3f(1, 2, 3));
    source->SetWidth(0.5f, 4.0f);
    source->SetColors(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 0.5f));
    // Reset leaves this flag true, so a false in the target must have come from the stored data.
    source->SetUseWorldSpace(false);
    for (bool swap : {false, true})
        for (bool trees : {false, true})
        {
            SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(trees));
            LineRenderer* target = Loose();
            SerializedFixture fixture;
            MakeFixture(*source, fixture, swap);
            // The safe read goes through the fixture's type tree and matches fields by name; the
            // direct read takes the bytes in order and has to be told the byte order.
            if (trees)
                SafeReadFixture(*target, fixture);
            else
                ReadFromBytes(*target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
            EXPECT_EQ(target->GetPositions(), source->GetPositions());
            EXPECT_EQ(target->GetParameters().endWidth, 4.0f);
            EXPECT_EQ(target->GetParameters().color2, ColorRGBA32(0, 0, 255, 128));
            EXPECT_FALSE(target->GetUseWorldSpace());
            // The colour's four bytes sit in stream order in both byte orders.
            const uint8_t blue[] = {0, 0, 255, 128};
            const auto& bytes = fixture.data;
            bool found = false;
            // The search tries successive offsets, so it does not depend on the fields stored
            // before the colour. Writing i + 4 <= size() avoids the unsigned wrap that size() - 4
            // would have on a short stream. A colour swapped as one 32-bit value would read 128,
            // 255, 0, 0 and not match.
            for (size_t i = 0; i + 4 <= bytes.size() && !found; ++i)
                found = std::memcmp(&bytes[i], blue, 4) == 0;
            EXPECT_TRUE(found);
        }

    // A file of the older form names the flag "m_WorldSpace".
    SerializedFixture fixture;
    MakeFixture(*source, fixture, false);
    bool renamed = false;
    // The name is changed in the type tree alone; the stored bytes stay the same, so the data
    // still holds false under the older name.
    for (TypeTreeIterator child = fixture.tree.Root().Children(); !child.IsNull(); child = child.Next())
        if (std::string(child.Name()) == "m_UseWorldSpace")
        {
            fixture.tree.SetStringOffset("m_WorldSpace", fixture.tree.GetNode(child.GetPosition()).m_NameStrOffset);
            renamed = true;
        }
    // Without a rename the read would succeed under the current name, and the test would pass
    // without using the conversion.
    ASSERT_TRUE(renamed);
    LineRenderer* target = Loose();
    ASSERT_TRUE(target->GetUseWorldSpace());
    // The conversions passed here link m_WorldSpace to m_UseWorldSpace. The target starts at true,
    // so a field that found no match would show in the check below.
    SafeReadFixture(*target, fixture, GetAllowNameConversions());
    EXPECT_FALSE(target->GetUseWorldSpace());
}
} // namespace linerenderertests
