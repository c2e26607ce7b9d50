#pragma once
// The Skybox component (class 45), which gives the camera on its game object
// a sky material of its own; the drawing of a sky material is the effects
// library's (Runtime/Camera/Effects/SkyboxDrawing.h).
// Threading: main thread. Ownership: the component keeps a reference only.
// Errors: nothing is logged; a material that does not resolve reads as null.
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Camera;
namespace Velka
{
class Material;
}

class Skybox : public Behaviour
{
    REGISTER_DERIVED_CLASS(Skybox, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Skybox(MemLabelId label, ObjectCreationMode mode);

    // No registry: cameras look the component up each time.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // The material resolved (loaded if needed), or null.
    Velka::Material* GetMaterial() const;
    // The reference only: the material's instance ID, 0 for null.
    void SetMaterial(Velka::Material* material);
    void SetMaterialInstanceID(int instanceID) { m_CustomSkybox.SetInstanceID(instanceID); }
    int GetMaterialInstanceID() const { return m_CustomSkybox.GetInstanceID(); }

protected:
    ~Skybox() override = default;

private:
    PPtr<Velka::Material> m_CustomSkybox;
};

void RegisterClass_Skybox();

// The material of the camera's own enabled Skybox component, when it has
// one that resolves; null otherwise.
Velka::Material* GetCameraSkyboxComponentMaterial(const Camera& camera);
