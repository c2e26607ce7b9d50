#pragma once
// The falling box of the 2D player games: a game object at local ID id with
// its Transform (id + 1, at position under father, 0 for none), a reset
// Rigidbody2D (id + 2) and BoxCollider2D (id + 3), and the script's
// MonoBehaviour (id + 4).
// Threading: one writer per process at a time.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

class SceneFileFixture;

void AddScripted2DBox(SceneFileFixture& fixture, SInt64 id, const char* name, const Vector3f& position, SInt64 father, SInt64 script);
