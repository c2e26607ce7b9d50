// Character controllers: setter clamps and their messages, the scaled
// capsule, failed creations explained, stored versions, moves against
// walls with their hits delivered, simple moves with gravity, and what a
// controller passes over.
#include <cmath>
#include <functional>
#include <limits>

#include "External/PhysX/PxCharacter.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Gives each test a clock that stands in a fixed step and a ground box whose top is at y = 0: it
// is centred at -0.5 and is 1 high.
class CharacterControllerTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        // Scripts move controllers in the fixed step: its delta time is 0.02.
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        m_Time->ResetTime(true);
        m_Time->StepFixedTime();
        // GetTimeManager() finds the clock through this slot, so it has to be filled before the
        // check below and before a controller is moved.
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        // A fatal failure here keeps the test body from running. Later expectations divide by this
        // step, for example 0.05 / 0.02 = 2.5 for a speed.
        ASSERT_FLOAT_EQ(GetTimeManager().GetDeltaTime(), 0.02f);
        Velka::GameObject& ground = MakeObject("Ground", Vector3f(0, -0.5f, 0));
        AddBox(ground, Vector3f(100, 1, 100));
    }
    // Standing on the ground at x, z: the capsule's foot at y = 0.
    CharacterController& Make(const char* name, float x, float z)
    {
        // Half of the height of 2 puts the centre at 1, and the extra 0.08 is the skin that stays
        // between capsule and ground.
        Velka::GameObject& go = MakeObject(name, Vector3f(x, 1.0f + 0.08f, z));
        CharacterController& c = Add<CharacterController>(go);
        c.SetRadius(0.5f);
        return c;
    }
    void TearDown() override
    {
        // The slot is emptied before the clock is destroyed, so the context doesn't hold a pointer
        // to a deleted manager. The base class goes last, in reverse of the set-up.
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        PhysicsWorldTest::TearDown();
    }
    TimeManager* m_Time = nullptr;
    static Vector3f Position(const CharacterController& c) { return c.GetGameObject().QueryComponentTransform()->GetPosition(); }
};

TEST_F(CharacterControllerTest, SettersClampWithTheirMessages)
{
    CharacterController& c = Make("Walker", 0, 0);
    ASSERT_NE(c.GetController(), nullptr);
    struct Row
    {
        const char* what;
        std::function<void()> action;
        std::function<float()> stored;
        float expected;
        const char* message; // null: none
    };
    // The rows run in order on one controller and build on each other. Each bad value is followed
    // by a good one, so the step ends at 0.4 and the skin is back at 0.08 before the native
    // controller is read below; a skin of 0 would prevent a creation.
    const Row rows[] = {
        {"negative step", [&] { c.SetStepOffset(-1); }, [&] { return c.GetStepOffset(); }, 0.0f, "Step offset can't be negative"},
        {"step above height", [&] { c.SetStepOffset(5); }, [&] { return c.GetStepOffset(); }, 2.0f,
         "Step offset can't be greater than the height of the character controller"},
        {"step", [&] { c.SetStepOffset(0.4f); }, [&] { return c.GetStepOffset(); }, 0.4f, nullptr},
        {"negative skin", [&] { c.SetSkinWidth(-0.1f); }, [&] { return c.GetSkinWidth(); }, 0.0f, "Skin Width can't be negative"},
        {"skin", [&] { c.SetSkinWidth(0.08f); }, [&] { return c.GetSkinWidth(); }, 0.08f, nullptr},
        {"trigger", [&] { c.SetIsTrigger(true); }, [&] { return c.GetIsTrigger() ? 1.0f : 0.0f; }, 0.0f,
         "A Character Controller cannot be a trigger."},
    };
    for (const Row& row : rows)
    {
        // A fresh capture for each row keeps one row's message from counting against the next,
        // which matters for the rows that expect none.
        LogCapture log;
        row.action();
        EXPECT_EQ(row.stored(), row.expected) << row.what;
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        if (row.message != nullptr)
            EXPECT_EQ(errors, std::vector<std::string>{row.message}) << row.what;
        else
            EXPECT_TRUE(errors.empty()) << row.what;
    }
    // Looks at the PhysX side, since the rows only compared what the component itself reports.
    EXPECT_EQ(c.GetController()->getStepOffset(), 0.4f);
    EXPECT_FALSE(c.GetShape()->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE);
    // Detect collisions: bit 4 of the shape's word 2 says "no collisions".
    c.SetDetectCollisions(false);
    EXPECT_EQ(c.GetShape()->getSimulationFilterData().word2 & 16u, 16u);
    c.SetDetectCollisions(true);
    EXPECT_EQ(c.GetShape()->getSimulationFilterData().word2 & 16u, 0u);
    // The shape's user data has to lead back to the component, also after the collision setting
    // was switched off and on.
    EXPECT_EQ(c.GetShape()->userData, static_cast<void*>(&c));
}

TEST_F(CharacterControllerTest, TheCapsuleFollowsTheScale)
{
    Velka::GameObject& go = MakeObject("Scaled", Vector3f(0, 5, 0));
    go.QueryComponentTransform()->SetLocalScale(Vector3f(2, 1, 0.5f));
    CharacterController& c = Add<CharacterController>(go);
    c.SetRadius(0.3f);
    c.SetHeight(2.0f);
    float radius = 0, height = 0;
    c.GetScaledCapsule(radius, height);
    // The radius follows the larger of the two horizontal scales: 0.3 * max(2, 0.5) = 0.6.
    EXPECT_FLOAT_EQ(radius, 0.6f);
    // Only the cylinder between the caps is counted: 2 * 1 - 2 * 0.6 = 0.8.
    EXPECT_FLOAT_EQ(height, 0.8f);
    EXPECT_FLOAT_EQ(c.GetController()->getRadius(), 0.6f);
    EXPECT_FLOAT_EQ(c.GetController()->getHeight(), 0.8f);
    c.SetHeight(1.0f); // less than two radii: the cylinder all but vanishes
    c.GetScaledCapsule(radius, height);
    // Here 1 - 2 * 0.6 gives -0.2, so the height is held at a tiny positive value instead.
    EXPECT_FLOAT_EQ(height, 1e-5f);
    const AABB box = c.GetControllerBounds();
    // The extent is a half size: the radius of 0.6 plus half of the 1e-5 cylinder.
    EXPECT_FLOAT_EQ(box.GetExtent().y, 0.6f + 0.5e-5f);
}

TEST_F(CharacterControllerTest, AFailedCreationSaysWhy)
{
    struct Row
    {
        float skin, slope, step;
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
    };
    // A skin of 0 makes each row fail. The second row also fixes the order, slope before skin,
    // while a negative slope only warns and is clamped, leaving the skin as the sole error.
    const Row rows[] = {
        {0.0f, 45.0f, 0.3f, {"Skin Width must be positive."}, {}},
        {0.0f, 100.0f, 0.3f, {"Slope Limit must be smaller than 90 degrees.", "Skin Width must be positive."}, {}},
        {0.0f, -5.0f, 0.3f, {"Skin Width must be positive."}, {"Slope Limit should be positive or zero, clamping to zero."}},
    };
    for (const Row& row : rows)
    {
        CharacterController& c = Make("Bad", 0, 0);
        c.SetSkinWidth(row.skin);
        // Starts after the skin was set, so that messages from that call aren't counted.
        LogCapture log;
        c.SetSlopeLimit(row.slope); // recreates it
        c.SetCenter(Vector3f(0, 0, 0));
        EXPECT_EQ(c.GetController(), nullptr);
        // Without a native controller a move reports no collision flags.
        EXPECT_EQ(c.Move(Vector3f(1, 0, 0)), 0);
        std::vector<std::string> errors = log.Messages(LogType_Error);
        // Compares only the leading errors, because later calls may log again. The min keeps the
        // range valid if too few were logged, and the comparison then fails.
        EXPECT_EQ(std::vector<std::string>(errors.begin(), errors.begin() + std::min(errors.size(), row.errors.size())), row.errors);
        EXPECT_EQ(log.Messages(LogType_Warning).size() > 0, !row.warnings.empty());
    }
}

TEST_F(CharacterControllerTest, WalkingIntoAWallSlidesAlongItAndReportsTheHit)
{
    Velka::GameObject& wall = MakeObject("Wall", Vector3f(2.5f, 2, 0));
    AddBox(wall, Vector3f(1, 4, 20));
    CharacterController& c = Make("Walker", 0, 0);
    AddScript(c.GetGameObject(), 0, {"OnControllerColliderHit"});
    std::vector<int> flags;
    // Forty moves ask for 4.0 along x and 2.0 along z. The small downward part keeps the walker
    // touching the ground.
    for (int i = 0; i < 40; ++i)
        flags.push_back(c.Move(Vector3f(0.1f, -0.01f, 0.05f)));
    // The wall's near face is at 2.5 - 0.5 = 2.0; less the radius and the skin, the centre stops
    // at 1.42.
    EXPECT_NEAR(Position(c).x, 2.0f - 0.5f - 0.08f, 1e-2f);
    EXPECT_NEAR(Position(c).z, 2.0f, 1e-2f);
    EXPECT_NEAR(c.GetVelocity().z, 0.05f / 0.02f, 1e-2f) << "the last move over the delta time";
    EXPECT_EQ(flags.front(), kCollisionBelow);
    EXPECT_EQ(flags.back(), kCollisionBelow | kCollisionSides);
    EXPECT_TRUE(c.IsGrounded());
    EXPECT_EQ(c.GetCollisionFlags(), kCollisionBelow | kCollisionSides);
    bool wallHit = false;
    for (const PhysicsMessage& m : g_PhysicsMessages)
    {
        EXPECT_EQ(m.message, "OnControllerColliderHit");
        if (m.other == "Wall")
        {
            wallHit = true;
            EXPECT_NEAR(m.normals[0].x, -1.0f, 1e-3f);
            // The reported force is the length of the whole requested move, about 0.112, not of
            // the part the wall let through.
            EXPECT_NEAR(m.force, Magnitude(Vector3f(0.1f, -0.01f, 0.05f)), 1e-5f);
        }
    }
    EXPECT_TRUE(wallHit);
}

TEST_F(CharacterControllerTest, SimpleMoveKeepsTheGroundedSpeedInTheAirAndLandsWithoutGrowingSpeed)
{
    CharacterController& c = Make("Walker", 0, 0);
    // Fifty steps are one second. With gravity at 9.81, speed that piled up would pass -0.5 within
    // three steps.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(c.SimpleMove(Vector3f(0, 0, 0))) << i;
    EXPECT_GT(c.GetVerticalSpeed(), -0.5f) << "each landing resets it";
    // Lifted into the air: the last grounded speed stays whatever is asked.
    c.SimpleMove(Vector3f(2, 0, 0));
    c.GetGameObject().QueryComponentTransform()->SetPosition(Position(c) + Vector3f(0, 10, 0));
    EXPECT_EQ(c.GetVerticalSpeed(), 0.0f) << "moved from outside";
    // The first move after the lift is what finds the ground gone; the start position is taken
    // after it, so the loop measures airborne moves only.
    c.SimpleMove(Vector3f(2, 0, 0));
    EXPECT_FALSE(c.IsGrounded());
    const Vector3f before = Position(c);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(c.SimpleMove(Vector3f(0, 0, 5)));
    EXPECT_GT(Position(c).x, before.x);
    // The 5 asked for along z has no effect in the air, while x keeps growing from the last
    // grounded speed of 2.
    EXPECT_NEAR(Position(c).z, before.z, 1e-5f);
    EXPECT_LT(c.GetVerticalSpeed(), 0.0f);
}

TEST_F(CharacterControllerTest, ItPassesOverColliderOnItsOwnObjectAndChildren)
{
    CharacterController& c = Make("Walker", 0, 0);
    Velka::GameObject& child = MakeObject("Shield", Vector3f(1, 1, 0));
    AddBox(child, Vector3f(0.2f, 2, 2));
    child.QueryComponentTransform()->SetParent(c.GetGameObject().QueryComponentTransform());
    for (int i = 0; i < 10; ++i)
        c.Move(Vector3f(0.1f, -0.01f, 0));
    // Ten moves of 0.1 arrive in full. A separate box with its face at 0.9 would have stopped the
    // centre at 0.32.
    EXPECT_NEAR(Position(c).x, 1.0f, 1e-3f);
    EXPECT_EQ(c.GetCollisionFlags() & kCollisionSides, 0);
}

TEST_F(CharacterControllerTest, AMoveThatIsNotFiniteMovesNothingAndIsReportedOnce)
{
    CharacterController& c = Make("Walker", 0, 0);
    const Vector3f before = Position(c);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    c.Move(Vector3f(nan, 0, 0));
    // 1e30 is itself finite, but its square overflows a float; it is expected to be refused as
    // well.
    c.Move(Vector3f(1e30f, 0, 0));
    EXPECT_EQ(Position(c), before);
    EXPECT_EQ(c.GetController()->getRefusedCallCount(), 2u);
}

class StoredCharacterControllerTest : public PhysicsTest
{
};

TEST_F(StoredCharacterControllerTest, StoredFieldsLoadAndVersion1CutsTheSlopeLimit)
{
    // Runs the same values through each file form, varying byte order and type trees. The numbers
    // all differ, so two fields read in the wrong order would show.
    for (const PhysicsFileForm& form : kPhysicsFileForms)
    {
        StoredCharacterController stored;
        stored.height = 3;
        stored.radius = 0.7f;
        stored.slopeLimit = 60;
        stored.stepOffset = 0.25f;
        stored.skinWidth = 0.05f;
        stored.minMoveDistance = 0.01f;
        stored.center = Vector3f(0, 1, 0);
        CharacterController* c = LoadDescription<CharacterController>(MakeCharacterControllerFile(stored, form.bigEndian, form.typeTrees));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetHeight(), 3.0f);
        EXPECT_EQ(c->GetRadius(), 0.7f);
        EXPECT_EQ(c->GetSlopeLimit(), 60.0f);
        EXPECT_EQ(c->GetStepOffset(), 0.25f);
        EXPECT_EQ(c->GetSkinWidth(), 0.05f);
        EXPECT_EQ(c->GetMinMoveDistance(), 0.01f);
        EXPECT_EQ(c->GetCenter(), Vector3f(0, 1, 0));
    }
    StoredCharacterController old;
    // In a version 1 file the stored 60 loads as 45, whereas the loop above expects 60 to survive.
    old.version = 1;
    old.slopeLimit = 60;
    CharacterController* c = LoadDescription<CharacterController>(MakeCharacterControllerFile(old, false, true));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetSlopeLimit(), 45.0f);
}
} // namespace
