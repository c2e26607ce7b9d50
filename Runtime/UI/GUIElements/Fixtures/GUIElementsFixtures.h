#pragma once
// Test data for the legacy GUI elements: stored GUITexture (class 131) and
// GUILayer (class 92) objects written field by field, in a serialized file
// of either byte order, with or without type trees; values outside the
// valid ranges (NaN insets, negative or oversized borders) are written as
// given. Used by the GUI element tests and the serialized-file fuzz seeds.
// Threading: one fixture per thread; the written class need not be registered.
#include <cstdint>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredGUITexture
{
    int64_t gameObject = 0; // path ID in the same file, 0 for none
    bool enabled = true;
    int64_t texture = 0; // path ID in the same file, 0 for none
    ColorRGBAf color{0.5f, 0.5f, 0.5f, 0.5f};
    Rectf pixelInset;
    int32_t borders[4] = {}; // left, right, top, bottom
};

struct GUIElementsFileForm
{
    bool bigEndian;
    bool typeTrees;
};
inline constexpr GUIElementsFileForm kGUIElementsFileForms[] = {{false, true}, {true, true}, {false, false}, {true, false}};

void AddStoredGUITexture(SerializedFileDescription& description, int64_t localID, const StoredGUITexture& stored);
void AddStoredGUILayer(SerializedFileDescription& description, int64_t localID, int64_t gameObject, bool enabled);
