#pragma once
// Test data for GUIText (class 132): stored GUI texts written field by field
// as the stored form holds them (version 3), in a serialized file of either
// byte order, with or without type trees; any text, NaN offsets and sizes
// are written as given. Used by the text tests and the fuzz seeds.
// Threading: one fixture per thread; the written class need not be registered.
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredGUIText
{
    int64_t gameObjectPathID = 0;
    bool enabled = true;
    VelkaStr text = "Text";
    int16_t anchor = 0;
    int16_t alignment = 0;
    Vector2f pixelOffset{0.0f, 0.0f};
    float lineSpacing = 1.0f;
    float tabSize = 4.0f;
    int64_t fontPathID = 0;
    int64_t materialPathID = 0;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    uint32_t color = 0xFFFFFFFFu;
    bool pixelCorrect = true;
    bool richText = true;
};
void AddGUITextToDescription(SerializedFileDescription& description, const StoredGUIText& text, SInt64 localID);
