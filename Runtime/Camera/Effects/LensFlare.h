#pragma once
// Lens flares: the process-wide flare manager's records and camera table,
// its per-camera visibility (screen test, raycast occlusion, fading) and
// drawing, and the LensFlare component (class 123) that keeps one record in
// step with itself while it is enabled and active.
// Threading: main thread only (the occlusion raycasts too).
// Ownership: the manager is made on first use and destroyed by the
// shutdown clean-up; records are reused, never freed, until then.
// Errors: none; record indices are the caller's contract.
#include <map>
#include <vector>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Camera;
class Flare;
namespace Velka
{
class Material;
}

class FlareManager
{
public:
    struct FlareRecord
    {
        ColorRGBAf color{0, 0, 0, 0};
        Vector3f position{0, 0, 0}; // the direction for a directional flare
        int flare = 0;              // instance ID of the Flare; 0 for none
        uint32_t layerBit = 0xFFFFFFFFu;
        uint32_t ignoreLayers = 0xFFFFFFFFu;
        float brightness = 0;
        float fadeSpeed = 3.0f;
        bool directional = false;
        bool used = true;
    };

    FlareManager();
    ~FlareManager();

    static FlareManager& Get();
    // Made by Get; for the shutdown clean-up and tests.
    static void Destroy();

    // The first free record (its camera values set to 0), else a new one.
    int AddFlare();
    void UpdateFlare(int handle, int flare, const Vector3f& position, bool directional, float brightness, const ColorRGBAf& color,
                     float fadeSpeed, uint32_t layerBit, uint32_t ignoreLayers);
    // Frees the slot for the next AddFlare; the values stay.
    void DeleteFlare(int handle) { m_Flares[size_t(handle)].used = false; }
    // Creates or empties the camera's entry: one 0 per record.
    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);

    // Fades every used record of the current camera towards what it sees.
    void UpdateVisibility();
    // Updates the current camera's visibility, then draws its visible flares.
    void RenderFlares();

    const FlareRecord& GetFlare(int handle) const { return m_Flares[size_t(handle)]; }
    size_t GetFlareCount() const { return m_Flares.size(); }
    const std::map<Camera*, std::vector<float>>& GetCameras() const { return m_Cameras; }

    // Null when "Hidden/Internal-Flare" is missing.
    Velka::Material* GetMaterial() const;

private:
    std::vector<FlareRecord> m_Flares;
    std::map<Camera*, std::vector<float>> m_Cameras;
    // By instance ID: the material may be destroyed behind the manager's back.
    int m_MaterialID = 0;
};

// The post-layer step of a camera: its flares while it carries an enabled
// FlareLayer, then the "OnRenderObject" callbacks.
void RenderCameraPostLayers(Camera& camera);

class LensFlare : public Behaviour
{
    REGISTER_DERIVED_CLASS(LensFlare, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    LensFlare(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Each stores, then refreshes the record while registered.
    void SetBrightness(float brightness);
    void SetFadeSpeed(float fadeSpeed);
    void SetColor(const ColorRGBAf& color);
    void SetFlare(Flare* flare);
    void SetFlareID(int instanceID);
    void SetDirectional(bool directional) { m_Directional = directional; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers = layers; }

    float GetBrightness() const { return m_Brightness; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    PPtr<Flare> GetFlare() const { return m_Flare; }
    bool GetDirectional() const { return m_Directional; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers; }
    int GetHandle() const { return m_Handle; }

    // Writes the component's values into its record (m_Handle must be valid).
    void UpdateFlare();

protected:
    ~LensFlare() override = default;

private:
    static void TransformChangedMessage(Object* receiver, int messageID, MessageData& data);
    void RefreshIfRegistered()
    {
        if (m_Handle != -1)
            UpdateFlare();
    }

    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color{1, 1, 1, 0};
    float m_Brightness = 1.0f;
    float m_FadeSpeed = 3.0f;
    uint32_t m_IgnoreLayers = 6;
    int m_Handle = -1;
    bool m_Directional = false;
};

void RegisterClass_LensFlare();
