#pragma once
// VelkaEngine.Vector3, Quaternion, Matrix4x4, Bounds and Mathf, and
// VelkaEngine.ColorUtility: pure functions on values that cross by reference.
// Threading: any thread (no engine state is read).
// Errors: none raised; a zero look direction is logged and gives the identity.
struct InternalCallTable;
// The math slot opens with a table of no names, then the math table.
extern const InternalCallTable kMathLeadingBindings;
extern const InternalCallTable kMathBindings;
extern const InternalCallTable kColorUtilityBindings;

// The rules computed in the bindings themselves, shared with the tests.
namespace mathbindings
{
int ClosestPowerOfTwo(int value);
float GammaToLinearSpace(float value);
} // namespace mathbindings
