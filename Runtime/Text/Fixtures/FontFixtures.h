#pragma once
// Test data for fonts: a stored Font written field by field as stored
// versions 1 to 4 hold it (grid fonts with their counts and per-character
// widths, bitmap fonts with CharacterInfo records of version 1 or 2,
// dynamic fonts with embedded font bytes and family names), in a serialized
// file of either byte order, with or without type trees; and the bytes of
// font files installed by Debian's font packages, read at run time.
// Threading: one fixture per thread; the written classes need not be registered.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredCharacterInfo
{
    uint32_t index = 0;
    Rectf uv;
    Rectf vert;
    float width = 0.0f; // left out at version 1
    bool flipped = false;
};

struct StoredFont
{
    int version = 4;
    int characterInfoVersion = 2;
    VelkaStr name = "Font";
    int32_t asciiStartOffset = 0;
    float kerning = 1.0f;
    float lineSpacing = 16.0f;
    int32_t characterSpacing = 1;
    int32_t characterPadding = 0;
    int32_t convertCase = 0;
    int32_t materialPathID = 0; // local ID of an object in the same file, 0 for none
    std::vector<StoredCharacterInfo> characterRects;
    int32_t texturePathID = 0; // local ID, as above
    std::vector<std::pair<std::pair<uint16_t, uint16_t>, float>> kerningValues;
    float pixelScale = 0.1f;
    // Versions 1 to 3.
    bool gridFont = false;
    int32_t fontCountX = 0;
    int32_t fontCountY = 0;
    std::vector<std::pair<int32_t, float>> perCharacterKerning;
    // Version 4 fields (written from version 2 on, as those versions stored them).
    std::vector<char> fontData;
    float fontSize = 16.0f;
    float ascent = 0.0f;
    uint32_t defaultStyle = 0;
    std::vector<VelkaStr> fontNames;
    int32_t renderingMode = 0;
};

// A stored TextMesh (version 3) owned by the game object at a local ID of
// the same file (0: none), its font a local ID too (0: none).
struct StoredTextMesh
{
    int64_t gameObjectPathID = 0;
    VelkaStr text = "Text";
    float offsetZ = 0.0f;
    float characterSize = 1.0f;
    float lineSpacing = 1.0f;
    int16_t anchor = 0;
    int16_t alignment = 0;
    float tabSize = 4.0f;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    bool richText = true;
    int64_t fontPathID = 0;
    uint32_t color = 0xFFFFFFFFu;
};
void AddTextMeshToDescription(SerializedFileDescription& description, const StoredTextMesh& mesh, SInt64 localID);

// The font at local ID 1.
SerializedFileDescription MakeFontFile(const StoredFont& font, bool bigEndian, bool typeTrees);
void AddFontToDescription(SerializedFileDescription& description, const StoredFont& font, SInt64 localID);

// The built-in "Arial.ttf" of generated data folders: a dynamic font of the
// family "Arial" whose printable ASCII characters are generated boxes (the
// space empty), at the built-in resource table's local ID 10102. Without a
// material and texture (IDs 0) other fonts only borrow its faces and its own
// requests fail, and the written classes need not be registered; with them
// it draws like a built font.
void AddBuiltinFontResources(SerializedFileDescription& description, SInt64 materialID = 0, SInt64 textureID = 0);

// The folder of Debian's DejaVu fonts (fonts-dejavu-core).
std::string DebianDejaVuFolder();
// The bytes of an installed font file ("DejaVuSans.ttf"); empty when it is missing.
std::vector<char> ReadDebianFontFile(const char* fileName);
