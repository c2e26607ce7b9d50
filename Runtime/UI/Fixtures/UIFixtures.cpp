#include "Runtime/UI/Fixtures/UIFixtures.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/Fixtures/StandInObjects.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
class CanvasStandIn : public StandIn<CanvasStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // 0 stays a null reference and never reaches FixtureReference, while 5 becomes
        // FixtureReference(0, 5). The camera below is handled alike.
        PPtr<Velka::GameObject> gameObject(data.gameObject != 0 ? FixtureReference(0, data.gameObject) : 0);
        transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
        uint8_t enabled = data.enabled ? 1 : 0;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        transfer.SetVersion(2);
        transfer.Transfer(data.renderMode, "m_RenderMode");
        PPtr<Camera> camera(data.camera != 0 ? FixtureReference(0, data.camera) : 0);
        transfer.Transfer(camera, "m_Camera", TransferMetaFlags(0x800));
        transfer.Transfer(data.planeDistance, "m_PlaneDistance");
        transfer.Transfer(data.pixelPerfect, "m_PixelPerfect");
        transfer.Transfer(data.receivesEvents, "m_ReceivesEvents");
        transfer.Transfer(data.overrideSorting, "m_OverrideSorting");
        // The flag decides whether the field exists in the stored object at all, not what it
        // holds: with it false, an overridePixelPerfect of true is not written either.
        if (data.writeOverridePixelPerfect)
            transfer.Transfer(data.overridePixelPerfect, "m_OverridePixelPerfect");
        // Three or four flags come before this, depending on the optional one above; aligning here
        // lets the sorting layer ID start aligned in both cases.
        transfer.Align();
        transfer.Transfer(data.sortingLayerID, "m_SortingLayerID", TransferMetaFlags(1));
        // When this is left out, the object's data ends with the sorting layer ID.
        if (data.writeSortingOrder)
            transfer.Transfer(data.sortingOrder, "m_SortingOrder", TransferMetaFlags(1));
    }
    StoredCanvas data;
};

class CanvasGroupStandIn : public StandIn<CanvasGroupStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> gameObject(data.gameObject != 0 ? FixtureReference(0, data.gameObject) : 0);
        transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
        uint8_t enabled = data.enabled ? 1 : 0;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        transfer.Transfer(data.alpha, "m_Alpha");
        transfer.Transfer(data.interactable, "m_Interactable");
        transfer.Transfer(data.blocksRaycasts, "m_BlocksRaycasts");
        transfer.Transfer(data.ignoreParentGroups, "m_IgnoreParentGroups");
        transfer.Align();
    }
    StoredCanvasGroup data;
};

class CanvasRendererStandIn : public StandIn<CanvasRendererStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> gameObject(data != 0 ? FixtureReference(0, data) : 0);
        transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
    }
    // The path ID itself is the whole payload, as no other field is written.
    int64_t data = 0;
};

template<class T, class Data>
void AddOne(SerializedFileDescription& description, int classID, const Data& data, int64_t localID)
{
    T* object = MakeStandIn<T>(classID);
    object->data = data;
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}

} // namespace

SerializedFileDescription MakeCanvasFile(const StoredCanvas& canvas, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<CanvasStandIn>(223, canvas, bigEndian, typeTrees);
}

SerializedFileDescription MakeCanvasGroupFile(const StoredCanvasGroup& group, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<CanvasGroupStandIn>(225, group, bigEndian, typeTrees);
}

SerializedFileDescription MakeCanvasRendererFile(int64_t gameObject, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<CanvasRendererStandIn>(222, gameObject, bigEndian, typeTrees);
}

void AddCanvasToDescription(SerializedFileDescription& description, const StoredCanvas& canvas, int64_t localID)
{
    AddOne<CanvasStandIn>(description, 223, canvas, localID);
}

void AddCanvasGroupToDescription(SerializedFileDescription& description, const StoredCanvasGroup& group, int64_t localID)
{
    AddOne<CanvasGroupStandIn>(description, 225, group, localID);
}
