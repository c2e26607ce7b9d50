/*
 * Tests an object's event listeners, above all what happens when the list changes while an event
 * is running. Record serves as the callback: it logs the listener's name and the event code, then
 * removes, adds or raises whatever its Listener data asks for. The tests set up that data, invoke
 * an event and compare the shared log, often followed by a second event that shows which listeners
 * are left.
 */
#include <string>

#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"

namespace
{
struct Listener;
std::vector<std::string> s_Log;

// A listener's user data: its name and what it does when called.
struct Listener
{
    std::string name;
    // Has to be set whenever removeWho is, because Record calls through it without a check.
    Object* removeFrom = nullptr;
    Listener* removeWho = nullptr;
    Listener* addWho = nullptr;
    // A negative value means no nested event; 0 is a valid code.
    int raiseNested = -1;
};

void Record(void* userData, Object* sender, int code)
{
    Listener* self = static_cast<Listener*>(userData);
    // Logging comes before the side effects, so the log keeps the order in which listeners were
    // entered, even when one raises a nested event.
    s_Log.push_back(self->name + ":" + std::to_string(code));
    if (self->removeWho)
        self->removeFrom->RemoveEvent(&Record, self->removeWho);
    if (self->addWho)
        sender->AddEvent(&Record, self->addWho);
    if (self->raiseNested >= 0)
    {
        const int nestedCode = self->raiseNested;
        // Cleared before the nested call, which reaches this listener again and would otherwise
        // raise the event without end.
        self->raiseNested = -1;
        sender->InvokeEvent(nestedCode);
    }
}

void Other(void*, Object*, int) { s_Log.push_back("other"); }

class ObjectEventsTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        // The log is a global shared by all tests, so entries from an earlier one have to go.
        s_Log.clear();
        object = Make(1);
    }
    Object* object = nullptr;
    // Members, so that they outlive the object's destruction in TearDown.
    Listener a{"A"}, b{"B"}, c{"C"}, late{"Late"};
};
}

TEST_F(ObjectEventsTest, NewestListenerFirst)
{
    object->AddEvent(&Record, &a);
    object->AddEvent(&Record, &b);
    object->AddEvent(&Record, &c);
    object->InvokeEvent(1);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"C:1", "B:1", "A:1"}));
}

TEST_F(ObjectEventsTest, MatchingNeedsBothCallbackAndUserData)
{
    object->AddEvent(&Record, &a);
    // Adding the same pair twice keeps two entries; each RemoveEvent below takes away one.
    object->AddEvent(&Record, &a);
    object->AddEvent(&Other, &a);
    EXPECT_TRUE(object->HasEvent(&Record, &a));
    EXPECT_FALSE(object->HasEvent(&Record, nullptr));
    EXPECT_FALSE(object->HasEvent(&Other, nullptr));

    object->RemoveEvent(&Record, &a);     // removes one of the two
    object->RemoveEvent(&Other, nullptr); // no match: nothing happens
    object->InvokeEvent(0);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"other", "A:0"}));
    object->RemoveEvent(&Record, &a);
    EXPECT_FALSE(object->HasEvent(&Record, &a));
    EXPECT_TRUE(object->HasEvent(&Other, &a));
}

TEST_F(ObjectEventsTest, RemovalDuringInvocation)
{
    struct Case
    {
        const char* what;
        int remover; // index of the listener that removes
        int removed; // index of the listener it removes
        // first is the log of the event in which the removal happens, second that of the event
        // after it.
        std::vector<std::string> first, second;
    };
    // Listeners are added 0, 1, 2 and so run 2, 1, 0.
    const Case cases[] = {
        {"itself", 1, 1, {"L2:3", "L1:3", "L0:3"}, {"L2:3", "L0:3"}},
        {"the next one", 2, 1, {"L2:3", "L0:3"}, {"L2:3", "L0:3"}},
        {"the last one", 2, 0, {"L2:3", "L1:3"}, {"L2:3", "L1:3"}},
        {"one already called", 0, 2, {"L2:3", "L1:3", "L0:3"}, {"L1:3", "L0:3"}},
    };
    // In "the next one", L2 runs first and removes L1, which is then skipped in the same event:
    // L2, L0. In "one already called", L0 removes L2 too late for the running event, so L2 is
    // missing only from the second log.
    for (const Case& testCase : cases)
    {
        Object* target = Make(1);
        Listener listeners[3] = {{"L0"}, {"L1"}, {"L2"}};
        for (Listener& l : listeners)
            target->AddEvent(&Record, &l);
        listeners[testCase.remover].removeFrom = target;
        listeners[testCase.remover].removeWho = &listeners[testCase.removed];

        s_Log.clear();
        target->InvokeEvent(3);
        EXPECT_EQ(s_Log, testCase.first) << testCase.what;
        EXPECT_FALSE(target->HasEvent(&Record, &listeners[testCase.removed])) << testCase.what;

        // With the removal switched off, the second event shows just the list that the first one
        // left.
        listeners[testCase.remover].removeWho = nullptr;
        s_Log.clear();
        target->InvokeEvent(3);
        EXPECT_EQ(s_Log, testCase.second) << testCase.what;
        // The listeners end with this iteration, so the object that points to them is destroyed
        // first.
        DestroySingleObject(target);
    }
}

TEST_F(ObjectEventsTest, RemovalInsideANestedInvocation)
{
    object->AddEvent(&Record, &a);
    object->AddEvent(&Record, &b);
    // B raises event 1 from inside event 0; inside that, A removes B.
    b.raiseNested = 1;
    a.removeFrom = object;
    a.removeWho = &b;
    // B logs 0 and raises 1, which starts again at B and then reaches A. A removes B while B's
    // outer call is still running, and the outer event must still go on to A, giving A:0. A's
    // second attempt to remove B finds no match.
    object->InvokeEvent(0);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"B:0", "B:1", "A:1", "A:0"}));
    a.removeWho = nullptr;
    s_Log.clear();
    object->InvokeEvent(2);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"A:2"}));
}

TEST_F(ObjectEventsTest, ListenerAddedDuringInvocationWaitsForTheNextOne)
{
    // The newest listener runs first, so late goes ahead of A, a place the running event has
    // already passed. It is called from the next event on, before A.
    a.addWho = &late;
    object->AddEvent(&Record, &a);
    object->InvokeEvent(0);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"A:0"}));
    // Reset so that the second event does not add late once more.
    a.addWho = nullptr;
    s_Log.clear();
    object->InvokeEvent(0);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"Late:0", "A:0"}));
}
