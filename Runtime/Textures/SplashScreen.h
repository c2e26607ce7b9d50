#pragma once
// The start-up splash: the background cleared to the splash colour, the
// text logo fading out before the end, and the background image fading
// over the game for half a second afterwards. The shell starts the timer
// instead of loading the first scene, draws a full-screen frame each turn
// of its message loop until the splash is finished, and draws the overlay
// after the GUI of every frame.
// Threading: main thread only.
// Errors: a missing splash texture draws and presents nothing (the resource
// lookup logs it) and ends the splash and its overlay at once; a lost device
// ends the frame after HandleInvalidState.
#include <array>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"

// Seconds since start-up at which the splash began; -4.5 until it does.
extern double gSplashScreenStartTime;

// The seconds-since-start-up clock; null puts GetTimeSinceStartup back.
void SetSplashScreenClockForTests(double (*clock)());

void BeginSplashScreenTimer();
// Forgets (and destroys) the splash's four materials, which otherwise live
// for the program: for tests that reset the object model.
void CleanupSplashScreenMaterials();
bool IsSplashScreenFinished();
// One presented frame (fullScreen), or the overlay drawn into the current frame.
void DrawSplashScreen(bool fullScreen);
// DrawSplashScreen(false) when the player settings enable the splash.
void DrawSplashOverlay();

inline constexpr float kSplashShowTime = 4.5f;
inline constexpr float kSplashLogoStart = 0.5f;
inline constexpr float kSplashOverlayTime = 0.5f;
inline constexpr uint8_t kSplashBackground[3] = {34, 44, 55};

// Sizes in pixels from the screen size; divisions truncate.
struct SplashLayout
{
    int size;        // S: 512 or 256
    int logoDrop;    // S / 9
    int textWidth;   // truncate(S * 1.2)
    int textHeight;  // truncate(TW * 0.213)
    int textOffsetY; // -(S / 3)
};
SplashLayout GetSplashLayout(int screenWidth, int screenHeight);

// x clamped to 0 ... 1, then truncate(x * 255 + 0.5).
uint8_t SplashAlphaByte(float x);
// The logo and text fade of a full-screen frame at elapsed seconds: 1 until
// 3.8, 0 from 4.3, smooth between.
float SplashLogoFade(float elapsed);
// The overlay's alpha at elapsed seconds past the end of the splash.
float SplashOverlayAlpha(float elapsed);

// min + (r mod (max - min)) for min < max, min when equal, min - (r mod
// (min - max)) otherwise; the remainder on unsigned 32-bit values.
class Rand;
int RangedRandom(Rand& generator, int min, int max);
// Two channels at a time: P + (Q - P) * n / 256 per byte.
uint32_t SplashColorMix(uint32_t p, uint32_t q, uint32_t n);

// The logo's animation at a full-screen frame's elapsed seconds: t = (elapsed
// - 0.5) * 0.8, keyframes k and k1 = k + 1 of 0 ... 33 blended by phi.
struct SplashFrameTime
{
    float t;
    int k, k1;
    float phi;
};
SplashFrameTime GetSplashFrameTime(float elapsed);
// The device's projection and world matrices for the logo at animation
// time t: it flies in from depth, turning about z, and settles at 2.3.
void SetupSplashLogoCamera(float t);
// How far the triangles have turned white: clamp(0.69 t, 0, 1).
float SplashWhiteFraction(float t);

// The 28 triangles' colours, red in the lowest byte: two palette colours
// mixed, then 230 ... 254 / 256 of the way to white, from a generator seeded
// 12345678 on every call, so each triangle keeps its colour.
inline constexpr int kSplashLogoTriangles = 28;

// The logo asset: 34 keyframes of 252 slots, slots 0 ... 83 the corners
// (the rest zero); keyframe 33 is the resting logo in z = 0. The index table
// gives each triangle's three slots and uses every corner slot once.
inline constexpr int kSplashLogoKeyframeCount = 34;
inline constexpr int kSplashLogoSlots = 252;
extern const std::array<int, kSplashLogoTriangles * 3> kSplashLogoTriangleIndices;
// A keyframe's slots; null outside 0 ... 33.
const Vector3f* GetSplashLogoKeyframe(int keyframe);
// Every slot blended: (1 - phi) keyframe[k] + phi keyframe[k1].
void BlendSplashLogoKeyframes(const SplashFrameTime& time, Vector3f* slots);

// What a full-screen frame draws of the logo: the simple path (one shadow
// group of two levels) below shader level 30 or nine texture units, else
// three groups of three levels.
struct SplashShadowPath
{
    bool simple;
    int groups, levels;
};
SplashShadowPath GetSplashShadowPath();
// The sample count the splash's targets ask for: the most the device
// allows up to 8 for the default format with a 24-bit depth buffer.
int GetSplashTargetSamples();
std::vector<uint32_t> SplashTriangleColors();
// A triangle's sort key: 0.8 sqrt(area) + 0.2 of its lowest z.
float SplashTriangleKey(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2);
// Triangle indices by key descending, equal keys by index descending.
std::vector<int> SortSplashTriangles(const std::vector<float>& keys);

// A plane the shadows are cast along: normal . p + distance = 0.
struct SplashShadowPlane
{
    Vector3f normal = Vector3f(0.0f, 0.0f, 0.0f);
    float distance = 0.0f;
    float key = 0.0f;
    std::vector<int> triangles;
};
// Triangles in sorted order join the first plane all three corners lie
// within 0.5 of, or make a new one while fewer than maxPlanes exist (a
// degenerate one, cross product shorter than 1, makes none). corners holds
// three per triangle.
std::vector<SplashShadowPlane> BuildSplashShadowPlanes(const std::vector<Vector3f>& corners, const std::vector<float>& keys,
                                                       const std::vector<int>& order, int maxPlanes);
// Each plane's caster strength: 1 down to a cut at 5 % of the key range
// above the last plane's key, then fading to 0 at the last.
std::vector<float> SplashCasterStrengths(const std::vector<SplashShadowPlane>& planes);
