#pragma once
// Test data for the serialized fields of scripts: a MonoBehaviour's stored
// bytes and type tree made from a plain list of fields (name, type, values)
// with the engine's own transfer of native values, never through the
// scripting bridge, so the bridge's output can be compared with it and older
// layouts (renamed, missing or added fields, other stored types) can be made
// at will. Files hold a MonoScript of the test game at local ID 1 and the
// behaviour at local ID 2.
// Threading: one description per thread. Classes 114 and 115 must be
// registered.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

enum class StoredFieldType : int
{
    Bool,
    I8,
    U8,
    Char,
    I16,
    U16,
    I32,
    U32,
    I64,
    U64,
    Float,
    Double,
    String,
};

struct StoredScriptField
{
    VelkaStr name;
    StoredFieldType type = StoredFieldType::I32;
    bool array = false;
    // A single field uses element 0 of the list its type takes; UInt64 bits
    // go through ints.
    std::vector<SInt64> ints;
    std::vector<double> reals;
    std::vector<VelkaStr> strings;
};

inline constexpr SInt64 kScriptFieldScriptLocalID = 1;
inline constexpr SInt64 kScriptFieldBehaviourLocalID = 2;

struct ScriptFieldFile
{
    SerializedFileDescription description;
    // The behaviour's bytes from its first script field on.
    size_t fieldsStart = 0;
};

// The test game's class nameSpace.className (namespace "Fields").
ScriptFieldFile MakeScriptFieldFile(bool bigEndian, bool typeTrees, const char* className, const std::vector<StoredScriptField>& fields);
