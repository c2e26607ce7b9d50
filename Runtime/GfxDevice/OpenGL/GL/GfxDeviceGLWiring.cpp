#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"

namespace
{
// A switch asks the device that runs: only a legacy device has these bindings.
void ResetBindingsOfDeviceGL(GfxDevice& device)
{
    if (GfxDeviceGL* legacy = dynamic_cast<GfxDeviceGL*>(&device))
        legacy->ResetBindings();
}

constexpr HookRow kGfxDeviceGLHookRows[] = {
    VELKA_HOOK_ROW(GfxDeviceOpenGLHooks, resetBindings, &ResetBindingsOfDeviceGL),
    VELKA_HOOK_ROW(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorLegacyGLSL], &CreateGpuProgramOfDeviceGL),
};
} // namespace

std::span<const HookRow> GfxDeviceGLHookRows() { return HookRows(kGfxDeviceGLHookRows); }
