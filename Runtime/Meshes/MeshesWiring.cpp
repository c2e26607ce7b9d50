#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Meshes/BatchingVertexLoops.h"
#include "Runtime/Meshes/MeshHooks.h"

void InstallMeshesHooks()
{
    GfxDeviceHooks device = GetGfxDeviceHooks();
    device.transformBatchVertices = &TransformBatchVertices;
    SetGfxDeviceHooks(device);
}

void UninstallMeshesHooks()
{
    GfxDeviceHooks device = GetGfxDeviceHooks();
    ClearHookIf(device.transformBatchVertices, &TransformBatchVertices);
    SetGfxDeviceHooks(device);
}
