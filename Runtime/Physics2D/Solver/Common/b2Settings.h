#pragma once
// Compile-time limits of the 2D solver, its process-wide run-time tuning
// record and its memory and text entry points. Main thread only: the record is
// read without locking at every use and written between steps by the one
// writer below. The solver never logs and never throws.
#include <cstdint>

inline constexpr int32_t b2_maxManifoldPoints = 2;
inline constexpr int32_t b2_maxPolygonVertices = 8;
inline constexpr float b2_aabbExtension = 0.1f;
inline constexpr float b2_aabbMultiplier = 2.0f;
inline constexpr float b2_linearSlop = 0.005f;
inline constexpr float b2_angularSlop = 0.0349065885f;
inline constexpr int32_t b2_maxSubSteps = 8;
inline constexpr int32_t b2_maxTOIContacts = 32;
inline constexpr float b2_epsilon = 1.1920929e-7f;
inline constexpr float b2_maxFloat = 3.4028235e38f;
inline constexpr float b2_pi = 3.14159274f;

// Eleven base values, then the two squares the island solvers test against.
struct b2RuntimeSettings
{
    float polygonRadius;
    float velocityThreshold;
    float maxLinearCorrection;
    float maxAngularCorrection;
    float maxTranslation;
    float maxRotation;
    float baumgarte;
    float toiBaumgarte;
    float timeToSleep;
    float linearSleepTolerance;
    float angularSleepTolerance;
    float maxTranslationSquared;
    float maxRotationSquared;
};

// The live record. Its initial maxRotation is 50 pi radians, not 2 pi: a world
// stepped before the 2D settings load is limited to that.
extern b2RuntimeSettings b2_runtimeSettings;

// Copies the eleven base values of `values` and sets each square from its base
// (formed in double, rounded to float); the squares given are ignored, so a
// base and its square never disagree.
void b2WriteRuntimeSettings(const b2RuntimeSettings& values);

// All solver memory, charged to kMemPhysics2D.
void* b2Alloc(int32_t size);
void b2Free(void* mem);

// printf-style text to standard output (the joints' dump texts).
void b2Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
