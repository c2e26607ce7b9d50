/*
 * Tests how a behaviour is stored, when it belongs to the update manager, and whom an update pass
 * calls. The tests drive behaviours through SetEnabled, activation and deletion, and read the
 * results from the shared journal, where "add", "remove" and "update" lines appear in the order
 * they happened. That journal is global, so it is cleared before each step or pass that is
 * compared. New behaviours wait as pending until a pass takes them in, which is why several tests
 * run one pass before the one they check.
 */
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"

#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
using Light = TestBehaviour<108>;

class BehaviourTest : public SceneTest
{
protected:
    // Label and queue index are set before the behaviour is attached, because attaching to an
    // active game object adds it to the manager at once, and that step needs both.
    Light* NewBehaviour(GameObject& go, const char* label, int queueIndex = -1)
    {
        Light* behaviour = static_cast<Light*>(Object::Produce(CLASS_ID(Light), 0, kMemBaseObject, kObjectCreationLocked));
        g_Labels[behaviour] = label;
        behaviour->queueIndex = queueIndex;
        go.AddComponentInternal(behaviour);
        return behaviour;
    }
    // Clears the journal and runs one update, so the result holds what that pass did and no "add"
    // lines from the setup.
    static std::vector<std::string> Pass()
    {
        g_Journal.clear();
        GetUpdateManager().Update();
        return g_Journal;
    }
};
} // namespace

// Writes a disabled behaviour and reads it back in two ways, by the type tree and straight from
// the bytes, with and without swapping.
TEST_F(BehaviourTest, EnabledRoundTripsWithAndWithoutATypeTree)
{
    GameObject* go = NewGameObject("go");
    Light* source = NewBehaviour(*go, "source");
    // New behaviours start enabled, so false is the value that proves the flag was read.
    source->SetEnabled(false);
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        SerializedFixture fixture;
        // Cast to the base class, so that the fixture holds Behaviour's own fields and the root
        // type is "Behaviour".
        MakeFixture(*static_cast<Behaviour*>(source), fixture, swap);
        const TypeTreeIterator root = fixture.tree.Root();
        EXPECT_STREQ(root.Type(), "Behaviour");
        EXPECT_STREQ(root.Name(), "Base");
        TypeTreeIterator owner = root.Children();
        EXPECT_STREQ(owner.Name(), "m_GameObject");
        TypeTreeIterator enabled = owner.Next();
        // The checks below read the node, so the test must stop here if the field is missing.
        ASSERT_FALSE(enabled.IsNull());
        EXPECT_STREQ(enabled.Name(), "m_Enabled");
        EXPECT_STREQ(enabled.Type(), "UInt8");
        EXPECT_EQ(enabled.GetNode().m_ByteSize, 1);
        // The alignment flag explains the size below: 12 bytes of owner and 1 of flag make 13,
        // padded to 16.
        EXPECT_EQ(enabled.GetNode().m_MetaFlag, 0x101u | kAlignAfterField);
        // Owner (4 + 8 bytes), the flag, padding to 4.
        EXPECT_EQ(fixture.data.size(), 16u);

        Light* viaTree = static_cast<Light*>(Object::Produce(CLASS_ID(Light), 0, kMemBaseObject, kObjectCreationLocked));
        SafeReadFixture(*static_cast<Behaviour*>(viaTree), fixture);
        EXPECT_FALSE(viaTree->GetEnabled());
        Light* streamed = static_cast<Light*>(Object::Produce(CLASS_ID(Light), 0, kMemBaseObject, kObjectCreationLocked));
        // The returned count must equal the full size, which shows that the padding after the flag
        // was consumed too.
        EXPECT_EQ(ReadFromBytes(*static_cast<Behaviour*>(streamed), fixture.data, swap), fixture.data.size());
        EXPECT_FALSE(streamed->GetEnabled());
        // The copies name go as their owner without being in its list, so
        // they go before it does.
        DestroySingleObject(viaTree);
        DestroySingleObject(streamed);
    }
}

// Walks one behaviour through its states. It is in the manager while it is both enabled and
// active, and a step that changes nothing must journal nothing.
TEST_F(BehaviourTest, AddedExactlyWhileEnabledAndActive)
{
    GameObject* go = NewGameObject("go", false);
    Light* light = NewBehaviour(*go, "light");
    // The enabled flag is independent of membership: on an inactive object it is true while the
    // behaviour is not added.
    EXPECT_TRUE(light->GetEnabled());
    EXPECT_FALSE(light->IsAddedToManager());

    // The steps share one behaviour and start from the state the previous one left, so their order
    // cannot be changed freely.
    struct Step
    {
        const char* what;
        std::function<void()> run;
        bool added;
        // Empty means that no add or remove took place, which catches repeated calls that the
        // added flag would not show.
        std::vector<std::string> journal;
    } steps[] = {
        {"disable while inactive", [&] { light->SetEnabled(false); }, false, {}},
        {"enable while inactive", [&] { light->SetEnabled(true); }, false, {}},
        {"activate", [&] { go->Activate(); }, true, {"add light"}},
        {"enable again", [&] { light->SetEnabled(true); }, true, {}},
        {"disable", [&] { light->SetEnabled(false); }, false, {"remove light"}},
        {"deactivate while disabled", [&] { go->Deactivate(kNormalDeactivate); }, false, {}},
        {"enable while inactive", [&] { light->SetEnabled(true); }, false, {}},
        {"state given as active", [&] { light->UpdateEnabledState(true); }, true, {"add light"}},
        // The flag disagrees with the game object; an equal value changes nothing.
        {"enable with the current value", [&] { light->SetEnabled(true); }, true, {}},
        {"state given as inactive", [&] { light->UpdateEnabledState(false); }, false, {"remove light"}},
        {"deactivate when not added", [&] { light->Deactivate(kNormalDeactivate); }, false, {}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        g_Journal.clear();
        step.run();
        EXPECT_EQ(light->IsAddedToManager(), step.added);
        EXPECT_EQ(g_Journal, step.journal);
    }
}

// Lower queue indices run first, and equal ones keep the order in which they were added. Added as
// 100, 0, -1, 0, they run as native (-1), script (0), script2 (0), late (100).
TEST_F(BehaviourTest, PassesRunByQueueIndexThenByTheOrderOfAdding)
{
    GameObject* go = NewGameObject("go");
    NewBehaviour(*go, "late", 100);
    NewBehaviour(*go, "script", 0);
    NewBehaviour(*go, "native", -1);
    NewBehaviour(*go, "script2", 0);
    const std::vector<std::string> expected{"update native", "update script", "update script2", "update late"};
    EXPECT_EQ(Pass(), expected);
    // A second pass must give the same order, so running the list must not disturb it.
    EXPECT_EQ(Pass(), expected);
}

// Changes the list while a pass is walking it. A removed behaviour is not called any more, and one
// that is added again waits for the next pass.
TEST_F(BehaviourTest, ChangesDuringAPass)
{
    struct Case
    {
        const char* what;
        // Run by "a" during its update; b and c come after it.
        std::function<void(Light& a, Light& b, Light& c)> duringA;
        // "first" is the journal of the pass in which a makes the change, "second" that of the
        // following pass, with the add and remove lines included.
        std::vector<std::string> first, second;
    } cases[] = {
        {"disable one not yet called",
         [](Light&, Light& b, Light&) { b.SetEnabled(false); },
         {"update a", "remove b", "update c"},
         {"update a", "update c"}},
        {"disable one already called",
         [](Light& a, Light&, Light&) { a.SetEnabled(false); },
         {"update a", "remove a", "update b", "update c"},
         {"update b", "update c"}},
        {"re-enable itself",
         [](Light& a, Light&, Light&) {
             a.SetEnabled(false);
             // Enabling again links a behaviour at the end, so the next pass runs b, c, a.
             a.SetEnabled(true);
         },
         {"update a", "remove a", "add a", "update b", "update c"},
         {"update b", "update c", "update a"}},
        {"re-enable one not yet called",
         [](Light&, Light& b, Light&) {
             b.SetEnabled(false);
             // b loses its turn in the current pass even though it is enabled again before the
             // pass reaches it.
             b.SetEnabled(true);
         },
         {"update a", "remove b", "add b", "update c"},
         {"update a", "update c", "update b"}},
        {"disable the one after the next",
         [](Light&, Light&, Light& c) { c.SetEnabled(false); },
         {"update a", "remove c", "update b"},
         {"update a", "update b"}},
        {"disable all still waiting",
         [](Light&, Light& b, Light& c) {
             // c goes first and then b, the very next in line, so the pass has to cope with losing
             // its next entry after the one behind it.
             c.SetEnabled(false);
             b.SetEnabled(false);
         },
         {"update a", "remove c", "remove b"},
         {"update a"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject* go = NewGameObject("go");
        Light* a = NewBehaviour(*go, "a");
        Light* b = NewBehaviour(*go, "b");
        Light* cc = NewBehaviour(*go, "c");
        // Takes the three out of the pending state, so that the next pass starts with a, b, c in
        // its list.
        Pass();
        // Limits the change to one pass. Without it the second pass would repeat the change and
        // its journal would differ.
        bool once = true;
        a->onUpdate = [&] {
            if (once)
                c.duringA(*a, *b, *cc);
            once = false;
        };
        EXPECT_EQ(Pass(), c.first);
        EXPECT_EQ(Pass(), c.second);
        // Deleting the game object this way leaves its behaviours alive, so they are deleted one
        // by one below. Otherwise the next case would find them in its passes.
        DestroySingleObject(go);
        for (Light* behaviour : {a, b, cc})
            DestroySingleObject(behaviour);
    }

    // One enabled during a pass first runs in the next.
    GameObject* go = NewGameObject("go");
    Light* a = NewBehaviour(*go, "a");
    Light* late = NewBehaviour(*go, "late");
    late->SetEnabled(false);
    Pass();
    a->onUpdate = [&] { late->SetEnabled(true); };
    // The "add" line shows that late joined during the pass; no "update late" may follow it yet.
    EXPECT_EQ(Pass(), (std::vector<std::string>{"update a", "add late"}));
    a->onUpdate = nullptr;
    EXPECT_EQ(Pass(), (std::vector<std::string>{"update a", "update late"}));

    // A behaviour destroyed during the pass before its turn is not called.
    Light* victim = NewBehaviour(*go, "victim");
    // Makes victim a regular member of the list, so that its deletion hits an entry the pass was
    // about to reach.
    Pass();
    a->onUpdate = [&] {
        a->onUpdate = nullptr;
        DestroySingleObject(victim);
    };
    EXPECT_EQ(Pass(), (std::vector<std::string>{"update a", "update late"}));
}

// Shuts the managers down while behaviours are still linked to them, one from a finished pass and
// one still pending.
TEST_F(BehaviourTest, DeletingTheManagersUnlinksWhatIsStillLinked)
{
    GameObject* go = NewGameObject("go");
    Light* running = NewBehaviour(*go, "running");
    Light* waiting = NewBehaviour(*go, "waiting");
    Pass();
    // Leaving and joining again makes the behaviour pending, so both kinds of list have an entry
    // when the cleanup runs.
    waiting->SetEnabled(false);
    waiting->SetEnabled(true); // pending again
    // Without these two checks the ones after the cleanup could pass for nodes that had not been
    // linked at all.
    ASSERT_TRUE(running->Node().IsInList());
    ASSERT_TRUE(waiting->Node().IsInList());

    Behaviour::CleanupClass();
    EXPECT_FALSE(running->Node().IsInList());
    EXPECT_FALSE(waiting->Node().IsInList());
    // Destroying them afterwards touches no freed list head.
    DestroySingleObject(running);
    DestroySingleObject(waiting);
    // Puts the managers back for the tests that run afterwards in the same process.
    Behaviour::InitializeClass();
}
