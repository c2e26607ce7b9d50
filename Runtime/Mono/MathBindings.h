#pragma once
// VelkaEngine.Vector3, Quaternion, Matrix4x4, Bounds and Mathf,
// VelkaEngine.ColorUtility and VelkaEngine.Rendering.SphericalHarmonicsL2:
// pure functions on values that cross by reference.
// Threading: any thread (no engine state is read).
// Errors: none raised; a zero look direction is logged and gives the identity.
struct InternalCallTable;
// The math slot opens with a table of no names, then the math table.
extern const InternalCallTable kMathLeadingBindings;
extern const InternalCallTable kMathBindings;
extern const InternalCallTable kColorUtilityBindings;
extern const InternalCallTable kSphericalHarmonicsBindings;

// The rules computed in the bindings themselves, shared with the tests.
namespace mathbindings
{
int ClosestPowerOfTwo(int value);
float GammaToLinearSpace(float value);
} // namespace mathbindings
