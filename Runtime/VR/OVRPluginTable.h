#pragma once
// The head-mounted display run-time's entry points, resolved by name from
// the "OVRPlugin" native plug-in, and its status bits (initialised 0x20,
// headset present 0x40) read through "ovrp_GetStatus2" when it has one,
// else "ovrp_GetStatus".
// Threading: filled on the main thread before the device's first use;
// read from the main and the device thread.
// Errors: each missing entry point is warned about by name and fails the
// load; a missing status call is an error.
#include <cstdint>

#include "External/OVR/OVRPlugin.h"

// The run-time's own value types, so that every resolved pointer has the
// entry point's exact type.
using OVRPose = ovrpPosef;
using OVRFrustum = ovrpFrustumf;
using OVRSize = ovrpSizei;
using OVRLogCallback = ovrpLogCallback;

struct OVRPluginTable
{
    int (*initialize)(int api, OVRLogCallback log) = nullptr;
    int (*shutdown)() = nullptr;
    int (*preInitialize)() = nullptr;
    int (*setupDistortionWindow)() = nullptr;
    int (*destroyDistortionWindow)() = nullptr;
    int (*recreateEyeTexture)(int eye, int buffer, void* device, int width, int height, int samples, int srgb, void** out) = nullptr;
    int (*releaseEyeTexture)(int eye, int buffer) = nullptr;
    OVRPose (*getEyePose)(int eye) = nullptr;
    OVRFrustum (*getEyeFrustum)(int eye) = nullptr;
    OVRSize (*getEyeTextureSize)(int eye) = nullptr;
    void* (*getNativePointer)() = nullptr;
    int (*getBufferCount)() = nullptr;
    int (*update)(int frameIndex) = nullptr;
    int (*beginFrame)(int frameIndex) = nullptr;
    int (*endEye)(int eye) = nullptr;
    int (*endFrame)(int frameIndex) = nullptr;
    const char* (*getString)(int id) = nullptr;
    float (*getFloat)(int id) = nullptr;
    int (*setFloat)(int id, float value) = nullptr;
    int (*setCaps)(int caps) = nullptr;
    int (*getCaps)() = nullptr;
    int (*recenterPose)() = nullptr;
    const uint32_t* (*getAdapterId)() = nullptr;

    int (*getStatus2)(int mask) = nullptr;
    int (*getStatus)() = nullptr;
    bool hasStatus2 = false;
};

inline constexpr int kOVRStatusInitialized = 0x20;
inline constexpr int kOVRStatusPresent = 0x40;
inline constexpr int kOVREntryPointCount = 23;

// The entry points' names in resolution order.
extern const char* const kOVREntryPointNames[kOVREntryPointCount];

// A symbol lookup in a loaded module (tests withhold names through it).
using OVRSymbolResolver = void* (*)(void* module, const char* name);
void SetOVRSymbolResolver(OVRSymbolResolver resolver); // null: dlsym

// Loads the plug-in through the native plug-in loader and resolves every
// entry; true only when all of them and a status call were found.
bool LoadOVRPlugin(const char* pluginName, OVRPluginTable& table);
// The same on a module already loaded.
bool ResolveOVRPlugin(void* module, OVRPluginTable& table);

bool OVRIsInitialized(const OVRPluginTable& table);
bool OVRIsPresent(const OVRPluginTable& table);
