#pragma once
// The head-mounted display run-time layer: a shared library named
// "OVRPlugin" (libOVRPlugin.so) that the VR layer loads by name and whose
// ovrp_* entry points it resolves one by one. This player drives no
// headset: the layer reports itself initialised with no headset present.
// Tests script a headset through the ovrpScript_* entry points: presence,
// eye poses, frustums, eye-texture sizes and ring length, failures, and a
// record of every call the engine made.
//
// Threading: every entry point may be called from any thread; the state
// and the record are under one lock.
#include <cstddef>
#include <cstdint>

extern "C"
{
    struct ovrpPosef
    {
        float orientationX, orientationY, orientationZ, orientationW;
        float positionX, positionY, positionZ;
    };
    struct ovrpFrustumf
    {
        float zNear, zFar;
        float horizontalFov, verticalFov; // radians
    };
    struct ovrpSizei
    {
        int width, height;
    };
    using ovrpLogCallback = void (*)(int level, const char* text);

    // Status bits of ovrp_GetStatus / ovrp_GetStatus2.
    enum : int
    {
        kOvrpStatusInitialized = 0x20,
        kOvrpStatusHeadsetPresent = 0x40,
    };

    // The entry points, as the engine resolves them by name; a caller's
    // pointers must have exactly these types.
    int ovrp_Initialize(int api, ovrpLogCallback log);
    int ovrp_Shutdown();
    int ovrp_PreInitialize();
    int ovrp_SetupDistortionWindow();
    int ovrp_DestroyDistortionWindow();
    int ovrp_RecreateEyeTexture(int eye, int buffer, void* device, int width, int height, int samples, int srgb, void** outTexture);
    int ovrp_ReleaseEyeTexture(int eye, int buffer);
    ovrpPosef ovrp_GetEyePose(int eye);
    ovrpFrustumf ovrp_GetEyeFrustum(int eye);
    ovrpSizei ovrp_GetEyeTextureSize(int eye);
    void* ovrp_GetNativePointer();
    int ovrp_GetBufferCount();
    int ovrp_Update(int frameIndex);
    int ovrp_BeginFrame(int frameIndex);
    int ovrp_EndEye(int eye);
    int ovrp_EndFrame(int frameIndex);
    const char* ovrp_GetString(int id);
    float ovrp_GetFloat(int id);
    int ovrp_SetFloat(int id, float value);
    int ovrp_SetCaps(int caps);
    int ovrp_GetCaps();
    int ovrp_RecenterPose();
    const uint32_t* ovrp_GetAdapterId();
    int ovrp_GetStatus2(int mask);
    int ovrp_GetStatus();
}

// The scripted headset, as one value that tests read and write whole.
struct OvrpScript
{
    bool present = false;
    bool preInitializeFails = false;
    bool initializeFails = false;
    bool setCapsFails = false;
    bool windowFails = false;
    int caps = 0x200;
    int bufferCount = 2;
    ovrpSizei eyeTextureSize[2] = {{64, 48}, {64, 48}};
    ovrpPosef eyePose[2] = {{0, 0, 0, 1, -0.032f, 0, 0}, {0, 0, 0, 1, 0.032f, 0, 0}};
    // About 90 degrees wide and high.
    ovrpFrustumf eyeFrustum[2] = {{0.1f, 1000.0f, 1.5707964f, 1.5707964f}, {0.1f, 1000.0f, 1.5707964f, 1.5707964f}};
    const char* product = "Scripted Headset";
};

extern "C"
{
    // Tests: the script (installed whole; the call record is kept), its
    // current value, and the record of calls as lines joined by '\n'
    // (copied into out up to capacity - 1 bytes, zero-terminated; answers
    // the record's full length). Clearing the record keeps the script.
    typedef void (*ovrpScriptSetFunction)(const OvrpScript* script);
    typedef void (*ovrpScriptGetFunction)(OvrpScript* out);
    typedef size_t (*ovrpScriptRecordFunction)(char* out, size_t capacity);
    typedef void (*ovrpScriptClearRecordFunction)();
}
