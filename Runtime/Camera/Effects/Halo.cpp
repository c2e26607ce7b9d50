/*
 * Mirrors a component's colour, size, position and layer into a halo-manager record. AddToManager
 * obtains the handle and RemoveFromManager gives it back; between the two, transform messages and
 * loads rewrite the whole record through WriteRecord. A handle of 0 means no record, and both of
 * those paths check for it first.
 */
#include "Runtime/Camera/Effects/Halo.h"

#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Halo, &Halo::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Halo)
IMPLEMENT_REGISTER_CLASS(HaloLayer)
IMPLEMENT_OBJECT_SERIALIZE(HaloLayer)

namespace
{
// The colour's four bytes stay in r, g, b, a order in either byte order of
// the file: the word the swapping transfer turns is turned back.
struct HaloColorField
{
    // A reference, so a reading transfer changes the component's own colour.
    ColorRGBA32& c;
    static constexpr const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t word = c.GetUInt32();
        if (transfer.ConvertEndianess())
            SwapEndianBytes(word);
        transfer.Transfer(word, "rgba", TransferMetaFlags(1));
        // On a read this undoes the transfer's own swap; on a write it restores the word, so
        // SetUInt32 puts back the colour unchanged.
        if (transfer.ConvertEndianess())
            SwapEndianBytes(word);
        c.SetUInt32(word);
    }
};
} // namespace

Halo::Halo(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template<class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    HaloColorField color{m_Color};
    transfer.Transfer(color, "m_Color", TransferMetaFlags(0x800));
    transfer.Transfer(m_Size, "m_Size", TransferMetaFlags(0x800));
}

void Halo::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Halo), kTransformChanged, &TransformChangedMessage, kTransformChanged.m_DataType);
}

void Halo::TransformChangedMessage(Object* receiver, int, MessageData&)
{
    auto* halo = static_cast<Halo*>(receiver);
    // Transform messages can arrive while the component is not registered, when there is no record
    // to write.
    if (halo->m_Handle != 0)
        halo->WriteRecord();
}

void Halo::Reset()
{
    Super::Reset();
    m_Color = ColorRGBA32(0xff808080u);
    m_Size = 5.0f;
}

void Halo::WriteRecord()
{
    HaloManager* manager = HaloManager::Get();
    Velka::GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (manager == nullptr)
        return;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    // The mask keeps the shift below 32, beyond which it would be undefined. Layer 5 gives 32; no
    // game object counts as layer 0.
    const uint32_t layerBit = 1u << ((go != nullptr ? go->GetLayer() : 0) & 31);
    manager->UpdateHalo(m_Handle, position, m_Color, m_Size, layerBit);
}

void Halo::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((int(mode) & 1) == 0 && m_Handle != 0)
        WriteRecord();
    if (HaloManager* manager = HaloManager::Get())
        manager->GetMaterial();
}

void Halo::AddToManager()
{
    HaloManager* manager = HaloManager::Get();
    if (manager == nullptr)
        return;
    // The handle must be set before WriteRecord, which passes it on to the manager.
    m_Handle = manager->AddHalo();
    WriteRecord();
}

void Halo::RemoveFromManager()
{
    if (HaloManager* manager = HaloManager::Get(); manager != nullptr && m_Handle != 0)
        manager->RemoveHalo(m_Handle);
    // Cleared even when the manager is gone, so a later message or load does not write to a record
    // already given back.
    m_Handle = 0;
}

HaloLayer::HaloLayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
