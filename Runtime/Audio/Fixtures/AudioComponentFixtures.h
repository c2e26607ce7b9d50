#pragma once
// Test data for the listener, the built-in filters and the reverb zone: one
// component (no game object) with the Behaviour head (m_GameObject none,
// m_Enabled, alignment) and its own fields written exactly as given (out of
// range values included) at a chosen format version, in a serialized file
// of either byte order, with or without type trees.
// Threading: one fixture per thread.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredAudioField
{
    enum Kind
    {
        kFloat,
        kInt,
        kUInt,
        kCurve, // value unused; the component's curve keys are written
    };
    const char* name;
    Kind kind;
    double value;
};

struct StoredAudioComponent
{
    int classID = 0;
    int version = 1; // 1 writes no version
    bool enabled = true;
    std::vector<StoredAudioField> fields;
    std::vector<std::pair<float, float>> curveKeys; // (time, value) of the kCurve field
};

// The stored fields of a class in stream order with their defaults; empty
// for the listener (class 81), which stores only the Behaviour head.
std::vector<StoredAudioField> DefaultStoredAudioFields(int classID);
// The field of that name set to value.
void SetStoredAudioField(StoredAudioComponent& component, const char* name, double value);

// A file holding the component at local ID 1.
SerializedFileDescription MakeAudioComponentFile(const StoredAudioComponent& component, bool bigEndian, bool typeTrees);
