#pragma once
// Shaders for the GI meta pass tests: one whose "Meta" pass draws the main
// texture at the mesh's second UVs (placed by velka_LightmapST) for albedo
// and the "_EmissionColor" for emission, one whose "Meta" pass draws a
// solid colour, and one without a meta pass. GLSL for the core device.
#include <string>

namespace gifixtures
{
// scaled: the texture's UVs go through "_MainTex_ST".
std::string MetaTextureShaderText(const std::string& name, bool scaled = false);
// The colour as four GLSL floats, "1.0, 1.0, 1.0, 1.0".
std::string MetaSolidShaderText(const std::string& name, const std::string& colour);
std::string NoMetaShaderText(const std::string& name);
} // namespace gifixtures
