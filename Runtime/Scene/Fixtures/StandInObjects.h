#pragma once
// Stand-ins that carry one stored record as their data, written once and
// deleted: alone in a file of their own (local ID 1), or as a component of a
// game object in a scene.
#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

template<class T, class Data>
SerializedFileDescription MakeStandInFile(int classID, const Data& data, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    T* object = MakeStandIn<T>(classID);
    object->data = data;
    AddObjectToDescription(description, *object, 1);
    DeleteObjectUnlocked(object);
    return description;
}

template<class T, class Data>
void AddStandInComponent(SceneFileFixture& scene, int classID, int64_t localID, int64_t gameObject, const Data& data)
{
    T* object = MakeStandIn<T>(classID);
    object->data = data;
    scene.AddOwnedComponent(localID, *object, gameObject);
    DeleteObjectUnlocked(object);
}
