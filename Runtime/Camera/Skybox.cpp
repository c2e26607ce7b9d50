/*
 * Stores a camera's own sky material as an instance ID, serializes it after the base class's data,
 * and resolves it to a pointer when a camera is queried.
 */
#include "Runtime/Camera/Skybox.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"

IMPLEMENT_REGISTER_CLASS(Skybox)
IMPLEMENT_OBJECT_SERIALIZE(Skybox)

template<class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox", TransferMetaFlags(0x800));
}

// Behaviour's constructor leaves it enabled, as the factory wants.
Skybox::Skybox(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Velka::Material* Skybox::GetMaterial() const { return m_CustomSkybox; }

void Skybox::SetMaterial(Velka::Material* material) { m_CustomSkybox.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0); }

Velka::Material* GetCameraSkyboxComponentMaterial(const Camera& camera)
{
    const Velka::GameObject* go = camera.GetGameObjectPtr();
    const Skybox* skybox = go != nullptr ? go->QueryComponent<Skybox>() : nullptr;
    // The order matters: a missing component is ruled out before GetEnabled is called, and a
    // disabled one yields null without its material reference being resolved.
    return skybox != nullptr && skybox->GetEnabled() ? skybox->GetMaterial() : nullptr;
}
