#pragma once
// Test data for nested script fields: a behaviour's stored bytes and type
// tree made from a tree of fields, where a field is a plain value (as in
// ScriptFieldFixtures.h), a nested class or struct with fields of its own,
// or an array of such elements. Written with the engine's own transfer of
// native values, never through the scripting bridge, so older layouts (a
// class that lost a field, an array stored with another length) are made at
// will. Same file layout and threading as ScriptFieldFixtures.h.
#include <vector>

#include "Runtime/Mono/Fixtures/ScriptFieldFixtures.h"

struct StoredNestedField
{
    enum class Kind
    {
        Value,
        Nested,
        ClassArray,
    };
    Kind kind = Kind::Value;
    // Kind::Value: name, type and values.
    StoredScriptField value;
    // Kind::Nested and Kind::ClassArray.
    VelkaStr name;
    VelkaStr className;
    // Nested: its fields. ClassArray: one element's layout, for type trees.
    std::vector<StoredNestedField> fields;
    // ClassArray: the stored elements.
    std::vector<std::vector<StoredNestedField>> elements;
};

StoredNestedField StoredValue(const StoredScriptField& value);
StoredNestedField StoredNested(const char* name, const char* className, std::vector<StoredNestedField> fields);
StoredNestedField StoredClassArray(const char* name, const char* className, std::vector<StoredNestedField> layout,
                                   std::vector<std::vector<StoredNestedField>> elements);

// The test game's class nameSpace.className.
ScriptFieldFile MakeNestedScriptFieldFile(bool bigEndian, bool typeTrees, const char* nameSpace, const char* className,
                                          const std::vector<StoredNestedField>& fields);
