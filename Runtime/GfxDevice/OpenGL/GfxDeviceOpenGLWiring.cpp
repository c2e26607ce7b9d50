#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"

namespace
{
// The legacy device (renderer 0) is told of activations too, and its own
// SetActiveContext activates again: only a GLES device is answered here.
void SetActiveContextOfDeviceGLES(GfxDevice& device, GraphicsContext*, uintptr_t glContext)
{
    if (dynamic_cast<GfxDeviceGLES*>(&device) != nullptr)
        device.SetActiveContext(glContext);
}

constexpr HookRow kGfxDeviceOpenGLHookRows[] = {
    VELKA_HOOK_ROW(GfxDeviceOpenGLHooks, setActiveContext, &SetActiveContextOfDeviceGLES),
    VELKA_HOOK_ROW(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorGLES], &CreateGpuProgramOfDeviceGLES),
};
} // namespace

std::span<const HookRow> GfxDeviceOpenGLHookRows() { return HookRows(kGfxDeviceOpenGLHookRows); }
