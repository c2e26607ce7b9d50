// What a pass calls when the lists changed in ways it only learns of
// afterwards: many removals between two passes (more than are remembered one
// by one), many removals during one pass, and behaviours deleted while still
// linked, between passes and during one.
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"

#include <algorithm>

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
using Light = TestBehaviour<108>;

class BehaviourPassCopyTest : public SceneTest
{
protected:
    Light* NewBehaviour(GameObject& go, const std::string& label)
    {
        Light* behaviour = static_cast<Light*>(Object::Produce(CLASS_ID(Light), 0, kMemBaseObject, kObjectCreationLocked));
        g_Labels[behaviour] = label;
        go.AddComponentInternal(behaviour);
        m_Behaviours.push_back(behaviour);
        return behaviour;
    }
    // The behaviours not deleted yet, then the game object.
    void DestroyAll(GameObject* go)
    {
        for (Light* behaviour : m_Behaviours)
            if (behaviour != nullptr)
                DestroySingleObject(behaviour);
        m_Behaviours.clear();
        DestroySingleObject(go);
    }
    void Deleted(Light* behaviour) { std::replace(m_Behaviours.begin(), m_Behaviours.end(), behaviour, (Light*)nullptr); }
    static std::vector<std::string> Updates()
    {
        g_Journal.clear();
        GetUpdateManager().Update();
        std::vector<std::string> updates;
        for (const std::string& line : g_Journal)
            if (line.rfind("update ", 0) == 0)
                updates.push_back(line);
        return updates;
    }

    std::vector<Light*> m_Behaviours;
};

TEST_F(BehaviourPassCopyTest, ManyRemovalsBetweenPassesKeepTheOrderOfTheLists)
{
    for (int toggles : {1, 3000})
    {
        SCOPED_TRACE(toggles);
        GameObject* go = NewGameObject("go");
        Light* a = NewBehaviour(*go, "a");
        Light* b = NewBehaviour(*go, "b");
        NewBehaviour(*go, "c");
        Updates();
        for (int i = 0; i < toggles; ++i)
        {
            b->SetEnabled(false);
            b->SetEnabled(true);
        }
        a->SetEnabled(false);
        EXPECT_EQ(Updates(), (std::vector<std::string>{"update c", "update b"}));
        a->SetEnabled(true);
        EXPECT_EQ(Updates(), (std::vector<std::string>{"update c", "update b", "update a"}));
        DestroyAll(go);
    }
}

TEST_F(BehaviourPassCopyTest, ManyRemovalsDuringAPassAreAllSkipped)
{
    // Few removals and many: both are skipped, and nothing else is.
    for (int removed : {3, 40})
    {
        SCOPED_TRACE(removed);
        GameObject* go = NewGameObject("go");
        Light* first = NewBehaviour(*go, "first");
        std::vector<Light*> middle;
        for (int i = 0; i < removed; ++i)
            middle.push_back(NewBehaviour(*go, "m" + std::to_string(i)));
        NewBehaviour(*go, "last");
        Updates();
        first->onUpdate = [&] {
            // Every other one from the far end, then the rest.
            for (size_t i = middle.size(); i-- > 0;)
                if (i % 2 == 1)
                    middle[i]->SetEnabled(false);
            for (size_t i = 0; i < middle.size(); i += 2)
                middle[i]->SetEnabled(false);
        };
        EXPECT_EQ(Updates(), (std::vector<std::string>{"update first", "update last"}));
        first->onUpdate = nullptr;
        EXPECT_EQ(Updates(), (std::vector<std::string>{"update first", "update last"}));
        DestroyAll(go);
    }
}

TEST_F(BehaviourPassCopyTest, DeletedWhileLinkedIsNeverCalledAgain)
{
    GameObject* go = NewGameObject("go");
    Light* a = NewBehaviour(*go, "a");
    Light* b = NewBehaviour(*go, "b");
    Light* c = NewBehaviour(*go, "c");
    NewBehaviour(*go, "d");
    Updates();
    // Between passes.
    DestroySingleObject(b);
    Deleted(b);
    EXPECT_EQ(Updates(), (std::vector<std::string>{"update a", "update c", "update d"}));
    // During a pass, after its own call: the pass goes on to the next one.
    c->onUpdate = [&] {
        Deleted(c);
        DestroySingleObject(c);
    };
    EXPECT_EQ(Updates(), (std::vector<std::string>{"update a", "update c", "update d"}));
    EXPECT_EQ(Updates(), (std::vector<std::string>{"update a", "update d"}));
    // A new behaviour made after the deletions joins at the end.
    a->onUpdate = [&] { NewBehaviour(*go, "e"); };
    EXPECT_EQ(Updates(), (std::vector<std::string>{"update a", "update d"}));
    a->onUpdate = nullptr;
    EXPECT_EQ(Updates(), (std::vector<std::string>{"update a", "update d", "update e"}));
    DestroyAll(go);
}
} // namespace
