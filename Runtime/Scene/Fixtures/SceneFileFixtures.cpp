#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformSerialization.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
bool s_RawReferences = false;
// Raw mode hands the ID on unchanged as an instance ID; otherwise it becomes a reference into file
// 0. An ID of 0 gives the null reference in both modes.
int Reference(SInt64 localID)
{
    if (s_RawReferences)
        return int(localID);
    return localID != 0 ? FixtureReference(0, localID) : 0;
}

// The stand-ins read the mode while they are written.
struct ReferenceMode
{
    explicit ReferenceMode(bool raw) { s_RawReferences = raw; }
    // Goes back to the default rather than to the mode before, so two of these must not be nested.
    ~ReferenceMode() { s_RawReferences = false; }
};

class GameObjectStandIn : public StandIn<GameObjectStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(data.version);
        // Built anew from the given pairs in their order, without checks, so repeated entries or
        // wrong class IDs reach the file.
        std::vector<std::pair<SInt32, PPtr<Velka::Component>>> components;
        for (const auto& [componentClass, local] : data.components)
            components.emplace_back(componentClass, PPtr<Velka::Component>(Reference(local)));
        transfer.Transfer(components, "m_Component", kOwnedLinkMetaFlags);
        transfer.Transfer(data.layer, "m_Layer");
        transfer.Transfer(data.name, "m_Name");
        transfer.Transfer(data.tag, "m_Tag");
        transfer.Transfer(data.active, "m_IsActive");
    }
    StoredGameObject data;
};

class ComponentStandIn : public StandIn<ComponentStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> owner(Reference(gameObject));
        transfer.Transfer(owner, "m_GameObject", kOwnedLinkMetaFlags);
    }
    SInt64 gameObject = 0;
};

class TransformStandIn : public StandIn<TransformStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> owner(Reference(data.gameObject));
        transfer.Transfer(owner, "m_GameObject", kOwnedLinkMetaFlags);
        TransferQuaternion(transfer, data.rotation, "m_LocalRotation", kPlacementMetaFlags);
        TransferVector3(transfer, data.position, "m_LocalPosition", kPlacementMetaFlags);
        TransferVector3(transfer, data.scale, "m_LocalScale", kPlacementMetaFlags);
        std::vector<PPtr<Transform>> children;
        for (SInt64 child : data.children)
            children.emplace_back(Reference(child));
        transfer.Transfer(children, "m_Children", kOwnedLinkMetaFlags);
        PPtr<Transform> father(Reference(data.father));
        transfer.Transfer(father, "m_Father", kFatherMetaFlags);
        if (data.unknownField)
        {
            SInt32 unknown = 7;
            transfer.Transfer(unknown, "m_Unknown");
        }
        // A plain transform ends here. In a rect transform "m_Unknown", if asked for, therefore
        // sits between "m_Father" and "m_AnchorMin".
        if (!data.rect)
            return;
        TransferVector2(transfer, data.anchorMin, "m_AnchorMin");
        TransferVector2(transfer, data.anchorMax, "m_AnchorMax");
        TransferVector2(transfer, data.anchoredPosition, data.oldAnchoredPositionName ? "m_Position" : "m_AnchoredPosition");
        TransferVector2(transfer, data.sizeDelta, "m_SizeDelta");
        TransferVector2(transfer, data.pivot, "m_Pivot");
    }
    StoredTransform data;
};

} // namespace

SceneFileFixture::SceneFileFixture(bool bigEndian, bool typeTrees, bool rawReferences) : m_RawReferences(rawReferences)
{
    m_Description.bigEndian = bigEndian;
    m_Description.typeTrees = typeTrees;
}

void SceneFileFixture::Add(const StoredGameObject& gameObject)
{
    GameObjectStandIn* object = MakeStandIn<GameObjectStandIn>(CLASS_ID(GameObject));
    object->data = gameObject;
    ReferenceMode mode(m_RawReferences);
    AddObjectToDescription(m_Description, *object, gameObject.localID);
    DeleteObjectUnlocked(object);
}

void SceneFileFixture::Add(const StoredTransform& transform)
{
    // The class follows the same flag that Transfer tests, so class ID and stored fields agree.
    TransformStandIn* object = MakeStandIn<TransformStandIn>(transform.rect ? CLASS_ID(RectTransform) : CLASS_ID(Transform));
    object->data = transform;
    ReferenceMode mode(m_RawReferences);
    AddObjectToDescription(m_Description, *object, transform.localID);
    DeleteObjectUnlocked(object);
}

void SceneFileFixture::AddComponent(SInt64 localID, int classID, SInt64 gameObject)
{
    ComponentStandIn* object = MakeStandIn<ComponentStandIn>(classID);
    object->gameObject = gameObject;
    ReferenceMode mode(m_RawReferences);
    AddObjectToDescription(m_Description, *object, localID);
    DeleteObjectUnlocked(object);
}

// The component serializes itself and knows nothing of the wanted owner, so the owner is patched
// into its bytes afterwards. The patch uses file 0 and the given ID whatever the reference mode.
// The component stays the caller's to delete.
void SceneFileFixture::AddOwnedComponent(SInt64 localID, Object& component, SInt64 gameObject)
{
    AddObjectToDescription(m_Description, component, localID);
    // The owner reference: file number 0, then the local ID, in the file's order.
    SerializeByteArray& data = m_Description.objects.back().data;
    const SInt32 fileID = 0;
    const SInt64 pathID = gameObject;
    UInt8 bytes[12];
    memcpy(bytes, &fileID, 4);
    memcpy(bytes + 4, &pathID, 8);
    // The two numbers are swapped one by one, since a single swap over 12 bytes would also
    // exchange their places. Owner 5 becomes four zero bytes, then seven zero bytes and 05.
    if (m_Description.bigEndian)
    {
        std::reverse(bytes, bytes + 4);
        std::reverse(bytes + 4, bytes + 12);
    }
    AssertMsg(data.size() >= sizeof(bytes), "a component stores its owner first");
    memcpy(data.data(), bytes, sizeof(bytes));
}

void AddTransformChain(SceneFileFixture& fixture, SInt64 firstLocalID, int count, bool chained)
{
    for (int i = 0; i < count; ++i)
    {
        // Each step takes two IDs. From 1, "n2" gets 5 and its transform 6.
        const SInt64 go = firstLocalID + 2 * i;
        StoredGameObject stored;
        stored.localID = go;
        stored.name = FormatTempString("n%d", i).c_str();
        stored.components = {{CLASS_ID(Transform), go + 1}};
        fixture.Add(stored);
        StoredTransform transform;
        transform.localID = go + 1;
        transform.gameObject = go;
        transform.position = Vector3f(float(i), 1.0f, -0.5f * float(i));
        transform.rotation = NormalizeSafeIdentity(Quaternionf(0.1f * float(i % 7), 0.2f, 0.0f, 1.0f));
        transform.scale = Vector3f(1.0f + 0.01f * float(i % 5), 1.0f, 1.0f);
        // The father is the transform of the step before and the child that of the step after.
        // With first ID 1 and count 3, transform 4 gets father 2 and child 6; the ends keep no
        // father or no child.
        if (chained && i > 0)
            transform.father = go - 2 + 1;
        if (chained && i + 1 < count)
            transform.children = {go + 2 + 1};
        fixture.Add(transform);
    }
}

void AddDeepChain(SceneFileFixture& fixture, SInt64 firstLocalID, int depth, int extraClassID, int extraComponents, bool rootActive,
                  bool storeExtraComponents)
{
    // The first ID after the chain's pairs. With first ID 1 and depth 3 the chain takes 1 to 6,
    // extras start at 7, and the last game object is 7 - 2 = 5.
    const SInt64 firstExtra = firstLocalID + 2 * SInt64(depth);
    // Both records are reused at each level, so whatever differs between levels has to be set or
    // cleared inside the loop.
    StoredGameObject go;
    StoredTransform transform;
    transform.position = Vector3f(0.0f, 1.0f, 0.0f);
    for (int i = 0; i < depth; ++i)
    {
        const SInt64 local = firstLocalID + 2 * SInt64(i);
        go.localID = local;
        go.name = FormatTempString("d%d", i).c_str();
        go.active = rootActive || i > 0;
        go.components = {{CLASS_ID(Transform), local + 1}};
        if (i + 1 == depth)
            for (int c = 0; c < extraComponents; ++c)
                go.components.emplace_back(extraClassID, firstExtra + c);
        fixture.Add(go);
        transform.localID = local + 1;
        transform.gameObject = local;
        transform.father = i > 0 ? local - 1 : 0;
        // Without this the child of the level before would stay listed, and the last transform
        // would have one.
        transform.children.clear();
        if (i + 1 < depth)
            transform.children.push_back(local + 3);
        fixture.Add(transform);
    }
    for (int c = 0; storeExtraComponents && c < extraComponents; ++c)
        fixture.AddComponent(firstExtra + c, extraClassID, firstExtra - 2);
}
