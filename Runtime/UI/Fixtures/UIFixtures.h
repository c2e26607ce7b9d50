#pragma once
// Test data for the canvas UI: stored canvases and canvas groups written field by field as
// any stored form holds them (fields left out, values outside the valid
// ranges), in a serialized file of either byte order, with or without type
// trees. Used by the UI tests and the serialized-file fuzz seeds.
// Threading: one fixture per thread; the written class need not be registered.
#include <cstdint>

#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

// One stored Canvas (class 223).
struct StoredCanvas
{
    int64_t gameObject = 0; // path ID in the same file, 0 for none
    bool enabled = true;
    int32_t renderMode = 2;
    int32_t camera = 0; // path ID in the same file, 0 for none
    float planeDistance = 100.0f;
    bool pixelPerfect = false;
    bool receivesEvents = true;
    bool overrideSorting = false;
    bool overridePixelPerfect = false;
    bool writeOverridePixelPerfect = true;
    int32_t sortingLayerID = 0;
    int16_t sortingOrder = 0;
    bool writeSortingOrder = true;
};

// One stored CanvasGroup (class 225).
struct StoredCanvasGroup
{
    int64_t gameObject = 0; // path ID in the same file, 0 for none
    bool enabled = true;
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

SerializedFileDescription MakeCanvasFile(const StoredCanvas& canvas, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeCanvasGroupFile(const StoredCanvasGroup& group, bool bigEndian, bool typeTrees);
// One CanvasRenderer (class 222): it stores only its game object (path ID, 0 for none).
SerializedFileDescription MakeCanvasRendererFile(int64_t gameObject, bool bigEndian, bool typeTrees);

// Into a scene being written, at localID (its game object names it back).
void AddCanvasToDescription(SerializedFileDescription& description, const StoredCanvas& canvas, int64_t localID);
void AddCanvasGroupToDescription(SerializedFileDescription& description, const StoredCanvasGroup& group, int64_t localID);
