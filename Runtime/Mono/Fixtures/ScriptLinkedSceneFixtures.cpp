/*
 * Builds a scene description in which one script component refers to other objects of the same
 * scene through a single field, a nested class and a list. The game object and its Transform come
 * from the scene fixture, while the scripts and both behaviours are appended to a copy of its
 * description. Objects refer to each other by fixed local IDs, so they may be named before they
 * are added. The order of the two behaviours does matter, because the first takes the file's plain
 * 114 type.
 */
#include "Runtime/Mono/Fixtures/ScriptLinkedSceneFixtures.h"

#include <vector>

#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

namespace
{
// These are named arrays because a string literal can't be a template argument.
constexpr char kTransformReference[] = "PPtr<$Transform>";
constexpr char kTargetReference[] = "PPtr<$Target>";

// Each type name makes a type of its own, since GetTypeString is static and can't read a name from
// the object. The stored value is just the reference.
template<const char* kTypeName>
struct StoredLinkReference
{
    int instanceID = 0;
    static const char* GetTypeString() { return kTypeName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

// A list element is named "Generic Mono"; the single field gets its class name.
struct StoredLink
{
    // The braced lists in LinkedStandIn fill these members by position, so their order must stay
    // place, target, weight.
    StoredLinkReference<kTransformReference> place;
    StoredLinkReference<kTargetReference> target;
    SInt32 weight = 0;
    static const char* GetTypeString() { return "Generic Mono"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(place, "place", kBehaviourFieldFlags);
        transfer.Transfer(target, "target", kBehaviourFieldFlags);
        transfer.Transfer(weight, "weight", kBehaviourFieldFlags);
    }
};

// Holds no data: each value it writes is a constant of LinkedScene, which readers can compare
// against.
class LinkedStandIn : public FixtureClass<LinkedStandIn>
{
public:
    LinkedStandIn(MemLabelId label, ObjectCreationMode mode) : FixtureClass<LinkedStandIn>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(114); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace LinkedScene;
        TransferScriptBehaviourHead(transfer, "linked", kLinkedScript, kGameObject);
        StoredLinkReference<kTransformReference> place{ScriptFieldLocal(kTransform)};
        transfer.Transfer(place, "place", kBehaviourFieldFlags);
        StoredLink link{{ScriptFieldLocal(kTransform)}, {ScriptFieldLocal(kTarget)}, kLinkWeight};
        transfer.TransferWithTypeString(link, "link", "Link", kBehaviourFieldFlags);
        // In the second element the instance ID 0 is an empty reference, the same value
        // ScriptFieldLocal gives for local ID 0.
        std::vector<StoredLink> links = {{{ScriptFieldLocal(kTransform)}, {ScriptFieldLocal(kTarget)}, 1},
                                         {{0}, {ScriptFieldLocal(kTarget)}, 2}};
        transfer.Transfer(links, "links", kBehaviourFieldFlags);
        SInt32 tail = kTail;
        // A plain number after the list shows whether a reader consumed the list exactly: with a
        // wrong length it would not find 99 here.
        transfer.Transfer(tail, "tail", kBehaviourFieldFlags);
    }
};
} // namespace

SerializedFileDescription MakeLinkedScene(bool bigEndian, bool typeTrees)
{
    using namespace LinkedScene;
    SceneFileFixture scene(bigEndian, typeTrees);
    StoredGameObject holder;
    holder.localID = kGameObject;
    holder.name = "holder";
    holder.components = {{4, kTransform}, {114, kTarget}, {114, kLinked}};
    scene.Add(holder);
    StoredTransform transform;
    transform.localID = kTransform;
    transform.gameObject = kGameObject;
    scene.Add(transform);

    // This is a copy, so whatever the scene fixture has to contribute must be added before this
    // line.
    SerializedFileDescription description = scene.Description();
    AddMonoScriptToDescription(description, kTargetScript, GameAssemblyScript("Fields", "Target"));
    AddMonoScriptToDescription(description, kLinkedScript, GameAssemblyScript("Fields", "LinkHolder"));
    StoredMonoBehaviour target;
    target.localID = kTarget;
    target.gameObject = kGameObject;
    target.script = kTargetScript;
    target.name = "target";
    // The Target behaviour goes in first and so owns the 114 type by the time the linked one is
    // added.
    AddMonoBehaviourToDescription(description, target);

    auto* linked = static_cast<LinkedStandIn*>(LinkedStandIn::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(linked);
    AddObjectToDescription(description, *linked, kLinked);
    // The Target behaviour holds the file's 114 type: this one is a script type.
    AddOwnScriptTypeIfShared(description, *linked);
    // The object is still needed for the script type step above, so it can be deleted only now.
    DeleteObjectUnlocked(linked);
    return description;
}
