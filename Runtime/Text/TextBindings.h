#pragma once
// The scripting side of fonts and text: the internal calls of
// VelkaEngine.Font, VelkaEngine.TextMesh and VelkaEngine.TextGenerator, and
// the managed Font's textureRebuilt event.
// Threading: main thread (the runtime's internal calls and font rebuilds).
// Errors: null or destroyed objects raise the managed exceptions; a font
// without a wrapper or a runtime without the engine assembly is not told.
class Font;

// Registers every internal call of the table, in order.
void RegisterTextInternalCalls();
// The 24 calls of VelkaEngine.GUIText.
void RegisterGUITextInternalCalls();
// Raises VelkaEngine.Font.textureRebuilt for the font's wrapper, when it has one.
void InvokeManagedFontTextureRebuilt(Font& font);
