// The world's contact filter and the ignore rules: kinematic pairs, ignored
// collider pairs and their table, disabled colliders forgetting their pairs,
// and layer changes ending existing contacts.
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
// Drives small scenes through the world and checks which collider pairs the contact filter lets
// meet. Changes go in through the physics manager, a collider or a layer, and a following step
// lets the world act on them. Results are read both from the manager's table of ignored pairs and
// from the world's contact list. Most scenes drop a crate onto a floor, so an ignored pair shows
// as a missing contact or a crate falling through.
class Physics2DContactFilterTest : public Physics2DWorldTest
{
protected:
    static BoxCollider2D& AddBoxCollider(Velka::GameObject& go, const Vector2f& size = Vector2f(1, 1))
    {
        VelkaStr error;
        auto* box = static_cast<BoxCollider2D*>(AddComponentWithRequirements(go, CLASS_ID(BoxCollider2D), nullptr, &error));
        EXPECT_NE(box, nullptr) << error;
        box->SetSize(size);
        return *box;
    }
    // A floor at the origin and a dynamic crate a little above it.
    void MakeFloorAndCrate()
    {
        // The floor's top is at 0.5 and the crate's underside starts at 1.0, so the crate falls
        // half a unit before it lands.
        m_Floor = &AddBoxCollider(MakeObject("Floor"), Vector2f(10, 1));
        Velka::GameObject& crate = MakeObject("Crate", Vector3f(0, 1.5f, 0));
        m_Crate = &AddBody(crate);
        m_CrateBox = &AddBoxCollider(crate);
    }
    float CrateHeight() { return TransformOf(*m_Crate).GetPosition().y; }
    // Walks the world's contact list because a contact can exist while the shapes' bounding boxes
    // merely overlap; the contact count alone would not show a touch.
    bool Touching()
    {
        for (b2Contact* contact = World().GetContactList(); contact != nullptr; contact = contact->GetNext())
            if (contact->IsTouching())
                return true;
        return false;
    }

    BoxCollider2D* m_Floor = nullptr;
    Rigidbody2D* m_Crate = nullptr;
    BoxCollider2D* m_CrateBox = nullptr;
};
} // namespace

TEST(Physics2DColliderPairHash, MixesBothInstanceIDs)
{
    struct Case
    {
        uint32_t a, b, hash;
    };
    // Worked out apart from the code, in unsigned 32-bit arithmetic.
    const Case cases[] = {{0, 0, 3759290637u}, {2, 4, 2553039447u}, {1000, 1002, 2892997159u}, {0x7fffffffu, 0xfffffffeu, 1724031178u}};
    for (const Case& c : cases)
        EXPECT_EQ(Physics2DManager::HashInstanceIDs(c.a, c.b), c.hash) << c.a << ", " << c.b;
    // The hash depends on the order of the IDs, so a pair has to be put in one fixed order before
    // it is looked up.
    EXPECT_NE(Physics2DManager::HashInstanceIDs(2, 4), Physics2DManager::HashInstanceIDs(4, 2));
}

TEST_F(Physics2DContactFilterTest, KinematicPairsMakeOnlyTriggerContacts)
{
    Velka::GameObject& left = MakeObject("Left", Vector3f(0, 0, 0));
    // Half a unit apart with unit boxes, so the two overlap from the start and just the filter can
    // keep them from a contact.
    Velka::GameObject& right = MakeObject("Right", Vector3f(0.5f, 0, 0));
    Rigidbody2D& leftBody = AddBody(left);
    Rigidbody2D& rightBody = AddBody(right);
    leftBody.SetIsKinematic(true);
    rightBody.SetIsKinematic(true);
    AddBoxCollider(left);
    BoxCollider2D& rightBox = AddBoxCollider(right);

    Step();
    EXPECT_EQ(World().GetContactCount(), 0);
    // Becoming a trigger changes the filter's answer for two bodies that have not moved, and the
    // next step must pick that up.
    rightBox.SetIsTrigger(true);
    Step();
    EXPECT_EQ(World().GetContactCount(), 1);
    EXPECT_TRUE(Touching());
}

TEST_F(Physics2DContactFilterTest, IgnoredPairsAreStoredOnceInEitherOrder)
{
    MakeFloorAndCrate();
    Physics2DManager& manager = Manager();
    // A collider with itself and a pair with a null side are refused without touching the table.
    manager.IgnoreCollision(m_Floor, m_Floor, true);
    manager.IgnoreCollision(m_Floor, nullptr, true);
    EXPECT_EQ(manager.GetIgnoredPairs().size(), 0u);
    EXPECT_FALSE(manager.GetIgnoreCollision(m_Floor, m_Floor));
    EXPECT_FALSE(manager.GetIgnoreCollision(nullptr, m_Floor));

    // Un-ignoring a pair never ignored leaves the table as it was.
    manager.IgnoreCollision(m_CrateBox, m_Floor, false);
    EXPECT_EQ(manager.GetIgnoredPairs().size(), 0u);

    manager.IgnoreCollision(m_CrateBox, m_Floor, true);
    // The same pair the other way round must land on the entry already there.
    manager.IgnoreCollision(m_Floor, m_CrateBox, true);
    ASSERT_EQ(manager.GetIgnoredPairs().size(), 1u);
    EXPECT_TRUE(manager.GetIgnoreCollision(m_Floor, m_CrateBox));
    EXPECT_TRUE(manager.GetIgnoreCollision(m_CrateBox, m_Floor));
    const Physics2DManager::ColliderPair stored = *manager.GetIgnoredPairs().begin();
    // The lower instance ID is stored first, which is why both orders find one entry.
    EXPECT_LT(stored.first->GetInstanceID(), stored.second->GetInstanceID());
    EXPECT_EQ(manager.GetIgnoredPairs().bucket_count(), 32u);

    manager.IgnoreCollision(m_Floor, m_CrateBox, false);
    EXPECT_EQ(manager.GetIgnoredPairs().size(), 0u);
    EXPECT_FALSE(manager.GetIgnoreCollision(m_CrateBox, m_Floor));
}

TEST_F(Physics2DContactFilterTest, AnIgnoredPairFallsThroughAndADisabledColliderForgetsIt)
{
    MakeFloorAndCrate();
    for (int i = 0; i < 40; ++i)
        Step();
    ASSERT_TRUE(Touching());
    const float resting = CrateHeight();

    // An existing contact ends once the pair is ignored.
    Manager().IgnoreCollision(m_Floor, m_CrateBox, true);
    Step();
    EXPECT_FALSE(Touching());
    // Ends as soon as the crate is below -2, well under the floor; 30 steps are the most it waits.
    for (int i = 0; i < 30 && CrateHeight() > -2.0f; ++i)
        Step();
    EXPECT_LT(CrateHeight(), resting - 1.0f);

    // Disabling the collider removes its pairs from the table, and enabling it again does not
    // bring them back.
    m_CrateBox->SetEnabled(false);
    EXPECT_FALSE(Manager().GetIgnoreCollision(m_Floor, m_CrateBox));
    EXPECT_EQ(Manager().GetIgnoredPairs().size(), 0u);
    m_CrateBox->SetEnabled(true);
    // Back to the starting height, so the crate lands and rests where it did before the pair was
    // ignored.
    TransformOf(*m_Crate).SetPosition(Vector3f(0, 1.5f, 0));
    for (int i = 0; i < 60; ++i)
        Step();
    EXPECT_TRUE(Touching());
    EXPECT_NEAR(CrateHeight(), resting, 0.01f);
}

TEST_F(Physics2DContactFilterTest, LayerChangesEndAndRestoreExistingContacts)
{
    MakeFloorAndCrate();
    m_Floor->GetGameObject().SetLayer(9);
    m_Crate->GetGameObject().SetLayer(8);
    for (int i = 0; i < 40; ++i)
        Step();
    ASSERT_TRUE(Touching());

    Manager().IgnoreLayerCollision(8, 9, true);
    // Set as 8 and 9 but asked as 9 and 8: the layer rule holds in both directions.
    EXPECT_TRUE(Manager().GetIgnoreLayerCollision(9, 8));
    Step();
    EXPECT_FALSE(Touching());
    // The contact itself is gone, not merely no longer touching.
    EXPECT_EQ(World().GetContactCount(), 0);

    Manager().IgnoreLayerCollision(9, 8, false);
    EXPECT_FALSE(Manager().GetIgnoreLayerCollision(8, 9));
    Step();
    // The crate hardly moved during the one ignored step, so the contact is back at the first step
    // after the rule is lifted.
    EXPECT_EQ(World().GetContactCount(), 1);
}
