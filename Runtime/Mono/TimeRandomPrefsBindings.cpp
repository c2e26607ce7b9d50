/*
 * Serves the script calls for time, random numbers and player preferences. Time reads and writes
 * go straight to the time manager, which is looked up on each call. The random calls take one spin
 * lock, fetch the shared scripting generator and pass it to a sampler in randombindings; the
 * samplers take no lock themselves, so other callers must guard the generator they hand in. How
 * many numbers a sampler draws, and in what order, decides the sequence that follows a given seed.
 * The tables at the end bind the functions to their managed names.
 */
#include "Runtime/Mono/TimeRandomPrefsBindings.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/Misc/Rand.h"

namespace randombindings
{
namespace
{
constexpr float kTwoPi = 6.2831855f;
} // namespace

// Blends the limits by one draw, which weights min and not max: a draw of 0 gives max and a draw
// of 1 gives min. With min 2, max 10 and a draw of 0.25 the result is 0.5 + 7.5 = 8. Swapping the
// weights would change every seeded sequence.
float Range(Rand& rand, float min, float max)
{
    const long double r = rand.GetFloat();
    return float(r * min + (1.0L - r) * max);
}

// Unsigned modulo both ways, so the far end is never returned.
int RangeInt(Rand& rand, int min, int max)
{
    // Equal limits would make the modulo below divide by zero. This return also comes before the
    // draw, so the generator does not advance.
    if (min == max)
        return min;
    const uint32_t value = rand.Get();
    // For 3 and 7 a raw value of 10 gives 3 + 10 % 4 = 5, so the results run from 3 to 6. The
    // unsigned subtraction keeps the width right even when it exceeds the largest int, where a
    // signed one would overflow.
    if (min < max)
        return int(uint32_t(min) + value % (uint32_t(max) - uint32_t(min)));
    // Reversed limits count down from min: for 7 and 3 a raw value of 10 gives 7 - 10 % 4 = 5, so
    // the results run from 7 down to 4.
    return int(uint32_t(min) - value % (uint32_t(min) - uint32_t(max)));
}

// Picks the height z evenly between -1 and 1, then an angle around the z axis. Equal slices of
// height cover equal areas of a sphere, so the points do not crowd at the poles. A first draw of
// 0.25 gives z = 0.5 and a ring radius rho of about 0.866.
Vector3f OnUnitSphere(Rand& rand)
{
    const float z = 1.0f - 2.0f * rand.GetFloat();
    const float theta = kTwoPi * (1.0f - rand.GetFloat());
    const float rho = std::sqrt(1.0f - z * z);
    return Vector3f(std::cos(theta) * rho, std::sin(theta) * rho, z);
}

// Scales a surface point by the cube root of a third draw, because volume grows with the cube of
// the radius. A draw of 0.125 gives radius 0.5, and that inner ball does hold an eighth of the
// volume.
Vector3f InsideUnitSphere(Rand& rand)
{
    const Vector3f p = OnUnitSphere(rand);
    return p * std::pow(rand.GetFloat(), 0.33333334f);
}

// Draws the angle first and the radius second. The square root evens out the area: a second draw
// of 0.75 leaves 0.25 and so radius 0.5, the circle that holds a quarter of the disc.
void InsideUnitCircle(Rand& rand, float& x, float& y)
{
    const float theta = kTwoPi * (1.0f - rand.GetFloat());
    const float scale = std::sqrt(1.0f - rand.GetFloat());
    x = std::cos(theta) * scale;
    y = std::sin(theta) * scale;
}

// Spreads rotations evenly with three draws: u splits the unit length between the pairs x, y and
// z, w, and each pair gets its own angle. The squares of a and b add up to 1, so the quaternion
// needs no normalising.
Quaternionf RotationUniform(Rand& rand)
{
    const float u = 1.0f - rand.GetFloat();
    const float theta1 = kTwoPi * (1.0f - rand.GetFloat());
    const float theta2 = kTwoPi * (1.0f - rand.GetFloat());
    const float a = std::sqrt(1.0f - u);
    const float b = std::sqrt(u);
    Quaternionf q(std::sin(theta1) * a, std::cos(theta1) * a, std::sin(theta2) * b, std::cos(theta2) * b);
    if (q.w < 0.0f)
        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    // A quaternion and its negative are the same rotation; the flip above settles on the one whose
    // w is not negative.
    return q;
}

// Draws four components between -1 and 1 and normalises them. Directions towards the corners of
// that cube come up more often, so the spread is less even than in RotationUniform. It takes four
// draws against three there, so the two leave the generator at different points.
Quaternionf Rotation(Rand& rand)
{
    Quaternionf q;
    for (int i = 0; i < 4; ++i)
        q[i] = 1.0f - 2.0f * rand.GetFloat();
    // A length near zero has no usable direction, and dividing by it would blow up; the identity
    // rotation is returned instead.
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < 1e-5f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
        q[i] /= length;
    if (q.w < 0.0f)
        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    return q;
}
} // namespace randombindings

namespace
{
// ---- Time

template<class T, class Read>
T ReadTime(Read read)
{
    // Without a time manager every getter built on this reads 0, the time scale included. The
    // conversion to the script's type happens here, so the lambdas can return whatever type the
    // manager uses.
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? T(read(*time)) : T(0);
}

float Time_get_time()
{
    return ReadTime<float>([](const TimeManager& t) { return t.GetCurTime(); });
}
float Time_get_timeSinceLevelLoad()
{
    return ReadTime<float>([](const TimeManager& t) { return t.GetTimeSinceLevelLoad(); });
}
float Time_get_deltaTime()
{
    return ReadTime<float>([](const TimeManager& t) { return t.GetDeltaTime(); });
}
float Time_get_fixedTime()
{
    return ReadTime<float>([](const TimeManager& t) { return t.GetFixedTime(); });
}
float Time_get_unscaledTime()
{
    return ReadTime<float>([](const TimeManager& t) { return t.GetUnscaledTime(); });
}
float Time_get_unscaledDeltaTime()
{
    return ReadTime<float>([](const TimeManager& t) { return t.GetUnscaledDeltaTime(); });
}
float Time_get_fixedDeltaTime()
{
    return ReadTime<float>([](const TimeManager& t) { return t.GetFixedDeltaTime(); });
}
float Time_get_maximumDeltaTime()
{
    return ReadTime<float>([](const TimeManager& t) { return t.GetMaximumDeltaTime(); });
}
float Time_get_smoothDeltaTime()
{
    return ReadTime<float>([](const TimeManager& t) { return t.GetSmoothDeltaTime(); });
}
float Time_get_timeScale()
{
    return ReadTime<float>([](const TimeManager& t) { return t.GetTimeScale(); });
}
int Time_get_frameCount()
{
    return ReadTime<int>([](const TimeManager& t) { return t.GetFrameCount(); });
}
int Time_get_renderedFrameCount()
{
    return ReadTime<int>([](const TimeManager& t) { return t.GetRenderFrameCount(); });
}
float Time_get_realtimeSinceStartup()
{
    return ReadTime<float>([](const TimeManager& t) { return t.GetRealtime(); });
}

// As with the other two setters, the value is dropped when there is no time manager.
void Time_set_fixedDeltaTime(float seconds)
{
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetFixedDeltaTime(seconds);
}
void Time_set_maximumDeltaTime(float seconds)
{
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetMaximumDeltaTime(seconds);
}
void Time_set_timeScale(float scale)
{
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetTimeScale(scale);
}

// ---- Random

// The generator is plain data; scripts may draw from other threads too. It
// is held for a few instructions and never across anything that blocks, so
// a waiter spins: a mutex costs a second atomic operation (its unlock) on
// every draw.
class RandomLock
{
public:
    // The exchange takes the lock; while it is held, the inner loop only reads, which spares the
    // cache line from constant writes. After 64 such reads each further one yields the thread. The
    // lock is not recursive: a thread that takes it twice waits for itself for ever.
    void lock()
    {
        int spins = 0;
        while (m_Held.exchange(true, std::memory_order_acquire))
            while (m_Held.load(std::memory_order_relaxed))
                if (++spins > 64)
                    std::this_thread::yield();
    }
    // The release pairs with the acquire in lock, so the next holder sees the generator state this
    // one left.
    void unlock() { m_Held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_Held{false};
};
RandomLock s_RandomLock;

int Random_get_seed()
{
    std::lock_guard<RandomLock> lock(s_RandomLock);
    return int(GetScriptingRand().GetSeed());
}
// The cast keeps the bits, so negative seeds are distinct seeds too: -1 becomes 4294967295.
void Random_set_seed(int seed)
{
    std::lock_guard<RandomLock> lock(s_RandomLock);
    GetScriptingRand().SetSeed(uint32_t(seed));
}
float Random_Range(float min, float max)
{
    std::lock_guard<RandomLock> lock(s_RandomLock);
    return randombindings::Range(GetScriptingRand(), min, max);
}
int Random_RandomRangeInt(int min, int max)
{
    std::lock_guard<RandomLock> lock(s_RandomLock);
    return randombindings::RangeInt(GetScriptingRand(), min, max);
}
float Random_get_value()
{
    std::lock_guard<RandomLock> lock(s_RandomLock);
    return GetScriptingRand().GetFloat();
}
// The lock covers the whole sampler and not single draws, so another thread cannot take a number
// from the middle of a point.
void Random_INTERNAL_get_insideUnitSphere(Vector3f* value)
{
    std::lock_guard<RandomLock> lock(s_RandomLock);
    *value = randombindings::InsideUnitSphere(GetScriptingRand());
}
void Random_GetRandomUnitCircle(Vector2f* value)
{
    std::lock_guard<RandomLock> lock(s_RandomLock);
    randombindings::InsideUnitCircle(GetScriptingRand(), value->x, value->y);
}
void Random_INTERNAL_get_onUnitSphere(Vector3f* value)
{
    std::lock_guard<RandomLock> lock(s_RandomLock);
    *value = randombindings::OnUnitSphere(GetScriptingRand());
}
void Random_INTERNAL_get_rotation(Quaternionf* value)
{
    std::lock_guard<RandomLock> lock(s_RandomLock);
    *value = randombindings::Rotation(GetScriptingRand());
}
void Random_INTERNAL_get_rotationUniform(Quaternionf* value)
{
    std::lock_guard<RandomLock> lock(s_RandomLock);
    *value = randombindings::RotationUniform(GetScriptingRand());
}

// ---- PlayerPrefs

bool PlayerPrefs_TrySetInt(ICallString key, int value) { return PlayerPrefs::SetInt(key.AsUTF8(), value); }
bool PlayerPrefs_TrySetFloat(ICallString key, float value) { return PlayerPrefs::SetFloat(key.AsUTF8(), value); }
bool PlayerPrefs_TrySetSetString(ICallString key, ICallString value) { return PlayerPrefs::SetString(key.AsUTF8(), value.AsUTF8()); }
int PlayerPrefs_GetInt(ICallString key, int defaultValue) { return PlayerPrefs::GetInt(key.AsUTF8(), defaultValue); }
float PlayerPrefs_GetFloat(ICallString key, float defaultValue) { return PlayerPrefs::GetFloat(key.AsUTF8(), defaultValue); }
// The text is copied into a managed string while the local value is still alive, and its length is
// passed along with it.
MonoString* PlayerPrefs_GetString(ICallString key, ICallString defaultValue)
{
    const VelkaStr value = PlayerPrefs::GetString(key.AsUTF8(), defaultValue.AsUTF8());
    return scripting_string_new_len(value.c_str(), int(value.size()));
}
bool PlayerPrefs_HasKey(ICallString key) { return PlayerPrefs::HasKey(key.AsUTF8()); }
void PlayerPrefs_DeleteKey(ICallString key) { PlayerPrefs::DeleteKey(key.AsUTF8()); }
void PlayerPrefs_DeleteAll() { PlayerPrefs::DeleteAll(); }
// Every write reaches the store at once.
void PlayerPrefs_Save() {}
} // namespace

// Each entry pairs a managed method's full name with the function that serves it. A getter or
// setter added above cannot be reached from scripts until it is listed here.
#define VELKA_TIME_BINDINGS_LIST(X)                                            \
    X("VelkaEngine.Time::get_time", Time_get_time)                             \
    X("VelkaEngine.Time::get_timeSinceLevelLoad", Time_get_timeSinceLevelLoad) \
    X("VelkaEngine.Time::get_deltaTime", Time_get_deltaTime)                   \
    X("VelkaEngine.Time::get_fixedTime", Time_get_fixedTime)                   \
    X("VelkaEngine.Time::get_unscaledTime", Time_get_unscaledTime)             \
    X("VelkaEngine.Time::get_unscaledDeltaTime", Time_get_unscaledDeltaTime)   \
    X("VelkaEngine.Time::get_fixedDeltaTime", Time_get_fixedDeltaTime)         \
    X("VelkaEngine.Time::set_fixedDeltaTime", Time_set_fixedDeltaTime)         \
    X("VelkaEngine.Time::get_maximumDeltaTime", Time_get_maximumDeltaTime)     \
    X("VelkaEngine.Time::set_maximumDeltaTime", Time_set_maximumDeltaTime)     \
    X("VelkaEngine.Time::get_smoothDeltaTime", Time_get_smoothDeltaTime)       \
    X("VelkaEngine.Time::get_timeScale", Time_get_timeScale)                   \
    X("VelkaEngine.Time::set_timeScale", Time_set_timeScale)                   \
    X("VelkaEngine.Time::get_frameCount", Time_get_frameCount)                 \
    X("VelkaEngine.Time::get_renderedFrameCount", Time_get_renderedFrameCount) \
    X("VelkaEngine.Time::get_realtimeSinceStartup", Time_get_realtimeSinceStartup)
VELKA_INTERNAL_CALL_TABLE(kTimeBindings, VELKA_TIME_BINDINGS_LIST)
#undef VELKA_TIME_BINDINGS_LIST

#define VELKA_RANDOM_BINDINGS_LIST(X)                                                            \
    X("VelkaEngine.Random::get_seed", Random_get_seed)                                           \
    X("VelkaEngine.Random::set_seed", Random_set_seed)                                           \
    X("VelkaEngine.Random::Range", Random_Range)                                                 \
    X("VelkaEngine.Random::RandomRangeInt", Random_RandomRangeInt)                               \
    X("VelkaEngine.Random::get_value", Random_get_value)                                         \
    X("VelkaEngine.Random::INTERNAL_get_insideUnitSphere", Random_INTERNAL_get_insideUnitSphere) \
    X("VelkaEngine.Random::GetRandomUnitCircle", Random_GetRandomUnitCircle)                     \
    X("VelkaEngine.Random::INTERNAL_get_onUnitSphere", Random_INTERNAL_get_onUnitSphere)         \
    X("VelkaEngine.Random::INTERNAL_get_rotation", Random_INTERNAL_get_rotation)                 \
    X("VelkaEngine.Random::INTERNAL_get_rotationUniform", Random_INTERNAL_get_rotationUniform)
VELKA_INTERNAL_CALL_TABLE(kRandomBindings, VELKA_RANDOM_BINDINGS_LIST)
#undef VELKA_RANDOM_BINDINGS_LIST

#define VELKA_PLAYER_PREFS_BINDINGS_LIST(X)                                    \
    X("VelkaEngine.PlayerPrefs::TrySetInt", PlayerPrefs_TrySetInt)             \
    X("VelkaEngine.PlayerPrefs::TrySetFloat", PlayerPrefs_TrySetFloat)         \
    X("VelkaEngine.PlayerPrefs::TrySetSetString", PlayerPrefs_TrySetSetString) \
    X("VelkaEngine.PlayerPrefs::GetInt", PlayerPrefs_GetInt)                   \
    X("VelkaEngine.PlayerPrefs::GetFloat", PlayerPrefs_GetFloat)               \
    X("VelkaEngine.PlayerPrefs::GetString", PlayerPrefs_GetString)             \
    X("VelkaEngine.PlayerPrefs::HasKey", PlayerPrefs_HasKey)                   \
    X("VelkaEngine.PlayerPrefs::DeleteKey", PlayerPrefs_DeleteKey)             \
    X("VelkaEngine.PlayerPrefs::DeleteAll", PlayerPrefs_DeleteAll)             \
    X("VelkaEngine.PlayerPrefs::Save", PlayerPrefs_Save)
VELKA_INTERNAL_CALL_TABLE(kPlayerPrefsBindings, VELKA_PLAYER_PREFS_BINDINGS_LIST)
#undef VELKA_PLAYER_PREFS_BINDINGS_LIST
