// The 3D physics bindings on the real scripting runtime: managed hit and
// contact records, the settings' clamps and texts, the layer matrix and
// collider ignoring, bodies, colliders and materials, every joint kind, the
// character controller, and rays from a second managed thread during the
// fixed step. Each test runs in a process of its own.
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "External/PhysX/PxCharacter.h"
#include "External/PhysX/PxJoints.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/D6Joints.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Runs C# probe methods against a live physics world and checks both sides of the binding. A test
// builds engine objects, wraps them as managed objects and passes them to a static probe method,
// which reports what it saw as one string with its groups split by bars. The same state is then
// read through the engine's getters, and captured errors are compared whole and in order. Calls
// are registered before the runtime starts, and wrappers are made while their objects still live.
// The table test runs no probe: it compares the binding tables with the assembly's metadata.
class PhysicsScriptingTest : public PhysicsWorldTest
{
protected:
    static MonoObject* Wrap(Object& object, const char* className) { return MonoTestRuntime::WrapInEngineClass(object, className); }
    // The vector is taken by value so that data() gives the writable void** the invoke takes. With
    // no arguments an explicit null is passed, since data() of an empty vector may or may not be
    // null.
    static std::string Call(const char* method, std::vector<void*> arguments = {})
    {
        return MonoTestRuntime::CallStaticString("PhysicsProbe", method, arguments.empty() ? nullptr : arguments.data());
    }
    // The order of the list is the order of the probe's parameters, and nothing here checks their
    // number or types against the managed signature.
    static std::string CallOn(const char* probe, const char* method, std::vector<void*> arguments)
    {
        return MonoTestRuntime::CallStaticString(probe, method, arguments.data());
    }
};
} // namespace

TEST_F(PhysicsScriptingTest, ScriptsSetTheSettingsAndTheLayerMatrix)
{
    // The string repeats the suite and the test name, so renaming the test means changing both.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("PhysicsScriptingTest.ScriptsSetTheSettingsAndTheLayerMatrix");
    AddInternalCallRegistration(&RegisterPhysicsInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    LogCapture log;

    // Before the physics engine is up these setters change nothing at all.
    const int solverBefore = m_Manager->GetSolverIterationCount();
    // Kept for exact comparison further down: a float that nobody wrote must come back equal to
    // the last bit, so no tolerance is used.
    const float bounceBefore = m_Manager->GetBounceThreshold(), sleepBefore = m_Manager->GetSleepThreshold();
    const float offsetBefore = m_Manager->GetDefaultContactOffset();
    // The scene goes before the SDK it lives in. The restart below runs the other way round, SDK
    // first and then the scene, and the rest of the test needs both.
    ReleaseMainPhysicsScene();
    StopPhysicsSDK();
    Call("SettingsWrittenEarly");
    EXPECT_EQ(m_Manager->GetSolverIterationCount(), solverBefore);
    EXPECT_EQ(m_Manager->GetBounceThreshold(), bounceBefore);
    EXPECT_EQ(m_Manager->GetSleepThreshold(), sleepBefore);
    EXPECT_EQ(m_Manager->GetDefaultContactOffset(), offsetBefore);
    ASSERT_TRUE(StartPhysicsSDK());
    RecreateMainPhysicsScene(false);

    // The 7, the 0.03, the False and the 0 -3 1 are read again below through the manager, which
    // shows that the script's values reached the engine and were not merely echoed on the managed
    // side.
    EXPECT_EQ(Call("Settings"), "1 100 1 100 7 |0.03|1.5 0.25 False 0 -3 1|0 0 0 0 0");
    EXPECT_EQ(m_Manager->GetSolverIterationCount(), 7);
    EXPECT_EQ(m_Manager->GetDefaultContactOffset(), 0.03f);
    EXPECT_EQ(m_Manager->GetGravity(), Vector3f(0, -3, 1));
    EXPECT_FALSE(m_Manager->GetQueriesHitTriggers());
    // Two offsets that were not greater than zero were refused, one message each, and the manager
    // ends with 0.03.
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"The default contact offset must be greater than zero",
                                                                     "The default contact offset must be greater than zero"}));
    // Without this the two offset messages would still be in the list compared after the layer
    // calls.
    log.Clear();

    EXPECT_EQ(Call("Layers"), "False False|True True|False False");
    // The constructor makes three copies of the text: three calls with a layer outside 0 to 31,
    // one message each.
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(3, "layer numbers must be between 0 and 31"));
    // A pair is stored without regard to order, so 6 with 7 and 7 with 6 must agree. Layers 3 and
    // 5 must end up colliding.
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(6, 7));
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(7, 6));
    EXPECT_FALSE(m_Manager->GetIgnoreLayerCollision(3, 5));
    FinishNewTestProcess();
}

TEST_F(PhysicsScriptingTest, ScriptsQueryTheWorldThroughManagedRecords)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("PhysicsScriptingTest.ScriptsQueryTheWorldThroughManagedRecords");
    AddInternalCallRegistration(&RegisterPhysicsInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    // The boxes are one unit wide, so along z the near face lies at 5 - 0.5 = 4.5 and the far one
    // at 10 - 0.5 = 9.5. These are the distances in the expected hits.
    BoxCollider& near = AddBox(MakeObject("Near", Vector3f(0, 0, 5)), Vector3f(1, 1, 1));
    BoxCollider& far = AddBox(MakeObject("Far", Vector3f(0, 0, 10)), Vector3f(1, 1, 1));
    BoxCollider& off = AddBox(MakeObject("Off", Vector3f(0, 5, 0)), Vector3f(1, 1, 1));
    off.SetEnabled(false);
    // Disabling is followed by an explicit cleanup so that the collider has no shape at all, which
    // the assertion confirms. The ignore call below depends on that state.
    off.Cleanup();
    ASSERT_EQ(off.GetShape(), nullptr);
    MonoObject* nearWrapper = Wrap(near, "BoxCollider");
    MonoObject* farWrapper = Wrap(far, "BoxCollider");
    MonoObject* offWrapper = Wrap(off, "BoxCollider");

    // Every hit of an All form reads its own collider and values, so the
    // records are laid out as the managed class says.
    const std::string both = "2 Near@4.5/-1/1 0 0 Far@9.5/-1/1 0 0";
    // The single ray hit has distance 4.5 and point 0 0 4.5, so the ray starts at z = 0. The pair
    // with 4.3 and 9.3 is 0.2 shorter for both boxes, and the order stays near before far.
    EXPECT_EQ(Call("Queries"), "0|0|" + both + "|" + both + "|0|0|False null|True Near 4.5 0 0 4.5 0 0 -1 -1|False True|" +
                                   "2 Near@4.3/-1/1 0 0 Far@9.3/-1/1 0 0|False null True Near 4.3|True False True|1 Near|0 0");
    EXPECT_EQ(Call("Contacts", {nearWrapper}), "null null|Near null");

    LogCapture log;
    // The probe turns managed exceptions into their type names, so a null reference shows up as
    // text here and not as a failed invoke. Only the collider without a shape leads to a logged
    // error.
    EXPECT_EQ(Call("Ignoring", {nearWrapper, farWrapper, offWrapper}),
              "NullReferenceException NullReferenceException NullReferenceException|True Near");
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"Ignore collision failed. Both colliders need to be activated when calling IgnoreCollision"}));
    // Ignoring is mutual: one call sets it for both colliders. The refused pair must leave no
    // mark, which the check on the third collider shows.
    EXPECT_TRUE(near.IsIgnoring(far));
    EXPECT_TRUE(far.IsIgnoring(near));
    EXPECT_FALSE(near.IsIgnoring(off));

    Velka::GameObject& bodyObject = MakeObject("Body", Vector3f(0, -5, 0));
    Rigidbody& body = AddFloatingBody(bodyObject);
    MonoObject* bodyWrapper = Wrap(body, "Rigidbody");
    // The wrapper was made while the body lived and outlasts it. From here on the body reference
    // dangles, so only the managed wrapper may be used.
    DestroyObjectHighLevel(&bodyObject);
    EXPECT_EQ(Call("Sweeps", {bodyWrapper}), "0 False null NullReferenceException NullReferenceException");
    FinishNewTestProcess();
}

TEST_F(PhysicsScriptingTest, ScriptsDriveBodiesCollidersAndMaterials)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("PhysicsScriptingTest.ScriptsDriveBodiesCollidersAndMaterials");
    AddInternalCallRegistration(&RegisterPhysicsInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    Velka::GameObject& bodyObject = MakeObject("Body", Vector3f(0, 20, 0));
    Rigidbody& body = AddFloatingBody(bodyObject);
    BoxCollider& bodyBox = AddBox(bodyObject, Vector3f(1, 1, 1));
    // Stops the test early if the body has no collision shape, because the results below would
    // then mean something else.
    ASSERT_NE(bodyBox.GetShape(), nullptr);

    LogCapture log;
    // Non-finite values are refused and logged once per call, whatever the count.
    EXPECT_EQ(Call("Body", {Wrap(body, "Rigidbody")}), "1E-07 1E+09 1E-07 3 |0 5 6|114 True 2|1|0 5 6|0 False|0 False");
    EXPECT_EQ(body.GetMass(), 3.0f);
    EXPECT_EQ(body.GetConstraints(), 2);
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 5, 6));
    // The whole list is compared, so an extra message, a missing one or a different order fails.
    // That is how a text logged twice for one call would be noticed.
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{
                  "Rotation quaternions must be unit length.", "Inertia tensor must be larger then zero in all coordinates.",
                  "Rigidbody.velocity was given a value that is not finite; the rigidbody is left unchanged.",
                  "Rigidbody.AddForce was given a value that is not finite; the rigidbody is left unchanged.",
                  "Rigidbody.AddExplosionForce was given a value that is not finite; the rigidbody is left unchanged.",
                  "Physics.RaycastAll was given a value that is not finite; no hit is reported.",
                  "Physics.CheckSphere was given a value that is not finite; no hit is reported."}));
    log.Clear();

    BoxCollider& box = AddBox(MakeObject("Box", Vector3f(0, 0, 0)), Vector3f(2, 2, 2));
    BoxCollider& off = AddBox(MakeObject("Off", Vector3f(3, 4, 5)), Vector3f(1, 1, 1));
    off.SetEnabled(false);
    off.Cleanup();
    MonoObject* boxWrapper = Wrap(box, "BoxCollider");
    // The first instance is made once, from the defaults.
    Call("Instance", {boxWrapper});
    PhysicMaterial* defaults = box.GetMaterialReference();
    ASSERT_NE(defaults, nullptr);
    EXPECT_STREQ(defaults->GetName(), "Default (Instance)");
    // Asking again must give the same pointer. A second instance would drop any change made to the
    // first.
    Call("Instance", {boxWrapper});
    PhysicMaterial* again = box.GetMaterialReference();
    EXPECT_EQ(again, defaults);

    // A bounciness of 1.5 is cut to 1 and a dynamic friction of -1 is raised to 0, matching the
    // logged texts. The closing 3 4 5 equals the position of the collider that has no shape.
    EXPECT_EQ(Call("Materials", {boxWrapper, Wrap(off, "BoxCollider")}),
              "Rubber 1 0 0.5 Multiply Minimum 0|null Rubber|0.05|True True 4 False null|3 4 5");
    // The pointer is read again because the script has since assigned another material. The
    // instance is now named after Rubber and no longer after the defaults.
    PhysicMaterial* instance = box.GetMaterialReference();
    ASSERT_NE(instance, nullptr);
    EXPECT_STREQ(instance->GetName(), "Rubber (Instance)");
    // The engine numbers multiply 2 and minimum 1.
    EXPECT_EQ(instance->GetFrictionCombine(), 2);
    EXPECT_EQ(instance->GetBounceCombine(), 1);
    EXPECT_EQ(instance->GetBounciness(), 1.0f);
    // The refused offset, which was not greater than zero, does not replace the 0.05 that the
    // script also reads back.
    EXPECT_EQ(box.GetContactOffset(), 0.05f);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Physics material Rubber cannot have bounciness = 1.500000",
                                                                     "Physics material Rubber cannot have dynamicFriction = -1.000000",
                                                                     "Contact offset must be greater than zero"}));
    FinishNewTestProcess();
}

// The module's tables, one a binding family: in each the classes in the
// module's order, each name once in all of them, the count of each class,
// and every internal method of those classes in the engine assembly bound
// under its own name (a name the assembly lacks fails too).
TEST_F(PhysicsScriptingTest, TheTableBindsEveryInternalMethodOfThePhysicsClassesInOrder)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("PhysicsScriptingTest.TheTableBindsEveryInternalMethodOfThePhysicsClassesInOrder");
    // The order of this list is part of the test: the walk below moves through it in one direction
    // only.
    const std::vector<std::string> classes = {
        "Physics",        "ContactPoint",      "Rigidbody",     "Joint",      "HingeJoint",     "SpringJoint",
        "CharacterJoint", "ConfigurableJoint", "ConstantForce", "Collider",   "BoxCollider",    "SphereCollider",
        "MeshCollider",   "CapsuleCollider",   "WheelCollider", "RaycastHit", "PhysicMaterial", "CharacterController",
        "Cloth"};
    // Both levels end with a null: the list of tables with a null pointer, and each table's names
    // with a null name. The loop advances this pointer, so the first row is checked before it
    // starts.
    const InternalCallTable* const* tables = GetPhysicsInternalCallTables();
    ASSERT_STREQ(tables[0]->names[0], "VelkaEngine.Physics::INTERNAL_get_gravity");
    std::set<std::string> names;
    std::map<std::string, int> perClass;
    for (; *tables != nullptr; ++tables)
    {
        const InternalCallTable& table = **tables;
        // Starts again at zero for each table, so every family follows the class order on its own
        // and does not continue from the table before.
        size_t classIndex = 0;
        for (int i = 0; table.names[i] != nullptr; ++i)
        {
            const std::string name = table.names[i];
            SCOPED_TRACE(name);
            EXPECT_NE(table.functions[i], nullptr);
            // insert reports false when the name is already there. The set spans all tables, so a
            // name bound in two families is caught as well.
            EXPECT_TRUE(names.insert(name).second) << "twice";
            // Cuts the class out of the full name. For VelkaEngine.Physics::INTERNAL_get_gravity
            // the prefix is 12 characters and the colons start at 19, so 7 characters remain:
            // Physics.
            const std::string klass = name.substr(std::string("VelkaEngine.").size(), name.find("::") - std::string("VelkaEngine.").size());
            // The index never goes back. Classes may be skipped, but after a Rigidbody row at
            // index 2 a Physics row finds no match and runs to 19, the size of the list, where the
            // assertion stops the test.
            while (classIndex < classes.size() && classes[classIndex] != klass)
                ++classIndex;
            ASSERT_LT(classIndex, classes.size()) << "out of the module's class order";
            ++perClass[klass];
        }
    }
    // All 373 names, so many per class.
    EXPECT_EQ(perClass, (std::map<std::string, int>{{"Physics", 33},
                                                    {"ContactPoint", 1},
                                                    {"Rigidbody", 66},
                                                    {"Joint", 18},
                                                    {"HingeJoint", 14},
                                                    {"SpringJoint", 10},
                                                    {"CharacterJoint", 20},
                                                    {"ConfigurableJoint", 62},
                                                    {"ConstantForce", 8},
                                                    {"Collider", 14},
                                                    {"BoxCollider", 4},
                                                    {"SphereCollider", 4},
                                                    {"MeshCollider", 4},
                                                    {"CapsuleCollider", 8},
                                                    {"WheelCollider", 30},
                                                    {"RaycastHit", 1},
                                                    {"PhysicMaterial", 15},
                                                    {"CharacterController", 19},
                                                    {"Cloth", 42}}));

    // No calls are registered here, since only metadata is read and no managed method is run.
    ASSERT_TRUE(MonoTestRuntime::Start());
    constexpr uint32_t kInternalCallFlag = 0x1000;
    std::vector<std::string> unbound;
    std::set<std::string> declared;
    for (const std::string& klass : classes)
    {
        MonoClass* managed = monoapi::mono_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", klass.c_str());
        // Classes not in the assembly yet have no rows either (checked below).
        if (managed == nullptr)
            continue;
        // Mono keeps its place in this variable: it must be null before the first call, and must
        // start fresh for each class.
        void* iterator = nullptr;
        // The listing holds only what the class itself declares, not what it inherits, so a method
        // of Joint is not looked for again under HingeJoint.
        while (MonoMethod* method = monoapi::mono_class_get_methods(managed, &iterator))
        {
            uint32_t flags = 0;
            // The return value holds the ordinary method flags. The internal call bit is among the
            // implementation flags, which come back through the second argument.
            monoapi::mono_method_get_flags(method, &flags);
            if ((flags & kInternalCallFlag) == 0)
                continue;
            // The name carries no signature, so overloads share one full name and one row covers
            // them.
            const std::string full = "VelkaEngine." + klass + "::" + monoapi::mono_method_get_name(method);
            declared.insert(full);
            if (names.count(full) == 0)
                unbound.push_back(full);
        }
    }
    EXPECT_EQ(unbound, std::vector<std::string>{});
    // The opposite direction: a row whose method the assembly does not declare. Rows for a class
    // that was skipped above as absent are reported here too.
    std::vector<std::string> undeclared;
    for (const std::string& name : names)
        if (declared.count(name) == 0)
            undeclared.push_back(name);
    EXPECT_EQ(undeclared, std::vector<std::string>{});
    FinishNewTestProcess();
}

// Joints from C#: the records round-trip, the clamps land in the component,
// the layer's joint gets the largest float for an infinite break force.
TEST_F(PhysicsScriptingTest, ScriptsConfigureEveryKindOfJoint)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("PhysicsScriptingTest.ScriptsConfigureEveryKindOfJoint");
    AddInternalCallRegistration(&RegisterPhysicsInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    Velka::GameObject& ownObject = MakeObject("Own", Vector3f(0, 5, 0));
    Rigidbody& own = AddFloatingBody(ownObject);
    AddBox(ownObject, Vector3f(1, 1, 1));
    Velka::GameObject& otherObject = MakeObject("Other", Vector3f(0, 7, 0));
    Rigidbody& other = AddFloatingBody(otherObject);
    AddBox(otherObject, Vector3f(1, 1, 1));
    // The hinge is added after its body exists on the object, and the other body stands ready to
    // be connected.
    HingeJoint& hinge = Add<HingeJoint>(ownObject);
    MonoObject* hingeWrapper = Wrap(hinge, "HingeJoint");

    LogCapture log;
    // Connecting the body to itself is refused with an error, and the connected body ends as
    // Other, both in the string and in the engine.
    EXPECT_EQ(CallOn("PhysicsJointProbe", "Hinge", {hingeWrapper, Wrap(own, "Rigidbody"), Wrap(other, "Rigidbody")}),
              "Other|True 250|-30 45 0.5 0.25 1 True|90 0 True|3 0 20|0 0 1 0 0.5 0 1 2 3 False True False");
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"It is illegal for a joint to connect a rigid body to itself."}));
    EXPECT_EQ(static_cast<Rigidbody*>(hinge.GetConnectedBody()), &other);
    ASSERT_NE(hinge.GetPxJoint(), nullptr);
    float force = 0, torque = 0;
    // Both values come back by reference. The torque limit of 250 passes through unchanged, unlike
    // the infinite force.
    hinge.GetPxJoint()->getBreakForce(force, torque);
    EXPECT_EQ(force, std::numeric_limits<float>::max());
    EXPECT_EQ(torque, 250.0f);
    // The component keeps the infinity itself; only the value handed to the layer is replaced.
    EXPECT_TRUE(std::isinf(hinge.GetBreakForce()));
    // The 20-byte record as the script wrote it.
    const JointLimits& limits = hinge.GetLimits();
    EXPECT_EQ(std::vector<float>({limits.min, limits.max, limits.bounciness, limits.bounceMinVelocity, limits.contactDistance}),
              std::vector<float>({-30, 45, 0.5f, 0.25f, 1}));
    EXPECT_EQ(hinge.GetMotor().freeSpin, 1);
    EXPECT_EQ(hinge.GetAxis(), Vector3f(0, 0, 1));

    // Deactivating releases the layer's joint while the component lives on. The measured values
    // must then read as zeros, and the object is made active again afterwards.
    ownObject.Deactivate(kNormalDeactivate);
    EXPECT_EQ(hinge.GetPxJoint(), nullptr);
    EXPECT_EQ(CallOn("PhysicsJointProbe", "Measured", {hingeWrapper}), "0 0");
    ownObject.Activate();

    Velka::GameObject& springObject = MakeObject("Spring", Vector3f(3, 5, 0));
    AddFloatingBody(springObject);
    SpringJoint& spring = Add<SpringJoint>(springObject);
    EXPECT_EQ(CallOn("PhysicsJointProbe", "Spring", {Wrap(spring, "SpringJoint")}), "0 2 0 3 0.5");
    // The fourth number in the string, 3, is read again here from the component.
    EXPECT_EQ(spring.GetMaxDistance(), 3.0f);

    Velka::GameObject& characterObject = MakeObject("Character", Vector3f(6, 5, 0));
    AddFloatingBody(characterObject);
    CharacterJoint& character = Add<CharacterJoint>(characterObject);
    // The swing limit spring's negative spring, the high twist's limit and
    // bounciness and the small swing limit are clamped.
    EXPECT_EQ(CallOn("PhysicsJointProbe", "Character", {Wrap(character, "CharacterJoint")}),
              "0 0 1|5/1 0/3|-20/0.5/0 177/1/1 3/0/0 40/0.25/0|True 0.5 30");
    // Only the negative spring is raised to 0, the 0/3 in the string. The damper of 3 beside it
    // must be kept.
    EXPECT_EQ(character.GetSwingLimitSpring().damper, 3.0f);
    EXPECT_EQ(character.GetHighTwistLimit().limit, 177.0f);

    Velka::GameObject& configurableObject = MakeObject("Configurable", Vector3f(9, 5, 0));
    AddFloatingBody(configurableObject);
    ConfigurableJoint& configurable = Add<ConfigurableJoint>(configurableObject);
    EXPECT_EQ(CallOn("PhysicsJointProbe", "Configurable", {Wrap(configurable, "ConfigurableJoint")}),
              "1 0 0|Locked Limited Free Locked|1/2 3/4 5/6|2/0.5/0.1 -10/0/0 10/0/0 15/0/0 25/0/0|"
              "Position/1/0/10 Velocity/2/0/20 PositionAndVelocity/0/0/30 Position/4/0/40 Position/5/0/50 Velocity/6/0/60|"
              "1 0 0 0 2 0 0 0 3 1|Slerp PositionOnly 0.2 5 True True");
    // The engine keeps the drives as x, y, z, angular yz, angular x, slerp.
    EXPECT_EQ(configurable.GetDrive(3).positionSpring, 5.0f);
    // The script lists the angular x drive, spring 4, before the angular yz drive, spring 5. The
    // engine holds them the other way round, so index 3 gives 5 and index 4 gives 4; mixing up the
    // two orders would swap them.
    EXPECT_EQ(configurable.GetDrive(4).positionSpring, 4.0f);
    // Index 1 is the second motion, Limited in the string, and Limited has the value 1.
    EXPECT_EQ(configurable.GetMotion(1), 1);
    EXPECT_EQ(configurable.GetAngularYZLimitSpring().spring, 5.0f);

    // Wrapped before the objects are destroyed, because wrapping takes a live object. The spring
    // fills two places, so four joints make five arguments and five exceptions.
    MonoObject* dead[] = {Wrap(spring, "SpringJoint"), hingeWrapper, Wrap(spring, "SpringJoint"), Wrap(character, "CharacterJoint"),
                          Wrap(configurable, "ConfigurableJoint")};
    // After this loop the joint references above dangle, and only the managed wrappers are passed
    // on.
    for (Velka::GameObject* go : {&springObject, &ownObject, &characterObject, &configurableObject})
        DestroyObjectHighLevel(go);
    EXPECT_EQ(CallOn("PhysicsJointProbe", "Destroyed", std::vector<void*>(std::begin(dead), std::end(dead))),
              "NullReferenceException NullReferenceException NullReferenceException NullReferenceException NullReferenceException");
    FinishNewTestProcess();
}

// A character controller from C#: moves with their flags, non-finite
// motions stopped at the call, the setters' texts, the live capsule's
// scaled size, and the managed hit a script's callback receives.
TEST_F(PhysicsScriptingTest, ScriptsMoveACharacterController)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("PhysicsScriptingTest.ScriptsMoveACharacterController");
    AddInternalCallRegistration(&RegisterPhysicsInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    // The test makes its own time manager and puts it in the context only after it has been reset
    // and given one fixed step. It must also take it out again at the end.
    auto* time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
    time->Reset();
    time->ResetTime(true);
    time->StepFixedTime();
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    // Half the thickness of 1 lies above the centre at -0.5, so the ground's top is at y = 0.
    BoxCollider& ground = AddBox(MakeObject("Ground", Vector3f(0, -0.5f, 0)), Vector3f(100, 1, 100));
    Velka::GameObject& walkerObject = MakeObject("Walker", Vector3f(0, 1.5f, 0));
    // The uneven scale is what makes the capsule checks below tell something: with x = 2 and z = 1
    // it matters which one is used.
    walkerObject.QueryComponentTransform()->SetLocalScale(Vector3f(2, 1, 1));
    CharacterController& walker = Add<CharacterController>(walkerObject);
    walker.SetRadius(0.5f);
    ASSERT_NE(walker.GetController(), nullptr);
    MonoObject* walkerWrapper = Wrap(walker, "CharacterController");
    // The hit names the ground through its wrapper.
    Wrap(ground, "BoxCollider");

    LogCapture log;
    EXPECT_EQ(CallOn("PhysicsControllerProbe", "Walk", {walkerWrapper}),
              "None None False|Below True Below|True True|0 2 0|0.25 3 30 0 0.5 0 False");
    // The first two are motions stopped before they reach the controller; the other three come
    // from setters that refuse their value.
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{
                  "CharacterController.Move was given a value that is not finite; the controller is left unchanged.",
                  "CharacterController.SimpleMove was given a value that is not finite; the controller is left unchanged.",
                  "Step offset can't be negative", "Step offset can't be greater than the height of the character controller",
                  "Skin Width can't be negative"}));
    EXPECT_FALSE(walker.GetDetectCollisions());
    // The live capsule takes the radius by the larger of the x and z scales.
    physx::PxController* capsule = walker.GetController();
    // The controller is fetched anew after the script has resized it, and not kept from before the
    // call.
    ASSERT_NE(capsule, nullptr);
    // The script leaves a radius of 0.25, and the larger of the scales 2 and 1 is 2, so 0.25 * 2 =
    // 0.5.
    EXPECT_FLOAT_EQ(capsule->getRadius(), 0.5f);
    // The layer's height is the distance between the centres of the two end spheres, without the
    // caps: 3 * 1 - 2 * 0.5 = 2.
    EXPECT_FLOAT_EQ(capsule->getHeight(), 2.0f);

    // Filled in by hand with a different value in nearly every field, so that a managed field laid
    // out in the wrong place changes the text below.
    ControllerColliderHit hit;
    hit.controller = &walker;
    hit.collider = &ground;
    hit.point = Vector3f(1, 0, 2);
    hit.normal = Vector3f(0, 1, 0);
    hit.moveDirection = Vector3f(0, -1, 0);
    hit.moveLength = 0.25f;
    void* managed = ConvertControllerHitToManaged(hit);
    ASSERT_NE(managed, nullptr);
    // After the two names come the point 1 0 2, the normal 0 1 0, the direction 0 -1 0 and the
    // length 0.25, each as set above.
    EXPECT_EQ(CallOn("PhysicsControllerProbe", "Hit", {managed}), "Walker Ground 1 0 2 0 1 0 0 -1 0 0.25");

    DestroyObjectHighLevel(&walkerObject);
    EXPECT_EQ(CallOn("PhysicsControllerProbe", "Destroyed", {walkerWrapper}),
              "NullReferenceException NullReferenceException NullReferenceException");
    // The context lets go of the manager before it is destroyed, so it never holds a pointer to a
    // dead object.
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    DestroySingleObject(time);
    FinishNewTestProcess();
}

// The rigidbody's modes and forces from C#: density, the depenetration limit
// in the layer, waking when a constraint goes, the explosion force, and a
// kinematic body that forces leave alone.
TEST_F(PhysicsScriptingTest, ScriptsSwitchModesAndPushBodies)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("PhysicsScriptingTest.ScriptsSwitchModesAndPushBodies");
    AddInternalCallRegistration(&RegisterPhysicsInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    Velka::GameObject& bodyObject = MakeObject("Body", Vector3f(0, 20, 0));
    Rigidbody& body = AddFloatingBody(bodyObject);
    // The box has a volume of 1, so a mass worked out from density is the same number as the
    // density.
    BoxCollider& box = AddBox(bodyObject, Vector3f(1, 1, 1));
    ASSERT_NE(body.GetActor(), nullptr);

    LogCapture log;
    EXPECT_EQ(CallOn("PhysicsBodyProbe", "Body", {Wrap(body, "Rigidbody")}), "2 1E+32 3|True False True|0 3.5 0 0 2 0|True 0 0 0");
    // The refused limit is logged once below, and the actor keeps 3, the value the script also
    // reads back.
    EXPECT_EQ(body.GetActor()->getMaxDepenetrationVelocity(), 3.0f);
    EXPECT_NE(body.GetActor()->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC, 0u);
    // The collider's shape was made again for the kinematic body.
    ASSERT_NE(box.GetShape(), nullptr);
    // A new shape alone is not enough: it must hang on the same actor as before, or the body would
    // move without its collider.
    EXPECT_EQ(box.GetShape()->getActor(), body.GetActor());
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"PxRigidBody::setMaxDepenetrationVelocity: the limit must be > 0"});

    Velka::GameObject& meshObject = MakeObject("Mesh", Vector3f(5, 0, 0));
    MeshCollider& mesh = Add<MeshCollider>(meshObject);
    // Convex is set before trigger so that the collider is never a concave trigger during the
    // set-up. The script then causes that state itself, and the cleared log holds only its
    // message.
    mesh.SetConvex(true);
    mesh.SetIsTrigger(true);
    log.Clear();
    EXPECT_EQ(CallOn("PhysicsBodyProbe", "Concave", {Wrap(mesh, "MeshCollider")}), "True True");
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Triggers on concave MeshColliders are not supported"});
    FinishNewTestProcess();
}

// Queries from a second managed thread while the main thread runs fixed
// steps and all-hits queries of its own: each waits for the step it meets,
// sees the cube or the ground, and fills its thread's own result arrays.
TEST_F(PhysicsScriptingTest, QueriesFromASecondManagedThreadMeetTheFixedStep)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("PhysicsScriptingTest.QueriesFromASecondManagedThreadMeetTheFixedStep");
    AddInternalCallRegistration(&RegisterPhysicsInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    BoxCollider& ground = AddBox(MakeObject("Ground", Vector3f(0, -0.5f, 0)), Vector3f(20, 1, 20));
    // The cube's centre starts at 3 and comes to rest near 0.5 on ground whose top is at 0. It
    // falls because it gets a plain Rigidbody and not the floating body of the other tests.
    Velka::GameObject& cubeObject = MakeObject("Cube", Vector3f(0, 3, 0));
    Add<Rigidbody>(cubeObject);
    BoxCollider& cube = AddBox(cubeObject, Vector3f(1, 1, 1));
    // The wrappers exist before the second thread asks for them.
    Wrap(ground, "BoxCollider");
    Wrap(cube, "BoxCollider");

    ASSERT_EQ(CallOn("PhysicsThreadProbe", "Start", {}), "started");
    // Steps until the other thread has cast a good number of rays among them
    // (at least the fall of the cube), with a bound on the steps.
    int steps = 0;
    int rays = 0;
    // Both goals must be met: 60 steps with 150 rays goes on, and so does 40 steps with 300 rays.
    // The bound of 20000 ends the loop whatever the counts are.
    while ((steps < 60 || rays < 200) && steps < 20000)
    {
        ASSERT_TRUE(Step());
        ++steps;
        // The same call makes the main thread's own queries, and a negative count reports that one
        // of them missed. stoi throws if the probe answers with text that is not a number.
        rays = std::stoi(CallOn("PhysicsThreadProbe", "Count", {}));
        ASSERT_GE(rays, 0) << "the main thread's own queries missed";
    }
    // The second thread is stopped before the cube's final position is read and the process
    // finishes.
    EXPECT_EQ(CallOn("PhysicsThreadProbe", "Stop", {}), "True True 0 none");
    // Tells a loop that met its goals from one that ran into the bound.
    EXPECT_LT(steps, 20000);
    // The cube came down onto the ground meanwhile.
    EXPECT_LT(cubeObject.QueryComponentTransform()->GetPosition().y, 1.0f);
    FinishNewTestProcess();
}
