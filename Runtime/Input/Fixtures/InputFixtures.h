#pragma once
// Test data for the input settings: an "InputManager" object (class 13)
// with its axes written exactly as given, button fields as key names (any
// string, unknown and empty ones included) and a button field that can be
// left out, in a serialized file of either byte order, with or without
// type trees. Used by the input tests and the settings fuzz seeds.
// Threading: one fixture per thread; class 13 must be registered.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredInputAxis
{
    VelkaStr name;
    VelkaStr descriptiveName;
    VelkaStr descriptiveNegativeName;
    VelkaStr negativeButton;
    VelkaStr positiveButton;
    VelkaStr altNegativeButton;
    VelkaStr altPositiveButton;
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;
    int32_t type = 0;
    int32_t axis = 0;
    int32_t joyNum = 0;
};

struct StoredInputSettings
{
    int version = 2;
    std::vector<StoredInputAxis> axes;
    bool writePositiveButton = true; // false leaves the field out of every axis and the type tree
};

// A file holding the settings at local ID 1.
SerializedFileDescription MakeInputSettingsFile(const StoredInputSettings& settings, bool bigEndian, bool typeTrees);
