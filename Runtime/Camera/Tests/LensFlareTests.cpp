// Lens-flare glue: element placement in the flare texture, the component's
// record while registered, the manager's slot reuse and the flare layer's
// camera entry.
#include <gtest/gtest.h>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Fixtures/FlareFixtures.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

TEST(FlareElementUVRect, CellsOfEveryLayoutWithAndWithoutInset)
{
    const Vector2f none(0, 0);
    // Different values for u and v, so swapped axes would show. An inset moves both corners
    // inwards: (0, 0) to (1, 0.5) becomes (0.01, 0.02) to (0.99, 0.48).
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

// FlareManager is a global that outlives a test, so it is destroyed before and after each one;
// slots left over from another test would change the handles these tests compare.
class LensFlareTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        FlareManager::Destroy();
        StartScene({&RegisterSceneClasses, &RegisterCameraTestClasses, &RegisterClass_Camera, &RegisterClass_LensFlare,
                    &RegisterClass_FlareLayer, &RegisterClass_Flare},
                   {nullptr, &RegisterVisibilityListeners});
        CreateRendererScene();
    }
    void TearDown() override
    {
        FlareManager::Destroy();
        RendererTest::TearDown();
    }
    // T and classID must name the same class, since the cast is unchecked.
    template<class T>
    static T* AddTo(GameObject& go, int classID)
    {
        VelkaStr error;
        Component* c = AddComponentWithRequirements(go, classID, nullptr, &error);
        EXPECT_NE(c, nullptr) << error;
        return static_cast<T*>(c);
    }
};

// The component owns the values and the manager's record is a copy. Setters write through while
// the handle is valid, and enabling again copies the members into the new record.
TEST_F(LensFlareTest, SettersReachTheRecordOnlyWhileRegistered)
{
    GameObject* go = CreateGameObject("Sun", "Transform", nullptr);
    go->QueryComponentTransform()->SetLocalPosition(Vector3f(1, 2, 3));
    go->SetLayer(4);
    LensFlare* flare = AddTo<LensFlare>(*go, CLASS_ID(LensFlare));
    ASSERT_NE(flare->GetHandle(), -1);
    const FlareManager& manager = FlareManager::Get();
    // Kept so that the slot can still be looked at after the component has given it up and reports
    // -1.
    const int handle = flare->GetHandle();
    EXPECT_EQ(manager.GetFlare(handle).position, Vector3f(1, 2, 3));
    // The record holds the layer as a bit: layer 4 gives 1 << 4 = 16.
    EXPECT_EQ(manager.GetFlare(handle).layerBit, 1u << 4);
    EXPECT_EQ(manager.GetFlare(handle).flare, 0) << "a missing flare asset keeps flare 0";

    flare->SetEnabled(false);
    EXPECT_EQ(flare->GetHandle(), -1);
    flare->SetBrightness(0.25f);
    EXPECT_EQ(flare->GetBrightness(), 0.25f);
    EXPECT_NE(manager.GetFlare(handle).brightness, 0.25f) << "a disabled flare changes only the component";
    EXPECT_FALSE(manager.GetFlare(handle).used);

    flare->SetEnabled(true);
    ASSERT_EQ(flare->GetHandle(), handle) << "the freed slot is taken again";
    // The brightness set while disabled arrives now, with the registration.
    EXPECT_EQ(manager.GetFlare(handle).brightness, 0.25f);
    flare->SetColor(ColorRGBAf(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(manager.GetFlare(handle).color, ColorRGBAf(0.5f, 0.25f, 1, 1));

    // Directional: the direction is stored, and moving refreshes it.
    flare->SetDirectional(true);
    flare->UpdateFlare();
    // A directional flare uses the position field for its direction, which is +z for an unrotated
    // object; (1, 2, 3) no longer appears.
    EXPECT_EQ(manager.GetFlare(handle).position, Vector3f(0, 0, 1));
    go->QueryComponentTransform()->SetLocalRotation(Quaternionf(0, 1, 0, 0)); // half a turn about y
    // No UpdateFlare call comes before this: the transform change itself refreshes the record. The
    // half turn takes +z to -z, with a tolerance for rounding.
    EXPECT_NEAR(manager.GetFlare(handle).position.z, -1.0f, 1e-5f);
}

// Reset touches the component alone, so a registered flare keeps its old record until something
// pushes the members again.
TEST_F(LensFlareTest, ResetChangesMembersNotTheRecord)
{
    GameObject* go = CreateGameObject("Lamp", "Transform", nullptr);
    LensFlare* flare = AddTo<LensFlare>(*go, CLASS_ID(LensFlare));
    flare->SetFadeSpeed(9.0f);
    flare->Reset();
    EXPECT_EQ(flare->GetFadeSpeed(), 3.0f);
    EXPECT_EQ(flare->GetColor(), ColorRGBAf(1, 1, 1, 0));
    // 6 is binary 110, which is layers 1 and 2.
    EXPECT_EQ(flare->GetIgnoreLayers(), 6u);
    // The setter wrote 9 through to the record, and Reset left it there although the member is
    // back at 3.
    EXPECT_EQ(FlareManager::Get().GetFlare(flare->GetHandle()).fadeSpeed, 9.0f);
}

// Deleting marks a slot free without clearing it, and AddFlare takes a free slot before it
// appends.
TEST_F(LensFlareTest, DeletedRecordKeepsValuesAndTheNextAddTakesIt)
{
    FlareManager& manager = FlareManager::Get();
    const int a = manager.AddFlare();
    const int b = manager.AddFlare();
    manager.UpdateFlare(a, 7, Vector3f(1, 1, 1), false, 2.0f, ColorRGBAf(1, 0, 0, 1), 4.0f, 1, 2);
    // Added while two slots exist, so the size of 3 checked at the end shows that a camera's array
    // grows with the flares.
    manager.AddCamera(nullptr);
    manager.DeleteFlare(a);
    EXPECT_EQ(manager.GetFlare(a).flare, 7);
    EXPECT_EQ(manager.AddFlare(), a);
    // With a's slot taken again, the next flare is appended after b.
    EXPECT_EQ(manager.AddFlare(), b + 1);
    EXPECT_EQ(manager.GetCameras().at(nullptr).size(), 3u);
}

TEST_F(LensFlareTest, FlareLayerRegistersItsCameraOrNull)
{
    GameObject* withCamera = CreateGameObject("Eye", "Transform", "Camera", nullptr);
    // Added after the camera, which the layer looks up on its own game object to use as its key in
    // the manager.
    AddTo<FlareLayer>(*withCamera, CLASS_ID(FlareLayer));
    Camera* camera = static_cast<Camera*>(withCamera->QueryComponentExactTypeImplementation(CLASS_ID(Camera)));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(FlareManager::Get().GetCameras().count(camera), 1u);

    // Deactivating the object has to take the entry out, or the map would keep a camera that no
    // longer draws flares.
    withCamera->Deactivate(kNormalDeactivate);
    EXPECT_EQ(FlareManager::Get().GetCameras().count(camera), 0u);
}

// (-1, -1) marks an inset that is not computed yet. Loading puts the marker back, so a value
// worked out for the earlier state of the asset is not used again.
TEST_F(LensFlareTest, FlareInsetIsRecomputedAfterEveryLoad)
{
    auto* flare = static_cast<Flare*>(Object::Produce(CLASS_ID(Flare), 0, kMemBaseObject, kObjectCreationLocked));
    flare->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(flare->GetTexelInset(), Vector2f(-1, -1));
    flare->ComputeTexelInset();
    EXPECT_EQ(flare->GetTexelInset(), Vector2f(0, 0)) << "no texture: no inset";
    flare->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(flare->GetTexelInset(), Vector2f(-1, -1));
    // No game object owns this flare, so the test has to destroy it.
    DestroySingleObject(flare);
}

namespace flaretest
{
// Makes an object outside the scene with its members at their Reset values. The caller owns it and
// must pass it to DestroySingleObject.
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
    // The type-tree reader takes all it needs from the fixture, while the streamed reader must be
    // told the byte order, both directly and as a transfer flag.
    if (trees)
        SafeReadFixture(target, fixture);
    else
        ReadFromBytes(target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
    SerializedFixture again;
    MakeFixture(target, again, swap);
    // Equal bytes cannot reveal a field that the write itself leaves out, which is why callers
    // also compare members.
    EXPECT_EQ(again.data, fixture.data);
}
} // namespace flaretest

// Runs the four combinations of byte order and reader, with new objects for each, so that a value
// from an earlier pass cannot hide a failed read.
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
            EXPECT_EQ(lensRead->GetFlare().GetInstanceID(), lens->GetFlare().GetInstanceID());
            EXPECT_EQ(lensRead->GetColor(), lens->GetColor());
            EXPECT_EQ(lensRead->GetBrightness(), 1.5f);
            EXPECT_EQ(lensRead->GetFadeSpeed(), 5.0f);
            // The low bits already contain 3, so the value is 0x00F0000F. Its bytes differ when
            // reversed (0x0F00F000), so a missed swap would show.
            EXPECT_EQ(lensRead->GetIgnoreLayers(), 0x00F0000Fu | 3u);
            EXPECT_TRUE(lensRead->GetDirectional());

            auto* flare = flaretest::Loose<Flare>(CLASS_ID(Flare));
            auto* flareRead = flaretest::Loose<Flare>(CLASS_ID(Flare));
            FillFixtureFlare(*flare, 4);
            flaretest::ExpectRoundTrip(*flare, *flareRead, swap, trees);
            EXPECT_EQ(flareRead->GetTextureLayout(), 4);
            ASSERT_EQ(flareRead->GetElements().size(), 4u);
            EXPECT_EQ(flareRead->GetElements()[3].m_ImageIndex, 7);

            auto* layer = flaretest::Loose<FlareLayer>(CLASS_ID(FlareLayer));
            auto* layerRead = flaretest::Loose<FlareLayer>(CLASS_ID(FlareLayer));
            // The layer is written with its Reset values, so this pass shows that the enabled
            // state survives.
            flaretest::ExpectRoundTrip(*layer, *layerRead, swap, trees);
            EXPECT_TRUE(layerRead->GetEnabled());
            // The casts give the braced list a single element type, which the range-for needs to
            // deduce it.
            for (Object* o : {static_cast<Object*>(lens), static_cast<Object*>(lensRead), static_cast<Object*>(flare),
                              static_cast<Object*>(flareRead), static_cast<Object*>(layer), static_cast<Object*>(layerRead)})
                DestroySingleObject(o);
        }
}
