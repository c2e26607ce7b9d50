#pragma once
// The built-in game skin of generated resource files: the skin script
// (VelkaEngine.GUISkin of "VelkaEngine.dll") at its catalogued local ID and
// "GameSkin/GameSkin.guiskin", a script object of that class whose fields
// hold the skin's styles, stored with the engine's own style transfer.
// Threading: one description per thread. Classes 114 and 115 must be
// registered.
#include <vector>

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

inline constexpr SInt64 kGameSkinLocalID = 11000;
inline constexpr SInt64 kGUISkinScriptLocalID = 12001;
// The skin's standard styles in their stored order.
inline constexpr int kGUISkinStyleCount = 20;
extern const char* const kGUISkinStyleFields[kGUISkinStyleCount];

struct StoredGUISkin
{
    // By kGUISkinStyleFields; missing ones are stored as default styles.
    std::vector<GUIStyle> styles;
    std::vector<GUIStyle> customStyles;
};

// The skin a game gets when it ships none of its own: named styles with
// paddings, alignments and text colours, each background a file-local
// reference to its catalogued "GameSkin/…" texture.
StoredGUISkin MakeBuiltinGameSkin();
void AddBuiltinGUISkin(SerializedFileDescription& description, const StoredGUISkin& skin);
// Every catalogued "GameSkin/…" texture at its local ID: 8 x 8 RGBA32 of
// one opaque grey each, lighter in order of the catalogue. Class 28 must be
// registered.
void AddBuiltinGameSkinTextures(SerializedFileDescription& description);
