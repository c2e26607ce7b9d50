/*
 * Forwards camera events into managed code: the three Fire functions differ only in the member
 * pointer they hand to one helper, while render-object calls go straight to the script component.
 */
#include "Runtime/Mono/CameraScriptCallbacks.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace
{
using CameraMethod = ScriptingMethodMono CommonScriptingClasses::*;

void FireCameraMethod(CameraMethod which, Camera& camera)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    // The method is looked up on each call, and a missing one is skipped without a message.
    if (GetScriptingManager() == nullptr || common == nullptr || (common->*which).IsNull())
        return;
    Scripting::CallStaticMethodWithObject(common->*which, &camera);
}
} // namespace

void FireCameraOnPreCull(Camera& camera) { FireCameraMethod(&CommonScriptingClasses::FireOnPreCull, camera); }
void FireCameraOnPreRender(Camera& camera) { FireCameraMethod(&CommonScriptingClasses::FireOnPreRender, camera); }
void FireCameraOnPostRender(Camera& camera) { FireCameraMethod(&CommonScriptingClasses::FireOnPostRender, camera); }

void InvokeBehaviourRenderObject(Object& behaviour)
{
    if (MonoBehaviour* script = ToMonoBehaviour(&behaviour))
        script->CallRenderObject();
}
