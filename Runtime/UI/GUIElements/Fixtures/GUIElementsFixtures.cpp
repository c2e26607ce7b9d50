#include "Runtime/UI/GUIElements/Fixtures/GUIElementsFixtures.h"

#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/GUIElements/GUITexture.h"

namespace
{
template<class TransferFunction>
void TransferBehaviour(TransferFunction& transfer, int64_t gameObjectID, bool enabledFlag)
{
    PPtr<Velka::GameObject> gameObject(gameObjectID != 0 ? FixtureReference(0, gameObjectID) : 0);
    transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
    uint8_t enabled = enabledFlag ? 1 : 0;
    transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
    transfer.Align();
}

class GUITextureStandIn : public StandIn<GUITextureStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBehaviour(transfer, data.gameObject, data.enabled);
        PPtr<Texture> texture(data.texture != 0 ? FixtureReference(0, data.texture) : 0);
        transfer.Transfer(texture, "m_Texture", TransferMetaFlags(0x800));
        GUITextureColorField color{data.color};
        transfer.Transfer(color, "m_Color", TransferMetaFlags(0x800));
        GUITextureRectField inset{data.pixelInset};
        transfer.Transfer(inset, "m_PixelInset");
        // The array index alone picks the side: borders of {1, 2, 3, 4} store 3 as m_TopBorder.
        transfer.Transfer(data.borders[0], "m_LeftBorder");
        transfer.Transfer(data.borders[1], "m_RightBorder");
        transfer.Transfer(data.borders[2], "m_TopBorder");
        transfer.Transfer(data.borders[3], "m_BottomBorder");
    }
    StoredGUITexture data;
};

// Filled by position in AddStoredGUILayer, so the member order has to match the braces there.
struct StoredGUILayer
{
    int64_t gameObject = 0;
    bool enabled = true;
};

class GUILayerStandIn : public StandIn<GUILayerStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBehaviour(transfer, data.gameObject, data.enabled);
    }
    StoredGUILayer data;
};

template<class T, class Data>
void AddOne(SerializedFileDescription& description, int classID, const Data& data, int64_t localID)
{
    T* object = MakeStandIn<T>(classID);
    object->data = data;
    // The data must be set by now, and the object has to exist until this returns.
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}
} // namespace

void AddStoredGUITexture(SerializedFileDescription& description, int64_t localID, const StoredGUITexture& stored)
{
    AddOne<GUITextureStandIn>(description, 131, stored, localID);
}

void AddStoredGUILayer(SerializedFileDescription& description, int64_t localID, int64_t gameObject, bool enabled)
{
    AddOne<GUILayerStandIn>(description, 92, StoredGUILayer{gameObject, enabled}, localID);
}
