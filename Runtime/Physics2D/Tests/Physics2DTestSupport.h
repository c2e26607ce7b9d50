#pragma once
// The 2D physics tests' starts: a manager table with the real 2D settings in
// slot 16 for stored data (no world), and a 2D world with the scene's classes,
// the module's manager installed, the settings in their slot and game
// objects with rigidbodies made from code.
#include <string>
#include <vector>

#include "Runtime/Physics2D/Fixtures/Physics2DFixtures.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/TemporaryFolder.h"

class Physics2DStoredTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        s_Unregistered = {19};
        ManagerTest::SetUp();
        AddObjectModelClasses({&RegisterClass_Physics2DSettings, &RegisterClass_PhysicsMaterial2D, &RegisterClass_Rigidbody2D});
        InitializeManagerContext();
        Physics2DSettings::RegisterNameConversions();
        ASSERT_TRUE(m_Files.IsValid());
    }
    void TearDown() override
    {
        ManagerTest::TearDown();
        s_Unregistered.clear();
    }

    template<class T>
    T* LoadDescription(const SerializedFileDescription& description)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = m_Files.PathOf("physics2d" + std::to_string(m_Count++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return LoadObject<T>(path, 1);
    }

    TemporaryFolder m_Files{"velka-physics2d"};
    int m_Count = 0;
};

struct Physics2DFileForm
{
    bool bigEndian;
    bool typeTrees;
};
inline constexpr Physics2DFileForm kPhysics2DFileForms[] = {{false, true}, {true, true}, {false, false}, {true, false}};

// A trigger's fixtures add no mass.
struct TriggerFixtureOwner : b2FixtureCollider
{
    bool IsTrigger() const override { return true; }
};

class Physics2DWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetObjectModel();
        SceneStartSteps steps;
        // The module's set-up runs before the classes' initialisation makes the world.
        steps.addMessageIdentifiers = [] { SetupPhysics2DModule(); };
        steps.registerMessageHandlers = [this] { RegisterMessageHandlers(); };
        std::vector<ClassRegistration> classes = {&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterPhysics2DModuleClasses};
        for (ClassRegistration extra : ExtraClasses())
            classes.push_back(extra);
        StartScene(classes, steps);
        InitializeManagerContext();
        ASSERT_NE(GetPhysics2DWorld(), nullptr);
        ASSERT_NE(GetPhysics2DManager(), nullptr);
        m_Settings =
            static_cast<Physics2DSettings*>(Object::Produce(CLASS_ID(Physics2DSettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Settings->Reset();
        m_Settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerPtrInContext(ManagerContext::kPhysics2DSettings, m_Settings);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kPhysics2DSettings, nullptr);
        ResetScene();
        CleanupPhysics2DModule();
    }

    // A test's receivers, installed while the scene starts.
    virtual void RegisterMessageHandlers() {}
    // Classes of other libraries a test puts beside the 2D ones.
    virtual std::vector<ClassRegistration> ExtraClasses() const { return {}; }

    Physics2DManager& Manager() { return *GetPhysics2DManager(); }
    b2World& World() { return *GetPhysics2DWorld(); }
    void Step(float dt = 0.02f) { Manager().StepWorld(dt); }

    static Velka::GameObject& MakeObject(const char* name, const Vector3f& position = Vector3f(0, 0, 0),
                                         Velka::GameObject* parent = nullptr)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            go->QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
        go->QueryComponentTransform()->SetPosition(position);
        return *go;
    }
    static Rigidbody2D& AddBody(Velka::GameObject& go)
    {
        VelkaStr error;
        auto* body = static_cast<Rigidbody2D*>(AddComponentWithRequirements(go, CLASS_ID(Rigidbody2D), nullptr, &error));
        EXPECT_NE(body, nullptr) << error;
        return *body;
    }
    // A solver box of the given half extents and density on the body; the
    // tests' stand-in for a collider.
    static b2Fixture* AddBox(Rigidbody2D& body, float hx, float hy, float density, b2FixtureCollider* owner = nullptr)
    {
        b2PolygonShape box;
        box.SetAsBox(hx, hy);
        b2FixtureDef def;
        def.shape = &box;
        def.density = density;
        def.userData = owner;
        return body.GetBody()->CreateFixture(&def);
    }
    static Transform& TransformOf(Rigidbody2D& body) { return *body.GetGameObject().QueryComponentTransform(); }

    Physics2DSettings* m_Settings = nullptr;
};
