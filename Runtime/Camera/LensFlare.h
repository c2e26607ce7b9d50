#pragma once
// Lens-flare glue: the process-wide flare manager's records and camera
// table, and the LensFlare component (class 123) that keeps one record in
// step with itself while it is enabled and active. Drawing the flares
// (occlusion, fading, quads) comes with the flare renderer.
// Threading: main thread only.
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

    const FlareRecord& GetFlare(int handle) const { return m_Flares[size_t(handle)]; }
    size_t GetFlareCount() const { return m_Flares.size(); }
    const std::map<Camera*, std::vector<float>>& GetCameras() const { return m_Cameras; }

private:
    std::vector<FlareRecord> m_Flares;
    std::map<Camera*, std::vector<float>> m_Cameras;
};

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
