#pragma once
// A game object whose only behaviour runs a script: the object at localID,
// its transform at localID + 1 and the behaviour at localID + 2.
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

inline void AddOneScriptObject(SceneFileFixture& fixture, SInt64 object, SInt64 script, const char* name)
{
    StoredGameObject go;
    go.localID = object;
    go.name = name;
    go.components = {{4, object + 1}, {114, object + 2}};
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = object + 1;
    transform.gameObject = object;
    fixture.Add(transform);
    StoredMonoBehaviour behaviour;
    behaviour.localID = object + 2;
    behaviour.gameObject = object;
    behaviour.script = script;
    AddMonoBehaviourToDescription(fixture.Description(), behaviour);
}
