#include "Runtime/Scene/TestSupport/SceneTestSupport.h"

#include "Runtime/Scene/DerivationOrder.h"

using Velka::DerivationOrder;

namespace
{
class DerivationOrderTest : public SceneTest
{
protected:
    // Every class ID of the matrix and a few outside it, as base and as
    // derived: the tree-order runs must give the matrix's answer.
    static void ExpectMatrixAnswers()
    {
        std::vector<int> ids{-1, int(kClassIDCount), 100000};
        for (uint32_t id = 0; id < kClassIDCount; ++id)
            ids.push_back(int(id));
        int mismatches = 0;
        for (int derived : ids)
            for (int base : ids)
                if (DerivationOrder::RangeOf(base).Contains(DerivationOrder::NumberClass(derived)) !=
                    Object::IsDerivedFromClassID(derived, base))
                {
                    if (++mismatches <= 5)
                        ADD_FAILURE() << derived << " from " << base;
                }
        EXPECT_EQ(mismatches, 0);
    }
};
} // namespace

TEST_F(DerivationOrderTest, RunsGiveTheMatrixAnswersAsTheRegistryGrows)
{
    ASSERT_TRUE(DerivationOrder::IsBuilt());
    ExpectMatrixAnswers();
    // The fixture's tree has abstract bases several levels deep.
    ASSERT_TRUE(Object::IsDerivedFromClassID(CLASS_ID(AudioLowPassFilter), CLASS_ID(Behaviour)));
    EXPECT_GT(DerivationOrder::RangeOf(CLASS_ID(Behaviour)).count, 5u);

    // Registered after the matrix was built: the matrix knows nothing of it,
    // not even that it derives from itself, and neither do the runs.
    RegisterSceneTestClass(CLASS_ID(CapsuleCollider), &TestComponent<136>::Produce);
    ASSERT_NE(Object::ClassIDToRTTI(CLASS_ID(CapsuleCollider)), nullptr);
    DerivationOrder::Build();
    EXPECT_EQ(DerivationOrder::NumberClass(CLASS_ID(CapsuleCollider)), DerivationOrder::kUnordered);
    EXPECT_EQ(DerivationOrder::RangeOf(CLASS_ID(CapsuleCollider)).count, 0u);
    ExpectMatrixAnswers();

    Object::InitializeAllClasses();
    DerivationOrder::Build();
    EXPECT_TRUE(DerivationOrder::RangeOf(CLASS_ID(Collider)).Contains(DerivationOrder::NumberClass(CLASS_ID(CapsuleCollider))));
    ExpectMatrixAnswers();
}

TEST_F(DerivationOrderTest, ReplacingAnEntryRenumbersIt)
{
    GameObject* go = NewGameObject("go");
    Add(*go, CLASS_ID(Transform));
    Component* box = Add(*go, CLASS_ID(BoxCollider));
    Component* filter = static_cast<Component*>(Object::Produce(CLASS_ID(MeshFilter), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_EQ(go->QueryComponentImplementation(CLASS_ID(Collider)), box);

    go->SetComponentAtIndexInternal(PPtr<Component>(filter->GetInstanceID()), 1);
    box->SetGameObjectInternal(nullptr); // it no longer belongs to the list
    EXPECT_EQ(go->GetComponentClassIDAtIndex(1), CLASS_ID(MeshFilter));
    EXPECT_EQ(go->QueryComponentImplementation(CLASS_ID(Collider)), nullptr);
    EXPECT_EQ(go->QueryComponentImplementation(CLASS_ID(MeshFilter)), filter);
    EXPECT_EQ(go->CountDerivedComponents(CLASS_ID(Component)), 2);

    go->SetComponentAtIndexInternal(PPtr<Component>(), 1);
    EXPECT_EQ(go->GetComponentClassIDAtIndex(1), int(kUndefinedClassID));
    EXPECT_EQ(go->QueryComponentImplementation(CLASS_ID(MeshFilter)), nullptr);
    EXPECT_EQ(go->CountDerivedComponents(CLASS_ID(Component)), 1);
}
