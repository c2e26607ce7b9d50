/*
 * Checks how a game object's own flag and its parents' state combine, and in what order components
 * hear of a change. A test usually builds a small tree with Node and Attach, clears the journal so
 * that set-up entries do not count, makes one change and compares Calls with the expected list.
 * The number ending an entry is the mode or operation: 8 for the activations here, 0 for
 * kNormalDeactivate and 2 for kWillDestroyGameObjectDeactivate.
 */
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"

namespace
{
class ActivationTest : public SceneTest
{
protected:
    // A game object with a Transform and one recording component.
    GameObject* Node(const char* name, bool active = true)
    {
        GameObject* go = NewGameObject(name, active);
        Add(*go, CLASS_ID(Transform), (std::string(name) + ".transform").c_str());
        Add(*go, CLASS_ID(MeshFilter), (std::string(name) + ".filter").c_str());
        return go;
    }
    // Only the wake-ups and deactivations of the recording components.
    static std::vector<std::string> Calls()
    {
        std::vector<std::string> calls;
        // rfind with position 0 tests for a prefix: "awake child.filter 8" is kept, "mask
        // child.filter 0" is dropped. The Transforms never appear, as they are the real class and
        // do not record.
        for (const std::string& entry : g_Journal)
            if (entry.rfind("awake", 0) == 0 || entry.rfind("deactivate", 0) == 0)
                calls.push_back(entry);
        return calls;
    }
};
} // namespace

TEST_F(ActivationTest, AChildOfAnInactiveParentWakesWithItChildFirstPerGroup)
{
    GameObject* parent = Node("parent", false);
    GameObject* child = Node("child");
    Add(*parent, CLASS_ID(Rigidbody), "parent.body");
    Add(*child, CLASS_ID(Rigidbody), "child.body");
    Attach(*child, *parent);
    // The child's own flag stays on while its effective state is off; this difference is what lets
    // it wake along with the parent.
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_FALSE(child->IsActive());

    g_Journal.clear();
    parent->Activate();
    EXPECT_TRUE(child->IsActive());
    // Bodies wake before other components; within each group the child's come first.
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"awake child.body 8", "awake parent.body 8", "awake child.filter 8", "awake parent.filter 8"}));
}

TEST_F(ActivationTest, DeactivateUnderAnInactiveParentOnlyClearsTheFlag)
{
    GameObject* parent = Node("parent");
    GameObject* child = Node("child");
    Attach(*child, *parent);
    parent->Deactivate(kNormalDeactivate);
    g_Journal.clear();
    // The parent's pass has already deactivated the child's filter, so a second "deactivate" entry
    // here would be a duplicate.
    child->Deactivate(kNormalDeactivate);
    EXPECT_FALSE(child->IsSelfActive());
    EXPECT_TRUE(Calls().empty());

    // Activating an active object does nothing at all.
    GameObject* other = Node("other");
    g_Journal.clear();
    other->Activate();
    EXPECT_TRUE(g_Journal.empty());
}

TEST_F(ActivationTest, ReparentingCarriesTheStateDownTheSubtree)
{
    GameObject* inactive = Node("inactive", false);
    GameObject* root = Node("root");
    GameObject* child = Node("child");
    Attach(*child, *root);

    g_Journal.clear();
    // Only root is moved, yet child, one level further down, is deactivated too and comes first.
    // Both keep their own flags, which is why detaching root below wakes them again.
    Attach(*root, *inactive);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"deactivate child.filter 0", "deactivate root.filter 0"}));
    EXPECT_FALSE(child->IsActive());

    g_Journal.clear();
    // Does by hand what Attach does, because Attach needs a parent object and here the new parent
    // is none.
    root->QueryComponentTransform()->SetParentInternal(nullptr);
    root->TransformParentHasChanged();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"awake child.filter 8", "awake root.filter 8"}));
    EXPECT_TRUE(child->IsActive());
}

TEST_F(ActivationTest, DestroyingDeactivatesWithItsOperation)
{
    GameObject* root = Node("root");
    GameObject* child = Node("child");
    Attach(*child, *root);
    g_Journal.clear();
    // Nothing is destroyed in this test; it shows that the operation given to the root reaches the
    // child's components unchanged.
    root->Deactivate(kWillDestroyGameObjectDeactivate);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"deactivate child.filter 2", "deactivate root.filter 2"}));
}

TEST_F(ActivationTest, APersistentGameObjectIsNeverActive)
{
    GameObject* parent = Node("parent");
    GameObject* child = Node("child");
    Attach(*child, *parent);
    ObjectTestAccess::SetIsPersistent(*parent, true);
    // Runs a pass after the mark is set, so that the states are worked out anew. The child is not
    // persistent itself and still counts as inactive, through its parent.
    parent->ActivateAwakeRecursively();
    EXPECT_FALSE(parent->IsActive());
    EXPECT_FALSE(child->IsActive());
    EXPECT_TRUE(parent->IsActiveIgnoreImplicitPrefab());
    EXPECT_TRUE(child->IsActiveIgnoreImplicitPrefab());
    // Changes the bit without running a pass, and the answer below follows at once.
    child->SetActiveBitInternal(false);
    EXPECT_FALSE(child->IsActiveIgnoreImplicitPrefab());
    // Taken back so that TearDown meets an ordinary object.
    ObjectTestAccess::SetIsPersistent(*parent, false);
}

TEST_F(ActivationTest, APassReachingAnObjectInsideAPassIsRefused)
{
    GameObject* root = Node("root");
    GameObject* child = Node("child");
    Attach(*child, *root);
    // Deactivated inside the root's pass, the child's filter tries to run a
    // pass on its own game object, which is inside that pass.
    auto* filter = static_cast<TestComponent<33>*>(child->QueryComponentImplementation(CLASS_ID(MeshFilter)));
    filter->onDeactivate = [&] { child->SetActiveRecursivelyDeprecated(true); };
    LogCapture log;
    g_Journal.clear();
    root->Deactivate(kNormalDeactivate);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"GameObject is already being activated or deactivated."}));
    // The outer pass went on.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"deactivate child.filter 0", "deactivate root.filter 0"}));
    // The refused call wakes nothing, and no activating mark is left on either object.
    EXPECT_FALSE(child->IsActive());
    EXPECT_FALSE(child->IsActivating());
    EXPECT_FALSE(root->IsActivating());
}

TEST_F(ActivationTest, AParentChangeBeforeTheFirstEvaluationDoesNothing)
{
    GameObject* parent = Node("parent");
    // Built by hand and never evaluated: its cache is still empty.
    GameObject* loaded = static_cast<GameObject*>(Object::Produce(CLASS_ID(GameObject), 0, kMemBaseObject, kObjectCreationLocked));
    GameObject::AddComponentInternal(
        *loaded, *static_cast<Component*>(Object::Produce(CLASS_ID(Transform), 0, kMemBaseObject, kObjectCreationLocked)));
    auto* filter = static_cast<TestComponent<33>*>(Object::Produce(CLASS_ID(MeshFilter), 0, kMemBaseObject, kObjectCreationLocked));
    GameObject::AddComponentInternal(*loaded, *filter);
    // Sets the flag alone; with no pass run, the filter has not been woken yet.
    loaded->SetActiveBitInternal(true);
    g_Journal.clear();
    loaded->QueryComponentTransform()->SetParentInternal(parent->QueryComponentTransform());
    loaded->TransformParentHasChanged();
    EXPECT_TRUE(g_Journal.empty());
    // The first pass treats the state as changed and wakes everything.
    loaded->ActivateAwakeRecursively();
    // The filter was produced directly and not through Add, so it has no label and appears under
    // its class name.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"awake MeshFilter 8"}));
    EXPECT_TRUE(loaded->GetActiveGONode().IsInList());
}

TEST_F(ActivationTest, SetActiveRecursivelySetsEveryFlagThenRunsOnePass)
{
    GameObject* root = Node("root", false);
    GameObject* child = Node("child", false);
    Attach(*child, *root);
    g_Journal.clear();
    // Both flags start out off. With all of them set before the single pass, each filter wakes
    // exactly once, child first.
    root->SetActiveRecursivelyDeprecated(true);
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_TRUE(child->IsActive());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"awake child.filter 8", "awake root.filter 8"}));
    // Unlike the recursive call, this clears only the root's own flag: the child keeps its flag
    // and is inactive through its parent.
    root->SetSelfActive(false);
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_FALSE(child->IsActive());
}
