#pragma once
// Destroying objects on behalf of scripts and engine code: a component is
// deactivated, told and taken off its game object (unless other components
// need it); a game object takes its whole hierarchy with it, handing the
// destructors and frees to the batch-deletion thread; an asset bundle is
// refused; anything else is destroyed alone.
// Threading: main thread only.
// Errors: every refusal logs one message and changes nothing. A component
// destroyed by its own deactivation or will-destroy callback ends the call
// quietly.
#include "Runtime/Core/Containers/VelkaStr.h"

class Object;
namespace Velka
{
class Component;
class GameObject;
}

// Null does nothing. forceDestroy skips only the dependency check.
void DestroyObjectHighLevel(Object* object, bool forceDestroy = false);
// replacingClassID: a class about to take the component's place, -1 for
// none. On refusal the reason is written to error (when given).
bool CheckComponentRemovable(Velka::Component& component, int replacingClassID, VelkaStr* error);
// A script component's class name with " (Script)"; otherwise the class name.
VelkaStr GetComponentDisplayName(Velka::Component* component);
void DestroyGameObjectTree(Velka::GameObject& gameObject);
