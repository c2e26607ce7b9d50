// The 2D physics classes on the real scripting runtime: the managed
// Collision2D a collision message carries, seen from each receiver's side,
// and the rigidbody and collider calls of a script. The test runs in a
// process of its own.
#include <string>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effectors/AreaEffector2D.h"
#include "Runtime/Physics2D/Effectors/PlatformEffector2D.h"
#include "Runtime/Physics2D/Effectors/PointEffector2D.h"
#include "Runtime/Physics2D/Effectors/SurfaceEffector2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
class Physics2DScriptingTest : public Physics2DWorldTest
{
protected:
    template<class T>
    static T& AddComponent(Velka::GameObject& go)
    {
        VelkaStr error;
        auto* component = static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(component, nullptr) << error;
        return *component;
    }
    // No scripting manager maps class IDs here, so wrappers are bound by hand.
    static MonoObject* Wrap(Object& object, const char* className)
    {
        if (MonoObject* cached = object.GetCachedScriptingObject())
            return cached;
        MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
        EXPECT_NE(klass, nullptr) << className;
        return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
    }
};
} // namespace

TEST_F(Physics2DScriptingTest, ScriptsSeeCollisionsFromTheirSideAndDriveRigidbodies)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("Physics2DScriptingTest.ScriptsSeeCollisionsFromTheirSideAndDriveRigidbodies");
    AddInternalCallRegistration(&RegisterPhysics2DInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    InstallHookRows(Physics2DHookRows());

    m_Settings->SetGravity(Vector2f(0.0f, 0.0f));
    Velka::GameObject& groundObject = MakeObject("Ground");
    BoxCollider2D& ground = AddComponent<BoxCollider2D>(groundObject);
    Velka::GameObject& boxObject = MakeObject("Box", Vector3f(0, 0.95f, 0));
    Rigidbody2D& body = AddBody(boxObject);
    BoxCollider2D& box = AddComponent<BoxCollider2D>(boxObject);
    Step();
    ASSERT_TRUE(Manager().IsTouching(&box, &ground));
    MonoObject* bodyWrapper = Wrap(body, "Rigidbody2D");
    MonoObject* boxWrapper = Wrap(box, "BoxCollider2D");
    MonoObject* groundWrapper = Wrap(ground, "BoxCollider2D");
    ASSERT_NE(bodyWrapper, nullptr);

    // A queued copy as the dispatch hands it over: A the box, B the ground.
    Physics2DContactRecord copy;
    copy.rigidbodyA = &body;
    copy.colliderA = &box;
    copy.colliderB = &ground;
    copy.pointCount = 2;
    copy.normal = Vector2f(0, -1);
    copy.points[0] = Vector2f(-0.5f, 0.5f);
    copy.points[1] = Vector2f(0.5f, 0.5f);
    copy.relativeVelocity = Vector2f(0, 2);
    copy.enabled = true;
    const auto convert = GetMonoHooks().collision2DToManaged;
    ASSERT_NE(convert, nullptr);
    const struct
    {
        bool receiverIsA;
        const char* seen;
    } sides[] = {
        // The box sees the ground: normal from the ground to it, its own velocity minus the ground's.
        {true, "null|Ground|(0, -2)|True|2|(-0.5, 0.5) (0, 1) Ground Box|(0.5, 0.5) (0, 1) Ground Box"},
        {false, "Box|Box|(0, 2)|True|2|(-0.5, 0.5) (0, -1) Box Ground|(0.5, 0.5) (0, -1) Box Ground"},
    };
    for (const auto& side : sides)
    {
        copy.receiverIsA = side.receiverIsA;
        MonoObject* collision = convert(&copy);
        ASSERT_NE(collision, nullptr);
        void* arguments[] = {collision};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Describe", arguments), side.seen);
    }
    copy.pointCount = 0;
    MonoObject* empty = convert(&copy);
    void* emptyArguments[] = {empty};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Describe", emptyArguments), "Box|Box|(0, 2)|True|0");

    LogCapture log;
    void* arguments[] = {bodyWrapper, boxWrapper, groundWrapper};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Drive", arguments),
              "Box|True|True|True|(3, 4)|(3, 4)|90|(-4, 3)|True|False");
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"Rigidbody2D.velocity was given a value that is not finite; the rigidbody is left unchanged.",
                                        "Rigidbody2D.position was given a value that is not finite; the rigidbody is left unchanged.",
                                        "Rigidbody2D.AddForce was given a value that is not finite; the rigidbody is left unchanged."}));
    log.Clear();

    Velka::GameObject& edgeObject = MakeObject("Edge", Vector3f(0, -5, 0));
    EdgeCollider2D& edge = AddComponent<EdgeCollider2D>(edgeObject);
    void* edgeArguments[] = {Wrap(edge, "EdgeCollider2D")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Edge", edgeArguments), "2|3|2|(2, 1)|1");
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Invalid points assigned to 2D edge collider."}));

    log.Clear();

    Velka::GameObject& polygonObject = MakeObject("Polygon", Vector3f(10, 0, 0));
    PolygonCollider2D& polygon = AddComponent<PolygonCollider2D>(polygonObject);
    void* polygonArguments[] = {Wrap(polygon, "PolygonCollider2D")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Polygon", polygonArguments),
              "1|5|1|Path -1 does not exist; negative path index is invalid.|Path 1 does not exist.|4|(0, 2)|1|2|8|2|(4, 4)|0|1");
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"Cannot create a 2D polygon primitive collider with less than two sides.",
                                        "Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.",
                                        "Failed setting path. Index is out of bounds."}));

    body.Deactivate(kNormalDeactivate);
    FinishNewTestProcess();
}

// The queries' single, All and NonAlloc forms from a script, with managed
// hit records and collider arrays.
TEST_F(Physics2DScriptingTest, ScriptsQueryTheWorldInEveryForm)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("Physics2DScriptingTest.ScriptsQueryTheWorldInEveryForm");
    AddInternalCallRegistration(&RegisterPhysics2DInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    for (int x = 2; x <= 10; x += 2)
    {
        const std::string name = "B" + std::to_string(x);
        BoxCollider2D& box = AddComponent<BoxCollider2D>(MakeObject(name.c_str(), Vector3f(float(x), 0, 0)));
        ASSERT_NE(Wrap(box, "BoxCollider2D"), nullptr);
    }
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Queries", nullptr),
              "2 B2 1.5 B4 3.5|B2 1.5 0.3|0 3|miss 0|5 B10 0|3 B6|B4 null|3 null|B2 True|3|B8 10");
    FinishNewTestProcess();
}

// The values are stored unchecked (NaN too) and act from the next fixed step.
TEST_F(Physics2DScriptingTest, ScriptsSetConstantForces)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("Physics2DScriptingTest.ScriptsSetConstantForces");
    AddInternalCallRegistration(&RegisterPhysics2DInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    Velka::GameObject& go = MakeObject("Pushed");
    AddBody(go);
    ConstantForce2D& push = AddComponent<ConstantForce2D>(go);
    void* arguments[] = {Wrap(push, "ConstantForce2D")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Push", arguments), "(1, 2)|(NaN, 4)|180");
    EXPECT_EQ(push.GetForce(), Vector2f(1, 2));
    EXPECT_EQ(push.GetTorque(), 180.0f);
    FinishNewTestProcess();
}

TEST_F(Physics2DScriptingTest, ScriptsSetEffectors)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("Physics2DScriptingTest.ScriptsSetEffectors");
    AddInternalCallRegistration(&RegisterPhysics2DInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    // One effector a game object.
    void* arguments[] = {Wrap(AddComponent<AreaEffector2D>(MakeObject("Area")), "AreaEffector2D"),
                         Wrap(AddComponent<PointEffector2D>(MakeObject("Point")), "PointEffector2D"),
                         Wrap(AddComponent<PlatformEffector2D>(MakeObject("Platform")), "PlatformEffector2D"),
                         Wrap(AddComponent<SurfaceEffector2D>(MakeObject("Surface")), "SurfaceEffector2D")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Effectors", arguments),
              "359.9999|Collider|5|True|InverseSquared|0.0001|360|True|False|True|1|False|True");
    FinishNewTestProcess();
}
