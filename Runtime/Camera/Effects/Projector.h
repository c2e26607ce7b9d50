#pragma once
// Projector (class 119): casts its material onto the renderers the current
// camera sees inside the projector's own frustum, as a camera renderable at
// the material's queue (2000 becomes 2501, after opaque geometry). The queue
// is fixed while the component is registered.
// Threading: main thread only. Errors: no messages; without a material, or
// with planes or angles that are not finite (script setters skip the
// consistency check), nothing is drawn.
#include <cstdint>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

namespace Velka
{
class Material;
}

class Projector : public Behaviour
{
    REGISTER_DERIVED_CLASS(Projector, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Projector(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The matrices handed to the material, from world space.
    struct Data
    {
        Matrix4x4f texture;
        Matrix4x4f distance;
        Matrix4x4f clip;
        Matrix4x4f viewProjection;
    };
    // False when a plane, angle or size is not finite, or the matrices are not.
    bool BuildData(Data& out) const;

    // Plain stores, as the script setters want: no consistency check.
    float GetNearClipPlane() const { return m_NearClipPlane; }
    void SetNearClipPlane(float v) { m_NearClipPlane = v; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void SetFarClipPlane(float v) { m_FarClipPlane = v; }
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float v) { m_FieldOfView = v; }
    float GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(float v) { m_AspectRatio = v; }
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool v) { m_Orthographic = v; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float v) { m_OrthographicSize = v; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers; }
    void SetIgnoreLayers(uint32_t v) { m_IgnoreLayers = v; }
    PPtr<Velka::Material> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<Velka::Material> material) { m_Material = material; }

    // The queue it was registered at; -1 while not registered.
    int GetRegisteredQueue() const { return m_RegisteredQueue; }
    void Render(const CullResults& cullResults);

protected:
    ~Projector() override;

private:
    struct ProjectorRenderable : Renderable
    {
        Projector* owner = nullptr;
        void RenderRenderable(const CullResults& cullResults) override { owner->Render(cullResults); }
    };

    ProjectorRenderable m_Renderable;
    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_AspectRatio = 1.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f;
    uint32_t m_IgnoreLayers = 0;
    PPtr<Velka::Material> m_Material;
    int m_RegisteredQueue = -1;
};

void RegisterClass_Projector();
