/*
 * Tests how canvas groups combine their alpha up the hierarchy, announce changes, load from files
 * and start out. The fixture's Node builds chains of transforms, some with a group, and
 * ComputeGroupAlpha is then asked to walk them from a start alpha to a stop. A handler registered
 * for the group-changed message adds the receiver's name to one shared list, so a test has to
 * clear that list after its setup and before the call it measures.
 */
#include <vector>

#include "Runtime/UI/Tests/UITestSupport.h"

namespace
{
// Holds names in the order the handlers ran, duplicates included. It sits at namespace scope
// because the handler lambda captures nothing.
std::vector<std::string> s_Announced;

class CanvasGroupTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        s_Announced.clear();
        CanvasTest::SetUp();
    }
    // Every group hears the announcements that reach its game object.
    void RegisterTestMessageHandlers() override
    {
        Velka::GameObject::RegisterMessageHandler(
            CLASS_ID(CanvasGroup), kCanvasGroupChanged,
            [](Object* receiver, int, MessageData&) { s_Announced.push_back(static_cast<CanvasGroup*>(receiver)->GetName()); },
            kMessageDataNone);
    }
    // A negative alpha, the default, means a plain node without a group. The group pointer is
    // written only when a group is added, so callers start it at null.
    static Transform* Node(const char* name, Transform* parent, float alpha = -1.0f, CanvasGroup** group = nullptr)
    {
        Velka::GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
        Transform* transform = go->QueryComponentTransform();
        if (parent != nullptr)
            transform->SetParent(parent);
        if (alpha >= 0)
        {
            VelkaStr error;
            auto* added = static_cast<CanvasGroup*>(AddComponentWithRequirements(*go, CLASS_ID(CanvasGroup), nullptr, &error));
            EXPECT_NE(added, nullptr) << error;
            added->SetAlpha(alpha);
            if (group != nullptr)
                *group = added;
        }
        return transform;
    }
};
} // namespace

TEST_F(CanvasGroupTest, GroupsCombineUpToTheStop)
{
    // canvas (0.8) > a (0.5) > b (0.5) > element
    CanvasGroup* onCanvas = nullptr;
    CanvasGroup* a = nullptr;
    CanvasGroup* b = nullptr;
    Transform* canvas = Node("canvas", nullptr, 0.8f, &onCanvas);
    Transform* ta = Node("a", canvas, 0.5f, &a);
    Transform* tb = Node("b", ta, 0.5f, &b);
    Transform* element = Node("element", tb);
    // Both groups below the stop multiply in, 1.0 * 0.5 * 0.5 = 0.25, and the canvas's 0.8 stays
    // out.
    EXPECT_FLOAT_EQ(ComputeGroupAlpha(element, canvas, 1.0f), 0.25f);
    // The group on the stop's object counts only for walks that pass it.
    EXPECT_FLOAT_EQ(ComputeGroupAlpha(canvas, nullptr, 0.5f), 0.4f);
    EXPECT_FLOAT_EQ(ComputeGroupAlpha(element, nullptr, 1.0f), 0.2f);
    // Starting at the stop walks nothing, so the start alpha comes back unchanged.
    EXPECT_FLOAT_EQ(ComputeGroupAlpha(element, element, 0.7f), 0.7f);

    // A disabled group is skipped but the walk goes on past it, which leaves b's 0.5 alone.
    a->SetEnabled(false);
    EXPECT_FLOAT_EQ(ComputeGroupAlpha(element, canvas, 1.0f), 0.5f);
    a->SetEnabled(true);

    // An ignoring group cuts off what is above it, the start included.
    b->SetIgnoreParentGroups(true);
    EXPECT_FLOAT_EQ(ComputeGroupAlpha(element, canvas, 1.0f), 0.5f);
    // The start of 0.1 is dropped too. Were it kept, the result would be 0.05.
    EXPECT_FLOAT_EQ(ComputeGroupAlpha(element, nullptr, 0.1f), 0.5f);

    // A group on an inactive object still counts while enabled.
    b->SetIgnoreParentGroups(false);
    ta->GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_FLOAT_EQ(ComputeGroupAlpha(element, canvas, 1.0f), 0.25f);
}

TEST_F(CanvasGroupTest, SettersClampAndAnnounceOnlyChanges)
{
    CanvasGroup* group = nullptr;
    Transform* top = Node("top", nullptr, 1.0f, &group);
    CanvasGroup* below = nullptr;
    Node("below", top, 1.0f, &below);
    group->SetName("top");
    below->SetName("below");
    s_Announced.clear();

    // The rows run in order on one group that starts at 1.0, so each depends on the alpha stored
    // before it. The first expects an announcement although the stored alpha stays 1.0, because
    // 1.5 differs from it before clamping.
    const struct
    {
        float set;
        float stored;
        bool announced;
    } rows[] = {{1.5f, 1.0f, true}, {1.0f, 1.0f, false}, {-3.0f, 0.0f, true}, {0.0f, 0.0f, false}, {0.25f, 0.25f, true}};
    for (const auto& row : rows)
    {
        s_Announced.clear();
        group->SetAlpha(row.set);
        EXPECT_EQ(group->GetAlpha(), row.stored) << row.set;
        // One change is heard twice, by the group itself and by the one below it.
        EXPECT_EQ(s_Announced.size(), row.announced ? 2u : 0u) << row.set;
    }

    s_Announced.clear();
    group->SetInteractable(false);
    EXPECT_EQ(s_Announced, (std::vector<std::string>{"top", "below"}));
    s_Announced.clear();
    group->SetInteractable(false);
    // These are the values a new group already has, so neither call is a change.
    group->SetBlocksRaycasts(true);
    group->SetIgnoreParentGroups(false);
    EXPECT_TRUE(s_Announced.empty());
    group->SetBlocksRaycasts(false);
    group->SetIgnoreParentGroups(true);
    // Two changes, each heard by two groups.
    EXPECT_EQ(s_Announced.size(), 4u);

    // Only the subtree hears it; an inactive object announces nothing.
    s_Announced.clear();
    below->SetAlpha(0.5f);
    EXPECT_EQ(s_Announced, std::vector<std::string>{"below"});
    s_Announced.clear();
    top->GetGameObject().Deactivate(kNormalDeactivate);
    // Cleared again so that whatever the deactivation announced is not counted against the setter.
    s_Announced.clear();
    group->SetAlpha(0.75f);
    EXPECT_TRUE(s_Announced.empty());
    EXPECT_EQ(group->GetAlpha(), 0.75f);
}

TEST_F(CanvasGroupTest, StoredGroupsLoadInEveryFileFormWithTheAlphaClamped)
{
    const struct
    {
        float stored;
        float loaded;
    } rows[] = {{0.3f, 0.3f}, {-0.2f, 0.0f}, {7.0f, 1.0f}};
    for (const UIFileForm& form : kUIFileForms)
        for (const auto& row : rows)
        {
            SCOPED_TRACE(testing::Message() << row.stored << " big " << form.bigEndian << " trees " << form.typeTrees);
            StoredCanvasGroup stored;
            // Apart from blocksRaycasts, the flags differ from a new group's defaults, so a field
            // that was never read would show.
            stored.enabled = false;
            stored.alpha = row.stored;
            stored.interactable = false;
            stored.blocksRaycasts = true;
            stored.ignoreParentGroups = true;
            CanvasGroup* group = LoadDescription<CanvasGroup>(MakeCanvasGroupFile(stored, form.bigEndian, form.typeTrees));
            ASSERT_NE(group, nullptr);
            EXPECT_FALSE(group->GetEnabled());
            // Loading keeps the raw value, for example 7.0, and CheckConsistency is what brings it
            // into 0 to 1.
            EXPECT_EQ(group->GetAlpha(), row.stored);
            group->CheckConsistency();
            EXPECT_EQ(group->GetAlpha(), row.loaded);
            EXPECT_FALSE(group->GetInteractable());
            EXPECT_TRUE(group->GetBlocksRaycasts());
            EXPECT_TRUE(group->GetIgnoreParentGroups());
        }
}

TEST_F(CanvasGroupTest, ANewGroupHasTheDefaults)
{
    auto* group = static_cast<CanvasGroup*>(Object::Produce(CLASS_ID(CanvasGroup), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->GetEnabled());
    EXPECT_EQ(group->GetAlpha(), 1.0f);
    EXPECT_TRUE(group->GetInteractable());
    EXPECT_TRUE(group->GetBlocksRaycasts());
    EXPECT_FALSE(group->GetIgnoreParentGroups());
    // The group was produced without a game object, so the test destroys it itself.
    DestroySingleObject(group);
}
