#pragma once
// What the shared OpenGL machinery asks of the devices: what a context
// switch adds for the device that runs. Each answer acts only for its own
// device, since both devices' rows are installed while at most one runs.
// Threading: set on the main thread at start-up and shutdown; read by the
// switches on the main thread.
// Errors: none; a null entry does nothing.
#include <cstdint>
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

class GfxDevice;
struct GraphicsContext;

struct GfxDeviceOpenGLHooks
{
    // GfxDevice::ResetBindings of the legacy device, after a switch that
    // resets bindings on a device that is not a GLES renderer.
    void (*resetBindings)(GfxDevice& device) = nullptr;
    // GfxDevice::SetActiveContext after an activation: the record for
    // renderer 0, the GL context handle for the GLES renderers.
    void (*setActiveContext)(GfxDevice& device, GraphicsContext* context, uintptr_t glContext) = nullptr;
};

inline constexpr HookEntry kGfxDeviceOpenGLHookEntries[] = {
    VELKA_HOOK(GfxDeviceOpenGLHooks, resetBindings),
    VELKA_HOOK(GfxDeviceOpenGLHooks, setActiveContext),
};
static_assert(HookEntriesCoverTable(kGfxDeviceOpenGLHookEntries, sizeof(GfxDeviceOpenGLHooks)));

const GfxDeviceOpenGLHooks& GetGfxDeviceOpenGLHooks();
void SetGfxDeviceOpenGLHooks(const GfxDeviceOpenGLHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(GfxDeviceOpenGLHooks, GetGfxDeviceOpenGLHooks, SetGfxDeviceOpenGLHooks);

// The GLES and core device's answers: its context activation and its
// program creator (GfxDeviceHooks' gpuProgramCreators).
std::span<const HookRow> GfxDeviceOpenGLHookRows();
