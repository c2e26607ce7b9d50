// Component queries and messages by name on real Mono, over a hierarchy made
// in code: the test game's "Queries" scripts run each named case and answer
// with a text (queries) or log a journal (messages). Also the Transform, Time
// and Application bindings the scripts use.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/ComponentQueries.h"
#include "Runtime/Mono/GameplayBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ObjectBindings.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingThunks.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"

using Velka::GameObject;

namespace
{
using Strings = std::vector<std::string>;

// Looks the class up by name in the "Queries" namespace. A missing class is reported as a failure
// but does not stop the test, so a caller can go on with null.
MonoClass* QueryClass(const char* name)
{
    MonoClass* klass = GetMonoManager().GetMonoClass(name, "Queries");
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

// Builds game objects in code and drives scripts against them. Make records what it creates, Add
// puts script components on, Drive asks a static C# method for a text, and Find turns the names
// used in the case tables back into objects.
class ComponentQueryTests : public ScriptComponentFixture
{
protected:

    // Creates a game object and optionally puts it under a parent. The default SetParent keeps the
    // world pose, so a child made under a moved or turned parent gets a local pose that cancels
    // the parent's.
    GameObject* Make(const char* name, GameObject* parent = nullptr)
    {
        GameObject* go = ScriptComponentTest::NewGameObject(name);
        // The instance ID is kept, not the pointer, because scripts may destroy the object during
        // a test. Find can then look the ID up again and get null where a stored pointer would
        // dangle.
        m_Made.push_back(go->GetInstanceID());
        if (parent != nullptr)
            go->QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
        return go;
    }

    // Adds a script component by its class name in "Queries". Components stay in the order of the
    // Add calls, and many expected texts depend on that order.
    MonoBehaviour* Add(GameObject& go, const char* className)
    {
        MonoClass* klass = QueryClass(className);
        // A component needs a MonoScript for its class. One is created on first use and found
        // again by later calls, so adding the same class twice does not register it twice.
        if (GetMonoManager().GetMonoScriptManager().FindRuntimeScript(klass) == nullptr)
            CreateMonoScriptForClass(klass);
        VelkaStr error;
        // The class ID names MonoBehaviour in general and klass picks the actual script. If the
        // component is refused, the reason in error becomes the failure text.
        Velka::Component* added = AddComponentWithRequirements(go, CLASS_ID(MonoBehaviour), klass, &error);
        EXPECT_NE(added, nullptr) << error.c_str();
        return ToMonoBehaviour(added);
    }

    // Calls Driver.<method>(target, what) and gives back its answer.
    std::string Drive(const char* method, GameObject* target, const char* what)
    {
        // The lookup asks for a static method with exactly two parameters, matching the two
        // arguments added below. Arguments are pushed in declaration order: target first, then the
        // text.
        const ScriptingMethodMono found = FindScriptingMethod(QueryClass("Driver"), method, 2, kScriptingStaticMethodsOnly);
        EXPECT_FALSE(found.IsNull()) << method;
        ScriptingInvocation invocation(found);
        // A null target is passed on as a C# null, since there is no object to make a wrapper for.
        invocation.AddObject(target != nullptr ? Scripting::ScriptingWrapperFor(target) : nullptr);
        invocation.AddString(what);
        MonoObject* exception = nullptr;
        MonoObject* result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << what;
        // "(none)" marks a missing result, either after an exception or when the method returned
        // null. It differs from the text "null", which the scripts answer when a query finds
        // nothing.
        return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : "(none)";
    }

    // Returns the first living object with this name, in the order of creation. Destroyed ones are
    // passed over because their ID no longer leads to a pointer. The name is compared as it is
    // now, so a renamed object is no longer found under its old one.
    GameObject* Find(const char* name)
    {
        for (int id : m_Made)
            if (GameObject* go = dynamic_cast<GameObject*>(Object::IDToPointer(id)); go != nullptr && std::strcmp(go->GetName(), name) == 0)
                return go;
        return nullptr;
    }

    // root (Marker, SubMarker) and its children, depth-first:
    //   a (Marker) > a1 (SubMarker); b inactive (Marker) > b1 (Other, Marker);
    //   c (Other, Marker) > c1 (Marker)
    void MakeHierarchy()
    {
        // Marker goes on before SubMarker, so a query for Marker can show that the first match in
        // component order wins and that both components count as Marker.
        root = Make("root");
        Add(*root, "Marker");
        Add(*root, "SubMarker");
        GameObject* a = Make("a", root);
        Add(*a, "Marker");
        Add(*Make("a1", a), "SubMarker");
        b = Make("b", root);
        Add(*b, "Marker");
        b1 = Make("b1", b);
        Add(*b1, "Other");
        Add(*b1, "Marker");
        GameObject* c = Make("c", root);
        Add(*c, "Other");
        Add(*c, "Marker");
        c1 = Make("c1", c);
        Add(*c1, "Marker");
        // Only b's own flag is cleared. b1 becomes inactive through its parent, which lets the b1
        // rows check the state inherited from above and not just an object's own flag.
        b->SetSelfActive(false);
    }

    // Set by MakeHierarchy and null in tests that build their own objects. The tables refer to
    // objects by name through Find instead.
    GameObject* root = nullptr;
    GameObject* b = nullptr;
    GameObject* b1 = nullptr;
    GameObject* c1 = nullptr;
};

// One row of a table: the name of the object to start from, the case the script should run, and
// the whole text it must answer. In tables whose cases change objects, later rows build on what
// earlier ones left.
struct QueryCase
{
    const char* start;
    const char* what;
    const char* expected;
};

TEST_F(ComponentQueryTests, QueriesByTypeOverTheHierarchy)
{
    MakeHierarchy();
    // Answers read object/Class, joined by commas, and array answers start with the array's
    // element type. For example, GetComponentInChildren<Other> from root skips the inactive b and
    // gives c/Other, but with true it gives b1/Other, because b's subtree comes before c.
    const QueryCase cases[] = {
        // First in component order; a derived script class does not shadow its base.
        {"root", "GetComponent<Marker>", "root/Marker"},
        {"root", "GetComponent<IMarked>", "root/Marker"},
        {"root", "GetComponent<SubMarker>", "root/SubMarker"},
        // Class 114 is sealed: the exact rule takes any script component.
        {"root", "GetComponent<MonoBehaviour>", "root/Marker"},
        {"root", "GetComponent<Behaviour>", "root/Marker"},
        {"root", "GetComponent<Component>", "root/Transform"},
        {"root", "GetComponent(Transform)", "root/Transform"},
        {"root", "transform.GetComponent<SubMarker>", "root/SubMarker"},
        {"root", "GetComponent<Other>", "null"},
        {"root", "GetComponent(string)", "null"},
        {"root", "GetComponent(null)", "ArgumentException: Type cannot be null."},
        {"b", "GetComponent<Marker>", "b/Marker"},
        {"root", "GetComponents<Marker>", "Marker[] root/Marker,root/SubMarker"},
        {"root", "GetComponents(Marker)", "Component[] root/Marker,root/SubMarker"},
        {"root", "GetComponents<IMarked>", "IMarked[] root/Marker,root/SubMarker"},
        {"b1", "GetComponents<Marker>", "Marker[] b1/Marker"},
        {"root", "GetComponents(null)", "ArgumentException: Type cannot be null."},
        // A child's whole subtree before the next child; inactive ones give nothing.
        {"root", "GetComponentsInChildren<Marker>", "root/Marker,root/SubMarker,a/Marker,a1/SubMarker,c/Marker,c1/Marker"},
        {"root", "GetComponentsInChildren<Marker>(true)",
         "root/Marker,root/SubMarker,a/Marker,a1/SubMarker,b/Marker,b1/Marker,c/Marker,c1/Marker"},
        {"b", "GetComponentsInChildren<Marker>", ""},
        {"root", "GetComponentInChildren<Other>", "c/Other"},
        {"root", "GetComponentInChildren<Other>(true)", "b1/Other"},
        {"c1", "GetComponentInParent<Other>", "c/Other"},
        {"c1", "GetComponentsInParent<Marker>", "c1/Marker,c/Marker,root/Marker,root/SubMarker"},
        {"b1", "GetComponentsInParent<Marker>", "root/Marker,root/SubMarker"},
        {"b1", "GetComponentsInParent<Marker>(true)", "b1/Marker,b/Marker,root/Marker,root/SubMarker"},
        {"b1", "GetComponentInParent<Other>", "null"},
        // Lists are filled in place: the old entries go, the count is the matches'.
        {"root", "list GetComponents<Marker>", "2 root/Marker,root/SubMarker"},
        {"root", "list GetComponents(Marker) then Add", "3 root/Marker,root/SubMarker,root/Transform"},
        {"c", "list GetComponentsInChildren<Marker>(true)", "2 c/Marker,c1/Marker"},
        {"root", "list while enumerating", "version changed"},
        // A component's own forms: its game object only, inactive included.
        {"root", "component GetComponent<Other>", "null"},
        {"c", "component GetComponent<Other>", "c/Other"},
        {"root", "component list GetComponents<Marker>", "2 root/Marker,root/SubMarker"},
        {"b", "component list GetComponents(Component)", "2 b/Transform,b/Marker"},
        {"root", "component list GetComponents(null)", "ArgumentException: Type cannot be null."},
        {"root", "component list null", "no error"},
    };
    for (const QueryCase& test : cases)
    {
        // Resolved for each row by name. The assertion ends the test if a row names an object that
        // was not built, since Drive would otherwise run the case on null.
        GameObject* start = Find(test.start);
        ASSERT_NE(start, nullptr) << test.start;
        EXPECT_EQ(Drive("Query", start, test.what), test.expected) << test.start << " " << test.what;
    }
}

TEST_F(ComponentQueryTests, QueriesByName)
{
    // Receiver is added first on purpose: the Behaviour row expects it, as the Transform ahead of
    // it is a Component but not a Behaviour.
    GameObject* go = Make("named");
    Add(*go, "Receiver");
    Add(*go, "Marker");
    Add(*go, "SubMarker");
    Add(*go, "Other");
    // Alpha.Foo and Beta.Foo share their class name: only the full name tells.
    GameObject* foo = Make("foo");
    MonoClass* alpha = GetMonoManager().GetMonoClass("Foo", "Alpha");
    MonoClass* beta = GetMonoManager().GetMonoClass("Foo", "Beta");
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    // Beta is added before Alpha, so a match on the short name Foo alone would reach the Beta
    // component first. The Alpha.Foo lookup below can then succeed only by comparing the namespace
    // too.
    for (MonoClass* klass : {beta, alpha})
    {
        // The same registration as in Add, written out here because Add looks classes up in the
        // "Queries" namespace, while these two live in Alpha and Beta.
        if (GetMonoManager().GetMonoScriptManager().FindRuntimeScript(klass) == nullptr)
            CreateMonoScriptForClass(klass);
        VelkaStr error;
        ASSERT_NE(AddComponentWithRequirements(*foo, CLASS_ID(MonoBehaviour), klass, &error), nullptr) << error.c_str();
    }
    // The foo row can only show that some Foo was found, since both classes print as foo/Foo.
    // Which one it was is settled by comparing the class pointers after the loop.
    const QueryCase cases[] = {
        {"named", "byName Marker", "named/Marker"},
        {"named", "byName Transform", "named/Transform"},
        // An engine class name: the first component derived from it.
        {"named", "byName Behaviour", "named/Receiver"},
        {"named", "byName Queries.Other", "named/Other"},
        {"named", "byName Nope", "null"},
        {"named", "byName empty", "null"},
        {"foo", "byName Alpha.Foo", "foo/Foo"},
    };
    for (const QueryCase& test : cases)
        EXPECT_EQ(Drive("Query", Find(test.start), test.what), test.expected) << test.what;
    // The full-name match is the Alpha component, not the first Foo.
    MonoObject* found = GetComponentByName(*foo, "Alpha.Foo");
    // Checked before the class is read from it, so a failed lookup ends the test here and does not
    // pass null on.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(scripting_object_get_class(found), alpha);
    EXPECT_EQ(scripting_object_get_class(GetComponentByName(*foo, "Beta.Foo")), beta);
}

TEST_F(ComponentQueryTests, MatchRuleFromTheClassTag)
{
    // Expected outcome of choosing a rule for one class. classID is -1 where the class itself, not
    // an engine class ID, decides the match.
    struct RuleCase
    {
        const char* name;
        MonoClass* klass;
        ComponentQueryRule::Kind kind;
        int classID;
    };
    MonoClass* marker = QueryClass("Marker");
    // Transform and Component accept derived class IDs and MonoBehaviour takes exactly 114. Script
    // classes, interfaces and a null class all end in the script-class rule.
    const RuleCase cases[] = {
        {"Transform", Scripting::ClassIDToScriptingClass(CLASS_ID(Transform)), ComponentQueryRule::kDerivedClassID, 4},
        {"Component", Scripting::ClassIDToScriptingClass(2), ComponentQueryRule::kDerivedClassID, 2},
        {"MonoBehaviour", Scripting::ClassIDToScriptingClass(114), ComponentQueryRule::kExactClassID, 114},
        {"Marker", marker, ComponentQueryRule::kScriptClass, -1},
        {"IMarked", QueryClass("IMarked"), ComponentQueryRule::kScriptClass, -1},
        {"null", nullptr, ComponentQueryRule::kScriptClass, -1},
    };
    for (const RuleCase& test : cases)
    {
        const ComponentQueryRule rule = ComponentQueryRuleForClass(test.klass);
        EXPECT_EQ(rule.kind, test.kind) << test.name;
        EXPECT_EQ(rule.classID, test.classID) << test.name;
    }
    // Tags at and above 0xFFFFFFFC name no class ID, even with the low bits set.
    struct TagCase
    {
        int classID;
        bool sealedClassID;
        ComponentQueryRule::Kind kind;
    };
    // The tag is the class ID shifted left by two, with bit 0 set and bit 1 telling sealed.
    // 0x3FFFFFFE shifts to 0xFFFFFFF8, giving 0xFFFFFFF9, or 0xFFFFFFFB when sealed; both stay
    // below the limit. 0x3FFFFFFF shifts to 0xFFFFFFFC and so lands in the range that names no
    // class ID.
    const TagCase tags[] = {
        {0x3FFFFFFE, true, ComponentQueryRule::kExactClassID},    // 0xFFFFFFFB
        {0x3FFFFFFF, false, ComponentQueryRule::kScriptClass},    // 0xFFFFFFFD
        {0x3FFFFFFF, true, ComponentQueryRule::kScriptClass},     // 0xFFFFFFFF
        {0x3FFFFFFE, false, ComponentQueryRule::kDerivedClassID}, // 0xFFFFFFF9
    };
    // The loop overwrites the tag stored in the class and does not put the old one back, so it
    // works on a class that no other query here relies on.
    MonoClass* probe = QueryClass("TagProbe");
    for (const TagCase& test : tags)
    {
        scripting_class_set_class_id_tag(probe, test.classID, test.sealedClassID);
        const ComponentQueryRule rule = ComponentQueryRuleForClass(probe);
        EXPECT_EQ(rule.kind, test.kind) << std::hex << scripting_class_get_class_id_tag(probe);
        // Which field carries meaning depends on the kind: a class ID for the two class-ID rules,
        // the class pointer for the script-class rule.
        if (rule.kind != ComponentQueryRule::kScriptClass)
            EXPECT_EQ(rule.classID, test.classID);
        else
            EXPECT_EQ(rule.scriptClass, probe);
    }
}

// One message case and everything it may leave in the log. Journal lines and errors are compared
// in full and in order, exceptions by their number alone.
struct MessageCase
{
    const char* what;
    Strings journal;
    Strings errors;
    size_t exceptions = 0;
};

TEST_F(ComponentQueryTests, SendMessageCallsEveryScriptWithTheValue)
{
    GameObject* go = Make("r");
    Add(*go, "Receiver");
    // Marker sits between the two receivers and journals nothing, so the rows also show that a
    // component without the method does not end the send.
    Add(*go, "Marker");
    Add(*go, "SecondReceiver");
    // Floats are journalled in thousandths: an int 3 sent to OnFloat arrives as 3.0 and reads
    // 3000/1000. In the row with two exceptions each receiver throws once, which shows that a
    // throw in the first does not keep the message from the second.
    const MessageCase cases[] = {
        {"SendMessage OnPing", {"r:OnPing", "r:OnPing (second)"}, {}},
        {"component SendMessage OnPing", {"r:OnPing", "r:OnPing (second)"}, {}},
        {"SendMessage OnValue 7", {"r:OnValue 7", "r:OnValue 7"}, {}},
        // Numbers convert among int, float and double (truncating to int).
        {"SendMessage OnValue 2.75f", {"r:OnValue 2", "r:OnValue 2"}, {}},
        {"SendMessage OnFloat 3", {"r:OnFloat 3000/1000", "r:OnFloat 3000/1000"}, {}},
        {"SendMessage OnFloat 1.5 double", {"r:OnFloat 1500/1000", "r:OnFloat 1500/1000"}, {}},
        {"SendMessage OnText", {"r:OnText hello", "r:OnText hello"}, {}},
        {"SendMessage OnTarget", {"r:OnTarget r", "r:OnTarget r"}, {}},
        // A method without parameters ignores the value.
        {"SendMessage OnPing extra", {"r:OnPing", "r:OnPing (second)"}, {}},
        // A value no conversion fits goes through reflection, which throws.
        {"SendMessage OnValue text", {}, {}, 2},
        {"SendMessage OnValue none",
         {},
         {"Failed to call function OnValue of class Receiver\nCalling function OnValue with no parameters but the function requires 1.",
          "Failed to call function OnValue of class SecondReceiver\nCalling function OnValue with no parameters but the function requires 1."}},
        {"SendMessage OnPair 1",
         {},
         {"Failed to call function OnPair of class Receiver\nCalling function OnPair with 1 parameter but the function requires 2.",
          "Failed to call function OnPair of class SecondReceiver\nCalling function OnPair with 1 parameter but the function requires 2."}},
        // The options change nothing: a message nobody takes logs nothing.
        {"SendMessage Nobody", {}, {}},
        {"SendMessage Nobody dont", {}, {}},
        {"SendMessage null name", {}, {}},
    };
    for (const MessageCase& test : cases)
    {
        // A fresh capture for each row keeps one case's journal and errors out of the next one's
        // comparison.
        LogCapture log;
        // Send answers with an empty text even where a receiver fails. Failures show up in the
        // log, not as an exception in the calling script.
        EXPECT_EQ(Drive("Send", go, test.what), "") << test.what;
        EXPECT_EQ(ScriptComponentTest::Journal(log), test.journal) << test.what;
        EXPECT_EQ(log.Messages(LogType_Error), test.errors) << test.what;
        EXPECT_EQ(log.Messages(LogType_Exception).size(), test.exceptions) << test.what;
    }
}

TEST_F(ComponentQueryTests, InactiveReceiverGetsNothing)
{
    GameObject* go = Make("off");
    Add(*go, "Receiver");
    go->SetSelfActive(false);
    LogCapture log;
    Drive("Send", go, "SendMessage OnPing");
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{});
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    // The native call tells by its result whether anybody took the message. Here the one receiver
    // sits on an inactive object, so the result is false.
    EXPECT_FALSE(SendMessageToGameObject(*go, "OnPing", nullptr));
}

TEST_F(ComponentQueryTests, ReceiverThatDestroysItsGameObjectEndsTheSendWithSuccess)
{
    GameObject* go = Make("doomed");
    // The destroyer has to come before Receiver, because the point is what happens to the
    // components still waiting when their game object disappears.
    Add(*go, "SelfDestroyer");
    Add(*go, "Receiver");
    // Read before the send, which destroys the object. After that go dangles and the ID is the one
    // thing left to ask about.
    const int id = go->GetInstanceID();
    LogCapture log;
    EXPECT_TRUE(SendMessageToGameObject(*go, "OnPing", nullptr));
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // A single line: Receiver comes later on the same object and is not called once that object is
    // gone. The send still counts as received, since the first script took the message.
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"doomed:OnPing destroys"});
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
}

TEST_F(ComponentQueryTests, BroadcastVisitsTheChildrenRecordedBeforeTheirReceiversRan)
{
    // x's receiver destroys y and moves w to the root: y is skipped, w still
    // hears it; the order is depth-first.
    GameObject* top = Make("top");
    Add(*top, "Receiver");
    GameObject* x = Make("x", top);
    // Meddler sits on x, which comes before y and w among top's children. Its changes therefore
    // happen while the broadcast still has those two ahead of it.
    Add(*x, "Meddler");
    Add(*Make("x1", x), "Receiver");
    Add(*Make("y", top), "Receiver");
    GameObject* w = Make("w", top);
    Add(*w, "Receiver");
    // An inactive child with a receiver on itself and on its own child. Neither off nor off1 may
    // appear in the journal, so the whole branch is left out.
    GameObject* off = Make("off", top);
    Add(*off, "Receiver");
    Add(*Make("off1", off), "Receiver");
    off->SetSelfActive(false);
    LogCapture log;
    EXPECT_EQ(Drive("Send", top, "BroadcastMessage OnPing"), "");
    // y is missing because it was destroyed before its turn. w is still there although it no
    // longer belongs to top, because the children to visit were noted before any of their
    // receivers ran.
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"top:OnPing", "x:OnPing meddles", "x1:OnPing", "w:OnPing"}));
    // Confirms that x's receiver really moved w to the root. Without this, w's line in the journal
    // would prove nothing about moved children.
    EXPECT_EQ(w->QueryComponentTransform()->GetParent(), nullptr);
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});

    log.Clear();
    Drive("Send", top, "BroadcastMessage Nobody");
    Drive("Send", top, "BroadcastMessage Nobody dont");
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
}

TEST_F(ComponentQueryTests, SendMessageUpwardsGoesFromSelfToTheRootSkippingInactiveAncestors)
{
    GameObject* top = Make("top");
    Add(*top, "Receiver");
    GameObject* mid = Make("mid", top);
    Add(*mid, "Receiver");
    GameObject* leaf = Make("leaf", mid);
    Add(*leaf, "Receiver");
    LogCapture log;
    // The value travels along the whole chain: all three receivers journal the same 5, starting
    // with the sender itself.
    Drive("Send", leaf, "SendMessageUpwards OnValue 5");
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"leaf:OnValue 5", "mid:OnValue 5", "top:OnValue 5"}));
    log.Clear();
    // An inactive ancestor and everything under it: only active ones hear.
    mid->SetSelfActive(false);
    // mid is switched off and leaf is inactive through it, so both are passed over. The walk still
    // goes on to top, and one receiver is enough for the result to be true.
    EXPECT_TRUE(SendMessageUpwardsFromGameObject(*leaf, "OnPing", nullptr));
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"top:OnPing"});
    log.Clear();
    mid->SetSelfActive(true);
    // Now the starting object itself is off. It gets nothing, but its active ancestors are still
    // visited.
    leaf->SetSelfActive(false);
    EXPECT_TRUE(SendMessageUpwardsFromGameObject(*leaf, "OnPing", nullptr));
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"mid:OnPing", "top:OnPing"}));
    log.Clear();
    Drive("Send", leaf, "SendMessageUpwards Nobody");
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
}

TEST_F(ComponentQueryTests, TransformPlacementAndChildren)
{
    GameObject* top = Make("top");
    // Turned a quarter about z: its own x axis points along world y.
    top->QueryComponentTransform()->SetRotation(Quaternionf(0.0f, 0.0f, 0.70710677f, 0.70710677f));
    // Made after top was turned, so the child keeps its world rotation and gets the opposite turn
    // as its local one. The first rotation row expects this: identity in the world, (0, 0, -707,
    // 707) locally.
    GameObject* child = Make("child", top);
    Make("second", top);
    Make("third", top);
    // Numbers are thousandths, and the rows build on each other. top is set to (1, 2, 3); a step
    // along its own x raises y to 3, because that axis points along world y; a step along world x
    // gives (2, 3, 3). The child at local (1, 0, 0) then stands at (2, 4, 3).
    const QueryCase cases[] = {
        {"child", "position", "(0, 0, 0)"},
        {"child", "set position", "(1000, 2000, 3000)"},
        {"top", "set position", "(1000, 2000, 3000)"},
        {"top", "Translate self", "(1000, 3000, 3000)"},
        {"top", "Translate world", "(2000, 3000, 3000)"},
        // Local x under the turned parent is world y.
        {"child", "set localPosition", "(1000, 0, 0) (2000, 4000, 3000)"},
        // Made under the turned parent, the child kept its world rotation.
        {"child", "rotation", "(0, 0, 0, 1000) (0, 0, -707, 707)"},
        {"child", "set rotation", "(0, 0, 707, 707) (0, 0, 0, 1000)"},
        {"second", "set localEulerAngles", "(0, 90000, 0) (0, 707, 0, 707)"},
        {"second", "set localRotation", "(1000, 0, 0, 0)"},
        {"third", "set localScale", "(2000, 3000, 4000)"},
        {"top", "parent", "null"},
        {"child", "parent", "top"},
        {"top", "childCount", "3"},
        {"top", "GetChild 1", "second"},
        {"top", "GetChild -1", "VelkaException: Transform child out of bounds"},
        {"top", "GetChild count", "VelkaException: Transform child out of bounds"},
        {"top", "children", "child;second;third;"},
        {"child", "children", ""},
        {"second", "unparent", "null"},
        {"top", "children", "child;third;"},
    };
    for (const QueryCase& test : cases)
        EXPECT_EQ(Drive("TransformCase", Find(test.start), test.what), test.expected) << test.start << " " << test.what;
    // The child moved with its parent and kept its world place when the parent moved.
    EXPECT_EQ(child->QueryComponentTransform()->GetParent(), top->QueryComponentTransform());
}

// Prints the raw bit patterns as integers, so equality means the same float and not just a close
// one. Zero prints as 0 and minus zero as -2147483648, although the two compare equal as floats.
std::string Bits(const Vector3f& v)
{
    return std::to_string(std::bit_cast<int32_t>(v.x)) + " " + std::to_string(std::bit_cast<int32_t>(v.y)) + " " +
           std::to_string(std::bit_cast<int32_t>(v.z));
}

// What a position set leaves behind: the position and the change state of
// the transform and of its first child.
std::string SetEffects(const Transform& transform)
{
    // Besides the position it prints the changed flag, the pending change mask and whether a
    // matrix is cached. A set that stores the right value but skips a notification or leaves an
    // old matrix valid therefore gives a different text.
    auto state = [](const Transform& t) {
        return Bits(t.GetPosition()) + " changed " + std::to_string(t.GetChangedFlag()) + " pending " +
               std::to_string(t.GetPendingChangeMask()) + " cached " + std::to_string(t.HasCachedTransformMatrix());
    };
    // Including a child shows whether the change also reached the transforms below. Only the first
    // child is looked at.
    return state(transform) + (transform.GetChildrenCount() > 0 ? " | child " + state(transform.GetChild(0)) : "");
}

// The script's position of a root is read in place, a child's through the
// native call: each read must give the native value bit for bit, also right
// after the links or the father change. (A destroyed transform's read raises
// in EveryInstanceClassOnADestroyedObjectRaisesTheBareNullReference, a
// RectTransform's is checked in RectTransformBindings.)
TEST_F(ComponentQueryTests, ScriptPositionIsTheNativeOneForRootsAndChildren)
{
    GameObject* top = Make("top");
    Transform& topTransform = *top->QueryComponentTransform();
    // Turn, uneven scale and a large z leave rounding in the child's position. Near 1.0e7 floats
    // are 1 apart, so the child's z offset of -1.1 * 0.5 cannot be held exactly, and a calculation
    // done in another order could show in the bits.
    topTransform.SetLocalTRS(Vector3f(0.1f, -2.5f, 1.0e7f), Quaternionf(0.0f, 0.0f, 0.70710677f, 0.70710677f), Vector3f(2.0f, 3.0f, 0.5f));
    Transform& child = *Make("child", top)->QueryComponentTransform();
    child.SetLocalPosition(Vector3f(0.3f, 0.7f, -1.1f));
    // One change to the pair and the object to read afterwards. The change is a plain function
    // pointer, so the lambdas capture nothing and get both transforms as arguments.
    struct Step
    {
        const char* target;
        const char* what;
        void (*change)(Transform& top, Transform& child);
    };
    // The steps run on the same two objects and add up. The first two change nothing and read a
    // root and a child as built; the rest move the father, cut the link, move the child as a root
    // and link it again.
    const Step steps[] = {
        {"top", "root", [](Transform&, Transform&) {}},
        {"child", "child", [](Transform&, Transform&) {}},
        {"child", "father moved", [](Transform& t, Transform&) { t.SetPosition(Vector3f(-3.0f, 4.5f, 0.25f)); }},
        {"child", "made a root", [](Transform&, Transform& c) { c.SetParent(nullptr); }},
        {"child", "moved as a root", [](Transform&, Transform& c) { c.SetPosition(Vector3f(6.0f, -0.1f, 2.0f)); }},
        {"child", "back under the father", [](Transform& t, Transform& c) { c.SetParent(&t, Transform::kLocalPositionStays); }},
    };
    for (const Step& step : steps)
    {
        // The change is made natively right before the script reads, so a script-side read that
        // relied on an outdated link or position would show here.
        step.change(topTransform, child);
        EXPECT_EQ(Drive("TransformCase", Find(step.target), "position bits"),
                  Bits(Find(step.target)->QueryComponentTransform()->GetPosition()))
            << step.what;
    }
    // The rows ran both ways: the child ended under its father, away from its local place.
    EXPECT_EQ(child.GetParent(), &topTransform);
    // In the last step the local position (6, -0.1, 2) stays while the father's pose applies
    // again, so world and local place must differ. If they were equal, reading the local value for
    // a child would pass unnoticed.
    EXPECT_FALSE(child.GetPosition() == child.GetLocalPosition());
}

// A script's position set against SetPosition on a twin made the same way:
// the same position and change state, whether the value is stored in place
// (a plain root) or through the native call.
TEST_F(ComponentQueryTests, ScriptPositionSetLeavesWhatSetPositionLeaves)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One set of a position and the situation it happens in. refused marks values that must leave
    // the transform as it was.
    struct Row
    {
        const char* what;
        Vector3f value;
        bool underFather;
        bool withChild;
        bool again; // set once on both, changed flags cleared, then this set
        bool refused;
    };
    // Minus zero equals zero when compared, so a set that skips equal values would leave the old
    // bits behind. The repeated value checks whether setting what is already there still counts as
    // a change.
    const Row rows[] = {
        {"a fresh root", Vector3f(1.5f, -2.25f, 0.1f), false, false, false, false},
        {"the same value again", Vector3f(1.5f, -2.25f, 0.1f), false, false, true, false},
        {"minus zero over zero", Vector3f(-0.0f, 0.0f, -0.0f), false, false, false, false},
        {"a root with a child", Vector3f(4.0f, 5.0f, 6.0f), false, true, false, false},
        {"a child", Vector3f(4.0f, 5.0f, 6.0f), true, false, false, false},
        {"not a finite number", Vector3f(1.0f, nan, 0.0f), false, false, false, true},
        {"infinite", Vector3f(std::numeric_limits<float>::infinity(), 0.0f, 0.0f), false, false, false, true},
    };
    LogCapture log; // the refused values' one line per process
    for (const Row& row : rows)
    {
        // Two transforms built by the same steps: the first is set by the script, the second by
        // SetPosition. Any difference afterwards comes from the way the value was set.
        Transform* pair[2];
        for (Transform*& made : pair)
        {
            GameObject* father = row.underFather ? Make("father") : nullptr;
            // The father's scale of 2 makes world and local values differ: world (4, 5, 6) is
            // local (2, 2.5, 3). Storing the given value directly as the local position would be
            // noticed.
            if (father != nullptr)
                father->QueryComponentTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
            GameObject* go = Make(row.what, father);
            if (row.withChild)
                Make("child", go);
            made = go->QueryComponentTransform();
            // Matrices cached and changes seen, so that a notification shows.
            for (Transform* t : {made, made->GetChildrenCount() > 0 ? &made->GetChild(0) : made})
            {
                // Called for its effect, not its result: it fills the matrix cache that the coming
                // set is expected to invalidate.
                t->GetLocalToWorldMatrix();
                t->SetChangedFlag(false);
            }
        }
        Transform& scripted = *pair[0];
        Transform& native = *pair[1];
        // Read from the native twin, which was built the same way and has not been set yet. It
        // therefore also describes the scripted one before its set.
        const std::string before = SetEffects(native);
        // The value is sent as bit patterns inside the text, so NaN, infinity and minus zero reach
        // the script unchanged. The x of 1.5, for example, is written as 1069547520.
        const std::string place = "place bits " + Bits(row.value);
        if (row.again)
        {
            // Both twins take the first set through their own path, and then both changed flags
            // are cleared. What the comparison below sees in the flag is the effect of the second
            // set alone.
            Drive("TransformCase", scripted.GetGameObjectPtr(), place.c_str());
            native.SetPosition(row.value);
            scripted.SetChangedFlag(false);
            native.SetChangedFlag(false);
        }
        EXPECT_EQ(Drive("TransformCase", scripted.GetGameObjectPtr(), place.c_str()), "") << row.what;
        if (row.refused)
        {
            // A refused value must leave neither a new position nor a trace in flags or cache. The
            // native twin is not set for these rows, since the state to match is the earlier one.
            EXPECT_EQ(SetEffects(scripted), before) << row.what;
            continue;
        }
        native.SetPosition(row.value);
        // The texts are compared and not the transforms, so a failure shows position bits, flags
        // and cache state side by side.
        EXPECT_EQ(SetEffects(scripted), SetEffects(native)) << row.what;
    }
}

TEST_F(ComponentQueryTests, TransformHierarchySiblingsLookAtAndRefusedValues)
{
    // Each refusing setter logs once in a process.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ComponentQueryTests.TransformHierarchySiblingsLookAtAndRefusedValues");
    // top > a (> a1), b, c; top sits at (1, 2, 3), the children were made at
    // the world's origin and keep that place.
    GameObject* top = Make("top");
    Transform& topTransform = *top->QueryComponentTransform();
    // Moved before the children are made. Because they keep the world origin, a and b get the
    // local place (-1, -2, -3).
    topTransform.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    GameObject* a = Make("a", top);
    Make("a1", a);
    Make("b", top);
    GameObject* c = Make("c", top);
    // Set locally, so c stands at (1, 2, 8) in the world: top's place plus 5 along z.
    c->QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, 5.0f));
    LogCapture log;
    // The rows change the same hierarchy in turn. c goes first (c;a;b), then last (a;b;c), then a
    // moves to index 1 (b;a;c). a1 is found by the path a/a1 but not as a1, since it is not a
    // direct child. After the NaN rotation a1 still shows the turn it inherited from a.
    const QueryCase cases[] = {
        {"c", "siblings first", "0"},
        {"top", "children", "c;a;b;"},
        {"c", "siblings last", "2"},
        {"top", "children", "a;b;c;"},
        {"a", "siblings 1", "1"},
        {"top", "children", "b;a;c;"},
        {"a1", "root", "top"},
        {"top", "root", "top"},
        {"top", "GetChildCount", "3"},
        {"top", "find a/a1", "a1"},
        {"top", "find a1", "null"},
        {"top", "find c", "c"},
        {"a1", "IsChildOf self", "True"},
        {"a1", "IsChildOf parent", "True"},
        {"top", "IsChildOf child", "False"},
        {"a", "IsChildOf null", "NullReferenceException: "},
        // At its own place the rotation stays; along the up vector z turns onto it.
        {"a", "look at self", "(0, 0, 0, 1000)"},
        {"a", "look along up", "(-707, 0, 0, 707)"},
        {"b", "look along x", "(0, 707, 0, 707)"},
        {"c", "look at target", "(0, 1000, 0, 0)"},
        {"b", "NaN position", "(0, 0, 0)"},
        {"b", "NaN localScale", "(1000, 1000, 1000)"},
        {"a1", "NaN rotation", "(-707, 0, 0, 707)"},
        {"top", "TransformPoint", "(2000, 2000, 3000)"},
        {"top", "InverseTransformPoint", "(1000, 2000, 3000)"},
        {"b", "hasChanged", "False True"},
        // The world pose stays: c is still 5 along z from top's place.
        {"c", "SetParent keep world", "(1000, 2000, 8000)"},
        {"a", "detach", "0"},
        {"top", "detach", "0"},
        {"top", "detach", "0"},
        {"a", "children", ""},
        {"top", "RotateAround z 90", "(0, 0, 707, 707)"},
    };
    for (const QueryCase& test : cases)
        EXPECT_EQ(Drive("TransformCase", Find(test.start), test.what), test.expected) << test.start << " " << test.what;
    // Detached children are roots now and kept their world places.
    for (const char* name : {"a", "a1", "b", "c"})
        EXPECT_EQ(Find(name)->QueryComponentTransform()->GetParent(), nullptr) << name;
    EXPECT_TRUE(CompareApproximately(Find("b")->QueryComponentTransform()->GetPosition(), Vector3f(1.0f, 0.0f, 0.0f)));
    // Compared with a tolerance, because taking a child out of its parent works its local values
    // out anew. The z of 8 is c's local 5 plus the 3 of top's place.
    EXPECT_TRUE(CompareApproximately(Find("c")->QueryComponentTransform()->GetPosition(), Vector3f(1.0f, 2.0f, 8.0f)));
    // Each refusing setter said so once, whatever the number of bad values.
    EXPECT_EQ(log.Messages(LogType_Error),
              (Strings{"Transform.position given a value that is not a finite number; the Transform keeps its value",
                       "Transform.localScale given a value that is not a finite number; the Transform keeps its value",
                       "Transform.rotation given a value that is not a finite number; the Transform keeps its value"}));
    // Local values kept: c goes to the world root at its local place.
    GameObject* d = Make("d", top);
    // This place is measured in the frame of top, which the last row turned by 90 degrees. Keeping
    // local values must carry (0, 1, 0) over as it is, without converting it from that frame.
    d->QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(Drive("TransformCase", d, "SetParent keep local"), "(0, 1000, 0)");
    FinishNewTestProcess();
}

// Replaces the lookup from tag name to index during one test. It knows two tags, 0 for Untagged
// and 6 for Player; -1 stands for an unknown name, which the bindings report as "is not defined".
int TagOfNameForTests(const char* name)
{
    const std::string text = name;
    return text == "Untagged" ? 0 : text == "Player" ? 6 : -1;
}

TEST_F(ComponentQueryTests, ObjectsGameObjectsComponentsAndBehavioursThroughTheirBindings)
{
    // The lookup is shared by the whole process, so it is taken out again at the end of the test.
    SetTagIndexOfNameForTests(&TagOfNameForTests);
    GameObject* go = Make("thing");
    Add(*go, "Receiver");
    LogCapture log;
    // The rows share one object and their order matters. Player does not match until the tag has
    // been set, and the component count goes from 2 to 4 after two successful AddComponent rows;
    // the one asking for string adds nothing and gives null.
    const QueryCase cases[] = {
        {"thing", "name", "thing"},
        {"thing", "ToString", "thing (VelkaEngine.GameObject)"},
        {"thing", "transform ToString", "thing (VelkaEngine.Transform)"},
        {"thing", "script ToString", "thing (Receiver)"},
        {"thing", "ToString destroyed", "null"},
        {"thing", "CompareTag Nope", "VelkaException: Tag: Nope is not defined."},
        {"thing", "CompareTag null", "NullReferenceException: Tag: tag name is null."},
        {"thing", "CompareTag Untagged", "True"},
        {"thing", "CompareTag Player", "False"},
        {"thing", "set tag Nope", "VelkaException: Tag: Nope is not defined."},
        {"thing", "set tag Player", ""},
        {"thing", "CompareTag Player", "True"},
        {"thing", "component CompareTag Player", "True"},
        // No tag manager: the index has no name.
        {"thing", "tag", "VelkaException: GameObject has undefined tag!"},
        {"thing", "FindWithTag Player", "thing"},
        {"thing", "FindAllWithTag Player", "1"},
        {"thing", "FindWithTag Nope", "VelkaException: Tag: Nope is not defined."},
        {"thing", "layer", "9"},
        {"thing", "active", "True True True"},
        {"thing", "set active false", "False False"},
        {"thing", "SetActive true", "True True"},
        {"thing", "isStatic", "False"},
        {"thing", "new null", "New Game Object True New Game Object (VelkaEngine.Transform)"},
        {"thing", "new named", "made"},
        {"thing", "Find", "thing"},
        {"thing", "Find nobody", "null"},
        {"thing", "Destroy null", "ok"},
        {"thing", "enabled", "False False True True"},
        {"thing", "hideFlags", "52"},
        {"thing", "AddComponent count", "2"},
        {"thing", "AddComponent Receiver", "thing (Receiver)"},
        {"thing", "AddComponent type SecondReceiver", "thing (SecondReceiver)"},
        {"thing", "AddComponent type string", "null"},
        {"thing", "AddComponent count", "4"},
        {"thing", "set name", "renamed"},
        // Copies: the whole game object, named "(Clone)", hide flags cleared.
        {"thing", "Instantiate", "renamed(Clone) True 4 0 True"},
        {"thing", "Instantiate at", "renamed(Clone) 1,2,3 1,0 5"},
        {"thing", "Instantiate generic", "renamed(Clone) (Receiver) True"},
        {"thing", "Instantiate null", "NullReferenceException: "},
        {"thing", "Instantiate at null", "NullReferenceException: "},
        {"thing", "Instantiate destroyed", "NullReferenceException: "},
    };
    // Once the "set name" row has run, the object is called "renamed" and Find no longer returns
    // it for "thing". Falling back to go keeps the later rows on the same object.
    for (const QueryCase& test : cases)
        EXPECT_EQ(Drive("ObjectCase", Find(test.start) != nullptr ? Find(test.start) : go, test.what), test.expected) << test.what;
    // The same state read natively, to show that the script's changes landed in the engine object.
    // 6 is the index the test's lookup gives for Player.
    EXPECT_EQ(go->GetTag(), 6u);
    EXPECT_EQ(go->GetLayer(), 9);
    EXPECT_EQ(go->GetHideFlags(), 52);
    EXPECT_STREQ(go->GetName(), "renamed");
    // The one error comes from the row that asks for a string as a component. The cases that throw
    // a C# exception add no error of their own.
    EXPECT_EQ(log.Messages(LogType_Error), Strings{"AddComponent asking for invalid type"});

    // The existence check by instance ID: 0 is never an object.
    const InternalCallTable& objects = kObjectBindings;
    bool (*exists)(int) = nullptr;
    // Names and functions are parallel arrays, and a null name ends them. The entry is looked up
    // by its full C# name, so the check does not depend on its position in the table.
    for (int i = 0; objects.names[i] != nullptr; ++i)
        if (std::strcmp(objects.names[i], "VelkaEngine.Object::DoesObjectWithInstanceIDExist") == 0)
            exists = reinterpret_cast<bool (*)(int)>(const_cast<void*>(objects.functions[i]));
    ASSERT_NE(exists, nullptr);
    EXPECT_FALSE(exists(0));
    EXPECT_TRUE(exists(go->GetInstanceID()));
    // An ID far away from the object's own, which is not expected to belong to a living object.
    EXPECT_FALSE(exists(go->GetInstanceID() + 1000000));
    SetTagIndexOfNameForTests(nullptr);
}

TEST_F(ComponentQueryTests, InstantiateRefusesAPlacementThatIsNotFinite)
{
    // The refusal logs once in a process.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ComponentQueryTests.InstantiateRefusesAPlacementThatIsNotFinite");
    GameObject* go = Make("thing");
    // Away from the origin, so that a copy keeping the original's placement can be told from one
    // placed at zero.
    go->QueryComponentTransform()->SetPosition(Vector3f(5, 5, 5));
    LogCapture log;
    // A NaN position, then an infinite rotation: both copies stay where the
    // original is, with its rotation.
    EXPECT_EQ(Drive("ObjectCase", go, "Instantiate at NaN"), "5,5 1");
    EXPECT_EQ(
        log.Messages(LogType_Error),
        Strings{"Object.Instantiate given a position or rotation that is not a finite number; the copy keeps the original's placement"});
    FinishNewTestProcess();
}

TEST_F(ComponentQueryTests, EveryInstanceClassOnADestroyedObjectRaisesTheBareNullReference)
{
    GameObject* go = Make("doomed");
    Add(*go, "Receiver");
    // The type name followed by an empty message. Any explanation added to the exception would
    // make the comparison fail.
    const std::string bare = "NullReferenceException: ";
    // One text with an entry for each binding tried, compared as a whole. It spans the classes
    // from Object down to MonoBehaviour, so a binding that misses the check for a destroyed object
    // shows up under its own name.
    EXPECT_EQ(Drive("DestroyedCase", go, ""), "Object.name=" + bare + ";GameObject.layer=" + bare + ";GameObject.tag=" + bare +
                                                  ";GameObject.GetComponent<Transform>=" + bare + ";Component.gameObject=" + bare +
                                                  ";Transform.position=" + bare + ";Transform.GetChild=" + bare + ";Behaviour.enabled=" +
                                                  bare + ";MonoBehaviour.IsInvoking=" + bare + ";MonoBehaviour.Invoke=" + bare + ";");
}

TEST_F(ComponentQueryTests, ArraysAreFilledFromTheStartIndexAndNulledAfter)
{
    // One-letter names let the content of a whole array be written as a short text such as
    // "cab--".
    GameObject* first = Make("a");
    GameObject* second = Make("b");
    // Fills an array before each call. A "c" left over then means the element was not touched,
    // while "-" means it was set to null.
    GameObject* filler = Make("c");
    GameObject* gone = Make("gone");
    // Taken before the destruction, so that a reference to an object that no longer exists can be
    // built from it further down.
    const int goneID = gone->GetInstanceID();
    DestroyObjectHighLevel(gone, false);
    MonoClass* klass = GetScriptingManager()->ClassIDToScriptingClass(CLASS_ID(GameObject));
    ASSERT_NE(klass, nullptr);
    // The wrapper in each element, by name; "-" for null.
    auto names = [](MonoArray* array) {
        std::string text;
        for (int i = 0; i < mono_array_length_safe_wrapper(array); ++i)
        {
            Object* object = static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(scripting_array_get_object(array, i)));
            text += object != nullptr ? object->GetName() : "-";
        }
        return text;
    };
    // For length 5, start 1 and two objects, element 0 keeps its "c", elements 1 and 2 become a
    // and b, and the rest is nulled: "cab--". With length 2, start 1 and three objects only a
    // fits, giving "ca", yet 3 is returned. A negative start writes nothing.
    const struct
    {
        int length;
        std::vector<GameObject*> objects;
        int start;
        int count;
        const char* elements;
    } cases[] = {
        {5, {first, second}, 1, 2, "cab--"},
        {3, {}, 0, 0, "---"},
        {3, {first, second, filler}, 0, 3, "abc"},
        // Past the end nothing is written; the count is still the vector's.
        {2, {first, second, filler}, 1, 3, "ca"},
        {2, {first}, -1, 1, "cc"},
    };
    for (const auto& test : cases)
    {
        MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), test.length);
        for (int i = 0; i < test.length; ++i)
            scripting_array_set_object(array, i, Scripting::ScriptingWrapperFor(filler));
        EXPECT_EQ(ObjectStdVectorToScriptingArray(array, test.objects, test.start), test.count) << test.elements;
        EXPECT_EQ(names(array), test.elements);
        // The same objects again in the engine's own array type, whose overload must fill and
        // count exactly like the one for std::vector.
        dynamic_array<GameObject*> engineArray;
        for (GameObject* object : test.objects)
            engineArray.push_back(object);
        // Filled again, because the first call has already overwritten elements and its result
        // would otherwise hide what the second one does.
        for (int i = 0; i < test.length; ++i)
            scripting_array_set_object(array, i, Scripting::ScriptingWrapperFor(filler));
        EXPECT_EQ(ObjectVectorToScriptingArray(array, engineArray, test.start), test.count) << test.elements;
        EXPECT_EQ(names(array), test.elements);
    }
    // Without an array the result is 0, not the number of objects handed in.
    EXPECT_EQ(ObjectStdVectorToScriptingArray(nullptr, std::vector<GameObject*>{first}, 0), 0);

    // References: none and a destroyed object give null.
    dynamic_array<PPtr<GameObject>> references;
    // One living object, one empty reference and one to the destroyed object. All three take up an
    // element and count towards the result of 3, though two of them come out as null.
    references.push_back(PPtr<GameObject>(second));
    references.push_back(PPtr<GameObject>());
    references.push_back(PPtr<GameObject>(goneID));
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), 4);
    EXPECT_EQ(PPtrArrayToScriptingArray(array, references, 0), 3);
    EXPECT_EQ(names(array), "b---");

    // Strings keep every byte, zeros too.
    MonoArray* strings = StringVectorToScriptingArray({VelkaStr("ab"), VelkaStr("c\0d", 3), VelkaStr()});
    ASSERT_EQ(mono_array_length_safe_wrapper(strings), 3);
    // The middle string was built with an explicit length of 3, because its zero byte would end a
    // C string after one character. An empty string still gives a string object of length 0.
    const int lengths[] = {2, 3, 0};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(scripting_string_length(reinterpret_cast<MonoString*>(scripting_array_get_object(strings, i))), lengths[i]) << i;
}

TEST_F(ComponentQueryTests, UpdateMovesTheTransformEveryFrame)
{
    GameObject* go = Make("mover");
    Add(*go, "Mover");
    for (int i = 0; i < 4; ++i)
        ScriptComponentTest::Frame();
    // One Update moves x by 0.5, so four frames give 2.0. A missed or doubled call would change
    // the sum.
    EXPECT_FLOAT_EQ(go->QueryComponentTransform()->GetPosition().x, 2.0f);
}

// Reads one time value through the script: 0 is the delta time, 1 the current time, 2 the frame
// count and 3 the fixed delta time. It gives -1 when the call returns nothing, which none of the
// expected values equals.
float TimeValue(int which)
{
    const ScriptingMethodMono method = FindScriptingMethod(QueryClass("Driver"), "TimeValue", 1, kScriptingStaticMethodsOnly);
    ScriptingInvocation invocation(method);
    invocation.AddInt(which);
    MonoObject* boxed = invocation.Invoke();
    float value = -1.0f;
    // The result is a boxed float whose value lies right behind the object header. It is copied
    // out as bytes, so the size of that header must match the runtime in use.
    if (boxed != nullptr)
        std::memcpy(&value, reinterpret_cast<char*>(boxed) + kMonoObjectHeaderSize, sizeof(value));
    return value;
}

TEST_F(ComponentQueryTests, TimeReadsTheTimeManager)
{
    // A time manager of this test's own; other tests of the process may have
    // left theirs, which comes back afterwards.
    TimeManager* previous = GetTimeManagerPtr();
    // With no time manager installed, the script's read must give 0 and not fail.
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    EXPECT_EQ(TimeValue(2), 0.0f);
    Object* made = Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked);
    SetManagerPtrInContext(ManagerContext::kTimeManager, made);
    TimeManager& time = GetTimeManager();
    // 0.125 is a power of two and so exact in binary, which allows the plain equality check in the
    // loop.
    time.SetFixedDeltaTime(0.125f);
    time.ResetTime(true);
    for (int frame = 0; frame < 3; ++frame)
    {
        // The manager is advanced natively and all values are read afterwards, so both sides
        // describe the same frame. Time and frame count are converted to float as TimeValue
        // returns them.
        time.Update();
        EXPECT_EQ(TimeValue(0), time.GetDeltaTime());
        EXPECT_EQ(TimeValue(1), float(time.GetCurTime()));
        EXPECT_EQ(TimeValue(2), float(time.GetFrameCount()));
        EXPECT_EQ(TimeValue(3), 0.125f);
    }
    // Guards against comparisons that hold only because everything stayed at zero: after three
    // updates the count must have moved on.
    EXPECT_GE(TimeValue(2), 2.0f);
    // The earlier manager goes back before the test's own one is destroyed, so the context does
    // not point at a deleted object in between.
    SetManagerPtrInContext(ManagerContext::kTimeManager, previous);
    DestroySingleObject(made);
}

// Lives outside the test because the lambda installed as the quit hook captures nothing and can
// only reach static data.
int s_QuitRequests = 0;

TEST_F(ComponentQueryTests, ApplicationQuitReachesTheInstalledHook)
{
    GameObject* go = Make("quitter");
    LogCapture log;
    // Starts without a quit hook, so that the first call takes the path with a warning. The
    // override object holds the previous hooks for restoring them later.
    HookOverride<&GetMonoHooks, &SetMonoHooks> hooks([](MonoHooks& h) { h.applicationQuit = nullptr; });
    EXPECT_EQ(Drive("TransformCase", go, "quit"), "");
    EXPECT_EQ(log.Messages(LogType_Warning), Strings{"Application.Quit: this process has no player to quit"});
    // Reset here so that a second run of the test in the same process counts from zero again.
    s_QuitRequests = 0;
    hooks.Edit([](MonoHooks& h) { h.applicationQuit = [] { ++s_QuitRequests; }; });
    Drive("TransformCase", go, "quit");
    Drive("TransformCase", go, "quit");
    // Put back before the last check, so the test's hook is already gone when the count is
    // compared.
    hooks.Restore();
    EXPECT_EQ(s_QuitRequests, 2);
}

TEST_F(ComponentQueryTests, OnlyParameterlessVoidInstanceMethodsGetThunks)
{
    struct ThunkCase
    {
        const char* className;
        const char* method;
        int flags;
        bool thunk;
    };
    // One row for each side of the rule: Update has no parameters and gets a thunk, OnValue takes
    // one and does not, and Query is static with two.
    const ThunkCase cases[] = {
        {"Mover", "Update", kScriptingInstanceMethodsOnly, true},
        {"Receiver", "OnValue", kScriptingInstanceMethodsOnly, false},
        {"Driver", "Query", kScriptingStaticMethodsOnly, false},
    };
    for (const ThunkCase& test : cases)
    {
        // With -1 the parameter count plays no part in the lookup, so one call finds methods with
        // none, one or two parameters.
        const ScriptingMethodMono method = FindScriptingMethod(QueryClass(test.className), test.method, -1, test.flags);
        ASSERT_FALSE(method.IsNull()) << test.method;
        EXPECT_EQ(GetScriptingVoidThunk(method) != nullptr, test.thunk) << test.method;
    }
    // The same thunk each time, and a call through it moves the transform.
    GameObject* go = Make("thunked");
    MonoBehaviour* mover = Add(*go, "Mover");
    const ScriptingMethodMono update = FindScriptingMethod(QueryClass("Mover"), "Update", 0, kScriptingInstanceMethodsOnly);
    ScriptingVoidThunk thunk = GetScriptingVoidThunk(update);
    ASSERT_NE(thunk, nullptr);
    // The same pointer must come back on a second request, so callers that ask again do not end up
    // with a different thunk for one method.
    EXPECT_EQ(GetScriptingVoidThunk(update), thunk);
    // The managed instance goes along with the instance ID of its component. True means the call
    // went through.
    EXPECT_TRUE(CallScriptingVoidThunk(thunk, mover->GetInstance(), mover->GetInstanceID()));
    // One call moves the object by 0.5, the same step the frame loop adds each time, so the thunk
    // ran the real Update exactly once.
    EXPECT_FLOAT_EQ(go->QueryComponentTransform()->GetPosition().x, 0.5f);
}
}
