#pragma once
// Small services over game objects and their hierarchies: components up and
// down a hierarchy, game objects by tag and the main camera, tag names for
// scripts, a message to every active game object, and the texts that logs
// and scripts show for objects.
// Threading: main thread only.
// Errors: only TagIndexOfNameForScripts reports any (through the managed
// raise hook); the rest give null, empty text or leave the list unchanged.
// Lists are appended to, never cleared.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Scene/SceneHooks.h"

class Behaviour;
class Object;
struct MessageData;
struct MessageIdentifier;
namespace Velka
{
class Component;
class GameObject;
}

using ComponentList = dynamic_array<Velka::Component*>;
using GameObjectList = dynamic_array<Velka::GameObject*>;

inline constexpr int kMainCameraTag = 5;

// Exact class only; the game object itself is looked at before its parent.
Velka::Component* FindAncestorComponent(Velka::GameObject& gameObject, int classID);
void CollectDerivedComponents(ComponentList& list, Velka::GameObject& gameObject, int classID);
// Each game object's own activity decides whether its components are taken;
// its children are visited either way.
void GetComponentsInChildren(Velka::GameObject& gameObject, bool includeInactive, int classID, ComponentList& list);
void CollectComponentsInHierarchy(Velka::GameObject& gameObject, int classID, ComponentList& list);

// Over the active tagged game objects, longest-linked first.
void FindGameObjectsWithTagIndex(int tag, GameObjectList& list);
Velka::GameObject* FindGameObjectWithTagIndex(int tag);
// The first enabled camera (exact class) of the "MainCamera"-tagged ones.
Behaviour* FindMainCamera();

// The tag manager's index for a name (TagManager::StringToTag of slot 2),
// or -1 when it is not defined or no tag manager is loaded.
using TagIndexOfNameFunction = int (*)(const char* name);
// A function that answers in the tag manager's place; null puts it back.
void SetTagIndexOfNameForTests(TagIndexOfNameFunction function);
int TagIndexOfName(const char* name);

// A null name or an unknown one raises (SceneHooks::raiseScriptingException,
// which does not return). Without one the message is
// logged as an error and -1 is returned.
int TagIndexOfNameForScripts(const char* name);

// Game objects made by a receiver are not sent the message; destroyed ones
// are skipped.
void SendMessageToEveryone(const MessageIdentifier& message, MessageData& data);

// "<name> (<type>)", or "null".
VelkaStr DescribeObjectForLog(Object* object);
// Root first, names joined by "/"; empty for objects that are neither game
// objects nor components.
VelkaStr BuildHierarchyPath(Object* object);
// Scene hierarchy path "<path>", or empty.
VelkaStr DescribeHierarchyPath(Object* object);
