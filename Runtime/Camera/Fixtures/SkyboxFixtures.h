#pragma once
// Skybox components for serialized files and sky shaders for the OpenGL
// core device, for tests, benchmarks and generated data folders. The sky
// shaders draw flat colours or a colour that is a function of the sky
// direction, so a read-back picture can be checked pixel by pixel.
// Main thread, like the object model.
#include <string>

#include "Runtime/Camera/Skybox.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

// Seed 0: no material; otherwise a reference to local ID 80 + seed of file 1.
void FillFixtureSkybox(Skybox& skybox, int seed);
void AddFixtureSkybox(SerializedFileDescription& description, SInt64 localID, int seed);

// The face-colour sky's colour of face i (+Z, -Z, +X, -X, +Y, -Y).
extern const ColorRGBAf kFixtureSkyFaceColors[6];
// What a pass the sky must skip would draw (a SHADOWCASTER pass).
inline constexpr ColorRGBAf kFixtureSkySkippedColor{1, 1, 1, 1};

// The gradient sky's colour for a direction: 0.5 + 0.5 x the unit direction.
ColorRGBAf FixtureSkyGradientColor(const Vector3f& direction);

// Six passes, pass i drawing face i in its colour: drawn face by face.
std::string FixtureSkyFaceColorShaderText();
// One pass of one colour everywhere.
std::string FixtureSkyFlatShaderText(const char* name, const ColorRGBAf& color);
// One pass whose colour is FixtureSkyGradientColor of the direction.
std::string FixtureSkyGradientShaderText();
// The six face-colour passes with the last one tagged FORWARDBASE: a lit
// shader, so drawn on the sphere, every pass over the whole sky.
std::string FixtureSkyFaceColorForwardBaseShaderText();
// count face-colour passes (face i % 6 for pass i), pass skippedIndex
// tagged SHADOWCASTER in kFixtureSkySkippedColor.
std::string FixtureSkyPassCountShaderText(int count, int skippedIndex);
