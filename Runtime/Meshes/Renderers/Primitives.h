#pragma once
// The ready-made shapes scripts ask for by type: a game object with a
// built-in mesh, the matching collider and a renderer with the default
// material.
// Threading: main thread. Ownership: the new game object belongs to the
// scene. Errors: null for an unknown type; a missing built-in mesh or
// default material leaves an empty reference.
#include "Runtime/Core/Containers/VelkaStr.h"

namespace Velka
{
class GameObject;
}

enum PrimitiveType
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
    kPrimitiveTypeCount = 6,
};

struct PrimitiveDescription
{
    const char* name;
    const char* colliderClass;
    const char* meshName; // in the built-in resources
};
// Null for a type outside the table.
const PrimitiveDescription* GetPrimitiveDescription(int type);

Velka::GameObject* CreatePrimitive(int type);
Velka::GameObject* CreatePrimitiveGameObject(const VelkaStr& name, int type);
