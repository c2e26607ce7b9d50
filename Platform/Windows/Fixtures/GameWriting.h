#pragma once
// What the data-folder game writers share: objects made to be written into a
// scene description, and a game object stored with its transform.
#include <utility>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

// An object of the class, registered later, as the writers store it.
template<class T>
T* ProduceObjectToWrite(int classID)
{
    T* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(object);
    return object;
}

// An object of the class with its defaults, to be filled and written.
template<class T>
T& ProduceResetObjectToWrite()
{
    T* object = ProduceObjectToWrite<T>(T::GetClassIDStatic());
    object->Reset();
    return *object;
}

// Writes the component as the game object's, then lets it go.
inline void AddOwnedComponentAndDelete(SceneFileFixture& fixture, SInt64 localID, Object& component, SInt64 gameObject)
{
    fixture.AddOwnedComponent(localID, component, gameObject);
    DeleteObjectUnlocked(&component);
}

// A game object at localID with its transform at localID + 1 first, then
// the given components.
inline void AddGameObjectWithTransform(SceneFileFixture& fixture, SInt64 localID, const char* name,
                                       const std::vector<std::pair<SInt32, SInt64>>& components, UInt16 tag, const Vector3f& position,
                                       const Quaternionf& rotation = Quaternionf::identity())
{
    StoredGameObject go;
    go.localID = localID;
    go.name = name;
    go.tag = tag;
    go.components.push_back({CLASS_ID(Transform), localID + 1});
    for (const auto& c : components)
        go.components.push_back(c);
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = localID + 1;
    transform.gameObject = localID;
    transform.position = position;
    transform.rotation = rotation;
    fixture.Add(transform);
}

// The RectTransform (at id + 1) of the UI game object id, under father (the
// father's transform ID, 0 for none), with the children's transform IDs.
inline StoredTransform RectTransformOf(SInt64 id, SInt64 father, std::vector<SInt64> children)
{
    StoredTransform transform;
    transform.localID = id + 1;
    transform.gameObject = id;
    transform.rect = true;
    transform.father = father;
    transform.children = std::move(children);
    return transform;
}
