// The GUI element registry (changes applied in order at the next render),
// the GUI layer's draw order, culling mask and sRGB switch, and its hit
// test (viewport first, edges, "Ignore Raycast", ties, elements created
// since the last render).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <algorithm>
#include <cstring>

#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/UI/GUIElements/Tests/GUIElementsTestSupport.h"

// Several enable changes made between two calls of ApplyGUIElementChanges must leave the element
// in the state of the last one. With {false, true} it is created, disabled and enabled again
// before anything is applied, and has to end up registered.
TEST_F(GUIElementTest, ChangesWithinOneFrameApplyInOrder)
{
    const struct
    {
        const char* name;
        std::vector<bool> toggles; // SetEnabled calls after creation (enabled)
        bool present;
    } cases[] = {
        {"created", {}, true},
        {"enabled then disabled", {false}, false},
        {"disabled then enabled again", {false, true}, true},
        {"disabled twice", {false, false}, false},
    };
    for (const auto& c : cases)
    {
        GUITexture* element = MakeElement(c.name, Rectf(0, 0, 10, 10));
        for (bool on : c.toggles)
            element->SetEnabled(on);
        ApplyGUIElementChanges();
        const std::vector<int> ids = GetRegisteredGUIElementIDs();
        const bool present = std::find(ids.begin(), ids.end(), element->GetInstanceID()) != ids.end();
        EXPECT_EQ(present, c.present) << c.name;
        // The ID is read first because the element must not be touched once DestroyObjectHighLevel
        // has run; the registry is then searched for the number alone.
        const int id = element->GetInstanceID();
        DestroyObjectHighLevel(element);
        ApplyGUIElementChanges();
        const std::vector<int> after = GetRegisteredGUIElementIDs();
        EXPECT_EQ(std::find(after.begin(), after.end(), id), after.end()) << c.name << ": destroyed stays registered";
    }
}

// The elements have zero scale, so their rects are their insets in pixels, and their depth is the
// last argument of MakeElement. None of them has a texture: the hit test goes by the rect.
TEST_F(GUIElementTest, HitTestFollowsViewportEdgesLayersAndDepth)
{
    Camera* camera = MakeCamera();
    GUILayer* layer = LayerOf(camera);
    GUITexture* back = MakeElement("back", Rectf(100, 100, 200, 100), 1.0f);
    GUITexture* front = MakeElement("front", Rectf(150, 100, 50, 50), 5.0f);
    GUITexture* ignored = MakeElement("ignored", Rectf(400, 100, 50, 50), 9.0f);
    // This element shares its rect with "beside" and has the greater z, 9 against 0, so it would
    // win at (420, 120) if layer 2 took part in the test.
    ignored->GetGameObject().SetLayer(2);
    GUITexture* beside = MakeElement("beside", Rectf(400, 100, 50, 50), 0.0f);
    layer->RenderGUILayer();

    // "back" covers x 100 to 300 and y 100 to 200, and "front" covers x 150 to 200 and y 100 to
    // 150 inside it. A rect owns its lower bounds but not its upper ones, so x 299.5 hits and x
    // 300 misses.
    const struct
    {
        Vector2f point;
        GUIElement* expected;
    } cases[] = {
        {{100, 100}, back},    // left and bottom edges are inside
        {{299.5f, 150}, back}, //
        {{300, 150}, nullptr}, // the right edge is outside
        {{150, 200}, nullptr}, // the top edge too
        {{160, 120}, front},   // the greater z wins
        {{420, 120}, beside},  // "Ignore Raycast" is never hit
        {{1000, 1000}, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layer->HitTest(c.point), c.expected) << c.point.x << ", " << c.point.y;

    // A point outside the camera's viewport misses what covers it.
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    // The viewport is now the right half of the 1920 pixel screen, from x 960. "wide" spans the
    // whole screen size at the greatest z, so the miss at x 100 can only come from the viewport
    // check.
    GUITexture* wide = MakeElement("wide", Rectf(0, 0, 1920, 1080), 20.0f);
    layer->RenderGUILayer();
    EXPECT_EQ(layer->HitTest(Vector2f(100, 100)), nullptr);
    EXPECT_EQ(layer->HitTest(Vector2f(1500, 100)), wide);
}

// The hit test sees the registry as the last render left it. Creating or disabling an element
// changes the answer only after RenderGUILayer has run again.
TEST_F(GUIElementTest, EqualDepthReturnsTheLowerInstanceIDAndNewElementsWaitForARender)
{
    Camera* camera = MakeCamera();
    GUILayer* layer = LayerOf(camera);
    GUITexture* a = MakeElement("a", Rectf(0, 0, 100, 100), 3.0f);
    GUITexture* b = MakeElement("b", Rectf(0, 0, 100, 100), 3.0f);
    layer->RenderGUILayer();
    // The IDs are compared here because the order of creation does not say which of the two is
    // lower.
    GUITexture* lower = a->GetInstanceID() < b->GetInstanceID() ? a : b;
    EXPECT_EQ(layer->HitTest(Vector2f(50, 50)), lower);

    GUITexture* late = MakeElement("late", Rectf(0, 0, 100, 100), 10.0f);
    EXPECT_EQ(layer->HitTest(Vector2f(50, 50)), lower) << "created this frame";
    layer->RenderGUILayer();
    EXPECT_EQ(layer->HitTest(Vector2f(50, 50)), late);
    late->SetEnabled(false);
    EXPECT_EQ(layer->HitTest(Vector2f(50, 50)), late) << "disabled this frame";
    layer->RenderGUILayer();
    EXPECT_EQ(layer->HitTest(Vector2f(50, 50)), lower);
}

// A disabled element is still hit until the next render, but one whose game object is gone has to
// drop out at once, even before the registry has been brought up to date. The hit then falls to
// the element behind it rather than to null.
TEST_F(GUIElementTest, AnElementWhoseGameObjectWasDestroyedIsHitByNothing)
{
    Camera* camera = MakeCamera();
    GUILayer* layer = LayerOf(camera);
    GUITexture* back = MakeElement("back", Rectf(0, 0, 100, 100), 1.0f);
    GUITexture* front = MakeElement("front", Rectf(0, 0, 100, 100), 5.0f);
    layer->RenderGUILayer();
    ASSERT_EQ(layer->HitTest(Vector2f(50, 50)), front);
    DestroyObjectHighLevel(&front->GetGameObject());
    EXPECT_EQ(layer->HitTest(Vector2f(50, 50)), back) << "before the next render";
    layer->RenderGUILayer();
    EXPECT_EQ(layer->HitTest(Vector2f(50, 50)), back);
}

TEST_F(GUIElementTest, ALayerWithoutACameraHitsNothing)
{
    Velka::GameObject* go = CreateGameObject("no camera", nullptr);
    auto* layer = static_cast<GUILayer*>(Object::Produce(CLASS_ID(GUILayer), 0, kMemBaseObject, kObjectCreationLocked));
    layer->Reset();
    go->AddComponentInternal(layer);
    MakeElement("e", Rectf(0, 0, 100, 100));
    // Applying the changes by hand registers the element under (10, 10), so the null result is due
    // to the missing camera and not to an element still waiting for a render.
    ApplyGUIElementChanges();
    EXPECT_EQ(layer->HitTest(Vector2f(10, 10)), nullptr);
}

// The mask ~(1 << 8) leaves out layer 8. "hidden" lies between the other two in z and has the same
// texture, so if it were drawn the chunk would hold 48 vertices and 162 indices instead of 2 x 16
// = 32 and 2 x 54 = 108.
TEST_F(GUIElementTest, RenderDrawsVisibleLayersByDepthWithSRGBWritesOff)
{
    Camera* camera = MakeCamera();
    camera->SetCullingMask(~(1u << 8));
    Texture2D* texture = MakeTexture(16, 16);
    GUITexture* far = MakeElement("far", Rectf(0, 0, 10, 10), 1.0f, texture);
    GUITexture* nearer = MakeElement("near", Rectf(20, 0, 10, 10), -1.0f, texture);
    GUITexture* hidden = MakeElement("hidden", Rectf(40, 0, 10, 10), 0.0f, texture);
    hidden->GetGameObject().SetLayer(8);
    // Starting from true makes the restored value visible, and clearing the log afterwards keeps
    // this call out of the lines checked below.
    m_Device.SetSRGBWrite(true);
    m_Device.ClearLog();
    RenderCameraGUILayer(*camera);

    const std::vector<std::string> srgb = m_Device.LinesContaining("SRGBWrite");
    ASSERT_FALSE(srgb.empty());
    EXPECT_EQ(srgb.front(), "SetSRGBWrite false");
    EXPECT_EQ(srgb.back(), "SetSRGBWrite true");
    // Two visible elements of one texture: one chunk and one draw, lowest z first.
    EXPECT_EQ(m_Device.LinesContaining("GetChunk"), (std::vector<std::string>{"GetChunk stride=24 vertices=32 indices=108 mode=0"}));
    EXPECT_EQ(m_Device.LinesContaining("DrawChunk").size(), 1u);
    const std::vector<uint8_t>& last = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
    ASSERT_EQ(last.size(), 32 * sizeof(GUIVertex));
    GUIVertex first, second;
    std::memcpy(&first, last.data(), sizeof(first));
    // A bordered quad takes 16 vertices, so the second one starts 16 x 24 = 384 bytes in. The
    // first vertex of a quad is on its left edge, which tells the elements apart by x.
    std::memcpy(&second, last.data() + 16 * sizeof(GUIVertex), sizeof(second));
    EXPECT_EQ(first.x, 20.0f) << "the element at z -1 draws first";
    EXPECT_EQ(second.x, 0.0f) << "the element at z 1 draws last";
    (void)far;
    (void)nearer;

    // A disabled layer draws nothing.
    LayerOf(camera)->SetEnabled(false);
    m_Device.ClearLog();
    RenderCameraGUILayer(*camera);
    EXPECT_TRUE(m_Device.LinesContaining("DrawChunk").empty());
}

// Elements that come and go every frame reuse the registry's pooled nodes:
// after the first round the pool holds no more memory, and the registry
// still lists exactly the elements left enabled.
TEST_F(GUIElementTest, RegistryNodesAreReusedWhenElementsComeAndGo)
{
    std::vector<GUITexture*> elements;
    for (int i = 0; i < 300; ++i)
        elements.push_back(MakeElement("churn", Rectf(0, 0, 4, 4)));
    ApplyGUIElementChanges();
    // Measured after all 300 elements have been registered together, so this is the most the later
    // rounds can need.
    const int held = GetGUIElementRegistryNodeBytes();
    EXPECT_GT(held, 0);
    for (int round = 0; round < 5; ++round)
    {
        // Round 0 keeps the even elements and disables the odd ones, round 1 the reverse. Both
        // halves give up their nodes and take them back, with a call of ApplyGUIElementChanges
        // after each step so that the changes do not cancel out.
        for (size_t i = 0; i < elements.size(); ++i)
            elements[i]->SetEnabled(i % 2 == size_t(round % 2));
        ApplyGUIElementChanges();
        for (GUITexture* element : elements)
            element->SetEnabled(true);
        ApplyGUIElementChanges();
        EXPECT_EQ(GetGUIElementRegistryNodeBytes(), held) << "round " << round;
    }
    elements[7]->SetEnabled(false);
    ApplyGUIElementChanges();
    std::vector<int> expected;
    for (size_t i = 0; i < elements.size(); ++i)
        if (i != 7)
            expected.push_back(elements[i]->GetInstanceID());
    std::sort(expected.begin(), expected.end());
    std::vector<int> registered = GetRegisteredGUIElementIDs();
    std::vector<int> ours;
    // Only this test's elements are kept, in the registry's own order, so comparing with the
    // sorted list also checks that the IDs come out ascending.
    for (int id : registered)
        if (std::binary_search(expected.begin(), expected.end(), id))
            ours.push_back(id);
    EXPECT_EQ(ours, expected);
    // The filter above would hide element 7 if it were still registered, so it is looked for in
    // the unfiltered list.
    EXPECT_EQ(std::count(registered.begin(), registered.end(), elements[7]->GetInstanceID()), 0);
}
