/*
 * Checks trail recording, expiry, destruction, drawing and storage without a real graphics device.
 * Updates get their time as an argument, so a test can step through exact moments, and moving the
 * transform is what makes the next update look at the position. Drawing goes to a recording device
 * whose log and vertex memory are then inspected. The fixture supplies the current camera and the
 * managers that the trail reaches through global lookups, and takes them down again in a set
 * order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "TestSupport/HookOverride.h"

namespace trailrenderertests
{
// Gives each test a fresh scene with a recording device, a current camera, and time and delayed
// call managers. The test creates its own trails through NewTrail or Loose.
class TrailRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Renderer, &RegisterClass_TrailRenderer, &RegisterClass_Camera,
                    &RegisterClass_TimeManager, &RegisterClass_DelayedCallManager, &Velka::RegisterClass_Material, &RegisterClass_Shader});
        InitializeManagerContext();
        // The managers are put into their context slots by hand, where the global getters look
        // them up. TearDown empties the same two slots.
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(7, m_Time);
        m_Calls = static_cast<DelayedCallManager*>(Object::Produce(CLASS_ID(DelayedCallManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(8, m_Calls);
        // The camera has no game object. It is needed because Render returns without drawing when
        // there is no current camera.
        m_Camera = static_cast<Camera*>(Object::Produce(CLASS_ID(Camera), 0, kMemBaseObject, kObjectCreationLocked));
        m_Camera->Reset();
        GetRenderManager().SetCurrentCamera(m_Camera);
        m_Channels.Bind(kShaderChannelVertex, 0);
        m_Channels.Bind(kShaderChannelColor, 1);
        m_Channels.Bind(kShaderChannelTexCoord0, 2);
    }
    void TearDown() override
    {
        // References go before the objects they name: the current camera is cleared before the
        // camera is destroyed, and both slots are emptied before their managers are. The device is
        // detached last, so it is still there while the scene is reset.
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroySingleObject(m_Camera);
        m_Calls->ClearCalls();
        SetManagerPtrInContext(8, nullptr);
        SetManagerPtrInContext(7, nullptr);
        DestroySingleObject(m_Calls);
        DestroySingleObject(m_Time);
        ResetScene();
        SetGfxDevice(nullptr);
    }
    // A trail on a game object of its own, which recording needs: UpdateTrail skips the position
    // when there is no game object.
    static TrailRenderer* NewTrail(const char* name = "trail")
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        VelkaStr error;
        auto* r = static_cast<TrailRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(TrailRenderer), nullptr, &error));
        EXPECT_NE(r, nullptr) << error;
        return r;
    }
    // A trail without a game object, enough for tests of stored values. Reset is called here by
    // hand to fill in the default time, distance and colours.
    static TrailRenderer* Loose()
    {
        auto* r = static_cast<TrailRenderer*>(Object::Produce(CLASS_ID(TrailRenderer), 0, kMemBaseObject, kObjectCreationLocked));
        r->Reset();
        return r;
    }
    // Moving the transform also raises the trail's moved flag through the transform changed
    // message. Without that flag UpdateTrail would not look at the new position.
    static void MoveTo(TrailRenderer& trail, const Vector3f& p) { trail.GetTransform().SetPosition(p); }

    RecordingGfxDevice m_Device;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    Camera* m_Camera = nullptr;
    ChannelAssigns m_Channels;
};

TEST_F(TrailRendererTest, PointsAreRecordedPastTheMinimumDistanceAndExpireAfterTheTime)
{
    TrailRenderer* trail = NewTrail();
    // The member starts at 0, so a time of 5 shows that adding the component ran Reset.
    EXPECT_EQ(trail->GetTime(), 5.0f);
    EXPECT_EQ(trail->GetColors()[4], ColorRGBA32(255, 255, 255, 0));
    // The distance is compared squared and strictly: a move of 0.5 gives 0.25 > 0.25, which is
    // false, while 1.5 gives 2.25 and records a point.
    trail->SetMinVertexDistance(0.5f);
    struct Step
    {
        float now;
        Vector3f moveTo; // NaN x: no move
        std::vector<Vector3f> points;
    };
    // NaN marks a step without a move; it is told apart with isnan because NaN compares unequal
    // even to itself.
    const float still = std::nanf("");
    // The steps share one trail, so their order matters. The point from time 0 goes at 5.5 and the
    // one from time 2 goes at 7.25, past 2 + 5. The trail then stays empty, since an object that
    // has not moved records nothing.
    const Step steps[] = {
        {0.0f, Vector3f(still, 0, 0), {Vector3f(0, 0, 0)}}, // Reset counts as a move
        {1.0f, Vector3f(0.5f, 0, 0), {Vector3f(0, 0, 0)}},  // exactly the distance: no point
        {2.0f, Vector3f(1.5f, 0, 0), {Vector3f(1.5f, 0, 0), Vector3f(0, 0, 0)}},
        {3.0f, Vector3f(still, 0, 0), {Vector3f(1.5f, 0, 0), Vector3f(0, 0, 0)}},
        {5.0f, Vector3f(still, 0, 0), {Vector3f(1.5f, 0, 0), Vector3f(0, 0, 0)}}, // 5 is not past 0 + 5
        {5.5f, Vector3f(still, 0, 0), {Vector3f(1.5f, 0, 0)}},
        {6.5f, Vector3f(INFINITY, 0, 0), {Vector3f(1.5f, 0, 0)}}, // not recorded
        {7.25f, Vector3f(still, 0, 0), {}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.now);
        if (!std::isnan(step.moveTo.x))
            MoveTo(*trail, step.moveTo);
        trail->UpdateTrail(step.now);
        EXPECT_EQ(std::vector<Vector3f>(trail->GetPoints().begin(), trail->GetPoints().end()), step.points);
    }

    // Time 0: a point lasts until the first later update with a greater time.
    trail->SetTime(0.0f);
    // The trail is empty here, so the position is recorded whatever its distance from earlier
    // points. It replaces the infinite one left by the steps above.
    MoveTo(*trail, Vector3f(5, 0, 0));
    trail->UpdateTrail(8.0f);
    ASSERT_EQ(trail->GetPoints().front(), Vector3f(5, 0, 0));
    EXPECT_EQ(trail->GetPoints().size(), 1u);
    // 8 is not greater than 8 + 0, so a second update at the same time keeps the point; 8.25 drops
    // it.
    trail->UpdateTrail(8.0f);
    EXPECT_EQ(trail->GetPoints().size(), 1u);
    trail->UpdateTrail(8.25f);
    EXPECT_TRUE(trail->GetPoints().empty());
}

TEST_F(TrailRendererTest, ATeleportingObjectIsCappedAtTheMostPoints)
{
    TrailRenderer* trail = NewTrail();
    // The time stays at 0, so nothing expires and only the cap removes points. With a cap of 10000
    // the object visits x = 0 to 10004; the five oldest are dropped, leaving 10004 in front and 5
    // at the back.
    for (size_t i = 0; i < TrailRenderer::kMaxPoints + 5; ++i)
    {
        MoveTo(*trail, Vector3f(float(i), 0, 0));
        trail->UpdateTrail(0.0f);
    }
    ASSERT_EQ(trail->GetPoints().size(), TrailRenderer::kMaxPoints);
    EXPECT_EQ(trail->GetPoints().front(), Vector3f(float(TrailRenderer::kMaxPoints + 4), 0, 0));
    EXPECT_EQ(trail->GetPoints().back(), Vector3f(5, 0, 0));
}

TEST_F(TrailRendererTest, AutodestructWaitsForTheEndOfTheFrame)
{
    TrailRenderer* dying = NewTrail("dying");
    TrailRenderer* neverLong = NewTrail("never two points");
    TrailRenderer* keeping = NewTrail("no autodestruct");
    TrailRenderer* other = NewTrail("other");
    // Handles by instance ID can be looked up again after the object is destroyed and then give
    // null, where a raw pointer would dangle.
    const PPtr<Velka::GameObject> dyingObject(dying->GetGameObject().GetInstanceID());
    const PPtr<Velka::GameObject> neverObject(neverLong->GetGameObject().GetInstanceID());
    const PPtr<Velka::GameObject> keptObject(keeping->GetGameObject().GetInstanceID());
    // The destroy the scripting library installs in the player.
    HookOverride<&GetSceneHooks, &SetSceneHooks> hooks(
        [](SceneHooks& h) { h.delayedDestroy = [](Object* o) { DestroyObjectHighLevel(o); }; });
    dying->SetAutodestruct(true);
    neverLong->SetAutodestruct(true);
    // With a time of 1, each trail records its first point at 0, and that point expires at the
    // first update past 1.
    for (TrailRenderer* t : {dying, neverLong, keeping, other})
    {
        t->SetTime(1.0f);
        t->UpdateTrail(0.0f);
    }
    // neverLong is left out, so it keeps a single point and is never marked as visible. That mark
    // is what autodestruction waits for.
    for (TrailRenderer* t : {dying, keeping, other})
    {
        MoveTo(*t, Vector3f(2, 0, 0));
        t->UpdateTrail(0.5f);
        EXPECT_TRUE(t->HasBeenVisible());
    }
    EXPECT_FALSE(neverLong->HasBeenVisible());
    // At 1.25 the first point is gone: one left, the trail has died out.
    for (TrailRenderer* t : {dying, neverLong, keeping, other})
        t->UpdateTrail(1.25f);
    // The update at 1.25 only queued the destruction, so the object has to be alive until the
    // delayed calls run.
    EXPECT_NE(static_cast<Velka::GameObject*>(dyingObject), nullptr) << "not inside the renderer loop";
    // The point from 0.5 lasts until 1.5, so with the new one the trail has two points again at
    // 1.3.
    MoveTo(*other, Vector3f(4, 0, 0));
    other->UpdateTrail(1.3f);
    EXPECT_EQ(other->GetPoints().size(), 2u) << "a later renderer of the same frame still updates";
    // Runs the queued destruction. Only the dying trail had been visible, had shrunk to one point
    // and had autodestruct on; each of the two kept objects misses one of these.
    m_Calls->Update(kDelayedCallFrame);
    EXPECT_EQ(static_cast<Velka::GameObject*>(dyingObject), nullptr);
    EXPECT_NE(static_cast<Velka::GameObject*>(neverObject), nullptr);
    EXPECT_NE(static_cast<Velka::GameObject*>(keptObject), nullptr);
}

TEST_F(TrailRendererTest, TheRibbonRunsFromTheObjectToTheOldestPointAndSetsTheBounds)
{
    TrailRenderer* trail = NewTrail();
    trail->SetStartWidth(1.0f);
    trail->SetEndWidth(3.0f);
    trail->UpdateTrail(0.0f);
    MoveTo(*trail, Vector3f(10, 0, 0));
    trail->UpdateTrail(0.1f);
    // Empties the log so that the line looked for below can come only from this Render.
    m_Device.ClearLog();
    trail->Render(0, m_Channels);
    bool drawn = false;
    // Each trail point gives a pair of vertices, so two points make four. The whole log line has
    // to match, stride and mode included.
    for (const std::string& line : m_Device.Lines())
        drawn = drawn || line == "GetChunk stride=24 vertices=4 indices=0 mode=1";
    EXPECT_TRUE(drawn);
    // The margin is half the larger width, 3 / 2 = 1.5, on each side of the points at x = 0 and x
    // = 10.
    EXPECT_EQ(trail->GetBoundsBox(), MinMaxAABB(Vector3f(-1.5f, -1.5f, -1.5f), Vector3f(11.5f, 1.5f, 1.5f)));

    // Between recorded points the head pair follows the object.
    trail->SetMinVertexDistance(100.0f);
    // The move of 2 is below the minimum distance of 100, so no third point is recorded and only
    // Render's replaced head can show the new position.
    MoveTo(*trail, Vector3f(10, 2, 0));
    trail->UpdateTrail(0.2f);
    ASSERT_EQ(trail->GetPoints().size(), 2u);
    trail->Render(0, m_Channels);
    // The first two vertices are the head pair. Vertices are written in camera space, so the
    // midpoint of the pair is compared with the object's position taken through the camera matrix.
    LineStripVertex head[2];
    std::memcpy(head, m_Device.GetRecordingDynamicVBO()->GetVertexMemory().data(), sizeof(head));
    const Vector3f expected = m_Camera->GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(10, 2, 0));
    EXPECT_NEAR((head[0].position.x + head[1].position.x) * 0.5f, expected.x, 1e-5f);
    EXPECT_NEAR((head[0].position.y + head[1].position.y) * 0.5f, expected.y, 1e-5f);
    EXPECT_EQ(head[0].color, trail->GetColors()[0]);
    // The object's y of 2 plus the margin of 1.5.
    EXPECT_EQ(trail->GetBoundsBox().m_Max.y, 3.5f);
}

// The first part reads a changed trail back in both byte orders, with and without type trees. The
// second reads a trail's own stored form over itself and checks the visible mark, which is not a
// stored field.
TEST_F(TrailRendererTest, StoredFormRoundTripsAndAReadWithoutAutodestructForgetsTheTrailWasSeen)
{
    TrailRenderer* source = Loose();
    source->SetTime(2.5f);
    source->SetStartWidth(0.25f);
    source->SetEndWidth(4.0f);
    source->GetColors()[2] = ColorRGBA32(1, 2, 3, 4);
    source->SetMinVertexDistance(0.75f);
    for (bool swap : {false, true})
        for (bool trees : {false, true})
        {
            SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(trees));
            TrailRenderer* target = Loose();
            SerializedFixture fixture;
            MakeFixture(*source, fixture, swap);
            if (trees)
                SafeReadFixture(*target, fixture);
            else
                ReadFromBytes(*target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
            EXPECT_EQ(target->GetTime(), 2.5f);
            EXPECT_EQ(target->GetEndWidth(), 4.0f);
            EXPECT_EQ(target->GetMinVertexDistance(), 0.75f);
            EXPECT_EQ(target->GetColors()[2], ColorRGBA32(1, 2, 3, 4));
            // The source never changed its last colour, so this is the default of Reset, carried
            // through.
            EXPECT_EQ(target->GetColors()[4], ColorRGBA32(255, 255, 255, 0));
            // A colour is stored as four single bytes in a fixed order, so 1, 2, 3, 4 must appear
            // in the data whether or not it is byte swapped. The search tries each offset because
            // the colour's place is not fixed here.
            const uint8_t bytes[] = {1, 2, 3, 4};
            bool inStreamOrder = false;
            for (size_t i = 0; i + 4 <= fixture.data.size() && !inStreamOrder; ++i)
                inStreamOrder = std::memcmp(&fixture.data[i], bytes, 4) == 0;
            EXPECT_TRUE(inStreamOrder);
            if (trees)
            {
                std::vector<std::string> names;
                for (TypeTreeIterator child = fixture.tree.Root().Children(); !child.IsNull(); child = child.Next())
                    names.emplace_back(child.Name());
                // Only the last six names are compared, because the base class stores its own
                // fields first.
                const std::vector<std::string> tail(names.end() - 6, names.end());
                EXPECT_EQ(tail, (std::vector<std::string>{"m_Time", "m_StartWidth", "m_EndWidth", "m_Colors", "m_MinVertexDistance",
                                                          "m_Autodestruct"}));
                std::vector<std::string> colors;
                for (TypeTreeIterator child = fixture.tree.Root().Children(); !child.IsNull(); child = child.Next())
                    if (std::string(child.Name()) == "m_Colors")
                        for (TypeTreeIterator c = child.Children(); !c.IsNull(); c = c.Next())
                            colors.emplace_back(c.Name());
                EXPECT_EQ(colors, (std::vector<std::string>{"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"}));
            }
        }

    TrailRenderer* seen = NewTrail();
    // Both updates use time 0: the first records the starting place and the second a point 1 unit
    // away, past the default distance of 0.1. Two points set the visible mark.
    seen->UpdateTrail(0.0f);
    MoveTo(*seen, Vector3f(1, 0, 0));
    seen->UpdateTrail(0.0f);
    ASSERT_TRUE(seen->HasBeenVisible());
    ASSERT_FALSE(seen->GetAutodestruct());
    // Its own stored form, so that it keeps its game object.
    SerializedFixture fixture;
    MakeFixture(*seen, fixture, false);
    SafeReadFixture(*seen, fixture);
    EXPECT_FALSE(seen->HasBeenVisible());
}
} // namespace trailrenderertests
