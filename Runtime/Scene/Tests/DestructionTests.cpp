/*
 * Drives the scene's destroy calls on small object trees and compares three results: the errors
 * logged, the instance IDs still alive, and the order of entries in g_Journal. Trees are built
 * with the shared helpers Node, Add and Make, and recording components write to the journal as
 * they are deactivated, told of their destruction and destroyed. Their onDeactivate and
 * onWillDestroy hooks let a test call destruction again from inside a running step. Tests that
 * compare the journal clear it after building the tree, so setup entries don't count. IDs of
 * objects expected to go are copied before the call, because their pointers are dead afterwards.
 */
#include "Runtime/Scene/Tests/DestructionTestSupport.h"

#include "Runtime/Serialize/BaseClasses/BatchDelete.h"

namespace
{
class DestructionTest : public DestructionTestBase
{
protected:
    // Part of the fixture, which gtest constructs anew for each test, so script classes and
    // beingDestroyed entries are set up again by the test that needs them.
    DestroyingScriptBridge bridge;
};

// Takes the journal by value, so g_Journal itself stays whole for further checks. With the prefix
// "deactivate", the entry "deactivate pair.r 1" is dropped and "will-destroy pair.r" stays. An
// empty prefix would match every entry.
std::vector<std::string> Without(std::vector<std::string> journal, const std::string& prefix)
{
    // Searching backwards from position 0 can match at the very start and nowhere else, so a
    // prefix that turns up later in an entry doesn't remove it.
    std::erase_if(journal, [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
    return journal;
}
} // namespace

// Each refusal logs its one message and leaves the object alive.
TEST_F(DestructionTest, RefusalsLogOneMessageAndKeepTheObject)
{
    // Shared by the script, component and game object cases: the three kinds of target must give
    // the same text, compared in full.
    const std::string multiple =
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
    const std::string busyGameObject = "Cannot destroy GameObject while it is being activated or deactivated.";
    struct Case
    {
        // Goes into the SCOPED_TRACE below, so a failure in the shared loop names its row.
        const char* name;
        std::function<int()> run; // destroys something; gives the ID that must stay alive
        std::string message;
    };
    const Case cases[] = {
        {"script already being destroyed",
         [&] {
             auto* klass = bridge.AddClass("Dying");
             bridge.AddScript(klass);
             VelkaStr error;
             Component* script =
                 AddComponentWithRequirements(*Node("s"), CLASS_ID(MonoBehaviour), FakeScriptComponentBridge::Mono(klass), &error);
             EXPECT_NE(script, nullptr) << error;
             // The entry in the bridge's set is what makes this a repeated destruction. No destroy
             // call has reached the component before the one below.
             bridge.beingDestroyed.insert(script);
             DestroyObjectHighLevel(script);
             return script->GetInstanceID();
         },
         multiple},
        {"component while immediate destruction is disabled",
         [] {
             Component* filter = Add(*Node("d"), CLASS_ID(MeshFilter));
             // The switch outlives this lambda, so it is turned back off before returning. Left
             // on, it would make later cases fail with this message instead of their own. Passing
             // true as the second argument doesn't get past it.
             SetDisableImmediateDestruction(true);
             DestroyObjectHighLevel(filter, true);
             SetDisableImmediateDestruction(false);
             return filter->GetInstanceID();
         },
         "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or "
         "OnValidate. You must use Destroy instead."},
        {"component of a game object being destroyed",
         [] {
             GameObject* go = Node("g");
             Component* filter = Add(*go, CLASS_ID(MeshFilter));
             // Marks the game object without destroying it. The filter has no mark of its own; its
             // refusal comes from its owner's state, and forcing doesn't help.
             go->WillDestroyGameObject();
             DestroyObjectHighLevel(filter, true);
             return filter->GetInstanceID();
         },
         multiple},
        {"component while its game object is deactivated",
         [] {
             RecordingComponent* rec;
             GameObject* go = Node("a", nullptr, &rec);
             Component* filter = Add(*go, CLASS_ID(MeshFilter));
             // Runs in the middle of the Deactivate call below, which is the only moment at which
             // this refusal applies: the same forced call on a settled game object would go
             // through.
             rec->onDeactivate = [&] { DestroyObjectHighLevel(filter, true); };
             go->Deactivate(kNormalDeactivate);
             // The hook captures local variables by reference while the recorder lives on after
             // this lambda returns, so it is cleared before those locals go out of scope.
             rec->onDeactivate = nullptr;
             return filter->GetInstanceID();
         },
         "Cannot destroy Component while GameObject is being activated or deactivated."},
        {"component another one requires",
         [] {
             GameObject* go = Node("m");
             Component* renderer = Add(*go, CLASS_ID(MeshRenderer));
             Add(*go, CLASS_ID(TextMesh));
             // Not forced, so the dependency check applies. The same pair of components is
             // destroyed without complaint further down when the call is forced.
             DestroyObjectHighLevel(renderer);
             return renderer->GetInstanceID();
         },
         "Can't remove MeshRenderer because TextMesh depends on it"},
        {"transform",
         [] {
             GameObject* go = Node("Tee");
             DestroyObjectHighLevel(go->QueryComponentTransform());
             return go->QueryComponentTransform()->GetInstanceID();
         },
         "Can't destroy Transform component of 'Tee'. If you want to destroy the game object, please call 'Destroy' on the game "
         "object instead. Destroying the transform component is not allowed."},
        {"rect transform, even forced",
         [] {
             GameObject* go = Node("Panel");
             Add(*go, CLASS_ID(RectTransform));
             // Fetched after the add, because the RectTransform is now what the game object
             // reports as its transform. The class check that follows guards this, since a plain
             // Transform would yield to a forced call.
             Transform* rect = go->QueryComponentTransform();
             EXPECT_EQ(rect->GetClassID(), CLASS_ID(RectTransform));
             DestroyObjectHighLevel(rect, true);
             return rect->GetInstanceID();
         },
         "Can't destroy RectTransform component of 'Panel'. If you want to destroy the game object, please call 'Destroy' on the "
         "game object instead. Destroying the RectTransform component is not allowed."},
        {"game object while immediate destruction is disabled",
         [] {
             GameObject* go = Node("d2");
             SetDisableImmediateDestruction(true);
             DestroyObjectHighLevel(go);
             SetDisableImmediateDestruction(false);
             return go->GetInstanceID();
         },
         "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or "
         "OnValidate. You must use Destroy instead."},
        {"game object being destroyed",
         [] {
             GameObject* go = Node("g2");
             // Only the mark is set here; the game object remains intact, so the call below meets
             // an object that counts as dying but can still be asked for its ID.
             go->WillDestroyGameObject();
             DestroyObjectHighLevel(go);
             return go->GetInstanceID();
         },
         multiple},
        {"game object while it is deactivated",
         [] {
             RecordingComponent* rec;
             GameObject* go = Node("a2", nullptr, &rec);
             // The recorder sits on the game object it tries to destroy, so the request arrives
             // from inside that object's own deactivation.
             rec->onDeactivate = [&] { DestroyObjectHighLevel(go); };
             go->Deactivate(kNormalDeactivate);
             rec->onDeactivate = nullptr;
             return go->GetInstanceID();
         },
         busyGameObject},
        {"game object whose parent is deactivated",
         [] {
             RecordingComponent* rec;
             GameObject* parent = Node("p", nullptr, &rec);
             GameObject* child = Node("c", parent);
             // The parent's own components are deactivated after its
             // children's, so the child is no longer inside the pass.
             rec->onDeactivate = [&] { DestroyObjectHighLevel(child); };
             parent->Deactivate(kNormalDeactivate);
             rec->onDeactivate = nullptr;
             return child->GetInstanceID();
         },
         busyGameObject},
        {"asset bundle",
         [] {
             Object* bundle = Make(CLASS_ID(AssetBundle));
             // Forced on purpose: bundles are refused whatever the second argument says.
             DestroyObjectHighLevel(bundle, true);
             return bundle->GetInstanceID();
         },
         "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Opened anew for each case, before its setup runs. An error logged while building the
        // objects would therefore fail the case too, as would a second copy of the expected
        // message.
        LogCapture log;
        const int kept = c.run();
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{c.message});
        // Checked by ID as well as by message, since a call could log its refusal and still
        // destroy the object.
        EXPECT_TRUE(Alive(kept));
    }
}

// Asks CheckComponentRemovable without destroying anything. Removal is refused when another
// component on the game object requires the class and neither a remaining component nor the
// replacing class would meet that requirement. The bridge supplies the script side of the rule:
// each fake class lists what it requires, and base links let a derived class stand in for its
// base.
TEST_F(DestructionTest, DependencyRuleCountsComponentsOfTheSameKind)
{
    using Class = FakeScriptComponentBridge::Class;
    Class* collider = bridge.NativeClass(CLASS_ID(Collider));
    // These two base links are what allow a box or a sphere to meet a requirement for the plain
    // collider class.
    bridge.NativeClass(CLASS_ID(BoxCollider))->base = collider;
    bridge.NativeClass(CLASS_ID(SphereCollider))->base = collider;
    Class* needsBox = bridge.AddClass("NeedsBox");
    // The null entry comes first on purpose: it must be stepped over, not taken as the end of the
    // list, or the BoxCollider after it would not be protected.
    needsBox->required = {nullptr, bridge.NativeClass(CLASS_ID(BoxCollider))};
    Class* needsCollider = bridge.AddClass("NeedsCollider");
    needsCollider->required = {collider};
    Class* needsRenderer = bridge.AddClass("NeedsRenderer");
    needsRenderer->required = {bridge.NativeClass(CLASS_ID(MeshRenderer))};
    Class* helper = bridge.AddClass("Helper");
    Class* needsHelper = bridge.AddClass("NeedsHelper");
    needsHelper->required = {helper};
    for (Class* klass : {needsBox, needsCollider, needsRenderer, helper, needsHelper})
        bridge.AddScript(klass);

    // Adds a script together with what its class requires and the game object lacks. A script of
    // needsBox on a bare node brings its BoxCollider along, and needsHelper brings a Helper
    // script.
    auto script = [&](GameObject& go, Class* klass) {
        VelkaStr error;
        Component* added = AddComponentWithRequirements(go, CLASS_ID(MonoBehaviour), FakeScriptComponentBridge::Mono(klass), &error);
        EXPECT_NE(added, nullptr) << error;
        return added;
    };
    // Used where a case has to decide for itself which components exist, such as a second Camera
    // next to the first, or a collider in place before the script that requires one.
    auto direct = [](GameObject& go, int classID) {
        VelkaStr error;
        Component* added = AttachComponentDirectly(go, classID, nullptr, &error);
        EXPECT_NE(added, nullptr) << error;
        return added;
    };
    struct Case
    {
        const char* name;
        std::function<Component*(GameObject&)> build; // gives the component to remove
        // Class that will take the removed component's place, or -1 if nothing will. A box
        // required as a collider may go when this is SphereCollider, because the sphere will fill
        // the requirement.
        int replacingClassID;
        // Expected answer. When it is true the expected error is empty, when false it names the
        // dependents.
        bool removable;
        std::string error;
    };
    const Case cases[] = {
        {"native requirement",
         [&](GameObject& go) {
             Component* camera = Add(go, CLASS_ID(Camera));
             Add(go, CLASS_ID(FlareLayer));
             return camera;
         },
         -1, false, "Can't remove Camera because FlareLayer depends on it"},
        {"a second component of the class stays",
         [&](GameObject& go) {
             Component* camera = Add(go, CLASS_ID(Camera));
             Add(go, CLASS_ID(FlareLayer));
             // With two cameras present, taking the first away still leaves FlareLayer the one it
             // needs.
             direct(go, CLASS_ID(Camera));
             return camera;
         },
         -1, true, ""},
        {"script requirement",
         [&](GameObject& go) {
             script(go, needsBox);
             // The case never adds this collider itself; it came in with the script, and the
             // script now holds it in place.
             return go.QueryComponentExactTypeImplementation(CLASS_ID(BoxCollider));
         },
         -1, false, "Can't remove BoxCollider because NeedsBox (Script) depends on it"},
        {"another collider satisfies a script's collider requirement",
         [&](GameObject& go) {
             // Both colliders are attached before the script, so its requirement is already met
             // when it is added and the component count stays under the case's control.
             Component* box = direct(go, CLASS_ID(BoxCollider));
             direct(go, CLASS_ID(SphereCollider));
             script(go, needsCollider);
             return box;
         },
         -1, true, ""},
        {"the replacing class satisfies it",
         [&](GameObject& go) {
             Component* box = direct(go, CLASS_ID(BoxCollider));
             // The box is the only collider here, so without a replacing class this removal would
             // leave the script's requirement open.
             script(go, needsCollider);
             return box;
         },
         CLASS_ID(SphereCollider), true, ""},
        {"dependents joined in list order",
         [&](GameObject& go) {
             Component* renderer = Add(go, CLASS_ID(MeshRenderer));
             // TextMesh is added before the script, and the message must name them in that order,
             // separated by a comma.
             Add(go, CLASS_ID(TextMesh));
             script(go, needsRenderer);
             return renderer;
         },
         -1, false, "Can't remove MeshRenderer because TextMesh, NeedsRenderer (Script) depends on it"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* go = Node("host");
        Component* removed = c.build(*go);
        ASSERT_NE(removed, nullptr);
        // Starts with text in it, so the cases that allow the removal also prove that the check
        // empties the string instead of leaving an old reason behind.
        VelkaStr error = "left over";
        EXPECT_EQ(CheckComponentRemovable(*removed, c.replacingClassID, &error), c.removable);
        EXPECT_EQ(std::string(error.c_str()), c.error);
    }

    // The helper script found by its class: added first, so the needy one
    // comes after it in the list.
    GameObject* go = Node("scripts");
    // One call yields two scripts, since the required Helper is added before the script that asked
    // for it.
    script(*go, needsHelper);
    Component* helperComponent = nullptr;
    // Both scripts share the MonoBehaviour class ID, so the ID can't tell them apart. The script
    // class reported by the bridge can.
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (bridge.GetComponentScriptClass(go->GetComponentAtIndex(i)) == FakeScriptComponentBridge::Mono(helper))
            helperComponent = go->GetComponentPtrAtIndex(i);
    ASSERT_NE(helperComponent, nullptr);
    VelkaStr error;
    EXPECT_FALSE(CheckComponentRemovable(*helperComponent, -1, &error));
    EXPECT_EQ(error, "Can't remove Helper (Script) because NeedsHelper (Script) depends on it");
    // Scripts are shown by their class name with a "(Script)" suffix, native components by the
    // bare class name. The dependency messages use the same form.
    EXPECT_EQ(GetComponentDisplayName(helperComponent), "Helper (Script)");
    EXPECT_EQ(GetComponentDisplayName(go->QueryComponentTransform()), "Transform");

    // Not on a game object, or not in its list: refused without a reason.
    Component* loose = static_cast<Component*>(Make(CLASS_ID(MeshFilter)));
    // Here the old text must survive, unlike in the loop above, where an allowed removal clears
    // it. A caller that shows the string after a refusal has to allow for both.
    error = "untouched";
    EXPECT_FALSE(CheckComponentRemovable(*loose, -1, &error));
    EXPECT_EQ(error, "untouched");
    // It belongs to no game object, so destroying a host wouldn't take it along.
    DestroySingleObject(loose);
}

// Forcing overrides the dependency rule and the ban on destroying a plain Transform, which the
// refusal cases show for unforced calls. The RectTransform case there shows that the override has
// limits.
TEST_F(DestructionTest, ForcedAndPlainDestructionOfComponentsAndOtherObjects)
{
    GameObject* go = Node("host");
    Component* renderer = Add(*go, CLASS_ID(MeshRenderer));
    Add(*go, CLASS_ID(TextMesh));
    Transform* transform = go->QueryComponentTransform();
    // Read now, while both pointers are valid; the checks at the end go by ID.
    const int rendererID = renderer->GetInstanceID(), transformID = transform->GetInstanceID();
    Object* material = Make(CLASS_ID(Material));
    const int materialID = material->GetInstanceID();

    LogCapture log;
    DestroyObjectHighLevel(renderer, true);
    DestroyObjectHighLevel(transform, true);
    // An object that is neither a component nor a game object goes without being forced.
    DestroyObjectHighLevel(material);
    // Null is accepted and does nothing; the empty error list below covers this call too.
    DestroyObjectHighLevel(nullptr);
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    EXPECT_FALSE(Alive(rendererID));
    EXPECT_FALSE(Alive(transformID));
    EXPECT_FALSE(Alive(materialID));
    EXPECT_EQ(go->GetComponentIndex(renderer), -1);
    EXPECT_EQ(go->QueryComponentTransform(), nullptr);
    // The game object outlives its transform, so code that walks game objects can meet one whose
    // transform query gives null.
    EXPECT_TRUE(Alive(go->GetInstanceID()));
}

// A component is deactivated with operation 1, told, taken off its list and
// destroyed; a component without a game object is told and destroyed.
TEST_F(DestructionTest, ComponentStepsRunInOrder)
{
    RecordingComponent* rec;
    GameObject* go = Node("host", nullptr, &rec);
    // Drops what was written while the node was built, so the comparison starts with the destroy
    // call.
    g_Journal.clear();
    DestroyObjectHighLevel(rec);
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"deactivate host.r 1", "will-destroy host.r", "destroyed host.r"}));
    // The one left is the transform, which shows that the recorder was taken off the list and not
    // just destroyed.
    EXPECT_EQ(go->GetComponentCount(), 1);

    // An inactive game object's component is not deactivated.
    GameObject* inactive = Node("off", nullptr, &rec);
    // Writes its own deactivation entry, which is why the journal is cleared after this call and
    // not before it.
    inactive->Deactivate(kNormalDeactivate);
    g_Journal.clear();
    DestroyObjectHighLevel(rec);
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"will-destroy off.r", "destroyed off.r"}));

    auto* loose = static_cast<RecordingComponent*>(Make(12));
    // Node labels the recorders it creates, but this one is made on its own and needs a label for
    // its entries to be recognised.
    Label(*loose, "loose");
    g_Journal.clear();
    DestroyObjectHighLevel(loose);
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"will-destroy loose", "destroyed loose"}));
}

// A component that its own callbacks destroy ends the call quietly, at the
// step where it happened; one destroyed by another's callback is fine too.
TEST_F(DestructionTest, ComponentDestroyedDuringItsStepsStopsQuietly)
{
    struct Case
    {
        const char* name;
        // Chooses the hook that destroys the component: true for onDeactivate, false for
        // onWillDestroy.
        bool inDeactivate;
        // Ends at the step that destroyed the component. In the first case no will-destroy entry
        // follows, which shows that the call stopped instead of going on with a dead object.
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {"in its deactivation", true, {"deactivate host.r 1", "destroyed host.r"}},
        {"in its will-destroy call", false, {"deactivate host.r 1", "will-destroy host.r", "destroyed host.r"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingComponent* rec;
        GameObject* go = Node("host", nullptr, &rec);
        const int id = rec->GetInstanceID();
        // Destroys the component directly, not through the high-level call, so none of the
        // refusals can step in. The outer call has to notice by itself that its target is gone.
        auto destroySelf = [rec] { DestroySingleObject(rec); };
        if (c.inDeactivate)
            rec->onDeactivate = destroySelf;
        else
            rec->onWillDestroy = destroySelf;
        g_Journal.clear();
        LogCapture log;
        DestroyObjectHighLevel(rec);
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        EXPECT_EQ(g_Journal, c.journal);
        EXPECT_FALSE(Alive(id));
        // The transform alone is left, so a component that ends its own life this way doesn't stay
        // behind in the list.
        EXPECT_EQ(go->GetComponentCount(), 1);
    }

    // One component's will-destroy call destroys a sibling: both go.
    RecordingComponent* rec;
    GameObject* go = Node("pair", nullptr, &rec);
    Component* filter = Add(*go, CLASS_ID(MeshFilter));
    Label(*filter, "pair.filter");
    // Allowed because only the recorder is being destroyed and the game object carries no mark. If
    // the whole game object were going, the same request would be refused as a repeated
    // destruction.
    rec->onWillDestroy = [filter] { DestroyObjectHighLevel(filter); };
    g_Journal.clear();
    LogCapture log;
    DestroyObjectHighLevel(rec);
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    // The filter's destruction is nested inside the recorder's will-destroy step, so it finishes
    // first. The filter is not a recording component and writes no will-destroy entry.
    EXPECT_EQ(Without(g_Journal, "deactivate"),
              (std::vector<std::string>{"will-destroy pair.r", "destroyed pair.filter", "destroyed pair.r"}));
    EXPECT_EQ(go->GetComponentCount(), 1);
}

// Deactivation with operation 2 (children first), preparation depth first,
// then one batch in post-order: deepest components first, root last. The
// tree's parent stays and no longer lists it.
TEST_F(DestructionTest, TreeIsDeactivatedPreparedAndBatchedInPostOrder)
{
    // Both rounds expect the same journal: a running batch thread must not change the order in
    // which callbacks and destruction are seen.
    for (bool thread : {false, true})
    {
        SCOPED_TRACE(thread ? "batch thread" : "no batch thread");
        if (thread)
            StartBatchDeleteThread();
        GameObject* world = Node("W");
        GameObject* root = Node("R", world);
        GameObject* a = Node("A", root);
        Node("A1", a);
        Node("B", root);
        std::vector<int> ids;
        for (const auto& entry : g_IDLabels)
            if (entry.second[0] != 'W')
                ids.push_back(entry.first);

        g_Journal.clear();
        LogCapture log;
        DestroyObjectHighLevel(root);
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        // For one node, the game object's entry comes before its component's will-destroy entry,
        // while in the batch its components go before the game object itself. A1 shows this:
        // "go-destroyed A1", "will-destroy A1.r", then "destroyed A1.t", "destroyed A1.r",
        // "destroyed A1". Entries starting with "mask" are filtered out, so their place in the
        // order isn't tested.
        EXPECT_EQ(
            Without(g_Journal, "mask"),
            (std::vector<std::string>{
                "deactivate A1.r 2", "deactivate A.r 2", "deactivate B.r 2", "deactivate R.r 2",  "go-destroyed R", "will-destroy R.r",
                "go-destroyed A",    "will-destroy A.r", "go-destroyed A1",  "will-destroy A1.r", "go-destroyed B", "will-destroy B.r",
                "destroyed A1.t",    "destroyed A1.r",   "destroyed A1",     "destroyed A.t",     "destroyed A.r",  "destroyed A",
                "destroyed B.t",     "destroyed B.r",    "destroyed B",      "destroyed R.t",     "destroyed R.r",  "destroyed R",
            }));
        // Checked while the batch thread may still be running: the IDs must be dead as soon as the
        // destroy call returns, not once the thread has caught up.
        for (int id : ids)
            EXPECT_FALSE(Alive(id)) << g_IDLabels[id];
        EXPECT_EQ(world->QueryComponentTransform()->GetChildrenCount(), 0);
        if (thread)
        {
            // Stopped before asking for pending work, so the check shows that stopping leaves no
            // batch behind. It also returns the next round or test to a state without the thread.
            StopBatchDeleteThread();
            EXPECT_FALSE(HasPendingBatchDeletes());
        }
        DestroyObjectHighLevel(world);
        // Otherwise the second round would also collect the IDs of the first round's tree.
        g_IDLabels.clear();
    }
}

TEST_F(DestructionTest, PersistentObjectsOfATreeAreForgottenFromTheirFile)
{
    FakePersistentManager persistent;
    GameObject* root = Node("R");
    RecordingComponent* rec;
    GameObject* child = Node("C", root, &rec);
    // Only these three are marked. The transforms and the root's own recorder are not, and none of
    // them may show up in the manager's list.
    for (Object* object : {static_cast<Object*>(root), static_cast<Object*>(child), static_cast<Object*>(rec)})
        ObjectTestAccess::SetIsPersistent(*object, true);
    const int rootID = root->GetInstanceID(), childID = child->GetInstanceID(), recID = rec->GetInstanceID();
    DestroyObjectHighLevel(root);
    // Follows the batch order: the child's component, the child, then the root. Each must be
    // dropped with the mode that removes it from its file.
    EXPECT_EQ(persistent.unpersisted, (std::vector<std::pair<int, UnpersistMode>>{
                                          {recID, kDestroyFromFile}, {childID, kDestroyFromFile}, {rootID, kDestroyFromFile}}));
}

// Destroying again from a destroy callback is refused with the
// multiple-destruction message; the tree still goes once.
TEST_F(DestructionTest, DestroyingAgainFromADestroyCallback)
{
    RecordingComponent* rec;
    GameObject* root = Node("R", nullptr, &rec);
    RecordingComponent* childRecorder;
    GameObject* child = Node("C", root, &childRecorder);
    Component* childFilter = Add(*child, CLASS_ID(MeshFilter));
    const int rootID = root->GetInstanceID();
    // Counts runs of the root recorder's hook. A nested call that started the destruction over
    // would raise it above 1.
    int calls = 0;
    rec->onWillDestroy = [&] {
        // The root is already marked when its recorder is told, so both this call and the next are
        // turned away and the outer destruction carries on.
        DestroyObjectHighLevel(root);
        DestroyObjectHighLevel(rec);
        ++calls;
    };
    // A game object is marked before its components are told, so they are
    // refused one by one too.
    childRecorder->onWillDestroy = [&] { DestroyObjectHighLevel(childFilter); };
    LogCapture log;
    DestroyObjectHighLevel(root);
    const std::string multiple =
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
    // Two come from the root recorder's hook, for the root and for the recorder itself, and the
    // third from the child's hook for its filter.
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{multiple, multiple, multiple}));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Alive(rootID));
}

// A descendant inside an activation pass is neither prepared nor destroyed:
// it stays alive with everything under it, cut off from the destroyed part.
TEST_F(DestructionTest, DescendantBeingDeactivatedSurvivesItsAncestor)
{
    GameObject* root = Node("R");
    RecordingComponent* busyRecorder;
    GameObject* busy = Node("Busy", root, &busyRecorder);
    GameObject* under = Node("Under", busy);
    // A sibling outside the activation pass, there to show that one busy branch doesn't save the
    // rest of the tree.
    GameObject* other = Node("Other", root);
    const int rootID = root->GetInstanceID(), otherID = other->GetInstanceID();
    // Called while Busy is in the middle of its own pass, so destroying the root reaches a
    // descendant that can't be touched yet.
    busyRecorder->onDeactivate = [&] { DestroyObjectHighLevel(root); };

    LogCapture log;
    busy->Deactivate(kNormalDeactivate);
    const std::string busyText = "Cannot destroy GameObject while it is being activated or deactivated.";
    // The first message comes from the root's deactivation reaching Busy while its own pass is
    // still running; the refusal text then follows twice. The list is compared exactly, so a
    // change in how often Busy is visited shows up here.
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"GameObject is already being activated or deactivated.", busyText, busyText}));
    EXPECT_FALSE(Alive(rootID));
    EXPECT_FALSE(Alive(otherID));
    EXPECT_TRUE(Alive(busy->GetInstanceID()));
    EXPECT_TRUE(Alive(under->GetInstanceID()));
    // Busy must not keep a destroying mark, or later attempts to destroy it would be refused as
    // repeated ones.
    EXPECT_FALSE(busy->IsDestroying());
    // Its former parent is dead, so the link has to be null and not point at a destroyed
    // transform. The link between Busy and Under stays as it was.
    EXPECT_EQ(busy->QueryComponentTransform()->GetParent(), nullptr);
    EXPECT_EQ(under->QueryComponentTransform()->GetParent(), busy->QueryComponentTransform());
}
