/*
 * Checks which light probe groups are in the global list and what a group writes when serialized.
 * Groups on game objects enter and leave the list as their enabled flag and their object's active
 * state change, with the latest one linked at the front. Groups made without a game object cover
 * the transfer path and must stay out of the list. The list is shared by all tests, so each
 * teardown resets the scene and then expects the list to be empty.
 */
#include <string>
#include <vector>

#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
void RegisterLightProbeGroupTestClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_LightProbeGroup();
}

class LightProbeGroupTest : public ::testing::Test
{
protected:
    void SetUp() override { StartLightingTestScene(m_Device, &RegisterLightProbeGroupTestClasses); }
    void TearDown() override
    {
        // The reset must come first: it destroys the test's objects, and their groups have to
        // unlink themselves on the way out.
        ResetScene();
        EXPECT_TRUE(GetLightProbeGroupList().empty());
        StopLightingTestScene();
    }

    static LightProbeGroup* NewGroup(bool active = true)
    {
        Velka::GameObject* go = CreateGameObject("probes", "Transform", nullptr);
        // The object is deactivated before the component is added, so the group has never been on
        // an active object and starts out unlinked.
        if (!active)
            go->Deactivate(kNormalDeactivate);
        VelkaStr error;
        auto* group = static_cast<LightProbeGroup*>(AddComponentWithRequirements(*go, CLASS_ID(LightProbeGroup), nullptr, &error));
        EXPECT_NE(group, nullptr) << error.c_str();
        return group;
    }
    // A group with no game object. The scene does not own it, so the caller destroys it.
    static LightProbeGroup* LooseGroup()
    {
        auto* group = static_cast<LightProbeGroup*>(Object::Produce(CLASS_ID(LightProbeGroup), 0, kMemBaseObject, kObjectCreationLocked));
        group->Reset();
        return group;
    }
    // The linked groups, first to last.
    static std::vector<LightProbeGroup*> Linked()
    {
        std::vector<LightProbeGroup*> out;
        // Each list element is the node embedded in a group, so the cast goes to the node type and
        // GetData gives the group back.
        ListHead& list = GetLightProbeGroupList();
        for (ListElement* e = list.begin(); e != list.end(); e = e->GetNext())
            out.push_back(static_cast<ListNode<LightProbeGroup>*>(e)->GetData());
        return out;
    }

    RecordingGfxDevice m_Device;
};
} // namespace

TEST_F(LightProbeGroupTest, OnlyEnabledGroupsOnActiveObjectsAreLinkedNewestFirst)
{
    LightProbeGroup* first = NewGroup();
    EXPECT_TRUE(first->GetEnabled());
    LightProbeGroup* second = NewGroup();
    LightProbeGroup* inactive = NewGroup(false);
    EXPECT_EQ(Linked(), (std::vector<LightProbeGroup*>{second, first}));

    first->SetEnabled(false);
    EXPECT_EQ(Linked(), (std::vector<LightProbeGroup*>{second}));
    // Enabling twice links once, at the front.
    first->SetEnabled(true);
    first->SetEnabled(true);
    // A direct call skips the enabled check in SetEnabled and must still leave an already linked
    // group where it is.
    first->AddToManager();
    EXPECT_EQ(Linked(), (std::vector<LightProbeGroup*>{first, second}));

    inactive->GetGameObject().Activate();
    EXPECT_EQ(Linked(), (std::vector<LightProbeGroup*>{inactive, first, second}));
    second->GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_EQ(Linked(), (std::vector<LightProbeGroup*>{inactive, first}));
    // A destroyed group leaves the list.
    DestroyObjectHighLevel(&first->GetGameObject());
    // The second group still exists here but its object is inactive, so one entry is left.
    EXPECT_EQ(Linked(), (std::vector<LightProbeGroup*>{inactive}));
    inactive->RemoveFromManager();
    // Removing a group that is no longer linked must do nothing. Teardown depends on this as well,
    // since it destroys this group after it has left the list.
    inactive->RemoveFromManager();
    EXPECT_TRUE(Linked().empty());
}

TEST_F(LightProbeGroupTest, OnlyTheBehaviourFieldsAreStoredInEitherByteOrder)
{
    for (bool swap : {false, true})
        for (bool enabled : {false, true})
        {
            SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(enabled));
            LightProbeGroup* source = LooseGroup();
            source->SetEnabled(enabled);
            SerializedFixture fixture;
            MakeFixture(*source, fixture, swap);
            std::vector<std::string> names;
            for (TypeTreeIterator f = fixture.tree.Root().Children(); !f.IsNull(); f = f.Next())
                names.push_back(f.Name());
            // The full list of children is compared, so a newly stored field would fail here as
            // well as a lost one.
            EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_Enabled"}));
            for (bool trees : {false, true})
            {
                LightProbeGroup* target = LooseGroup();
                // The target starts with the opposite value, so a read that did nothing would be
                // noticed for both settings.
                target->SetEnabled(!enabled);
                // One path reads with the help of the type tree, the other takes the bare bytes in
                // order and has to be told about swapping.
                if (trees)
                    SafeReadFixture(*target, fixture);
                else
                    ReadFromBytes(*target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
                EXPECT_EQ(target->GetEnabled(), enabled);
                // Reading an enabled flag must not link a group that has no game object.
                EXPECT_TRUE(Linked().empty());
                DestroySingleObject(target);
            }
            DestroySingleObject(source);
        }
}
