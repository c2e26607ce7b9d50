/*
 * Gives the camera render loop its GUI-layer step as a hook row, so camera code needs no direct
 * call into the GUI elements.
 */
#include "Runtime/UI/GUIElements/GUIElementsWiring.h"

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/UI/GUIElements/GUIElement.h"

namespace guielementswiring
{
constexpr HookRow kGUIElementsHookRows[] = {
    VELKA_HOOK_ROW(CameraHooks, renderLoop.renderGUILayer, &RenderCameraGUILayer),
};
} // namespace guielementswiring

std::span<const HookRow> GUIElementsHookRows() { return HookRows(guielementswiring::kGUIElementsHookRows); }
