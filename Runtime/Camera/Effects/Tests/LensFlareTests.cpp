// Lens-flare glue: element placement in the flare texture, the component's
// record while registered, the manager's slot reuse and the flare layer's
// camera entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/Effects/Flare.h"
#include "Runtime/Camera/Effects/FlareLayer.h"
#include "Runtime/Camera/Effects/LensFlare.h"
#include "Runtime/Camera/Fixtures/FlareFixtures.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/TestSupport/RendererTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Interfaces/IRaycast.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

// Checks the corners of a cell for three kinds of layout. Layout 0 has one image across the lower
// half and four quarter-size ones above; layout 1 has three large images and eight small ones;
// from 2 up the texture is a square grid with layout - 1 cells a side. In layout 4, a 3 x 3 grid,
// image 4 is the middle cell, from 1/3 to 2/3.
TEST(FlareElementUVRect, CellsOfEveryLayoutWithAndWithoutInset)
{
    const Vector2f none(0, 0);
    // The two axes differ, so an inset applied to the wrong one shows up. It moves both corners
    // inwards: image 4 of layout 0 spans (0.5, 0.75) to (1, 1) and shrinks to (0.51, 0.77) to
    // (0.99, 0.98).
    const Vector2f in(0.01f, 0.02f);
    struct Case
    {
        int index, layout;
        Vector2f inset;
        Vector2f first, second;
    } cases[] = {
        {0, 2, none, {0, 0}, {1, 1}},
        {3, 3, none, {0.5f, 0.5f}, {1, 1}},
        {4, 4, none, {1.0f / 3, 1.0f / 3}, {2.0f / 3, 2.0f / 3}},
        {0, 0, in, {0.01f, 0.02f}, {0.99f, 0.48f}},
        {4, 0, in, {0.51f, 0.77f}, {0.99f, 0.98f}},
        {1, 0, none, {0, 0.5f}, {0.5f, 0.75f}},
        // Layout 1's three large cells keep their first corner un-inset.
        {0, 1, in, {0, 0}, {0.99f, 0.48f}},
        {2, 1, in, {0, 0.75f}, {0.49f, 0.98f}},
        {10, 1, in, {0.76f, 0.895f}, {0.99f, 0.98f}},
        {3, 1, none, {0.5f, 0.5f}, {0.75f, 0.625f}},
        // Past the last cell the rows go on above v = 1.
        {4, 2, none, {0, 4}, {1, 5}},
    };
    for (const Case& c : cases)
    {
        Vector2f first, second;
        GetFlareElementUVRect(c.index, c.layout, c.inset, first, second);
        EXPECT_NEAR(first.x, c.first.x, 1e-6f) << c.index << " in layout " << c.layout;
        EXPECT_NEAR(first.y, c.first.y, 1e-6f) << c.index << " in layout " << c.layout;
        EXPECT_NEAR(second.x, c.second.x, 1e-6f) << c.index << " in layout " << c.layout;
        EXPECT_NEAR(second.y, c.second.y, 1e-6f) << c.index << " in layout " << c.layout;
    }
}

// Scene fixture for the flare and halo components. The flare manager is a shared singleton, so it
// is thrown away before and after each test; otherwise slots and cameras would carry over and the
// expected handles would shift.
class LensFlareTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        FlareManager::Destroy();
        StartScene({&RegisterSceneClasses, &RegisterCameraTestClasses, &RegisterClass_Camera, &RegisterClass_LensFlare,
                    &RegisterClass_FlareLayer, &RegisterClass_Flare, &RegisterClass_TimeManager, &RegisterClass_Halo,
                    &RegisterClass_HaloLayer},
                   {nullptr, &RegisterVisibilityListeners});
        CreateRendererScene();
    }
    void TearDown() override
    {
        FlareManager::Destroy();
        RendererTest::TearDown();
    }
    // Adds a component through the normal path, so it is registered as in a scene. The cast is
    // unchecked: classID has to name T. ASSERT macros need a void function, so a failure is
    // recorded here and the null pointer is returned.
    template<class T>
    static T* AddTo(GameObject& go, int classID)
    {
        VelkaStr error;
        Component* c = AddComponentWithRequirements(go, classID, nullptr, &error);
        EXPECT_NE(c, nullptr) << error;
        return static_cast<T*>(c);
    }
};

// The component owns the values, and the manager holds a copy under the component's handle. The
// copy is refreshed while the handle is valid; -1 means there is none.
TEST_F(LensFlareTest, SettersReachTheRecordOnlyWhileRegistered)
{
    GameObject* go = CreateGameObject("Sun", "Transform", nullptr);
    go->QueryComponentTransform()->SetLocalPosition(Vector3f(1, 2, 3));
    go->SetLayer(4);
    LensFlare* flare = AddTo<LensFlare>(*go, CLASS_ID(LensFlare));
    ASSERT_NE(flare->GetHandle(), -1);
    const FlareManager& manager = FlareManager::Get();
    const int handle = flare->GetHandle();
    // Registration fills the record from the game object: its world position, and its layer as a
    // bit, so layer 4 becomes 16.
    EXPECT_EQ(manager.GetFlare(handle).position, Vector3f(1, 2, 3));
    EXPECT_EQ(manager.GetFlare(handle).layerBit, 1u << 4);
    EXPECT_EQ(manager.GetFlare(handle).flare, 0) << "a missing flare asset keeps flare 0";

    flare->SetEnabled(false);
    EXPECT_EQ(flare->GetHandle(), -1);
    flare->SetBrightness(0.25f);
    EXPECT_EQ(flare->GetBrightness(), 0.25f);
    // The old handle still reads the freed record, since disabling marks the slot unused without
    // clearing its values.
    EXPECT_NE(manager.GetFlare(handle).brightness, 0.25f) << "a disabled flare changes only the component";
    EXPECT_FALSE(manager.GetFlare(handle).used);

    flare->SetEnabled(true);
    ASSERT_EQ(flare->GetHandle(), handle) << "the freed slot is taken again";
    // Enabling writes the component's values into the record, so a change made while disabled
    // arrives now.
    EXPECT_EQ(manager.GetFlare(handle).brightness, 0.25f);
    flare->SetColor(ColorRGBAf(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(manager.GetFlare(handle).color, ColorRGBAf(0.5f, 0.25f, 1, 1));

    // Directional: the direction is stored, and moving refreshes it.
    flare->SetDirectional(true);
    flare->UpdateFlare();
    // For a directional flare the position field carries the forward direction instead: (0, 0, 1)
    // for an unrotated object, whatever its place in the scene.
    EXPECT_EQ(manager.GetFlare(handle).position, Vector3f(0, 0, 1));
    // The test does not call UpdateFlare after this: the transform change alone has to refresh the
    // record, turning the stored direction from +z to -z.
    go->QueryComponentTransform()->SetLocalRotation(Quaternionf(0, 1, 0, 0)); // half a turn about y
    EXPECT_NEAR(manager.GetFlare(handle).position.z, -1.0f, 1e-5f);
}

// Reset puts the members back to their defaults but does not write to the manager. The record
// therefore keeps fade speed 9 while the component already says 3, until something updates it.
TEST_F(LensFlareTest, ResetChangesMembersNotTheRecord)
{
    GameObject* go = CreateGameObject("Lamp", "Transform", nullptr);
    LensFlare* flare = AddTo<LensFlare>(*go, CLASS_ID(LensFlare));
    flare->SetFadeSpeed(9.0f);
    flare->Reset();
    EXPECT_EQ(flare->GetFadeSpeed(), 3.0f);
    EXPECT_EQ(flare->GetColor(), ColorRGBAf(1, 1, 1, 0));
    // A layer mask, not a layer number: 6 has bits 1 and 2 set, so those two layers do not hide
    // the flare.
    EXPECT_EQ(flare->GetIgnoreLayers(), 6u);
    EXPECT_EQ(FlareManager::Get().GetFlare(flare->GetHandle()).fadeSpeed, 9.0f);
}

// Slots are reused before the list grows. A freed slot keeps its old values until the next update,
// so whoever takes it must write its own.
TEST_F(LensFlareTest, DeletedRecordKeepsValuesAndTheNextAddTakesIt)
{
    FlareManager& manager = FlareManager::Get();
    const int a = manager.AddFlare();
    const int b = manager.AddFlare();
    manager.UpdateFlare(a, 7, Vector3f(1, 1, 1), false, 2.0f, ColorRGBAf(1, 0, 0, 1), 4.0f, 1, 2);
    // Added after two flares, so its list starts with two entries. Taking slot a again does not
    // lengthen it; the new slot b + 1 does, which gives the 3 checked at the end.
    manager.AddCamera(nullptr);
    manager.DeleteFlare(a);
    EXPECT_EQ(manager.GetFlare(a).flare, 7);
    EXPECT_EQ(manager.AddFlare(), a);
    EXPECT_EQ(manager.AddFlare(), b + 1);
    EXPECT_EQ(manager.GetCameras().at(nullptr).size(), 3u);
}

// The layer enters the camera on its own game object into the manager's map, and deactivating the
// object takes it out. The map is keyed by the bare pointer, so an entry must not outlive its
// camera.
TEST_F(LensFlareTest, FlareLayerRegistersItsCameraOrNull)
{
    GameObject* withCamera = CreateGameObject("Eye", "Transform", "Camera", nullptr);
    AddTo<FlareLayer>(*withCamera, CLASS_ID(FlareLayer));
    Camera* camera = static_cast<Camera*>(withCamera->QueryComponentExactTypeImplementation(CLASS_ID(Camera)));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(FlareManager::Get().GetCameras().count(camera), 1u);

    withCamera->Deactivate(kNormalDeactivate);
    EXPECT_EQ(FlareManager::Get().GetCameras().count(camera), 0u);
}

// (-1, -1) marks an inset that has not been worked out. Loading puts the mark back, so a value
// computed for an earlier texture is not kept.
TEST_F(LensFlareTest, FlareInsetIsRecomputedAfterEveryLoad)
{
    auto* flare = static_cast<Flare*>(Object::Produce(CLASS_ID(Flare), 0, kMemBaseObject, kObjectCreationLocked));
    flare->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(flare->GetTexelInset(), Vector2f(-1, -1));
    flare->ComputeTexelInset();
    EXPECT_EQ(flare->GetTexelInset(), Vector2f(0, 0)) << "no texture: no inset";
    flare->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(flare->GetTexelInset(), Vector2f(-1, -1));
    DestroySingleObject(flare);
}

namespace flaretest
{
// Makes an object with default values that belongs to no scene. Nothing else frees it, so the
// caller has to pass it to DestroySingleObject.
template<class T>
T* Loose(int classID)
{
    auto* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked));
    object->Reset();
    return object;
}

// Writes, reads back through the streamed or the type-tree reader, and
// writes again: the second write must equal the first.
template<class T>
void ExpectRoundTrip(T& source, T& target, bool swap, bool trees)
{
    SerializedFixture fixture;
    MakeFixture(source, fixture, swap);
    // The type-tree reader works from the stored description of the fields, the streamed one only
    // from their order, so the latter has to be told whether the bytes are swapped.
    if (trees)
        SafeReadFixture(target, fixture);
    else
        ReadFromBytes(target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
    SerializedFixture again;
    // Written in the same byte order as the first time, or the comparison would fail on order
    // alone. Comparing whole buffers also covers stored fields for which the tests have no getter.
    MakeFixture(target, again, swap);
    EXPECT_EQ(again.data, fixture.data);
}
} // namespace flaretest

// Runs the four combinations of byte order and reader for the three component and asset types. The
// getters are checked as well as the bytes, since a field missing from both writes would still
// compare equal.
TEST_F(LensFlareTest, StoredFormsRoundTripInBothByteOrdersWithAndWithoutTypeTrees)
{
    for (bool swap : {false, true})
        for (bool trees : {false, true})
        {
            SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(trees));
            auto* lens = flaretest::Loose<LensFlare>(CLASS_ID(LensFlare));
            auto* lensRead = flaretest::Loose<LensFlare>(CLASS_ID(LensFlare));
            FillFixtureLensFlare(*lens, 3);
            flaretest::ExpectRoundTrip(*lens, *lensRead, swap, trees);
            // Compares the stored references by instance ID, which does not need the flare asset
            // to exist.
            EXPECT_EQ(lensRead->GetFlare().GetInstanceID(), lens->GetFlare().GetInstanceID());
            EXPECT_EQ(lensRead->GetColor(), lens->GetColor());
            EXPECT_EQ(lensRead->GetBrightness(), 1.5f);
            EXPECT_EQ(lensRead->GetFadeSpeed(), 5.0f);
            EXPECT_EQ(lensRead->GetIgnoreLayers(), 0x00F0000Fu | 3u);
            EXPECT_TRUE(lensRead->GetDirectional());

            auto* flare = flaretest::Loose<Flare>(CLASS_ID(Flare));
            auto* flareRead = flaretest::Loose<Flare>(CLASS_ID(Flare));
            FillFixtureFlare(*flare, 4);
            flaretest::ExpectRoundTrip(*flare, *flareRead, swap, trees);
            EXPECT_EQ(flareRead->GetTextureLayout(), 4);
            // A fatal check, because the lines below index up to element 3.
            ASSERT_EQ(flareRead->GetElements().size(), 4u);
            EXPECT_EQ(flareRead->GetElements()[3].m_ImageIndex, 7u);
            EXPECT_TRUE(flareRead->GetUseFog());
            for (size_t i = 0; i < 4; ++i)
            {
                // Compared field by field, so a failure names the value that was lost. The image
                // index is the one left out of the loop; it is checked above for the last element.
                const FlareElement &a = flare->GetElements()[i], &b = flareRead->GetElements()[i];
                EXPECT_EQ(b.m_Position, a.m_Position);
                EXPECT_EQ(b.m_Size, a.m_Size);
                EXPECT_EQ(b.m_Color, a.m_Color);
                EXPECT_EQ(b.m_UseLightColor, a.m_UseLightColor);
                EXPECT_EQ(b.m_Rotate, a.m_Rotate);
                EXPECT_EQ(b.m_Zoom, a.m_Zoom);
                EXPECT_EQ(b.m_Fade, a.m_Fade);
            }

            auto* layer = flaretest::Loose<FlareLayer>(CLASS_ID(FlareLayer));
            auto* layerRead = flaretest::Loose<FlareLayer>(CLASS_ID(FlareLayer));
            flaretest::ExpectRoundTrip(*layer, *layerRead, swap, trees);
            EXPECT_TRUE(layerRead->GetEnabled());
            // These objects are outside the scene and are made anew in each of the four passes, so
            // they are freed here rather than in TearDown.
            for (Object* o : {static_cast<Object*>(lens), static_cast<Object*>(lensRead), static_cast<Object*>(flare),
                              static_cast<Object*>(flareRead), static_cast<Object*>(layer), static_cast<Object*>(layerRead)})
                DestroySingleObject(o);
        }
}

// Half a texel of 256 is 1/512 = 0.001953125, which a float holds exactly, as it does the cell
// borders here. That is why this test can compare for equality where the other one needs a
// tolerance.
TEST(FlareElementUVRect, HalfTexelInsetOfA256Texture)
{
    const Vector2f half(0.5f / 256.0f, 0.5f / 256.0f);
    struct Case
    {
        int index, layout;
        Vector2f first, second;
    } cases[] = {
        {3, 0, {0.001953125f, 0.751953125f}, {0.498046875f, 0.998046875f}},
        // Layout 1's first image keeps its minimum corner.
        {0, 1, {0, 0}, {0.998046875f, 0.498046875f}},
        // Layout 5 is a 4 x 4 grid: image 6 sits in column 2, row 1.
        {6, 5, {0.501953125f, 0.251953125f}, {0.748046875f, 0.498046875f}},
        // No cells: nothing to place.
        {0, -3, {0, 0}, {0, 0}},
        {0, 0x7FFFFFFF, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        Vector2f first, second;
        GetFlareElementUVRect(c.index, c.layout, half, first, second);
        EXPECT_EQ(first, c.first) << c.index << " in layout " << c.layout;
        EXPECT_EQ(second, c.second) << c.index << " in layout " << c.layout;
    }
}

namespace flaretest
{
// Byte image of a flare vertex as it lands in the recorder's memory: 12 bytes of position, 4 of
// colour, 8 of uv. Draw copies straight into it.
struct Vertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(Vertex) == 24);

// Stands in for the camera's fog hook and reports full fog at any distance, which leaves a flare
// no brightness.
float FogOfOne(float) { return 1.0f; }
void ScreenOf100(int* width, int* height)
{
    *width = 100;
    *height = 100;
}

// Sets each field these tests rely on, so the result does not lean on an element's defaults. The
// owner argument goes to m_UseLightColor.
FlareElement Element(uint32_t image, float position, float size, ColorRGBAf color, bool owner, bool rotate, bool zoom, bool fade)
{
    FlareElement e;
    e.m_ImageIndex = image;
    e.m_Position = position;
    e.m_Size = size;
    e.m_Color = color;
    e.m_UseLightColor = owner;
    e.m_Rotate = rotate;
    e.m_Zoom = zoom;
    e.m_Fade = fade;
    return e;
}
} // namespace flaretest

// Renders one loose flare asset straight onto a recording device, without the manager or its
// visibility step. Tests add elements to m_Flare, call Draw, and compare quads of four vertices in
// element order.
class FlareRenderTest : public LensFlareTest
{
protected:
    void SetUp() override
    {
        LensFlareTest::SetUp();
        // GetGfxDevice is called only if a device exists; otherwise null is saved, and TearDown
        // puts that back.
        m_SavedDevice = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        m_SavedHooks = GetCameraHooks();
        m_Flare = flaretest::Loose<Flare>(CLASS_ID(Flare));
        // Layout 2 is a grid of a single cell, so image 0 covers the whole texture and its uvs are
        // plain 0 and 1.
        m_Flare->SetTextureLayout(2);
        // Reset left one default element; without this it would add 4 vertices to each count.
        m_Flare->GetElements().clear();
    }
    void TearDown() override
    {
        DestroySingleObject(m_Flare);
        SetCameraHooks(m_SavedHooks);
        // m_Device is a member of the fixture and dies with it, so the global device pointer has
        // to be moved off it before then.
        SetGfxDevice(m_SavedDevice);
        LensFlareTest::TearDown();
    }
    // The point is in view space, with negative z in front of the camera. The light colour is
    // fixed at (1, 0.5, 0.25, 1), which appears as (255, 128, 64, 255) on elements that take it at
    // full brightness.
    std::vector<flaretest::Vertex> Draw(const Vector3f& point, float brightness)
    {
        m_Device.ClearLog();
        ChannelAssigns channels;
        m_Flare->Render(point, brightness, ColorRGBAf(1, 0.5f, 0.25f, 1), channels);
        std::vector<flaretest::Vertex> out;
        RecordingDynamicVBO* vbo = m_Device.GetRecordingDynamicVBO();
        // No chunk line means that this call drew nothing, so the recorder's memory is not read as
        // its result.
        if (vbo == nullptr || ChunkLines().empty())
            return out;
        const std::vector<uint8_t>& memory = vbo->GetVertexMemory();
        out.resize(memory.size() / sizeof(flaretest::Vertex));
        if (!out.empty())
            std::memcpy(out.data(), memory.data(), out.size() * sizeof(flaretest::Vertex));
        return out;
    }
    std::vector<std::string> ChunkLines() const { return m_Device.LinesContaining("Chunk "); }
    // Checks the four vertices from v on, in strip-independent corner order. Only x and y get a
    // tolerance: a flare's elements keep the exact depth of its point.
    static void ExpectQuad(const flaretest::Vertex* v, const Vector2f (&corners)[4], float z, ColorRGBA32 color, const Vector2f (&uvs)[4])
    {
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE("corner " + std::to_string(i));
            EXPECT_NEAR(v[i].position.x, corners[i].x, 1e-5f);
            EXPECT_NEAR(v[i].position.y, corners[i].y, 1e-5f);
            EXPECT_EQ(v[i].position.z, z);
            EXPECT_EQ(v[i].color, color);
            EXPECT_EQ(v[i].uv, uvs[i]);
        }
    }

    RecordingGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    CameraHooks m_SavedHooks;
    Flare* m_Flare = nullptr;
};

// Elements lie on the line from the flare's point through the view axis, at point x (1 - position)
// in x and y. For the point (0, 3), position 0 gives y = 3, position 0.5 gives 1.5 and position 2
// gives -3.
TEST_F(FlareRenderTest, ThreeElementsAreOneChunkOfExactQuads)
{
    using flaretest::Element;
    // Without fog the brightness stays at 1, so zoom and fade leave sizes and colours unchanged
    // and the numbers below show placement only.
    m_Flare->SetUseFog(false);
    auto& elements = m_Flare->GetElements();
    // Owner-coloured and faded; mirrored through the axis without the owner
    // colour (its fade flag plays no part); rotated towards the flare.
    elements.push_back(Element(0, 0.0f, 1.0f, ColorRGBAf(1, 1, 1, 1), true, false, true, true));
    elements.push_back(Element(0, 2.0f, 1.0f, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), false, false, false, false));
    elements.push_back(Element(1, 0.5f, 2.0f, ColorRGBAf(1, 1, 1, 0.5f), true, true, true, false));

    const std::vector<flaretest::Vertex> v = Draw(Vector3f(0, 3, -10), 1.0f);
    EXPECT_EQ(ChunkLines(),
              (std::vector<std::string>{"GetChunk stride=24 vertices=12 indices=0 mode=2", "ReleaseChunk vertices=12 indices=0",
                                        "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"}));
    ASSERT_EQ(v.size(), 12u);
    // h = size x depth x 0.01 is negative in front of the camera: mirrored corners.
    ExpectQuad(&v[0], {{0.1f, 3.1f}, {-0.1f, 3.1f}, {-0.1f, 2.9f}, {0.1f, 2.9f}}, -10, ColorRGBA32(255, 128, 64, 255),
               {{1, 1}, {0, 1}, {0, 0}, {1, 0}});
    // Without the owner colour the element's own colour is used: 0.2, 0.4, 0.6 and 0.8 times 255
    // are 51, 102, 153 and 204.
    ExpectQuad(&v[4], {{0.1f, -2.9f}, {-0.1f, -2.9f}, {-0.1f, -3.1f}, {0.1f, -3.1f}}, -10, ColorRGBA32(51, 102, 153, 204),
               {{1, 1}, {0, 1}, {0, 0}, {1, 0}});
    // Direction (0, 1): A = 0, B = 1.4 h with h = -0.2; image 1 lies below the texture.
    ExpectQuad(&v[8], {{0, 1.78f}, {-0.28f, 1.5f}, {0, 1.22f}, {0.28f, 1.5f}}, -10, ColorRGBA32(255, 128, 64, 128),
               {{1, 0}, {0, 0}, {0, -1}, {1, -1}});
}

TEST_F(FlareRenderTest, OnAxisPointTurnsRotatedElementsAlongX)
{
    m_Flare->SetUseFog(false);
    m_Flare->GetElements().push_back(flaretest::Element(0, 0.0f, 1.0f, ColorRGBAf(1, 1, 1, 1), false, true, false, false));
    const std::vector<flaretest::Vertex> v = Draw(Vector3f(0, 0, -10), 1.0f);
    ASSERT_EQ(v.size(), 4u);
    // A = 1.4 h, B = 0 with h = -0.1.
    ExpectQuad(&v[0], {{0.14f, 0}, {0, 0.14f}, {-0.14f, 0}, {0, -0.14f}}, -10, ColorRGBA32(255, 255, 255, 255),
               {{1, 1}, {0, 1}, {0, 0}, {1, 0}});
}

// Full fog brings the brightness down to 0, and the three elements show where brightness enters:
// the size through zoom, the light colour through fade, and an element's own colour regardless of
// its flags. Fog is on by default, so it needs no switching on here.
TEST_F(FlareRenderTest, FullFogTakesAllBrightness)
{
    CameraHooks hooks = GetCameraHooks();
    hooks.calcFogFactor = &flaretest::FogOfOne;
    SetCameraHooks(hooks);
    auto& elements = m_Flare->GetElements();
    elements.push_back(flaretest::Element(0, 0.0f, 1.0f, ColorRGBAf(1, 1, 1, 1), true, false, true, true));
    elements.push_back(flaretest::Element(0, 0.0f, 1.0f, ColorRGBAf(1, 1, 1, 1), false, false, false, false));
    elements.push_back(flaretest::Element(0, 0.0f, 1.0f, ColorRGBAf(1, 1, 1, 1), true, false, false, false));
    const std::vector<flaretest::Vertex> v = Draw(Vector3f(1, 1, -10), 1.0f);
    ASSERT_EQ(v.size(), 12u);
    // Steps through the corners of three quads at once: vertices 0 to 3, 4 to 7 and 8 to 11 belong
    // to the three elements in the order they were added.
    for (int i = 0; i < 4; ++i)
    {
        // A size of 0 puts the four corners on the centre itself, so the position compares
        // exactly.
        EXPECT_EQ(v[size_t(i)].position, Vector3f(1, 1, -10)) << "zoomed to nothing";
        EXPECT_EQ(v[size_t(i)].color, ColorRGBA32(0, 0, 0, 0));
        EXPECT_EQ(v[size_t(4 + i)].color, ColorRGBA32(0, 0, 0, 0));
        EXPECT_EQ(v[size_t(8 + i)].color, ColorRGBA32(255, 128, 64, 255)) << "owner colour without fade ignores brightness";
    }
    // The fog hook is still installed; turning the asset's flag off has to be enough to bring back
    // full brightness.
    m_Flare->SetUseFog(false);
    EXPECT_EQ(Draw(Vector3f(1, 1, -10), 1.0f)[0].color, ColorRGBA32(255, 128, 64, 255)) << "fog unused";
}

// The element itself can be drawn, so each empty log is down to the one bad value in its case.
// Such input has to be turned away before a chunk is requested, not after.
TEST_F(FlareRenderTest, UndrawableInputsDrawNothing)
{
    m_Flare->GetElements().push_back(flaretest::Element(0, 0.0f, 1.0f, ColorRGBAf(1, 1, 1, 1), true, false, true, true));
    struct Case
    {
        const char* name;
        int layout;
        float brightness;
        Vector3f point;
    } cases[] = {
        {"NaN brightness", 2, std::numeric_limits<float>::quiet_NaN(), Vector3f(1, 1, -10)},
        {"infinite brightness", 2, std::numeric_limits<float>::infinity(), Vector3f(1, 1, -10)},
        {"negative layout", -1, 1.0f, Vector3f(1, 1, -10)},
        {"huge layout", 0x7FFFFFFF, 1.0f, Vector3f(1, 1, -10)},
        {"NaN point", 2, 1.0f, Vector3f(std::numeric_limits<float>::quiet_NaN(), 1, -10)},
    };
    for (const Case& c : cases)
    {
        m_Flare->SetTextureLayout(c.layout);
        Draw(c.point, c.brightness);
        EXPECT_TRUE(ChunkLines().empty()) << c.name;
    }
    // Makes the recorder refuse chunks. The request is still logged, so the single GetChunk line
    // shows that Render stopped there, with neither a release nor a draw.
    static_cast<RecordingDynamicVBO&>(m_Device.GetDynamicVBO()).m_FailChunks = true;
    m_Flare->SetTextureLayout(2);
    m_Device.ClearLog();
    ChannelAssigns channels;
    // Calls Render directly rather than through Draw, because only the log matters when no vertex
    // memory was handed out.
    m_Flare->Render(Vector3f(1, 1, -10), 1.0f, ColorRGBAf(1, 1, 1, 1), channels);
    EXPECT_EQ(ChunkLines(), (std::vector<std::string>{"GetChunk stride=24 vertices=4 indices=0 mode=2"})) << "no chunk, no draw";
}

// The default element sits on the source itself, takes the light's colour, and zooms and fades
// with its brightness. Fog is on, which is why the tests of exact quads switch it off.
TEST_F(LensFlareTest, FlareResetGivesOneDefaultElement)
{
    auto* flare = flaretest::Loose<Flare>(CLASS_ID(Flare));
    ASSERT_EQ(flare->GetElements().size(), 1u);
    const FlareElement& e = flare->GetElements()[0];
    EXPECT_EQ(e.m_ImageIndex, 0u);
    EXPECT_EQ(e.m_Position, 0.0f);
    EXPECT_EQ(e.m_Size, 0.5f);
    EXPECT_EQ(e.m_Color, ColorRGBAf(1, 1, 1, 0));
    EXPECT_TRUE(e.m_UseLightColor && !e.m_Rotate && e.m_Zoom && e.m_Fade);
    EXPECT_EQ(flare->GetTextureLayout(), 0);
    EXPECT_TRUE(flare->GetUseFog());
    DestroySingleObject(flare);
}

namespace flaretest
{
// Answers every ray with `hits` and keeps the last one asked.
class RaycastDouble : public IRaycast
{
public:
    // Part of the interface, but of no use to these tests; it reports no hits.
    size_t BatchIntersect(const BatchedRaycast*, size_t, BatchedRaycastResult*, uint32_t, bool, int) const override { return 0; }
    // Records the arguments and returns the preset answer. The hit record is left unwritten, so
    // the visibility tests can rely on the returned bool alone.
    bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, int triggers, RaycastHit&) const override
    {
        ++calls;
        lastRay = ray;
        lastDistance = maxDistance;
        lastMask = layerMask;
        lastTriggers = triggers;
        return hits;
    }
    void RaycastAll(const Ray&, float, uint32_t, int, std::vector<RaycastHit>&) const override {}
    Velka::GameObject* GetHitGameObject(const RaycastHit&) const override { return nullptr; }

    bool hits = false;
    // Raycast is const in the interface, so the members that record its calls have to be mutable.
    mutable int calls = 0;
    mutable Ray lastRay;
    mutable float lastDistance = 0;
    mutable uint32_t lastMask = 0;
    // Starts at a value that the test does not expect, so the 0 it checks must have come from a
    // call.
    mutable int lastTriggers = -1;
};
} // namespace flaretest

// Runs the manager's visibility step for one camera on a fixed square screen. Without a time
// manager a flare jumps to its target in one frame; PlayAt makes it fade over time.
class FlareVisibilityTest : public LensFlareTest
{
protected:
    void SetUp() override
    {
        LensFlareTest::SetUp();
        ReleaseRenderManager();
        m_SavedHooks = GetCameraHooks();
        CameraHooks hooks = m_SavedHooks;
        hooks.getScreenSize = &flaretest::ScreenOf100;
        SetCameraHooks(hooks);
        m_SavedRaycast = GetRaycastInterface();
        // Nothing can block a flare until a test installs its own raycast, so the other tests
        // depend on screen and depth alone.
        SetRaycastInterface(nullptr);
        GameObject* go = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        m_Camera = static_cast<Camera*>(go->QueryComponentExactTypeImplementation(CLASS_ID(Camera)));
        ASSERT_NE(m_Camera, nullptr);
        GetRenderManager().SetCurrentCamera(m_Camera);
        // A camera needs an entry in the manager before flares have a visibility for it.
        // Visibility reads that entry with at, which throws if it is missing.
        FlareManager::Get().AddCamera(m_Camera);
    }
    void TearDown() override
    {
        SetRaycastInterface(m_SavedRaycast);
        ReleaseRenderManager();
        SetCameraHooks(m_SavedHooks);
        // Only tests that called PlayAt have a time manager. The global pointer is cleared before
        // the object goes, so that nothing is left pointing at it.
        if (m_Time != nullptr)
        {
            SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
            DestroySingleObject(m_Time);
        }
        LensFlareTest::TearDown();
    }
    // Adds a flare with full brightness and the usual fade speed and ignore mask. It uses flare ID
    // 0, since these tests look at visibility and not at drawing. The returned handle is also the
    // index for Visibility.
    int Point(const Vector3f& position, bool directional = false, float fadeSpeed = 3.0f, uint32_t ignore = 6)
    {
        FlareManager& manager = FlareManager::Get();
        const int handle = manager.AddFlare();
        manager.UpdateFlare(handle, 0, position, directional, 1.0f, ColorRGBAf(1, 1, 1, 1), fadeSpeed, 1, ignore);
        return handle;
    }
    float Visibility(int handle) const { return FlareManager::Get().GetCameras().at(m_Camera)[size_t(handle)]; }
    // Gives every later frame the length dt. Call it at most once in a test: TearDown frees only
    // the object that m_Time points to last.
    void PlayAt(float dt)
    {
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        TimeManagerTestAccess::SetDeltaTime(*m_Time, dt);
    }
    // Frames until the flare's visibility reaches `target`; -1 past 1000.
    int FramesUntil(int handle, float target)
    {
        for (int frame = 1; frame <= 1000; ++frame)
        {
            FlareManager::Get().UpdateVisibility();
            // An exact comparison works because the last step is cut off at the target, so 1 is
            // reached and not passed.
            if (Visibility(handle) == target)
                return frame;
        }
        return -1;
    }

    Camera* m_Camera = nullptr;
    CameraHooks m_SavedHooks;
    TimeManager* m_Time = nullptr;
    IRaycast* m_SavedRaycast = nullptr;
};

// One step is the fade speed times the frame time: 3 / 60 = 0.05, so 20 frames lead from 0 to 1.
// Fading out takes half of that per frame.
TEST_F(FlareVisibilityTest, FadesInOverTwentyFramesAndOutOverForty)
{
    PlayAt(1.0f / 60.0f);
    const int flare = Point(Vector3f(0, 0, 10));
    EXPECT_EQ(FramesUntil(flare, 1.0f), 20);
    // Moves the same flare out of view instead of deleting it, so its visibility carries on down
    // from 1.
    FlareManager::Get().UpdateFlare(flare, 0, Vector3f(100, 0, 10), false, 1.0f, ColorRGBAf(1, 1, 1, 1), 3.0f, 1, 6);
    // Out at half speed: 40 steps of 0.025 (single precision leaves a trace
    // that the next step floors).
    for (int frame = 1; frame <= 40; ++frame)
    {
        FlareManager::Get().UpdateVisibility();
        if (frame == 39)
        {
            // After 39 steps of 0.025 the value is 1 - 0.975 = 0.025: one step is left, so the
            // fade has not ended early.
            EXPECT_NEAR(Visibility(flare), 0.025f, 1e-5f);
        }
    }
    EXPECT_NEAR(Visibility(flare), 0.0f, 1e-5f);
}

// Each case adds one flare, lets a single frame settle it and deletes it. The next case takes the
// freed slot, whose visibility starts at 0, so an expected 1 cannot be left over from the case
// before.
TEST_F(FlareVisibilityTest, ScreenAndDepthTests)
{
    struct Case
    {
        const char* name;
        Vector3f position;
        bool directional;
        float visibility;
    } cases[] = {
        {"in view", Vector3f(0, 0, 10), false, 1.0f},
        {"just inside the far plane", Vector3f(0, 0, 999.9f), false, 1.0f},
        {"on the far plane", Vector3f(0, 0, 1000.0f), false, 0.0f},
        {"beside the view", Vector3f(100, 0, 10), false, 0.0f},
        // No test against the near side: behind the camera projects into view.
        {"behind", Vector3f(0, 0, -10), false, 1.0f},
        {"below the view", Vector3f(0, -10, 10), false, 0.0f},
        {"directional ahead, any distance", Vector3f(0, 0, 1), true, 1.0f},
        // The mirrored point of a source behind the camera is in view.
        {"directional behind", Vector3f(0, 0, -1), true, 1.0f},
        {"directional aside", Vector3f(1, 0, 0), true, 0.0f},
    };
    // The two far-plane rows are written for this distance: 999.9 is inside, and 1000 itself
    // already counts as outside.
    ASSERT_EQ(m_Camera->GetFar(), 1000.0f);
    for (const Case& c : cases)
    {
        const int flare = Point(c.position, c.directional);
        // Not playing: one frame reaches the target.
        FlareManager::Get().UpdateVisibility();
        EXPECT_EQ(Visibility(flare), c.visibility) << c.name;
        FlareManager::Get().DeleteFlare(flare);
    }
}

TEST_F(FlareVisibilityTest, RaycastHidesFlaresOutsideTheIgnoredLayers)
{
    // Chosen for its length: 0.28 squared is 0.0784 and 0.96 squared is 0.9216, together 1. With
    // the camera at the origin, the ray's direction equals the position and its distance is 1.
    const int flare = Point(Vector3f(0, 0.28f, 0.96f), false, 3.0f, 6);
    FlareManager::Get().UpdateVisibility();
    EXPECT_EQ(Visibility(flare), 1.0f) << "no raycast interface: never hidden";

    flaretest::RaycastDouble raycast;
    raycast.hits = true;
    SetRaycastInterface(&raycast);
    FlareManager::Get().UpdateVisibility();
    EXPECT_EQ(Visibility(flare), 0.0f);
    ASSERT_EQ(raycast.calls, 1);
    EXPECT_EQ(raycast.lastRay.m_Origin, Vector3f(0, 0, 0));
    EXPECT_NEAR(raycast.lastRay.m_Direction.y, 0.28f, 1e-6f);
    EXPECT_NEAR(raycast.lastRay.m_Direction.z, 0.96f, 1e-6f);
    EXPECT_NEAR(raycast.lastDistance, 1.0f, 1e-6f);
    // The ignore mask is inverted for the ray: 6 leaves out layers 1 and 2, and an object on
    // another layer can hide the flare.
    EXPECT_EQ(raycast.lastMask, ~6u);
    EXPECT_EQ(raycast.lastTriggers, 0);

    // Removed so that the sun is the only flare and the last recorded ray must be its own.
    FlareManager::Get().DeleteFlare(flare);
    const int sun = Point(Vector3f(0, 0, 1), true);
    raycast.hits = false;
    FlareManager::Get().UpdateVisibility();
    EXPECT_EQ(Visibility(sun), 1.0f);
    // The stored direction is the way the light shines, so the ray runs against it, towards the
    // source. A directional flare has no distance of its own and gets a fixed length of 10000.
    EXPECT_EQ(raycast.lastRay.m_Direction, Vector3f(0, 0, -1));
    EXPECT_EQ(raycast.lastDistance, 10000.0f);

    const int outside = Point(Vector3f(100, 0, 1));
    const int before = raycast.calls;
    FlareManager::Get().UpdateVisibility();
    // Two flares exist but only one more ray is cast, for the sun. The flare beside the view fails
    // the screen test first and costs no raycast.
    EXPECT_EQ(raycast.calls, before + 1) << "only candidates cast a ray";
    EXPECT_EQ(Visibility(outside), 0.0f);
}

// Adding a known camera does not keep its list but starts it again at 0, so its flares have to
// appear afresh.
TEST_F(FlareVisibilityTest, AddingTheCameraAgainRestartsEveryFlare)
{
    const int a = Point(Vector3f(0, 0, 10));
    const int b = Point(Vector3f(1, 0, 10));
    FlareManager::Get().UpdateVisibility();
    ASSERT_EQ(Visibility(a), 1.0f);
    FlareManager::Get().AddCamera(m_Camera);
    EXPECT_EQ(Visibility(a), 0.0f);
    EXPECT_EQ(Visibility(b), 0.0f);
    // A reused slot starts hidden too.
    FlareManager::Get().UpdateVisibility();
    FlareManager::Get().DeleteFlare(a);
    EXPECT_EQ(Point(Vector3f(0, 0, 10)), a);
    EXPECT_EQ(Visibility(a), 0.0f);
}

// The flare is in view, so at the usual speed of 3 this frame would raise it to 0.05. A NaN step
// is dropped instead. The equality also rules out a NaN result, which would stay in the list from
// then on.
TEST_F(FlareVisibilityTest, NaNFadeSpeedLeavesVisibilityAlone)
{
    PlayAt(1.0f / 60.0f);
    const int flare = Point(Vector3f(0, 0, 10), false, std::numeric_limits<float>::quiet_NaN());
    FlareManager::Get().UpdateVisibility();
    EXPECT_EQ(Visibility(flare), 0.0f);
}

TEST_F(FlareVisibilityTest, NullCameraEntryIsNeverUsed)
{
    // What a flare layer on a game object without a camera registers.
    FlareManager::Get().AddCamera(nullptr);
    const int flare = Point(Vector3f(0, 0, 10));
    // With no current camera the null key would match the entry added above. Both calls have to
    // stop before looking it up, which the unchanged 0 shows.
    GetRenderManager().SetCurrentCamera(nullptr);
    FlareManager::Get().UpdateVisibility();
    FlareManager::Get().RenderFlares();
    EXPECT_EQ(FlareManager::Get().GetCameras().at(nullptr)[size_t(flare)], 0.0f);
    // The real camera has an entry too, yet its flare stays at 0: being in the manager's map is
    // not enough for the camera's layer pass to update flares.
    GetRenderManager().SetCurrentCamera(m_Camera);
    RenderCameraPostLayers(*m_Camera); // no layer on the camera: no flares
    EXPECT_EQ(Visibility(flare), 0.0f);
}

// A colour is stored as four single bytes, so swapping must leave it alone. Handled as one 32-bit
// number, it would come out as 4, 3, 2, 1 in one of the two byte orders.
TEST_F(LensFlareTest, HaloStoredFormKeepsColourBytesInEitherByteOrder)
{
    for (bool swap : {false, true})
        for (bool trees : {false, true})
        {
            SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(trees));
            auto* halo = flaretest::Loose<Halo>(CLASS_ID(Halo));
            auto* haloRead = flaretest::Loose<Halo>(CLASS_ID(Halo));
            // The default is opaque mid-grey: alpha ff, and 80 hex, or 128, for the other three
            // channels.
            EXPECT_EQ(halo->GetColor().GetUInt32(), 0xff808080u);
            EXPECT_EQ(halo->GetSize(), 5.0f);
            FillFixtureHalo(*halo, 1);
            flaretest::ExpectRoundTrip(*halo, *haloRead, swap, trees);
            EXPECT_EQ(haloRead->GetColor(), ColorRGBA32(1, 2, 3, 4));
            EXPECT_EQ(haloRead->GetSize(), 0.5f);
            SerializedFixture fixture;
            MakeFixture(*halo, fixture, swap);
            const uint8_t rgba[4] = {1, 2, 3, 4};
            // Looks in the written bytes themselves, because a round trip alone would also succeed
            // if both the writer and the reader reversed the colour.
            EXPECT_NE(std::search(fixture.data.begin(), fixture.data.end(), rgba, rgba + 4), fixture.data.end())
                << "r, g, b, a in the file";

            auto* layer = flaretest::Loose<HaloLayer>(CLASS_ID(HaloLayer));
            auto* layerRead = flaretest::Loose<HaloLayer>(CLASS_ID(HaloLayer));
            flaretest::ExpectRoundTrip(*layer, *layerRead, swap, trees);
            for (Object* o :
                 {static_cast<Object*>(halo), static_cast<Object*>(haloRead), static_cast<Object*>(layer), static_cast<Object*>(layerRead)})
                DestroySingleObject(o);
        }
}

// Unlike a flare's slot, a halo's record exists only while the component is enabled; disabling
// removes it from the list. Handle 0 means no record, as real handles start at 1.
TEST_F(LensFlareTest, HaloKeepsItsRecordWhileEnabled)
{
    // The manager has to exist before the halo is added, because the component registers itself on
    // being added.
    InitializeHaloManager();
    HaloManager* manager = HaloManager::Get();
    ASSERT_NE(manager, nullptr);
    GameObject* go = CreateGameObject("Glow", "Transform", nullptr);
    go->SetLayer(3);
    go->QueryComponentTransform()->SetLocalPosition(Vector3f(1, 2, 3));
    Halo* halo = AddTo<Halo>(*go, CLASS_ID(Halo));
    ASSERT_EQ(manager->GetHalos().size(), 1u);
    EXPECT_EQ(halo->GetHandle(), 1);
    EXPECT_EQ(manager->GetHalos()[0].position, Vector3f(1, 2, 3));
    EXPECT_EQ(manager->GetHalos()[0].color.GetUInt32(), 0xff808080u);
    EXPECT_EQ(manager->GetHalos()[0].size, 5.0f);
    // The record holds the object's layer as a mask: layer 3 becomes 8.
    EXPECT_EQ(manager->GetHalos()[0].layerMask, 1u << 3);
    go->QueryComponentTransform()->SetLocalPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(manager->GetHalos()[0].position, Vector3f(4, 5, 6)) << "moving moves the halo";
    halo->SetEnabled(false);
    EXPECT_TRUE(manager->GetHalos().empty());
    EXPECT_EQ(halo->GetHandle(), 0);
    // The halo is disabled by now and holds no record, so the scene can be torn down later without
    // the manager. The local manager pointer must not be used after this call.
    CleanupHaloManager();
    ReleaseRenderManager();
}
