/*
 * Offers a hook table whose one row ties the GfxDeviceHooks entry transformBatchVertices to the
 * TransformBatchVertices function.
 */
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Meshes/BatchingVertexLoops.h"
#include "Runtime/Meshes/MeshHooks.h"

namespace
{
constexpr HookRow kMeshesHookRows[] = {
    VELKA_HOOK_ROW(GfxDeviceHooks, transformBatchVertices, &TransformBatchVertices),
};
} // namespace

std::span<const HookRow> MeshesHookRows() { return HookRows(kMeshesHookRows); }
