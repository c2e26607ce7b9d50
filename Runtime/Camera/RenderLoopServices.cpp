/*
 * Keeps the two service records in file-level storage: each setter assigns over the whole stored
 * record, and each getter returns a reference to it, not a copy.
 */
#include "Runtime/Camera/RenderLoopServices.h"

namespace
{
RenderLoopServices s_RenderLoopServices;
RenderLoopLightServices s_RenderLoopLightServices;
} // namespace

const RenderLoopServices& GetRenderLoopServices() { return s_RenderLoopServices; }
void SetRenderLoopServices(const RenderLoopServices& services) { s_RenderLoopServices = services; }
const RenderLoopLightServices& GetRenderLoopLightServices() { return s_RenderLoopLightServices; }
void SetRenderLoopLightServices(const RenderLoopLightServices& services) { s_RenderLoopLightServices = services; }
