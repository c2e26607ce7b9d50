// The 2D physics material: defaults, the setters' clamps, stored data in
// every file form, and which material a collider's fixtures take.
#include <limits>

#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
using PhysicsMaterial2DTest = Physics2DStoredTest;
} // namespace

// Both setters share one table, so friction and bounciness must clamp alike, to the range 0 to
// 100000 with both ends allowed.
TEST_F(PhysicsMaterial2DTest, DefaultsAndClamps)
{
    PhysicsMaterial2D* material = PhysicsMaterial2D::CreateFromScript("Bouncy");
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Bouncy");
    EXPECT_EQ(material->GetFriction(), 0.4f);
    EXPECT_EQ(material->GetBounciness(), 0.0f);
    // NaN has its own row because it compares false with every number, so a clamp made of two
    // plain comparisons would let it through; here it must become 0.
    const std::pair<float, float> cases[] = {
        {-1.0f, 0.0f}, {250000.0f, 100000.0f}, {0.7f, 0.7f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {100000.0f, 100000.0f}};
    for (auto [value, stored] : cases)
    {
        material->SetFriction(value);
        material->SetBounciness(value);
        EXPECT_EQ(material->GetFriction(), stored) << value;
        EXPECT_EQ(material->GetBounciness(), stored) << value;
    }
}

// Loading bypasses the setters, so the stored friction of -5 checks that the load clamps too,
// giving 0, while 0.25 is in range and passes unchanged. Each form varies the byte order and the
// presence of type trees.
TEST_F(PhysicsMaterial2DTest, StoredMaterialsLoadClampedInEveryFileForm)
{
    for (const Physics2DFileForm& form : kPhysics2DFileForms)
    {
        SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees);
        StoredPhysicsMaterial2D stored;
        stored.friction = -5.0f;
        stored.bounciness = 0.25f;
        PhysicsMaterial2D* material = LoadDescription<PhysicsMaterial2D>(MakePhysicsMaterial2DFile(stored, form.bigEndian, form.typeTrees));
        ASSERT_NE(material, nullptr);
        EXPECT_STREQ(material->GetName(), "Ice");
        EXPECT_EQ(material->GetFriction(), 0.0f);
        EXPECT_EQ(material->GetBounciness(), 0.25f);
    }
}

TEST_F(PhysicsMaterial2DTest, FixturesTakeTheOwnMaterialThenTheDefaultThenTheBuiltInPair)
{
    // No settings: the built-in pair.
    PhysicsMaterial2DValues values = ResolvePhysicsMaterial2D(nullptr);
    EXPECT_EQ(values.friction, 0.4f);
    EXPECT_EQ(values.bounciness, 0.0f);

    auto* settings =
        static_cast<Physics2DSettings*>(Object::Produce(CLASS_ID(Physics2DSettings), 0, kMemBaseObject, kObjectCreationLocked));
    settings->Reset();
    SetManagerPtrInContext(ManagerContext::kPhysics2DSettings, settings);
    // Settings that name no default material must still lead to the built-in pair.
    values = ResolvePhysicsMaterial2D(nullptr);
    EXPECT_EQ(values.friction, 0.4f);

    PhysicsMaterial2D* fallback = PhysicsMaterial2D::CreateFromScript("Default");
    fallback->SetFriction(0.9f);
    fallback->SetBounciness(0.5f);
    settings->SetDefaultMaterialReference(PPtr<PhysicsMaterial2D>(fallback));
    values = ResolvePhysicsMaterial2D(nullptr);
    EXPECT_EQ(values.friction, 0.9f);
    EXPECT_EQ(values.bounciness, 0.5f);

    PhysicsMaterial2D* own = PhysicsMaterial2D::CreateFromScript("Own");
    // Only friction is set here. The resolved bounciness of 0, not the default material's 0.5,
    // shows that both values come from one material and are not mixed.
    own->SetFriction(0.1f);
    values = ResolvePhysicsMaterial2D(own);
    EXPECT_EQ(values.friction, 0.1f);
    EXPECT_EQ(values.bounciness, 0.0f);
    // Clears the context so that later tests do not find these settings.
    SetManagerPtrInContext(ManagerContext::kPhysics2DSettings, nullptr);
}
