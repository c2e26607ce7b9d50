/*
 * Writes one scripted 2D physics box as five stored objects at consecutive local IDs, so a caller
 * must keep id to id + 4 free.
 */
#include "Platform/Windows/Fixtures/Box2DGameObjects.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

void AddScripted2DBox(SceneFileFixture& fixture, SInt64 id, const char* name, const Vector3f& position, SInt64 father, SInt64 script)
{
    StoredGameObject box;
    box.localID = id;
    box.name = name;
    box.components = {{4, id + 1}, {CLASS_ID(Rigidbody2D), id + 2}, {CLASS_ID(BoxCollider2D), id + 3}, {114, id + 4}};
    fixture.Add(box);
    StoredTransform transform;
    transform.localID = id + 1;
    transform.gameObject = id;
    transform.position = position;
    // The father is the local ID of a Transform, not of its game object. Just the box's end of the
    // link is written; the father's own list of children is left to the caller.
    transform.father = father;
    fixture.Add(transform);
    // Body and collider keep their reset values. The call also deletes the object it is given, so
    // it must not be used afterwards.
    AddOwnedComponentAndDelete(fixture, id + 2, ProduceResetObjectToWrite<Rigidbody2D>(), id);
    AddOwnedComponentAndDelete(fixture, id + 3, ProduceResetObjectToWrite<BoxCollider2D>(), id);
    StoredMonoBehaviour behaviour;
    behaviour.localID = id + 4;
    behaviour.gameObject = id;
    behaviour.script = script;
    AddMonoBehaviourToDescription(fixture.Description(), behaviour);
}
