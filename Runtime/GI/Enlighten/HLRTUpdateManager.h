#pragma once
// The engine's update manager of the realtime GI runtime: the runtime's
// multithreaded CPU update manager whose system factory makes AtlasedSystem;
// and the conversion of a light into the runtime's input light.
// Threading: main thread, as the runtime's update manager.
// Ownership: the manager and its systems come from the runtime's allocator
// and go back through the runtime's release.
// Errors: failed allocations give null; an unconvertible light gives false.
#include <cstdint>
#include <vector>

#include "External/Enlighten/UpdateManager.h"
#include "Runtime/Math/Color/ColorRGBA.h"

class EnlightenRuntimeManager;
struct AtlasTextures;
class Light;
struct Quaternionf;
struct Vector3f;

// A system of the engine's realtime GI: its outputs 0 and 1 land in the
// shared atlas textures of its atlas (AtlasTextures.cpp). The runtime
// writes each output into a buffer of the system's own; CommitWrittenOutputs
// (main thread, worker idle) copies finished buffers into the textures and
// marks them for upload, so an applied texture only ever holds whole results.
class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    explicit AtlasedSystem(EnlightenRuntimeManager* manager = nullptr) : m_Manager(manager) {}
    // Drops the atlas use of every output it requested.
    ~AtlasedSystem() override;

    void RequestOutput(int index) override;
    // The buffer the runtime writes (output size, width × 4 bytes a row).
    uint8_t* GetOutputPointer(int index) const override;
    int GetOutputPitch(int index) const override;
    void CommitWrittenOutputs() override;

    AtlasTextures* GetAtlasTextures() const { return m_Atlas; }
    // Where the output lies in its atlas texture, and that texture's row size.
    uint8_t* GetTextureOutputPointer(int index) const;
    int GetTextureOutputPitch(int index) const;

private:
    EnlightenRuntimeManager* m_Manager;
    AtlasTextures* m_Atlas = nullptr;
    uint8_t* m_Pointers[kOutputCount] = {};
    int m_Pitches[kOutputCount] = {};
    std::vector<uint8_t> m_Back[kOutputCount];
};

class HLRTUpdateManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    using Enlighten::MultithreadCpuUpdateManager::MultithreadCpuUpdateManager;
    // The manager whose atlases new systems write into; null gives systems
    // without outputs.
    void SetOwner(EnlightenRuntimeManager* owner) { m_Owner = owner; }

protected:
    Enlighten::CpuSystem* CreateSystem() override;

private:
    EnlightenRuntimeManager* m_Owner = nullptr;
};

// From the runtime's allocator ("HLRTManager (properties)"); null when that fails.
HLRTUpdateManager* CreateHLRTUpdateManager(const Enlighten::UpdateManagerWorkerProperties& properties);

// The falloff table every converted light points at.
const Enlighten::LightFalloffTable* GetLightFalloffTable();

// The light's values as ConvertLightToInputLight reads them.
struct GILightValues
{
    int type = 0;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float bounceIntensity = 1.0f;
    float range = 10.0f;
    float spotAngle = 30.0f;
};

bool ConvertLightValuesToInputLight(const GILightValues& light, const Vector3f& position, const Quaternionf& rotation,
                                    Enlighten::InputLight& out);
// The light's type, colour, intensities, range and spot angle and its
// transform; false (nothing but the kind written) for area lights and for a
// bounce intensity of 0.
bool ConvertLightToInputLight(const Light& light, Enlighten::InputLight& out);
