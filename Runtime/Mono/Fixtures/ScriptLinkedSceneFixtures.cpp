#include "Runtime/Mono/Fixtures/ScriptLinkedSceneFixtures.h"

#include <vector>

#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/TransformSerialization.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

namespace
{
using namespace LinkedScene;
constexpr TransferMetaFlags kFieldFlags = TransferMetaFlags(0x800);
constexpr char kTransformReference[] = "PPtr<$Transform>";
constexpr char kTargetReference[] = "PPtr<$Target>";

template<const char* kTypeName>
struct StoredReference
{
    int instanceID = 0;
    static const char* GetTypeString() { return kTypeName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

int Local(SInt64 localID)
{
    return localID != 0 ? FixtureReference(0, localID) : 0;
}

// A list element is named "Generic Mono"; the single field gets its class name.
struct StoredLink
{
    StoredReference<kTransformReference> place;
    StoredReference<kTargetReference> target;
    SInt32 weight = 0;
    static const char* GetTypeString() { return "Generic Mono"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(place, "place", kFieldFlags);
        transfer.Transfer(target, "target", kFieldFlags);
        transfer.Transfer(weight, "weight", kFieldFlags);
    }
};

class LinkedStandIn : public FixtureClass<LinkedStandIn>
{
public:
    LinkedStandIn(MemLabelId label, ObjectCreationMode mode) : FixtureClass<LinkedStandIn>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(114); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> owner(Local(kGameObject));
        transfer.Transfer(owner, "m_GameObject", kOwnedLinkMetaFlags);
        UInt8 enabled = 1;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        PPtr<MonoScript> script(Local(kLinkedScript));
        transfer.Transfer(script, "m_Script");
        VelkaStr name = "linked";
        transfer.Transfer(name, "m_Name", TransferMetaFlags(1));
        transfer.Align();
        StoredReference<kTransformReference> place{Local(kTransform)};
        transfer.Transfer(place, "place", kFieldFlags);
        StoredLink link{{Local(kTransform)}, {Local(kTarget)}, kLinkWeight};
        transfer.TransferWithTypeString(link, "link", "Link", kFieldFlags);
        std::vector<StoredLink> links = {{{Local(kTransform)}, {Local(kTarget)}, 1}, {{0}, {Local(kTarget)}, 2}};
        transfer.Transfer(links, "links", kFieldFlags);
        SInt32 tail = kTail;
        transfer.Transfer(tail, "tail", kFieldFlags);
    }
};

StoredMonoScript FieldsScript(const char* className)
{
    StoredMonoScript script;
    script.name = className;
    script.className = className;
    script.nameSpace = "Fields";
    script.assemblyName = "Assembly-CSharp.dll";
    return script;
}
} // namespace

SerializedFileDescription MakeLinkedScene(bool bigEndian, bool typeTrees)
{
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

    SerializedFileDescription description = scene.Description();
    AddMonoScriptToDescription(description, kTargetScript, FieldsScript("Target"));
    AddMonoScriptToDescription(description, kLinkedScript, FieldsScript("LinkHolder"));
    StoredMonoBehaviour target;
    target.localID = kTarget;
    target.gameObject = kGameObject;
    target.script = kTargetScript;
    target.name = "target";
    AddMonoBehaviourToDescription(description, target);

    auto* linked = static_cast<LinkedStandIn*>(LinkedStandIn::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(linked);
    AddObjectToDescription(description, *linked, kLinked);
    // The Target behaviour holds the file's 114 type: this one is a script type.
    if (description.types.size() > 1 || description.types.front().typeID != 114)
    {
        FixtureType& type = description.types.emplace_back();
        type.typeID = -1;
        type.scriptID[0] = 1;
        BuildTypeTree(*linked, type.tree, kDontRequireAllMetaFlags);
        description.objects.back().typeID = -1;
    }
    DeleteObjectUnlocked(linked);
    return description;
}
