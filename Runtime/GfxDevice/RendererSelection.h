#pragma once
// Choosing and creating the one graphics device of the player: the renderer
// types and their names, the graphics options of the command line, the
// order in which renderers are tried (a forced one, the build settings' list
// of graphics APIs, then Direct3D 11 and Direct3D 9), installing and
// destroying the global device, and the multisample count that fits the
// video memory.
// Threading: main thread only (start-up and shutdown).
// Ownership: the installed device belongs to this layer from
// InitializeGfxDevice to DestroyGfxDevice (kMemGfxDevice).
// Errors: a renderer that cannot be created answers null and the next one is
// tried; when none can be, one message goes to the start-up error list.
#include <cstdint>
#include <string_view>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// X(type, name, threadable): every renderer type; the types with an empty
// name have no device.
#define VELKA_GFX_RENDERERS(X)   \
    X(0, "OpenGL", false)        \
    X(1, "Direct3D 9", true)     \
    X(2, "Direct3D 11", true)    \
    X(3, "PS3", false)           \
    X(4, "Null", false)          \
    X(5, "", false)              \
    X(6, "Xbox 360", true)       \
    X(7, "", false)              \
    X(8, "OpenGL ES 2", false)   \
    X(9, "", false)              \
    X(10, "", false)             \
    X(11, "OpenGL ES 3", false)  \
    X(12, "PS Vita", true)       \
    X(13, "PS4", true)           \
    X(14, "Xbox One", true)      \
    X(15, "PSM", false)          \
    X(16, "Metal", false)        \
    X(17, "OpenGL Core", false)  \
    X(18, "Direct3D 12", true)   \
    X(19, "Nintendo 3DS", false) \
    X(20, "Wii U", true)

enum GfxRendererType : int32_t
{
    kGfxRendererOpenGL = 0,
    kGfxRendererD3D9 = 1,
    kGfxRendererD3D11 = 2,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererD3D12 = 18,
    kGfxRendererTypeCount = 21,
};

// "Unknown device type" above 20 (and below 0); "" for the types without a device.
const char* GetGfxDeviceRendererName(int type);
// Whether the type may run behind the threaded client.
bool IsGfxDeviceRendererThreadable(int type);

// Bits passed to the device creation.
enum GfxDeviceCreationFlags : uint32_t
{
    kGfxCreateThreaded = 1,            // the client runs a render thread
    kGfxCreateReferenceRasterizer = 2, // Direct3D 9 only
    kGfxCreateDirect = 4,              // the real device alone, without the client
};

enum GfxSelectionThreadingMode : int32_t
{
    kGfxSelectionDirect = 0,
    kGfxSelectionForceThreaded = 1,
    kGfxSelectionForceSingleThreaded = 2,
    kGfxSelectionAutomatic = 3,
};

// What the command line asked for; ParseGfxDeviceCommandLine starts again
// from these values each time.
struct GfxDeviceSelectionState
{
    int forcedRenderer = -1; // none when outside 0..20
    int threadingMode = kGfxSelectionAutomatic;
    GfxDeviceLevelGL levelGL = 0; // 0: no OpenGL option given
    bool referenceRasterizer = false;
};
const GfxDeviceSelectionState& GetGfxDeviceSelectionState();
void ParseGfxDeviceCommandLine();

// Runs the before-graphics callbacks, reads the options, picks, creates and
// installs the device, derives the combined capability flags and creates
// the texture-identifier map. True when a device is installed afterwards.
bool InitializeGfxDevice();
// The first device the build settings' graphics-API list gives, or null
// (no build settings, an empty list, or every type failed).
GfxDevice* CreateGfxDeviceFromBuildSettings(uint32_t flags);
// A real device of one type, or null (with its back end's reason printed).
GfxDevice* CreateGfxDevice(int type, bool referenceRasterizer);
// Deletes the installed device, empties the capability strings and deletes
// the texture-identifier map. Does nothing unless InitializeGfxDevice ran
// since the last call.
void DestroyGfxDevice();

// The multisample count to use for a back buffer of this size and these
// bytes per sample (colour and depth) and per pixel (single), at most
// samples: halved until it fits the video-memory budget; 0 for none.
int ChooseAntiAliasingForVideoMemory(int width, int height, int colorBytes, int singleBytes, int depthBytes, int samples);

// Where selection takes its inputs from, for tests; a null field keeps the
// default (the command line, the machine's logical processors, the loaded
// build settings, and CreateGfxDevice).
struct GfxDeviceSelectionSources
{
    bool (*hasOption)(std::string_view name) = nullptr;
    int (*processorCount)() = nullptr;
    // False when there are no build settings.
    bool (*graphicsAPIs)(std::vector<int32_t>& out) = nullptr;
    GfxDevice* (*createDevice)(int type, uint32_t flags) = nullptr;
};
void SetGfxDeviceSelectionSourcesForTests(const GfxDeviceSelectionSources& sources);
