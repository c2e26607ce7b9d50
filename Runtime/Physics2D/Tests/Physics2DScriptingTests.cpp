// The 2D physics classes on the real scripting runtime: the managed
// Collision2D a collision message carries, seen from each receiver's side,
// and the rigidbody and collider calls of a script. The test runs in a
// process of its own.
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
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
#include "Runtime/Scene/GameObjectDestruction.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Gives the tests the two steps from C++ to a script: AddComponent builds a native component on a
// game object, and Wrap makes the managed object that stands for it. Each test then follows one
// path. It enters its own process, adds the 2D call registration, starts the runtime, builds a
// small scene and calls a static method of the managed Physics2DProbe. The probe answers with one
// string, which is compared whole, and many tests also check the native state and the error log.
// The registration has to be added before the runtime starts.
class Physics2DScriptingTest : public Physics2DWorldTest
{
protected:
    // Adds the component through its class ID, so the cast to T matches the object that was
    // created. A refusal shows up in the test output with the error text that the call filled in.
    template<class T>
    static T& AddComponent(Velka::GameObject& go)
    {
        VelkaStr error;
        auto* component = static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(component, nullptr) << error;
        return *component;
    }
    static MonoObject* Wrap(Object& object, const char* className) { return MonoTestRuntime::WrapInEngineClass(object, className); }
};
} // namespace

// Covers two directions in one scene: first a native contact record turned into a managed
// collision for each receiver, then script calls that act on the native body, edge and polygon.
TEST_F(Physics2DScriptingTest, ScriptsSeeCollisionsFromTheirSideAndDriveRigidbodies)
{
    // The string is the suite name and the test name joined by a dot. It must be kept equal to the
    // TEST_F line below which it stands when a test is renamed or copied.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("Physics2DScriptingTest.ScriptsSeeCollisionsFromTheirSideAndDriveRigidbodies");
    AddInternalCallRegistration(&RegisterPhysics2DInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    // Fills the hook table from which the collision converter is fetched further down. The other
    // tests call no hook directly and do without this line.
    InstallHookRows(Physics2DHookRows());

    // Without gravity the box stays where it is placed, so the single step below only has to find
    // the contact.
    m_Settings->SetGravity(Vector2f(0.0f, 0.0f));
    Velka::GameObject& groundObject = MakeObject("Ground");
    BoxCollider2D& ground = AddComponent<BoxCollider2D>(groundObject);
    // The centres are 0.95 apart and a default box is one unit high, so the two overlap by 0.05
    // and touch at the first step.
    Velka::GameObject& boxObject = MakeObject("Box", Vector3f(0, 0.95f, 0));
    Rigidbody2D& body = AddBody(boxObject);
    BoxCollider2D& box = AddComponent<BoxCollider2D>(boxObject);
    Step();
    // Proves that the scene really holds the contact which the hand-written record describes,
    // before anything is built on it.
    ASSERT_TRUE(Manager().IsTouching(&box, &ground));
    // Wrappers are made once and used again for the Drive call, so the script there works on the
    // same objects that the record names.
    MonoObject* bodyWrapper = Wrap(body, "Rigidbody2D");
    MonoObject* boxWrapper = Wrap(box, "BoxCollider2D");
    MonoObject* groundWrapper = Wrap(ground, "BoxCollider2D");
    ASSERT_NE(bodyWrapper, nullptr);

    // A queued copy as the dispatch hands it over: A the box, B the ground.
    Physics2DContactRecord copy;
    // No rigidbody is set for side B, because the ground has only a collider. This is what the
    // box's view reports as null in its first field.
    copy.rigidbodyA = &body;
    copy.colliderA = &box;
    copy.colliderB = &ground;
    copy.pointCount = 2;
    // Normal and relative velocity are stored as B, the ground, sees them. The view of A negates
    // both: (0, -1) becomes (0, 1) and (0, 2) becomes (0, -2). The contact points are world
    // positions and stay the same for both sides.
    copy.normal = Vector2f(0, -1);
    copy.points[0] = Vector2f(-0.5f, 0.5f);
    copy.points[1] = Vector2f(0.5f, 0.5f);
    copy.relativeVelocity = Vector2f(0, 2);
    copy.enabled = true;
    // The converter is taken from the hook table and not called by name, so the test uses the same
    // entry that InstallHookRows filled.
    const auto convert = GetMonoHooks().collision2DToManaged;
    ASSERT_NE(convert, nullptr);
    const struct
    {
        // Chooses whose message is built. The rigidbody and collider reported are then those of
        // the other side.
        bool receiverIsA;
        // The fields are the other rigidbody, the other collider, the relative velocity, the
        // enabled flag and the point count, then for each point its position, normal, other
        // collider and own collider.
        const char* seen;
    } sides[] = {
        // The box sees the ground: normal from the ground to it, its own velocity minus the ground's.
        {true, "null|Ground|(0, -2)|True|2|(-0.5, 0.5) (0, 1) Ground Box|(0.5, 0.5) (0, 1) Ground Box"},
        {false, "Box|Box|(0, 2)|True|2|(-0.5, 0.5) (0, -1) Box Ground|(0.5, 0.5) (0, -1) Box Ground"},
    };
    for (const auto& side : sides)
    {
        // The same record serves both receivers and only this flag changes, so a difference
        // between the two strings comes from the conversion alone.
        copy.receiverIsA = side.receiverIsA;
        MonoObject* collision = convert(&copy);
        ASSERT_NE(collision, nullptr);
        void* arguments[] = {collision};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Describe", arguments), side.seen);
    }
    // The flag still holds the last row's value, false, so the empty collision is seen from the
    // ground and names the box. The two points remain in the array, but with a count of 0 none may
    // appear in the text.
    copy.pointCount = 0;
    MonoObject* empty = convert(&copy);
    void* emptyArguments[] = {empty};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Describe", emptyArguments), "Box|Box|(0, 2)|True|0");

    // Starts capturing only now, so that the exact list below holds what Drive logs and nothing
    // from the setup.
    LogCapture log;
    void* arguments[] = {bodyWrapper, boxWrapper, groundWrapper};
    // The vector (3, 4) turned by 90 degrees is (-4, 3), because x becomes -y and y becomes x. The
    // finite values in this answer stand although the script also passes values that are refused.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Drive", arguments),
              "Box|True|True|True|(3, 4)|(3, 4)|90|(-4, 3)|True|False");
    // The whole list is compared, so both the order of the script's calls and the absence of
    // further errors are part of the expectation.
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"Rigidbody2D.velocity was given a value that is not finite; the rigidbody is left unchanged.",
                                        "Rigidbody2D.position was given a value that is not finite; the rigidbody is left unchanged.",
                                        "Rigidbody2D.AddForce was given a value that is not finite; the rigidbody is left unchanged."}));
    // Each later section compares the complete error list, so the messages already checked have to
    // go first.
    log.Clear();

    // The edge is placed five units below the other objects, and the polygon later ten units to
    // the side, to keep them away from the box and the ground.
    Velka::GameObject& edgeObject = MakeObject("Edge", Vector3f(0, -5, 0));
    EdgeCollider2D& edge = AddComponent<EdgeCollider2D>(edgeObject);
    void* edgeArguments[] = {Wrap(edge, "EdgeCollider2D")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Edge", edgeArguments), "2|3|2|(2, 1)|1");
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Invalid points assigned to 2D edge collider."}));

    log.Clear();

    Velka::GameObject& polygonObject = MakeObject("Polygon", Vector3f(10, 0, 0));
    PolygonCollider2D& polygon = AddComponent<PolygonCollider2D>(polygonObject);
    void* polygonArguments[] = {Wrap(polygon, "PolygonCollider2D")};
    // The two path messages come back inside the returned string, while the three errors checked
    // next go to the log. A bad path index therefore reaches the script by two routes, depending
    // on the call.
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
    // Places five boxes on the x axis at 2, 4, 6, 8 and 10, named B2 to B10, so a name in an
    // answer also tells the position. A unit box reaches half a unit to each side, which puts the
    // near face of B2 at 1.5 and that of B4 at 3.5.
    for (int x = 2; x <= 10; x += 2)
    {
        const std::string name = "B" + std::to_string(x);
        BoxCollider2D& box = AddComponent<BoxCollider2D>(MakeObject(name.c_str(), Vector3f(float(x), 0, 0)));
        // The wrapper is only checked here and not passed on. The probe takes no arguments and has
        // to reach the boxes through its queries.
        ASSERT_NE(Wrap(box, "BoxCollider2D"), nullptr);
    }
    // No step runs between adding the boxes and this call, so the queries must see colliders that
    // were only just created.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Queries", nullptr),
              "2 B2 1.5 B4 3.5|B2 1.5 0.3|0 3|miss 0|5 B10 0|3 B6|B4 null|3 null|B2 True|3|B8 10");
    // The records are written at the managed fields' offsets, the collider
    // reference after the five values: a cast's centroid stops a radius short.
    const std::string fields = "1 0 1.5 0 -1 0 1 0.2 B2";
    // The numbers are the centroid (1, 0), the point (1.5, 0), the normal (-1, 0), the distance 1
    // and the fraction 0.2, then the collider. The centroid is 0.5 short of the face at 1.5. A
    // field written at a wrong offset would shift the values, and all three records must agree.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "HitFields", nullptr), fields + "|" + fields + "|" + fields);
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
    // The NaN belongs to the second vector, which is read back as it was given. The first vector
    // is the force, as the native check below confirms.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Push", arguments), "(1, 2)|(NaN, 4)|180");
    EXPECT_EQ(push.GetForce(), Vector2f(1, 2));
    // The torque reaches the component as the same number, 180, with no conversion from degrees to
    // radians. This differs from a rigidbody's rotation, which the solver holds in radians.
    EXPECT_EQ(push.GetTorque(), 180.0f);
    FinishNewTestProcess();
}

// Sets the properties of the four effector kinds in one probe call and compares everything they
// read back. Nothing is stepped, so this covers the stored values and not the forces.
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

namespace
{
// The managed API's 2D names in the order the module registers them.
const struct
{
    // The bare class name. ManagedPhysics2DCalls puts the namespace in front of it.
    const char* className;
    // Method names separated by spaces, in registration order. Properties that hold a struct, such
    // as gravity or velocity, are listed as INTERNAL_get_ and INTERNAL_set_, scalar ones as get_
    // and set_. Where a list runs over several literals, the compiler joins them without a gap, so
    // each literal but the last must end with a space, or two names merge into one.
    const char* methods;
} kManagedPhysics2DCalls[] = {
    {"Physics2D",
     "get_velocityIterations set_velocityIterations get_positionIterations set_positionIterations INTERNAL_get_gravity "
     "INTERNAL_set_gravity get_queriesHitTriggers set_queriesHitTriggers get_queriesStartInColliders set_queriesStartInColliders "
     "get_changeStopsCallbacks set_changeStopsCallbacks get_velocityThreshold set_velocityThreshold get_maxLinearCorrection "
     "set_maxLinearCorrection get_maxAngularCorrection set_maxAngularCorrection get_maxTranslationSpeed set_maxTranslationSpeed "
     "get_maxRotationSpeed set_maxRotationSpeed get_minPenetrationForPenalty set_minPenetrationForPenalty get_baumgarteScale "
     "set_baumgarteScale get_baumgarteTOIScale set_baumgarteTOIScale get_timeToSleep set_timeToSleep get_linearSleepTolerance "
     "set_linearSleepTolerance get_angularSleepTolerance set_angularSleepTolerance IgnoreCollision GetIgnoreCollision "
     "IgnoreLayerCollision GetIgnoreLayerCollision IsTouching IsTouchingLayers INTERNAL_CALL_Internal_Linecast "
     "INTERNAL_CALL_LinecastAll INTERNAL_CALL_LinecastNonAlloc INTERNAL_CALL_Internal_Raycast INTERNAL_CALL_RaycastAll "
     "INTERNAL_CALL_RaycastNonAlloc INTERNAL_CALL_Internal_CircleCast INTERNAL_CALL_CircleCastAll INTERNAL_CALL_CircleCastNonAlloc "
     "INTERNAL_CALL_Internal_BoxCast INTERNAL_CALL_BoxCastAll INTERNAL_CALL_BoxCastNonAlloc INTERNAL_CALL_Internal_GetRayIntersection "
     "INTERNAL_CALL_GetRayIntersectionAll INTERNAL_CALL_GetRayIntersectionNonAlloc INTERNAL_CALL_OverlapPoint "
     "INTERNAL_CALL_OverlapPointAll INTERNAL_CALL_OverlapPointNonAlloc INTERNAL_CALL_OverlapCircle INTERNAL_CALL_OverlapCircleAll "
     "INTERNAL_CALL_OverlapCircleNonAlloc INTERNAL_CALL_OverlapArea INTERNAL_CALL_OverlapAreaAll INTERNAL_CALL_OverlapAreaNonAlloc"},
    {"Rigidbody2D",
     "INTERNAL_get_position INTERNAL_set_position get_rotation set_rotation INTERNAL_CALL_MovePosition INTERNAL_CALL_MoveRotation "
     "INTERNAL_get_velocity INTERNAL_set_velocity get_angularVelocity set_angularVelocity get_mass set_mass INTERNAL_get_centerOfMass "
     "INTERNAL_set_centerOfMass INTERNAL_get_worldCenterOfMass get_inertia set_inertia get_drag set_drag get_angularDrag "
     "set_angularDrag get_gravityScale set_gravityScale get_isKinematic set_isKinematic get_fixedAngle set_fixedAngle "
     "get_freezeRotation set_freezeRotation get_constraints set_constraints IsSleeping IsAwake Sleep WakeUp get_simulated "
     "set_simulated get_interpolation set_interpolation get_sleepMode set_sleepMode get_collisionDetectionMode "
     "set_collisionDetectionMode IsTouching IsTouchingLayers INTERNAL_CALL_AddForce INTERNAL_CALL_AddRelativeForce "
     "INTERNAL_CALL_AddForceAtPosition AddTorque INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint "
     "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector "
     "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity "
     "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity"},
    {"Collider2D",
     "get_isTrigger set_isTrigger get_usedByEffector set_usedByEffector INTERNAL_get_offset INTERNAL_set_offset get_attachedRigidbody "
     "get_shapeCount INTERNAL_get_bounds get_errorState INTERNAL_CALL_OverlapPoint get_sharedMaterial set_sharedMaterial IsTouching "
     "IsTouchingLayers"},
    {"CircleCollider2D", "get_radius set_radius"},
    {"BoxCollider2D", "INTERNAL_get_size INTERNAL_set_size"},
    {"EdgeCollider2D", "Reset get_edgeCount get_pointCount get_points set_points"},
    {"PolygonCollider2D",
     "get_points set_points GetPath SetPath get_pathCount set_pathCount GetTotalPointCount INTERNAL_CALL_CreatePrimitive"},
    {"Joint2D", "get_connectedBody set_connectedBody get_enableCollision set_enableCollision"},
    {"AnchoredJoint2D", "INTERNAL_get_anchor INTERNAL_set_anchor INTERNAL_get_connectedAnchor INTERNAL_set_connectedAnchor"},
    {"SpringJoint2D", "get_distance set_distance get_dampingRatio set_dampingRatio get_frequency set_frequency "
                      "SpringJoint2D_CUSTOM_INTERNAL_GetReactionForce INTERNAL_CALL_GetReactionTorque"},
    {"DistanceJoint2D",
     "get_distance set_distance get_maxDistanceOnly set_maxDistanceOnly DistanceJoint2D_CUSTOM_INTERNAL_GetReactionForce "
     "INTERNAL_CALL_GetReactionTorque"},
    {"HingeJoint2D",
     "get_useMotor set_useMotor get_useLimits set_useLimits INTERNAL_get_motor INTERNAL_set_motor INTERNAL_get_limits "
     "INTERNAL_set_limits get_limitState get_referenceAngle get_jointAngle get_jointSpeed HingeJoint2D_CUSTOM_INTERNAL_GetReactionForce "
     "INTERNAL_CALL_GetReactionTorque INTERNAL_CALL_GetMotorTorque"},
    {"SliderJoint2D", "get_angle set_angle get_useMotor set_useMotor get_useLimits set_useLimits INTERNAL_get_motor INTERNAL_set_motor "
                      "INTERNAL_get_limits INTERNAL_set_limits get_limitState get_referenceAngle get_jointTranslation get_jointSpeed "
                      "INTERNAL_CALL_GetMotorForce"},
    {"WheelJoint2D", "INTERNAL_get_suspension INTERNAL_set_suspension get_useMotor set_useMotor INTERNAL_get_motor INTERNAL_set_motor "
                     "get_jointTranslation get_jointSpeed INTERNAL_CALL_GetMotorTorque"},
    {"PhysicsMaterial2D", "Internal_Create get_bounciness set_bounciness get_friction set_friction"},
    {"ConstantForce2D",
     "INTERNAL_get_force INTERNAL_set_force INTERNAL_get_relativeForce INTERNAL_set_relativeForce get_torque set_torque"},
    {"Effector2D", "get_useColliderMask set_useColliderMask get_colliderMask set_colliderMask get_requiresCollider get_designedForTrigger "
                   "get_designedForNonTrigger"},
    {"AreaEffector2D",
     "get_forceAngle set_forceAngle get_useGlobalAngle set_useGlobalAngle get_forceMagnitude set_forceMagnitude get_forceVariation "
     "set_forceVariation get_drag set_drag get_angularDrag set_angularDrag get_forceTarget set_forceTarget"},
    {"PointEffector2D",
     "get_forceMagnitude set_forceMagnitude get_forceVariation set_forceVariation get_distanceScale set_distanceScale get_drag "
     "set_drag get_angularDrag set_angularDrag get_forceSource set_forceSource get_forceTarget set_forceTarget get_forceMode "
     "set_forceMode"},
    {"PlatformEffector2D",
     "get_useOneWay set_useOneWay get_useOneWayGrouping set_useOneWayGrouping get_useSideFriction set_useSideFriction "
     "get_useSideBounce set_useSideBounce get_surfaceArc set_surfaceArc get_sideArc set_sideArc"},
    {"SurfaceEffector2D",
     "get_speed set_speed get_speedVariation set_speedVariation get_forceScale set_forceScale get_useContactForce set_useContactForce "
     "get_useFriction set_useFriction get_useBounce set_useBounce"},
};

// Flattens the table into full names, keeping the order of the rows and of the names within each
// row. The row for CircleCollider2D with "get_radius set_radius" gives
// VelkaEngine.CircleCollider2D::get_radius and then VelkaEngine.CircleCollider2D::set_radius.
std::vector<std::string> ManagedPhysics2DCalls()
{
    std::vector<std::string> names;
    for (const auto& row : kManagedPhysics2DCalls)
    {
        // Stream extraction skips any run of spaces, so an extra space in a list is harmless and
        // yields no empty name.
        std::istringstream methods(row.methods);
        for (std::string method; methods >> method;)
            names.push_back(std::string("VelkaEngine.") + row.className + "::" + method);
    }
    return names;
}

// What the registrars hand the runtime while the spy stands in for it.
std::vector<std::pair<std::string, const void*>> s_Registered;
// Has the signature of the runtime's own function so that it can take its place. That signature
// has no room for a context argument, which is why the results go to a variable at namespace
// scope.
void RecordInternalCall(const char* name, const void* function) { s_Registered.emplace_back(name, function); }
// Runs one registrar with the spy in place and returns its name and function pairs in call order.
// The registrar must do its work before it returns, since the real function is put back straight
// after.
std::vector<std::pair<std::string, const void*>> RegisteredBy(void (*registrar)())
{
    const auto real = monoapi::mono_add_internal_call;
    // The previous call moved the vector's content out, and a moved-from vector has no guaranteed
    // content, so it is emptied before it is filled again.
    s_Registered.clear();
    monoapi::mono_add_internal_call = &RecordInternalCall;
    registrar();
    // The real function must be back before MonoTestRuntime::Start, or the runtime's registrations
    // would land in the spy's list and scripts would find no internal calls.
    monoapi::mono_add_internal_call = real;
    // The variable is not local, so a plain return would copy the whole list. The move hands it
    // over instead.
    return std::move(s_Registered);
}
} // namespace

// The module's one table holds the managed API's 2D names in order, each
// registered with its own function, none of them by the core tables, and
// each an internal call of the engine assembly.
TEST_F(Physics2DScriptingTest, TheModuleTableRegistersEveryManagedCallInOrder)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("Physics2DScriptingTest.TheModuleTableRegistersEveryManagedCallInOrder");
    const std::vector<std::string> expected = ManagedPhysics2DCalls();
    // Pins the size of the list above itself. The later comparisons are between two lists, and
    // this number also catches a change made to both. Adding a call to the module means changing
    // it here too.
    ASSERT_EQ(expected.size(), 284u);
    const std::span<const char* const> names = Physics2DInternalCallNames();
    const std::span<const void* const> functions = Physics2DInternalCallFunctions();
    // The sizes are asserted, not just expected, because the loops below index all the lists with
    // one counter and would run past the end of a shorter one.
    ASSERT_EQ(names.size(), expected.size());
    ASSERT_EQ(functions.size(), names.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(names[i], expected[i]) << "row " << i;

    // The spy runs while the runtime is not yet started, so this looks at what the registrar
    // passes on and not at what the runtime accepts.
    const auto registered = RegisteredBy(&RegisterPhysics2DInternalCalls);
    ASSERT_EQ(registered.size(), names.size());
    for (size_t i = 0; i < registered.size(); ++i)
    {
        EXPECT_EQ(registered[i].first, names[i]);
        EXPECT_EQ(registered[i].second, functions[i]) << names[i];
        // Needed beside the comparison above, since two null pointers would compare equal there.
        EXPECT_NE(registered[i].second, nullptr) << names[i];
    }
    // A set drops duplicates, so equal sizes mean that no name occurs twice. The same set then
    // serves to look up the core names.
    const std::set<std::string> unique(expected.begin(), expected.end());
    EXPECT_EQ(unique.size(), expected.size());
    for (const auto& [name, function] : RegisteredBy(&RegisterScriptingInternalCalls))
        EXPECT_EQ(unique.count(name), 0u) << name << " is in a core table too";

    // Only now is the registrar handed to the runtime for real. The checks from here on ask the
    // managed side.
    AddInternalCallRegistration(&RegisterPhysics2DInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    // All names go to the probe in one string, one per line. The separator is put before every
    // name except the first, so there is no empty line at either end.
    std::string joined;
    for (const std::string& name : expected)
        joined += (joined.empty() ? "" : "\n") + name;
    // A managed string can only be created once the runtime is running, so this has to come after
    // Start.
    void* arguments[] = {scripting_string_new(joined.c_str())};
    // The probe returns the names that it does not find as internal calls, so an empty answer
    // means that all of them were found.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "NotInternalCalls", arguments), "");
    // A property and a method with a managed body are no internal calls.
    void* notCalls[] = {scripting_string_new("VelkaEngine.Physics2D::gravity\nVelkaEngine.Rigidbody2D::AddForce")};
    // Shows that the probe can say no. Without it, a probe that always returned an empty string
    // would pass the check above. Each reported name is followed by a space, also the last one.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "NotInternalCalls", notCalls),
              "VelkaEngine.Physics2D::gravity VelkaEngine.Rigidbody2D::AddForce ");
    FinishNewTestProcess();
}

namespace
{
// The native side keeps angles in radians while scripts use degrees, so expected native values are
// converted here: 90 degrees become about 1.5708.
float Degrees(float degrees) { return degrees * kPhysics2DDegreesToRadians; }
// The common end of the refusal messages. The test puts the class, a dot, the property and a space
// in front of it.
const char* const kNotFiniteSetting = "was given a value that is not finite; the setting is left unchanged.";
} // namespace

// Each setting from a script: what it reads back, the log, and what the
// settings and the solver's run-time constants hold.
TEST_F(Physics2DScriptingTest, ScriptsSetTheSettingsWithTheirClamps)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("Physics2DScriptingTest.ScriptsSetTheSettingsWithTheirClamps");
    AddInternalCallRegistration(&RegisterPhysics2DInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    // The rows hold plain function pointers, and only a lambda without captures converts to one. A
    // static variable can be used in such a lambda without being captured, which a local or a
    // member cannot.
    static Physics2DSettings* settings = m_Settings;
    // The rows run in order on the same settings and build on each other. The refused gravity row
    // expects (1, -5) because the row before it set that value. The refused rows for
    // angularSleepTolerance and baumgarteScale have no earlier row and so expect the defaults, 2
    // degrees and 0.2.
    const struct
    {
        const char* property;
        const char* value;
        // What the script reads after the set, in the script's units. With a clamp it differs from
        // the value given: 2e6 for timeToSleep reads as 1000000, and 0 reads as 0.0001.
        const char* readBack;
        // True for a value that is not finite. Such a value is logged and leaves the old one in
        // place, whereas a finite value out of range is clamped without a message.
        bool refused;
        // The value expected on the native side, in its own units. Angles are in radians, switches
        // are 0 or 1, and for gravity only the y component is compared.
        float native;
        float (*nativeOf)();
    } rows[] = {
        {"velocityIterations", "0", "1", false, 1, [] { return float(settings->GetVelocityIterations()); }},
        {"velocityIterations", "-5", "1", false, 1, [] { return float(settings->GetVelocityIterations()); }},
        {"velocityIterations", "12", "12", false, 12, [] { return float(settings->GetVelocityIterations()); }},
        {"positionIterations", "1", "1", false, 1, [] { return float(settings->GetPositionIterations()); }},
        {"positionIterations", "0", "1", false, 1, [] { return float(settings->GetPositionIterations()); }},
        {"timeToSleep", "0", "0.0001", false, 0.0001f, [] { return b2_runtimeSettings.timeToSleep; }},
        {"timeToSleep", "2e6", "1000000", false, 1000000, [] { return b2_runtimeSettings.timeToSleep; }},
        {"velocityThreshold", "-3", "0.0001", false, 0.0001f, [] { return b2_runtimeSettings.velocityThreshold; }},
        {"minPenetrationForPenalty", "5", "1", false, 1, [] { return b2_runtimeSettings.polygonRadius; }},
        {"minPenetrationForPenalty", "0", "0.0001", false, 0.0001f, [] { return b2_runtimeSettings.polygonRadius; }},
        {"maxAngularCorrection", "90", "90", false, Degrees(90), [] { return b2_runtimeSettings.maxAngularCorrection; }},
        {"maxRotationSpeed", "180", "180", false, Degrees(180), [] { return b2_runtimeSettings.maxRotation; }},
        {"baumgarteTOIScale", "0.5", "0.5", false, 0.5f, [] { return b2_runtimeSettings.toiBaumgarte; }},
        {"angularSleepTolerance", "NaN", "2", true, Degrees(2), [] { return b2_runtimeSettings.angularSleepTolerance; }},
        {"baumgarteScale", "Infinity", "0.2", true, 0.2f, [] { return b2_runtimeSettings.baumgarte; }},
        {"queriesHitTriggers", "False", "False", false, 0, [] { return float(settings->GetQueriesHitTriggers()); }},
        {"changeStopsCallbacks", "True", "True", false, 1, [] { return float(settings->GetChangeStopsCallbacks()); }},
        {"gravity", "1 -5", "(1, -5)", false, -5, [] { return GetPhysics2DWorld()->GetGravity().y; }},
        {"gravity", "NaN 0", "(1, -5)", true, -5, [] { return GetPhysics2DWorld()->GetGravity().y; }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.property) + " = " + row.value);
        // A new capture for every row keeps one row's message out of the next row's list.
        LogCapture log;
        // The target is null because the properties of Physics2D are static. The tests for objects
        // pass a wrapper in this place.
        void* arguments[] = {nullptr, scripting_string_new(row.property), scripting_string_new(row.value)};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "SetProperty", arguments), row.readBack);
        EXPECT_EQ(log.Messages(LogType_Error),
                  row.refused ? std::vector<std::string>{std::string("Physics2D.") + row.property + " " + kNotFiniteSetting}
                              : std::vector<std::string>{});
        // Compared with a small tolerance, since the angles go through a conversion whose rounding
        // may differ in the last digits.
        EXPECT_FLOAT_EQ(row.nativeOf(), row.native);
    }
    FinishNewTestProcess();
}

// Gravity wakes the dynamic bodies that feel it, unless it is zero; the
// layer switches log out-of-range layers and re-filter the colliders of
// the two layers; null and identical pairs change and report nothing.
TEST_F(Physics2DScriptingTest, ScriptsSetGravityAndTheCollisionSwitches)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("Physics2DScriptingTest.ScriptsSetGravityAndTheCollisionSwitches");
    AddInternalCallRegistration(&RegisterPhysics2DInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    m_Settings->SetGravity(Vector2f(0, 0));
    // Both bodies stand well away from the origin, where the colliding pair is placed later, so no
    // contact can wake them or disturb that part.
    Rigidbody2D& feels = AddBody(MakeObject("Feels", Vector3f(-10, 0, 0)));
    Rigidbody2D& floats = AddBody(MakeObject("Floats", Vector3f(-20, 0, 0)));
    // With a gravity scale of zero this body does not feel gravity, so it has to sleep through
    // both rows.
    floats.SetGravityScale(0);
    const struct
    {
        const char* gravity;
        bool feelsAwake;
    } wakes[] = {{"0 0", false}, {"0 -3", true}};
    for (const auto& row : wakes)
    {
        // Both bodies are put to sleep again for each row. No step runs between this and the
        // checks, so a body found awake was woken by setting the gravity and by nothing else.
        feels.SetSleeping(true);
        floats.SetSleeping(true);
        void* arguments[] = {nullptr, scripting_string_new("gravity"), scripting_string_new(row.gravity)};
        MonoTestRuntime::CallStaticString("Physics2DProbe", "SetProperty", arguments);
        EXPECT_EQ(feels.IsSleeping(), !row.feelsAwake) << row.gravity;
        EXPECT_TRUE(floats.IsSleeping()) << row.gravity;
    }

    m_Settings->SetGravity(Vector2f(0, 0));
    Velka::GameObject& first = MakeObject("Three");
    first.SetLayer(3);
    // Half a unit from the first object, so the two unit boxes overlap by half their width and are
    // sure to touch.
    Velka::GameObject& second = MakeObject("Five", Vector3f(0.5f, 0, 0));
    second.SetLayer(5);
    AddBody(first);
    AddBody(second);
    BoxCollider2D& three = AddComponent<BoxCollider2D>(first);
    BoxCollider2D& five = AddComponent<BoxCollider2D>(second);
    Step();
    ASSERT_TRUE(Manager().IsTouching(&three, &five));
    // A copy taken before the script runs. The expected result is made from it by changing two
    // bits, and comparing the whole matrix then also shows that no other pair of layers was
    // touched.
    std::vector<uint32_t> matrix = m_Settings->GetLayerCollisionMatrix();
    LogCapture log;
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Layers", nullptr), "False|True False");
    // One message for the setter and one for the getter: an out-of-range layer is reported by both
    // calls.
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"Failed IgnoreLayerCollision : layer numbers must be between 0 and 31",
                                        "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"}));
    // A set bit means that the two layers collide, and the matrix is symmetric, so ignoring layers
    // 3 and 5 clears bit 5 in row 3 and bit 3 in row 5. Clearing only one would leave the two rows
    // in disagreement.
    matrix[3] &= ~(1u << 5);
    matrix[5] &= ~(1u << 3);
    EXPECT_EQ(m_Settings->GetLayerCollisionMatrix(), matrix);
    // The boxes have not moved, so if the contact is gone after this step, it is because the
    // layers were filtered again.
    Step();
    EXPECT_FALSE(Manager().IsTouching(&three, &five));

    log.Clear();
    void* arguments[] = {Wrap(three, "BoxCollider2D")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Pairs", arguments), "False False False False False");
    // Only the first box was given to the probe, and its ignore state towards the other box must
    // be unchanged.
    EXPECT_FALSE(Manager().GetIgnoreCollision(&three, &five));
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    FinishNewTestProcess();
}

// The rigidbody's and the material's setters from a script, row by row on a
// sleeping body: the value read back, the log, the body's state and whether
// the set woke it; then impulses, sleep and wake, and destroyed wrappers.
TEST_F(Physics2DScriptingTest, ScriptsSetRigidbodiesAndMaterialsWithTheirClamps)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("Physics2DScriptingTest.ScriptsSetRigidbodiesAndMaterialsWithTheirClamps");
    AddInternalCallRegistration(&RegisterPhysics2DInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    m_Settings->SetGravity(Vector2f(0, 0));
    Velka::GameObject& go = MakeObject("Body");
    // Static for the lambdas in the rows, which must not capture anything if they are to become
    // plain function pointers.
    static Rigidbody2D* body = &AddBody(go);
    BoxCollider2D& box = AddComponent<BoxCollider2D>(go);
    MonoObject* wrapper = Wrap(*body, "Rigidbody2D");
    // The rows share one body and depend on their order. Mass NaN expects the 1000000 of the row
    // before, and drag Infinity the 0 left by the clamped -1. The last mass row leaves 2, on which
    // the impulse check after the loop relies.
    const struct
    {
        const char* property;
        const char* value;
        const char* readBack;
        bool refused;
        // Whether the set itself wakes the body. Gravity is zero in this test, yet a gravity scale
        // other than zero wakes the body, while a scale of zero, the mass and the damping values
        // let it sleep.
        bool wakes;
        float native;
        float (*nativeOf)();
    } rows[] = {
        {"mass", "0", "0.0001", false, false, 0.0001f, [] { return body->GetBody()->GetMass(); }},
        {"mass", "2e6", "1000000", false, false, 1000000, [] { return body->GetBody()->GetMass(); }},
        {"mass", "NaN", "1000000", true, false, 1000000, [] { return body->GetBody()->GetMass(); }},
        {"mass", "2", "2", false, false, 2, [] { return body->GetBody()->GetMass(); }},
        {"inertia", "0", "0.0001", false, false, 0.0001f, [] { return body->GetBody()->GetInertia(); }},
        {"drag", "-1", "0", false, false, 0, [] { return body->GetBody()->GetLinearDamping(); }},
        {"angularDrag", "2e6", "1000000", false, false, 1000000, [] { return body->GetBody()->GetAngularDamping(); }},
        {"drag", "Infinity", "0", true, false, 0, [] { return body->GetBody()->GetLinearDamping(); }},
        {"gravityScale", "0", "0", false, false, 0, [] { return body->GetBody()->GetGravityScale(); }},
        {"gravityScale", "-2e6", "-1000000", false, true, -1000000, [] { return body->GetBody()->GetGravityScale(); }},
        {"gravityScale", "1", "1", false, true, 1, [] { return body->GetBody()->GetGravityScale(); }},
        {"rotation", "90", "90", false, true, Degrees(90), [] { return body->GetBody()->GetAngle(); }},
        {"freezeRotation", "True", "True", false, false, 1, [] { return float(body->GetBody()->IsFixedRotation()); }},
        {"constraints", "FreezeAll", "FreezeAll", false, false, 7, [] { return float(body->GetConstraints()); }},
        // Unchanged: nothing happens, the body sleeps on.
        {"fixedAngle", "True", "True", false, false, 7, [] { return float(body->GetConstraints()); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.property) + " = " + row.value);
        // Sleep is restored before each set, as the gravityScale and rotation rows leave the body
        // awake.
        body->SetSleeping(true);
        LogCapture log;
        void* arguments[] = {wrapper, scripting_string_new(row.property), scripting_string_new(row.value)};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "SetProperty", arguments), row.readBack);
        EXPECT_EQ(log.Messages(LogType_Error),
                  row.refused ? std::vector<std::string>{std::string("Rigidbody2D.") + row.property +
                                                         " was given a value that is not finite; the rigidbody is left unchanged."}
                              : std::vector<std::string>{});
        EXPECT_FLOAT_EQ(row.nativeOf(), row.native);
        // Read right after the set with no step between, so the result shows the setter's own
        // effect.
        EXPECT_EQ(body->GetBody()->IsAwake(), row.wakes);
    }

    // Mass 2: an impulse of (2, 0) is +1 of velocity at once.
    body->SetConstraints(0);
    // The loop ends with all constraints frozen and the body asleep. Both have to be undone before
    // the impulse, since a frozen body would not take up the velocity.
    body->SetSleeping(false);
    void* bodyArguments[] = {wrapper};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Impulse", bodyArguments), "(0, 0) (1, 0) True|True (0, 0) 0|True");
    // Sleep left nothing of the velocities in the body.
    EXPECT_EQ(body->GetBody()->GetLinearVelocity().x, 0.0f);
    EXPECT_EQ(body->GetBody()->GetAngularVelocity(), 0.0f);

    void* nameArguments[] = {scripting_string_new("Slick")};
    MonoObject* material = MonoTestRuntime::CallStatic("Physics2DProbe", "NewMaterial", nameArguments);
    ASSERT_NE(material, nullptr);
    // The material was created by the script, so its native object is reached through the pointer
    // kept in the wrapper. This lets the final values be checked on the native side as well.
    auto* native = static_cast<PhysicsMaterial2D*>(Scripting::GetCachedPtrFromScriptingWrapper(material));
    ASSERT_NE(native, nullptr);
    // The upper limit for friction here is 100000, a tenth of the rigidbody's limit, so 2e5 is
    // clamped. The refused bounciness expects 0.5 from the row before it.
    const struct
    {
        const char* property;
        const char* value;
        const char* readBack;
        bool refused;
    } materialRows[] = {
        {"friction", "-1", "0", false},     {"friction", "2e5", "100000", false}, {"bounciness", "0.5", "0.5", false},
        {"bounciness", "NaN", "0.5", true}, {"friction", "0.25", "0.25", false},
    };
    for (const auto& row : materialRows)
    {
        SCOPED_TRACE(std::string(row.property) + " = " + row.value);
        LogCapture log;
        void* arguments[] = {material, scripting_string_new(row.property), scripting_string_new(row.value)};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "SetProperty", arguments), row.readBack);
        EXPECT_EQ(log.Messages(LogType_Error),
                  row.refused ? std::vector<std::string>{std::string("PhysicsMaterial2D.") + row.property +
                                                         " was given a value that is not finite; the material is left unchanged."}
                              : std::vector<std::string>{});
    }
    // After all rows the last accepted values must remain: the friction of the last row, and the
    // bounciness from before the refused NaN.
    EXPECT_FLOAT_EQ(native->GetFriction(), 0.25f);
    EXPECT_FLOAT_EQ(native->GetBounciness(), 0.5f);

    // Destroyed wrappers raise; the edge's points are checked first.
    Velka::GameObject& edgeObject = MakeObject("Edge", Vector3f(0, -5, 0));
    EdgeCollider2D& edge = AddComponent<EdgeCollider2D>(edgeObject);
    // The wrappers have to be made while the native objects still exist. They outlive them, and
    // this is the state the following rows test.
    MonoObject* edgeWrapper = Wrap(edge, "EdgeCollider2D");
    MonoObject* boxWrapper = Wrap(box, "BoxCollider2D");
    DestroyObjectHighLevel(&edgeObject);
    // Takes the rigidbody and the box collider with it. From here on body, box, edge and native
    // refer to destroyed objects and must not be used; only the wrappers may be passed on.
    DestroyObjectHighLevel(&go);
    DestroyObjectHighLevel(native);
    const struct
    {
        MonoObject* target;
        const char* property;
        const char* value;
        // The name of the exception that the probe caught, returned in place of the value read
        // back.
        const char* seen;
        const char* error;
    } destroyed[] = {
        {wrapper, "mass", "1", "NullReferenceException", nullptr},
        {boxWrapper, "isTrigger", "True", "NullReferenceException", nullptr},
        {material, "friction", "1", "NullReferenceException", nullptr},
        {edgeWrapper, "offset", "1 1", "NullReferenceException", nullptr},
    };
    for (const auto& row : destroyed)
    {
        SCOPED_TRACE(row.property);
        void* arguments[] = {row.target, scripting_string_new(row.property), scripting_string_new(row.value)};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "SetProperty", arguments), row.seen);
    }
    LogCapture log;
    void* edgeArguments[] = {edgeWrapper};
    // The first part shows that invalid points are logged even though the edge is gone, the second
    // that the set then raises once the destroyed object itself is needed.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "DestroyedEdge", edgeArguments), "logged|NullReferenceException");
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Invalid points assigned to 2D edge collider."}));
    FinishNewTestProcess();
}

// Null point arrays, a million points welded to one, and a rigidbody whose
// game object is inactive get the neutral answers, never a crash.
TEST_F(Physics2DScriptingTest, ScriptsGetNeutralAnswersFromNullArraysHugeEdgesAndBodilessRigidbodies)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("Physics2DScriptingTest.ScriptsGetNeutralAnswersFromNullArraysHugeEdgesAndBodilessRigidbodies");
    AddInternalCallRegistration(&RegisterPhysics2DInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    EdgeCollider2D& edge = AddComponent<EdgeCollider2D>(MakeObject("Edge"));
    PolygonCollider2D& polygon = AddComponent<PolygonCollider2D>(MakeObject("Polygon", Vector3f(10, 0, 0)));
    Velka::GameObject& inactive = MakeObject("Inactive", Vector3f(-10, 0, 0));
    Rigidbody2D& bodiless = AddBody(inactive);
    inactive.Deactivate(kNormalDeactivate);
    // The precondition of this test: deactivating the game object removes the solver body while
    // the component lives on. Otherwise the rigidbody calls below would take the ordinary path.
    ASSERT_EQ(bodiless.GetBody(), nullptr);
    LogCapture log;
    // Passed by position to the probe: edge, polygon, rigidbody.
    void* arguments[] = {Wrap(edge, "EdgeCollider2D"), Wrap(polygon, "PolygonCollider2D"), Wrap(bodiless, "Rigidbody2D")};
    // The default edge has 2 points; a million equal points keep no shape.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Physics2DProbe", "Extremes", arguments),
              "2 1|1000000 999999 1000000 0|1 0 0|0 0|True False");
    // A single error in the whole run: the edge collider reports its invalid points once, while
    // the polygon and the rigidbody without a body answer without logging an error.
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Invalid points assigned to 2D edge collider."}));
    FinishNewTestProcess();
}
