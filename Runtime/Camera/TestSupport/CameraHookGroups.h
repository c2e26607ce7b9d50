#pragma once
// Tests swap one group of the camera table (the render loop's services, the
// culling steps, ...) for doubles and put it back; the other groups stay as
// they are.
#include "Runtime/Camera/CameraHooks.h"

template<class Group>
void SetCameraHookGroup(Group CameraHooks::*group, const Group& value)
{
    CameraHooks hooks = GetCameraHooks();
    hooks.*group = value;
    SetCameraHooks(hooks);
}
