/*
 * Keeps one record in a shared table for each lens flare component that is added to the manager,
 * and copies the component's state into it. AddToManager obtains an index and fills the record;
 * after that, the setters here, transform changes and loads rewrite it through the same update
 * path while the handle is not -1. The manager also holds one float per record for each camera and
 * keeps those arrays as long as the record table. Removal only marks a record free, so the indices
 * of other components never shift.
 */
#include "Runtime/Camera/LensFlare.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(LensFlare, &LensFlare::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(LensFlare)

namespace lensflare
{
FlareManager* s_Manager = nullptr;
void DestroyManager(void*) { FlareManager::Destroy(); }
// No start-up function is given, because Get makes the manager on first use.
InitAndCleanupRegistration s_ManagerCleanup(nullptr, &DestroyManager, 0);
} // namespace lensflare

FlareManager& FlareManager::Get()
{
    if (lensflare::s_Manager == nullptr)
        lensflare::s_Manager = VELKA_NEW(FlareManager, kMemRenderer)();
    return *lensflare::s_Manager;
}

void FlareManager::Destroy()
{
    VELKA_DELETE(lensflare::s_Manager, kMemRenderer);
    lensflare::s_Manager = nullptr;
}

int FlareManager::AddFlare()
{
    // A reused slot gets its camera values zeroed, but its other fields keep the previous owner's
    // values until UpdateFlare runs. With records 0 to 2 and slot 1 freed, the next call returns
    // 1; with none free it returns 3 and each camera array grows to 4.
    for (size_t i = 0; i < m_Flares.size(); ++i)
        if (!m_Flares[i].used)
        {
            m_Flares[i].used = true;
            for (auto& entry : m_Cameras)
                entry.second[i] = 0.0f;
            return int(i);
        }
    m_Flares.emplace_back();
    for (auto& entry : m_Cameras)
        entry.second.push_back(0.0f);
    return int(m_Flares.size() - 1);
}

void FlareManager::UpdateFlare(int handle, int flare, const Vector3f& position, bool directional, float brightness, const ColorRGBAf& color,
                               float fadeSpeed, uint32_t layerBit, uint32_t ignoreLayers)
{
    FlareRecord& r = m_Flares[size_t(handle)];
    r.color = color;
    r.position = position;
    r.flare = flare;
    r.directional = directional;
    r.brightness = brightness;
    r.fadeSpeed = fadeSpeed;
    r.layerBit = layerBit;
    r.ignoreLayers = ignoreLayers;
}

// Sizing to the current record count lets a record's index also serve as the index into the
// camera's array.
void FlareManager::AddCamera(Camera* camera) { m_Cameras[camera].assign(m_Flares.size(), 0.0f); }

void FlareManager::RemoveCamera(Camera* camera)
{
    auto it = m_Cameras.find(camera);
    if (it != m_Cameras.end())
        m_Cameras.erase(it);
}

// ---------------------------------------------------------------- LensFlare

LensFlare::LensFlare(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template<class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare");
    CameraColorField color{m_Color};
    transfer.Transfer(color, "m_Color");
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    CameraBitField ignore{m_IgnoreLayers};
    transfer.Transfer(ignore, "m_IgnoreLayers");
    transfer.Transfer(m_Directional, "m_Directional");
    transfer.Align();
}

void LensFlare::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(LensFlare), kTransformChanged, &TransformChangedMessage,
                                              kTransformChanged.m_DataType);
}

// The record holds a copy of the position or direction, so a moved transform has to be written
// through again.
void LensFlare::TransformChangedMessage(Object* receiver, int, MessageData&) { static_cast<LensFlare*>(receiver)->RefreshIfRegistered(); }

void LensFlare::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(1, 1, 1, 0);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    m_IgnoreLayers = 6;
    m_Directional = false;
}

void LensFlare::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // With the lowest bit of mode set nothing is written here; otherwise the loaded values reach
    // the record if one is held.
    if ((int(mode) & 1) == 0)
        RefreshIfRegistered();
}

void LensFlare::AddToManager()
{
    m_Handle = FlareManager::Get().AddFlare();
    // The handle must be stored first, as UpdateFlare writes through it.
    UpdateFlare();
}

void LensFlare::RemoveFromManager()
{
    // A handle of -1 means no record is held, so a second removal does nothing.
    if (m_Handle != -1)
        FlareManager::Get().DeleteFlare(m_Handle);
    m_Handle = -1;
}

void LensFlare::UpdateFlare()
{
    Velka::GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    Vector3f position(0, 0, 0);
    if (transform != nullptr)
        position = m_Directional ? transform->TransformDirection(Vector3f(0, 0, 1)) : transform->GetPosition();
    Flare* flare = m_Flare;
    // The mask keeps the shift within 0 to 31. Layer 10 gives 1024; a missing game object counts
    // as layer 0 and gives 1.
    const uint32_t layerBit = 1u << ((go != nullptr ? go->GetLayer() : 0) & 31);
    FlareManager::Get().UpdateFlare(m_Handle, flare != nullptr ? flare->GetInstanceID() : 0, position, m_Directional, m_Brightness, m_Color,
                                    m_FadeSpeed, layerBit, m_IgnoreLayers);
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    RefreshIfRegistered();
}

void LensFlare::SetFadeSpeed(float fadeSpeed)
{
    m_FadeSpeed = fadeSpeed;
    RefreshIfRegistered();
}

void LensFlare::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    RefreshIfRegistered();
}

void LensFlare::SetFlare(Flare* flare) { SetFlareID(flare != nullptr ? flare->GetInstanceID() : 0); }

void LensFlare::SetFlareID(int instanceID)
{
    m_Flare = PPtr<Flare>(instanceID);
    RefreshIfRegistered();
}
