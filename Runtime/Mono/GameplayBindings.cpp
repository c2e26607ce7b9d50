#include "Runtime/Mono/GameplayBindings.h"

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Mono/ComponentQueries.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"

namespace
{

void RaiseIfNullType(MonoObject* type)
{
    if (type == nullptr)
        Scripting::RaiseArgumentException("Type cannot be null.");
}

// ---- GameObject and Component: queries

MonoObject* GameObject_GetComponentFastPath(MonoObject* self, MonoObject* type)
{
    Velka::GameObject* gameObject = Scripting::GetNativeOrRaise<Velka::GameObject>(self);
    RaiseIfNullType(type);
    return GetComponentFastPath(*gameObject, type);
}

MonoObject* GameObject_GetComponentsInternal(MonoObject* self, MonoObject* type, MonoObject* resultList, bool recursive, bool single,
                                             bool includeInactive, int direction, bool typedArray)
{
    Velka::GameObject* gameObject = Scripting::GetNativeOrRaise<Velka::GameObject>(self);
    RaiseIfNullType(type);
    ComponentQuery query;
    query.gameObject = gameObject;
    query.requestedType = type;
    query.resultList = resultList;
    query.recursive = recursive;
    query.single = single;
    query.includeInactive = includeInactive;
    query.direction = direction == kQueryAncestors ? kQueryAncestors : kQueryChildren;
    query.typedArray = typedArray;
    return GetComponentsImpl(query);
}

MonoObject* ComponentByName(Velka::GameObject& gameObject, ICallString name)
{
    return GetComponentByName(gameObject, name.AsUTF8().c_str());
}

MonoObject* GameObject_GetComponentByName(MonoObject* self, ICallString name)
{
    Velka::GameObject* gameObject = Scripting::GetNativeOrRaise<Velka::GameObject>(self);
    return ComponentByName(*gameObject, name);
}

MonoObject* GameObject_GetTransform(MonoObject* self)
{
    Transform* transform = Scripting::GetNativeOrRaise<Velka::GameObject>(self)->QueryComponentTransform();
    return transform != nullptr ? Scripting::ScriptingWrapperFor(transform) : nullptr;
}

MonoObject* Component_GetTransform(MonoObject* self)
{
    Velka::GameObject* gameObject = Scripting::GetNativeOrRaise<Velka::Component>(self)->GetGameObjectPtr();
    if (gameObject == nullptr)
        Scripting::RaiseNullException("The component is not attached to a game object.");
    Transform* transform = gameObject->QueryComponentTransform();
    return transform != nullptr ? Scripting::ScriptingWrapperFor(transform) : nullptr;
}

// ---- messages by name

enum MessageKind : int
{
    kSendMessage = 0,
    kBroadcastMessage = 1,
    kSendMessageUpwards = 2,
};
constexpr int kRequireReceiver = 0;

void SendMessageOfKind(Velka::GameObject& gameObject, ICallString methodName, MonoObject* value, int options, int kind)
{
    const VelkaStr name = methodName.AsUTF8();
    bool received;
    const char* what;
    switch (kind)
    {
    case kBroadcastMessage:
        received = BroadcastMessageToGameObject(gameObject, name.c_str(), value);
        what = "BroadcastMessage";
        break;
    case kSendMessageUpwards:
        received = SendMessageUpwardsFromGameObject(gameObject, name.c_str(), value);
        what = "SendMessageUpwards";
        break;
    default:
        received = SendMessageToGameObject(gameObject, name.c_str(), value);
        what = "SendMessage";
        break;
    }
    if (!received && options == kRequireReceiver)
    {
        // The receiver may be gone by now: the error names it by ID only.
        const int instanceID = gameObject.GetInstanceID();
        const VelkaStr message = VelkaStr(what) + " " + name + " has no receiver!";
        ErrorStringObject(message.c_str(), instanceID);
    }
}

void GameObject_SendMessageInternal(MonoObject* self, ICallString methodName, MonoObject* value, int options, int kind)
{
    Velka::GameObject* gameObject = Scripting::GetNativeOrRaise<Velka::GameObject>(self);
    SendMessageOfKind(*gameObject, methodName, value, options, kind);
}

// ---- Time

float Time_GetDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

float Time_GetTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? float(time->GetCurTime()) : 0.0f;
}

int Time_GetFrameCount()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

float Time_GetFixedDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
}

// ---- Application

void Application_Quit()
{
    void (*quit)() = GetMonoHooks().applicationQuit;
    if (quit == nullptr)
    {
        VELKA_WARNING_RETURN_VOID("Application.Quit: this process has no player to quit");
    }
    quit();
}

}

#define VELKA_GAMEPLAY_COMPONENT_BINDINGS_LIST(X) X("VelkaEngine.Component::GetTransform", Component_GetTransform)
VELKA_INTERNAL_CALL_TABLE(kGameplayComponentBindings, VELKA_GAMEPLAY_COMPONENT_BINDINGS_LIST)
#undef VELKA_GAMEPLAY_COMPONENT_BINDINGS_LIST

#define VELKA_GAMEPLAY_GAME_OBJECT_BINDINGS_LIST(X)                                      \
    X("VelkaEngine.GameObject::GetComponentFastPath", GameObject_GetComponentFastPath)   \
    X("VelkaEngine.GameObject::GetComponentsInternal", GameObject_GetComponentsInternal) \
    X("VelkaEngine.GameObject::GetComponentByName", GameObject_GetComponentByName)       \
    X("VelkaEngine.GameObject::GetTransform", GameObject_GetTransform)                   \
    X("VelkaEngine.GameObject::SendMessageInternal", GameObject_SendMessageInternal)
VELKA_INTERNAL_CALL_TABLE(kGameplayGameObjectBindings, VELKA_GAMEPLAY_GAME_OBJECT_BINDINGS_LIST)
#undef VELKA_GAMEPLAY_GAME_OBJECT_BINDINGS_LIST


#define VELKA_GAMEPLAY_TIME_BINDINGS_LIST(X)                  \
    X("VelkaEngine.Time::get_deltaTime", Time_GetDeltaTime)   \
    X("VelkaEngine.Time::get_time", Time_GetTime)             \
    X("VelkaEngine.Time::get_frameCount", Time_GetFrameCount) \
    X("VelkaEngine.Time::get_fixedDeltaTime", Time_GetFixedDeltaTime)
VELKA_INTERNAL_CALL_TABLE(kGameplayTimeBindings, VELKA_GAMEPLAY_TIME_BINDINGS_LIST)
#undef VELKA_GAMEPLAY_TIME_BINDINGS_LIST

#define VELKA_GAMEPLAY_APPLICATION_BINDINGS_LIST(X) X("VelkaEngine.Application::Quit", Application_Quit)
VELKA_INTERNAL_CALL_TABLE(kGameplayApplicationBindings, VELKA_GAMEPLAY_APPLICATION_BINDINGS_LIST)
#undef VELKA_GAMEPLAY_APPLICATION_BINDINGS_LIST
