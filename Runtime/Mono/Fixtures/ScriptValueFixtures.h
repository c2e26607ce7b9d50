#pragma once
// Test data for script fields of engine value types and of references to
// engine objects: a MonoBehaviour's stored bytes and type tree made from a
// plain list of fields with the engine's stored forms of the values, never
// through the scripting bridge. Beside the behaviour (local ID 2, script at
// 1) the file holds a small scene the references can name: a game object
// with a Transform and a "Target" script component.
// Threading: one description per thread. Classes 1, 4, 114 and 115 must be
// registered.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Mono/Fixtures/ScriptFieldFixtures.h"

enum class StoredValueType : int
{
    Vector2,
    Vector3,
    Vector4,
    Quaternion,
    Rect,
    Matrix4x4,
    Bounds,
    Color,
    Color32,
    LayerMask,
    Reference,
    // A plain int, to see where the next field starts.
    Int,
    // A string, from text.
    String,
};

struct StoredValueField
{
    VelkaStr name;
    StoredValueType type = StoredValueType::Vector3;
    bool array = false;
    // The elements' numbers one after another, each element in memory order:
    // floats of the float types (the matrix column by column), the four
    // bytes of a Color32, the word of a LayerMask. A single field has one.
    std::vector<double> numbers;
    // References: local IDs in the file (0: none), and the class named in
    // the stored type name ("" gives "PPtr<$>").
    std::vector<SInt64> references;
    VelkaStr referenceClass;
    // String: the value.
    VelkaStr text;
};

// A field holding one reference to the object of the file at localID, of
// the class named.
inline StoredValueField StoredReferenceField(const char* name, SInt64 localID, const char* className)
{
    StoredValueField field;
    field.name = name;
    field.type = StoredValueType::Reference;
    field.references = {localID};
    field.referenceClass = className;
    return field;
}

// The numbers one element of the type takes.
int StoredValueComponents(StoredValueType type);

inline constexpr SInt64 kValueSceneGameObject = 10;
inline constexpr SInt64 kValueSceneTransform = 11;
inline constexpr SInt64 kValueSceneTarget = 12;
inline constexpr SInt64 kValueSceneTargetScript = 3;

// The test game's class nameSpace.className (namespace "Fields").
ScriptFieldFile MakeScriptValueFile(bool bigEndian, bool typeTrees, const char* className, const std::vector<StoredValueField>& fields);
