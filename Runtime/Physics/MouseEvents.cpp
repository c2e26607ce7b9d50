/*
 * Starts the managed mouse-event step and answers the ray query that managed code makes through an
 * internal call. Both directions give up quietly when something they need is absent.
 */
#include "Runtime/Physics/MouseEvents.h"

#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/Interfaces/IRaycast.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

void SendMouseEventsToScripts(int skipRenderTextureCameras)
{
    if (MonoBehaviour::GetMouseListenerCount() == 0)
        return;
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    // The managed method may not be available, in which case the step ends without an error.
    if (common == nullptr || common->DoSendMouseEvents.IsNull())
        return;
    ScriptingInvocation invocation(common->DoSendMouseEvents);
    invocation.AddInt(skipRenderTextureCameras);
    invocation.Invoke();
}

MonoObject* SendMouseEvents_HitGameObject(const Ray* ray, float distance, int layerMask)
{
    const IRaycast* raycast = GetRaycastInterface();
    RaycastHit hit;
    // The order matters: both pointers are tested before they are used, and hit is read only after
    // a successful cast. A layerMask of -1 converts to a mask with all 32 bits set.
    if (raycast == nullptr || ray == nullptr || !raycast->Raycast(*ray, distance, uint32_t(layerMask), 0, hit))
        return nullptr;
    Velka::GameObject* gameObject = raycast->GetHitGameObject(hit);
    return gameObject != nullptr ? Scripting::ScriptingWrapperFor(gameObject) : nullptr;
}

// The string must match the managed class and method name exactly, since it is the key that binds
// the call.
#define VELKA_MOUSE_EVENT_ICALLS(X) X("VelkaEngine.SendMouseEvents::INTERNAL_CALL_HitGameObject", SendMouseEvents_HitGameObject)
VELKA_INTERNAL_CALL_TABLE(kMouseEventInternalCalls, VELKA_MOUSE_EVENT_ICALLS)
#undef VELKA_MOUSE_EVENT_ICALLS

void RegisterMouseEventInternalCalls() { RegisterInternalCallTable(kMouseEventInternalCalls); }
