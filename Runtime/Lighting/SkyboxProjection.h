#pragma once
// Ambient light from the sky: the skybox material drawn face by face into a
// small render texture, each face read back and projected onto second-order
// spherical harmonics; and the scene's ambient colours times its intensity
// for the GI environment.
// Threading: main thread (the projection of one image alone is a plain
// function: any thread).
// Errors: a failed projection returns false with its probe cleared; nothing
// is logged.
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"

class ImageReference;
namespace Velka
{
class Material;
}

// The side of the faces the sky is drawn into.
inline constexpr int kSkyboxSHFaceSize = 128;

// One face: the image's column axis, its row axis, and the axis whose
// negation is the face's centre direction.
struct SkyboxFaceAxes
{
    Vector3f first;
    Vector3f second;
    Vector3f third;
};
// Faces +X, -X, +Y, -Y, +Z, -Z.
extern const SkyboxFaceAxes kSkyboxFaceAxes[6];
// The pass of a six-pass sky that draws each face of kSkyboxFaceAxes.
extern const int kSkyboxFacePasses[6];

// The power and scale each channel value is taken with: false (nothing to
// project) for formats other than four floats A, R, G, B (6) and four bytes
// A, R, G, B (5).
bool GetSkyboxFaceExponentAndScale(int format, bool linearColorSpace, bool linearProbe, float& exponent, float& scale);

// Adds the projection of one square face image (row 0 the bottom row, at
// least 2 x 2) to out; other images add nothing. Channel values that are
// not finite, and negative ones where a power is taken, count as 0.
void ProjectSkyboxFace(const ImageReference& image, bool linearColorSpace, bool linearProbe, const Vector3f& first, const Vector3f& second,
                       const Vector3f& centre, SphericalHarmonicsL2& out);

// out := the sky material's light as a probe in linear (linearProbe) or
// gamma colour space. False, with out all zero, without a material, a
// device, render textures, a valid device state, a temporary texture or a
// read-back of every face. Ends a device frame only when it began one.
bool CalculateSkyboxSH(Velka::Material* skybox, bool linearProbe, SphericalHarmonicsL2& out);

// The active render settings' sky, equator or ground colour times the
// ambient intensity, all four channels, in gamma space; zero without
// render settings.
ColorRGBAf GetAmbientSkyColorScaled();
ColorRGBAf GetAmbientEquatorColorScaled();
ColorRGBAf GetAmbientGroundColorScaled();
