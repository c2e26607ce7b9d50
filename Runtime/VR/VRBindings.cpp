// The internal calls of VelkaEngine.VR: VRSettings, VRDevice and
// InputTracking. The module keeps a device installed from graphics start-up
// to shutdown; without one (no graphics) each call answers its default.
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRModule.h"

// A named namespace: the unity build joins this file with the others.
namespace vrbindings
{
bool VRSettings_GetEnabled()
{
    VRDeviceBase* device = GetVRDevice();
    return device != nullptr && device->GetEnabled();
}
// Turning VR on in a project whose player settings lack support only logs a warning and leaves the
// state as it was, so a script should read the property back. Without a device the value is
// dropped, not kept for a later one.
void VRSettings_SetEnabled(bool value)
{
    if (VRDeviceBase* device = GetVRDevice())
        device->SetEnabled(value);
}
bool VRSettings_GetShowDeviceView()
{
    VRDeviceBase* device = GetVRDevice();
    return device != nullptr && device->GetShowDeviceView();
}
// Setting the current value again does nothing. Switching the view off makes the base device ask
// for one clear at its next BeginFrame.
void VRSettings_SetShowDeviceView(bool value)
{
    if (VRDeviceBase* device = GetVRDevice())
        device->SetShowDeviceView(value);
}
float VRSettings_GetRenderScale()
{
    VRDeviceBase* device = GetVRDevice();
    // A scale of 1 is the neutral answer, so script code that multiplies by it still works without
    // a device.
    return device != nullptr ? device->GetRenderScale() : 1.0f;
}
// The device ignores a change of no more than 0.000001, so writing the same scale every frame does
// not trigger its change handler.
void VRSettings_SetRenderScale(float value)
{
    if (VRDeviceBase* device = GetVRDevice())
        device->SetRenderScale(value);
}
int VRSettings_GetLoadedDevice()
{
    VRDeviceBase* device = GetVRDevice();
    return device != nullptr ? device->GetDeviceType() : kVRDeviceNone;
}
// Needs no installed device, unlike the other setters, because it goes to the module as a request.
// It passes false where VRDeviceBase::Reload passes true for the device's own type.
void VRSettings_SetLoadedDevice(int type) { RequestVRDevice(type, false); }
bool VRDevice_GetIsPresent()
{
    VRDeviceBase* device = GetVRDevice();
    return device != nullptr && device->IsPresent();
}
MonoString* VRDevice_GetFamily()
{
    VRDeviceBase* device = GetVRDevice();
    // No device gives the word "none" here, while the model below gives an empty string, so
    // scripts can test the family by name.
    return scripting_string_from_engine_string(device != nullptr ? device->GetDeviceName() : VelkaStr("none"));
}
MonoString* VRDevice_GetModel()
{
    VRDeviceBase* device = GetVRDevice();
    return scripting_string_from_engine_string(device != nullptr ? device->GetModel() : VelkaStr());
}
void* VRDevice_GetNativePtr()
{
    VRDeviceBase* device = GetVRDevice();
    return device != nullptr ? device->GetNativePtr() : nullptr;
}
// The result is written before the device is looked up, so the caller gets zero even when there is
// none. The node number is passed on unchecked; the pointer must be valid.
void InputTracking_GetLocalPosition(int node, Vector3f* out)
{
    *out = Vector3f(0, 0, 0);
    if (VRDeviceBase* device = GetVRDevice())
        device->GetLocalPosition(*out, node);
}
// Starts from identity rather than zeros, since an all-zero quaternion is not a rotation.
void InputTracking_GetLocalRotation(int node, Quaternionf* out)
{
    *out = Quaternionf::identity();
    if (VRDeviceBase* device = GetVRDevice())
        device->GetLocalRotation(*out, node);
}
void InputTracking_Recenter()
{
    if (VRDeviceBase* device = GetVRDevice())
        device->Recenter();
}
} // namespace vrbindings

// Each string has to match the managed declaration exactly, as namespace, class, "::" and method,
// with property accessors under their get_ and set_ names. The native signature has to match too,
// because the managed side calls straight through the pointer.
void RegisterVRInternalCalls()
{
    using namespace vrbindings;
    RegisterInternalCall("VelkaEngine.VR.VRSettings::get_enabled", &VRSettings_GetEnabled);
    RegisterInternalCall("VelkaEngine.VR.VRSettings::set_enabled", &VRSettings_SetEnabled);
    RegisterInternalCall("VelkaEngine.VR.VRSettings::get_showDeviceView", &VRSettings_GetShowDeviceView);
    RegisterInternalCall("VelkaEngine.VR.VRSettings::set_showDeviceView", &VRSettings_SetShowDeviceView);
    RegisterInternalCall("VelkaEngine.VR.VRSettings::get_renderScale", &VRSettings_GetRenderScale);
    RegisterInternalCall("VelkaEngine.VR.VRSettings::set_renderScale", &VRSettings_SetRenderScale);
    RegisterInternalCall("VelkaEngine.VR.VRSettings::get_loadedDevice", &VRSettings_GetLoadedDevice);
    RegisterInternalCall("VelkaEngine.VR.VRSettings::set_loadedDevice", &VRSettings_SetLoadedDevice);
    RegisterInternalCall("VelkaEngine.VR.VRDevice::get_isPresent", &VRDevice_GetIsPresent);
    RegisterInternalCall("VelkaEngine.VR.VRDevice::get_family", &VRDevice_GetFamily);
    RegisterInternalCall("VelkaEngine.VR.VRDevice::get_model", &VRDevice_GetModel);
    RegisterInternalCall("VelkaEngine.VR.VRDevice::GetNativePtr", &VRDevice_GetNativePtr);
    RegisterInternalCall("VelkaEngine.VR.InputTracking::GetLocalPosition", &InputTracking_GetLocalPosition);
    RegisterInternalCall("VelkaEngine.VR.InputTracking::GetLocalRotation", &InputTracking_GetLocalRotation);
    RegisterInternalCall("VelkaEngine.VR.InputTracking::Recenter", &InputTracking_Recenter);
}
