#pragma once
// The engine's update manager of the realtime GI runtime: the runtime's
// multithreaded CPU update manager whose system factory makes AtlasedSystem;
// and the conversion of a light into the runtime's input light.
// Threading: main thread, as the runtime's update manager.
// Ownership: the manager and its systems come from the runtime's allocator
// and go back through the runtime's release.
// Errors: failed allocations give null; an unconvertible light gives false.
#include "External/Enlighten/UpdateManager.h"
#include "Runtime/Math/Color/ColorRGBA.h"

class Light;
struct Quaternionf;
struct Vector3f;

// A system of the engine's realtime GI.
class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem() = default;
};

class HLRTUpdateManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    using Enlighten::MultithreadCpuUpdateManager::MultithreadCpuUpdateManager;

protected:
    Enlighten::CpuSystem* CreateSystem() override;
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
