#pragma once
// VelkaEngine.Time (the time manager's clocks and steps), VelkaEngine.Random
// (the scripts' generator and the samplers drawn from it) and
// VelkaEngine.PlayerPrefs (the player's preference store).
// Threading: main thread for Time and PlayerPrefs; Random's draws are
// serialised, so a second managed thread may draw too.
// Errors: none raised; out-of-range time settings are clamped or logged by
// the time manager, failed preference writes answer false.
#include <cstdint>

struct InternalCallTable;
struct Quaternionf;
class Rand;
struct Vector3f;
extern const InternalCallTable kTimeBindings;
extern const InternalCallTable kRandomBindings;
extern const InternalCallTable kPlayerPrefsBindings;

// The samplers on a given generator, in the order they draw.
namespace randombindings
{
float Range(Rand& rand, float min, float max);
int RangeInt(Rand& rand, int min, int max);
Vector3f OnUnitSphere(Rand& rand);
Vector3f InsideUnitSphere(Rand& rand);
void InsideUnitCircle(Rand& rand, float& x, float& y);
Quaternionf Rotation(Rand& rand);
Quaternionf RotationUniform(Rand& rand);
} // namespace randombindings
