// The math, random, time and preference bindings from a script on the real
// runtime: each row runs one probe case and compares its answer (floats as
// bit patterns) with the value worked out here, or with the native state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Files/Loading/UserAuthorizationManager.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Mono/ApplicationBindings.h"
#include "Runtime/Mono/DebugBindings.h"
#include "Runtime/Mono/MathBindings.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TimeRandomPrefsBindings.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/TagManager.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Misc/Rand.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TemporaryHome.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// Gives the float's bit pattern as eight hex digits, so comparisons are exact and 0.0 (00000000)
// differs from -0.0 (80000000). 1.0f gives 3f800000. The zero padding keeps the width fixed.
std::string Bits(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof(bits));
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", bits);
    return text;
}
std::string QuatBits(const Quaternionf& q) { return Bits(q.x) + "," + Bits(q.y) + "," + Bits(q.z) + "," + Bits(q.w); }
std::string VecBits(const Vector3f& v) { return Bits(v.x) + "," + Bits(v.y) + "," + Bits(v.z); }

// Runs one case of a CoreValueProbe method, named by a managed string, and returns its text
// answer. Most tests here compare that text with a string built from Bits.
std::string Probe(const char* method, const char* what)
{
    void* arguments[] = {scripting_string_new(what)};
    return MonoTestRuntime::CallStaticString("CoreValueProbe", method, what != nullptr ? arguments : nullptr);
}

// The quaternion lerp as the binding must do it, written out here.
Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    // Summed in double and narrowed once, since the results are compared bit for bit and another
    // rounding order could change the last digit.
    const float dot = float(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w);
    float r[4];
    // With a negative dot product b is negated, so the blend takes the shorter way round. For the
    // a and b of the math test the dot is -0.05 + 0.1 + 0.03 - 0.63 = -0.55, so t = 1 ends at -b,
    // not b.
    for (int i = 0; i < 4; ++i)
        r[i] = dot < 0.0f ? a[i] + t * (-b[i] - a[i]) : a[i] + t * (b[i] - a[i]);
    // The blend is generally not of unit length, so it is scaled back. t is not clamped here;
    // callers pass the value that should take effect, 1.5 included.
    const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
    return Quaternionf(r[0] / length, r[1] / length, r[2] / length, r[3] / length);
}

// One xorshift step and its unit float, independent of the engine's class.
struct Xorshift
{
    uint32_t x, y, z, w;
    uint32_t Next()
    {
        // t has to be taken from the old x before the words move down. The last line then mixes it
        // into the old w, which z has just received.
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    // Uses the low 23 bits. The factor is (2^23 + 1) / 2^46, so the largest draw, 2^23 - 1, gives
    // (2^46 - 1) / 2^46, which rounds to exactly 1.0f. Both 0 and 1 can therefore come out.
    float Unit() { return float(double(Next() & 0x7FFFFFu) * (8388609.0 / 70368744177664.0)); }
};
} // namespace

TEST(CoreValueBindings, MathRowsGiveThePinnedValues)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    // Chosen with a negative dot product, so the lerp row goes through the branch that negates b.
    // Neither the lerp nor the test needs a to be of unit length.
    const Quaternionf a(0.1f, 0.2f, 0.3f, 0.9f), b(-0.5f, 0.5f, 0.1f, -0.7f);
    Quaternionf lookUp;
    {
        Matrix3x3f m;
        // The rotation that takes the z axis to the y axis, the expected answer of the look-up
        // row.
        m.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f));
        MatrixToQuaternion(m, lookUp);
    }
    // 90 degrees become pi / 2 radians, and half of that is pi / 4, about 0.7854. The casts to
    // float fix where rounding happens, because the row compares bits.
    const double half = double(float(90.0 / 360.0 * 2.0 * double(3.1415927f))) * 0.5;
    // The sine divided by 2 is what an axis of length 2 needs as its scale. The angle-axis row
    // multiplies by 2 again and gets y of about 0.7071, the value for a unit axis.
    const float s = float(std::sin(float(half)) / 2.0);
    const std::string identity = QuatBits(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    const std::string zero16 = [] {
        std::string text;
        for (int i = 0; i < 16; ++i)
            text += (i == 0 ? "" : ",") + Bits(0.0f);
        return text;
    }();
    // The inverse of a scale by 2, 4 and 8: the reciprocals stand at elements 0, 5, 10 and 15,
    // with 1 in the last.
    const std::string scaleInverse = Bits(0.5f) + "," + Bits(0.0f) + "," + Bits(0.0f) + "," + Bits(0.0f) + "," + Bits(0.0f) + "," +
                                     Bits(0.25f) + "," + Bits(0.0f) + "," + Bits(0.0f) + "," + Bits(0.0f) + "," + Bits(0.0f) + "," +
                                     Bits(0.125f) + "," + Bits(0.0f) + "," + Bits(0.0f) + "," + Bits(0.0f) + "," + Bits(0.0f) + "," +
                                     Bits(1.0f);
    Matrix4x4f ortho;
    // The projection rows take their expected values from the native matrix class, so they prove
    // that script and native code agree, not what the numbers should be.
    ortho.SetOrtho(-1.0f, 3.0f, -2.0f, 2.0f, 0.5f, 10.0f);
    std::string orthoText;
    for (int i = 0; i < 16; ++i)
        orthoText += (i == 0 ? "" : ",") + Bits(ortho.m_Data[i]);
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    std::string perspectiveText;
    for (int i = 0; i < 16; ++i)
        perspectiveText += (i == 0 ? "" : ",") + Bits(perspective.m_Data[i]);
    Matrix4x4f moved;
    moved.SetTRS(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // The translation 1, 2, 3 makes the matrix differ from its transpose; an identity would pass
    // even if nothing were transposed.
    moved.Transpose();
    std::string transposed;
    for (int i = 0; i < 16; ++i)
        transposed += (i == 0 ? "" : ",") + Bits(moved.m_Data[i]);
    // Maps the noise by (n + 0.69) / 1.483, so a noise of 0 would give about 0.4653. Working in
    // long double leaves one rounding to float at the end.
    const float perlin = float((static_cast<long double>(PerlinNoise2D(1.5f, 2.25f)) + 0.69L) / 1.483L);
    const float perlinZero = float((static_cast<long double>(PerlinNoise2D(0.0f, 0.0f)) + 0.69L) / 1.483L);

    // Cleared, then an ambient colour and a directional light whose
    // intensity 2 scales its colour, each coefficient where the native value keeps it.
    SphericalHarmonicsL2 harmonics;
    harmonics.SetZero();
    harmonics.AddAmbientLight(ColorRGBAf(0.25f, 0.5f, 1.0f, 1.0f));
    harmonics.AddDirectionalLight(Vector3f(0.6f, 0.0f, 0.8f), ColorRGBAf(2.0f, 1.0f, 0.5f, 2.0f));
    std::string harmonicsText;
    for (int i = 0; i < kSHFloatCount; ++i)
        harmonicsText += (i == 0 ? "" : ",") + Bits(harmonics.sh[i]);

    // Each row names a probe case and the exact text it must return. A new row needs a matching
    // case in the managed probe, and one that logs needs the expectation in the loop changed too.
    const struct
    {
        const char* what;
        std::string expected;
    } rows[] = {
        // The conjugate by sign flips: not the true inverse of a non-unit quaternion.
        {"inverse", QuatBits(Quaternionf(-0.0f, -0.0f, -0.0f, 2.0f))},
        {"lerp", QuatBits(Lerp(a, b, 1.0f)) + "|" + QuatBits(Lerp(a, b, 1.0f)) + "|" + QuatBits(Lerp(a, b, 1.5f))},
        {"look-zero", identity},
        {"look-up", QuatBits(lookUp)},
        {"axis-zero", identity + "|" + identity},
        {"angle-axis", QuatBits(Quaternionf(0.0f, 2.0f * s, 0.0f, std::cos(float(half))))},
        // A zero quaternion is taken as the identity: angle 0 about x.
        {"to-angle-axis", Bits(0.0f) + "|" + VecBits(Vector3f(1.0f, 0.0f, 0.0f))},
        {"matrix-zero", zero16 + "|False|" + zero16 + "|False"},
        {"matrix-scale", scaleInverse + "|True"},
        {"ortho", orthoText},
        {"perspective", perspectiveText},
        {"transpose", transposed},
        // Slerp clamps t to 0..1, SlerpUnclamped does not.
        {"slerp-clamp", "True,True,True,False"},
        {"euler-normalised", "True,True"},
        {"ortho-normalize", VecBits(Vector3f(0.0f, 1.0f, 0.0f)) + "|" + VecBits(Vector3f(1.0f, 0.0f, 0.0f))},
        {"powers", "0,4,4,8,1024,0,True,True,False,True,True,8,64"},
        {"gamma", Bits(float(std::pow(2.0, double(2.2f)))) + "," + Bits(float(double(0.04045f) / double(12.92f))) + "," +
                      Bits(float(std::pow((0.5 + double(0.055f)) / double(1.055f), double(2.4f))))},
        {"perlin", Bits(perlin) + "," + Bits(perlinZero)},
        {"half", "3e00," + Bits(1.0f)},
        // Bounds centred on (1, 0, 0) with extents 1: the surface is inside.
        {"bounds", "True,False," + Bits(0.0f) + "," + Bits(4.0f) + "," + VecBits(Vector3f(2.0f, 1.0f, 0.0f)) + ",True," + Bits(5.0f)},
        {"harmonics", harmonicsText},
        {"color", "True," + Bits(1.0f) + "," + Bits(0.0f) + "," + Bits(128.0f / 255.0f) + ",False"},
    };
    for (const auto& row : rows)
    {
        // A capture for each row ties a message to the row that caused it.
        LogCapture log;
        EXPECT_EQ(Probe("Math", row.what), row.expected) << row.what;
        // The zero viewing vector is the one case that logs, and it does so as a plain log entry;
        // an error from any row fails the test.
        const std::vector<std::string> expectedLog = std::string(row.what) == "look-zero"
                                                         ? std::vector<std::string>{"Look rotation viewing vector is zero"}
                                                         : std::vector<std::string>{};
        EXPECT_EQ(log.Messages(LogType_Log), expectedLog) << row.what;
        EXPECT_TRUE(log.Messages(LogType_Error).empty()) << row.what;
    }
    // As an int this is -2147483647, and a negative value gives 0. The next line checks 2^30, the
    // largest power of two an int can hold, which must come back unchanged.
    EXPECT_EQ(mathbindings::ClosestPowerOfTwo(int(0x80000001u)), 0);
    EXPECT_EQ(mathbindings::ClosestPowerOfTwo(0x40000000), 0x40000000);
}

TEST(CoreValueBindings, RandomSeedsRangesAndSamplerOrder)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    EXPECT_EQ(Probe("Random", "seed"), "0");
    uint32_t words[4];
    // The four words are read by copying the object's bytes, which works only while the generator
    // holds nothing but its state.
    static_assert(sizeof(Rand) == sizeof(words));
    std::memcpy(words, &GetScriptingRand(), sizeof(words));
    // With seed 0 the products in the seeding formula vanish and the added constants remain: 0, 1,
    // 1812433254 and 1900727103.
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[2], 1812433254u);
    EXPECT_EQ(words[3], 1900727103u);

    // Equal ends give that end; 5..2 gives 5, 4 or 3 and every one of them.
    EXPECT_EQ(Probe("Random", "ranges"), "3," + Bits(2.0f) + "|000111");

    for (const char* seed : {"0", "12345", "-7"})
    {
        SCOPED_TRACE(seed);
        // Seeds the scripting generator that the draws probe uses; rand and check below start from
        // the same seed, so all three run through one sequence.
        Probe("SetSeed", seed);
        // A negative seed is taken modulo 2^32, so -7 becomes 4294967289 before the unsigned
        // products, which wrap in the same way.
        const int value = std::stoi(seed);
        Rand rand{uint32_t(value)};
        Xorshift check{uint32_t(value), uint32_t(value) * 1812433253u + 1u, uint32_t(value) * 88293849u + 1812433254u,
                       uint32_t(value) * 1790253981u + 1900727103u};
        std::string expected = Bits(check.Unit()) + "|";
        const long double r = check.Unit();
        // The ends are blended backwards: a draw of 0 gives 7 and a draw of 1 gives -3. A draw of
        // 0.25 gives -0.75 + 5.25 = 4.5.
        expected += Bits(float(r * -3.0f + (1.0L - r) * 7.0f)) + "|";
        // The unsigned sum wraps back into the signed range -1000 to 999; a remainder of 1500, for
        // instance, gives 500.
        expected += std::to_string(int(uint32_t(-1000) + check.Next() % 2000u)) + "|";
        // The three draws above came from check, so rand skips three to stand at the same place
        // before the samplers use it.
        for (int i = 0; i < 3; ++i)
            rand.Get();
        // One statement a draw: the order of operands of + is not fixed.
        expected += VecBits(randombindings::OnUnitSphere(rand)) + "|";
        expected += VecBits(randombindings::InsideUnitSphere(rand)) + "|";
        float cx = 0.0f, cy = 0.0f;
        randombindings::InsideUnitCircle(rand, cx, cy);
        expected += Bits(cx) + "," + Bits(cy) + "|";
        expected += QuatBits(randombindings::Rotation(rand)) + "|";
        expected += QuatBits(randombindings::RotationUniform(rand));
        // The script must draw in the order the string was built in. One draw too many or too few
        // in any sampler shifts all the values after it.
        EXPECT_EQ(Probe("Random", "draws"), expected);
    }

    // The samplers' shapes on a fixed sequence, against their formulas.
    Rand rand{99u};
    Xorshift check{99u, 99u * 1812433253u + 1u, 99u * 88293849u + 1812433254u, 99u * 1790253981u + 1900727103u};
    const Vector3f onSphere = randombindings::OnUnitSphere(rand);
    // The height is drawn first and the angle second; swapped, the bits would differ. A draw of
    // 0.25 gives z = 0.5 and a circle of radius sqrt(1 - 0.25), about 0.866.
    const float z = 1.0f - 2.0f * check.Unit();
    const float theta = 6.2831855f * (1.0f - check.Unit());
    EXPECT_EQ(VecBits(onSphere),
              VecBits(Vector3f(std::cos(theta) * std::sqrt(1.0f - z * z), std::sin(theta) * std::sqrt(1.0f - z * z), z)));
    for (int i = 0; i < 50; ++i)
    {
        const Quaternionf q = randombindings::RotationUniform(rand);
        // q and -q are the same rotation, and both samplers return the one whose w is not
        // negative.
        EXPECT_GE(q.w, 0.0f);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
        const Quaternionf p = randombindings::Rotation(rand);
        EXPECT_GE(p.w, 0.0f);
        // The small margin over 1 allows for float rounding at the surface of the sphere.
        EXPECT_LE(Magnitude(randombindings::InsideUnitSphere(rand)), 1.0001f);
    }
    // The span of this range is 4294967295, which fits in 32 bits only as an unsigned number.
    EXPECT_EQ(randombindings::RangeInt(rand, int(0x80000000u), 0x7FFFFFFF) >= int(0x80000000u), true);
}

TEST(CoreValueBindings, RandomTimeAndLogFromASecondManagedThread)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    LogCapture log;
    // The probe answers in text; the entry checked next shows that a message logged on the second
    // thread reached the native log too.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("CoreValueProbe", "DrawOnTwoThreads", nullptr), "ok");
    EXPECT_EQ(log.Messages(LogType_Log), std::vector<std::string>{"from the second thread"});
}

TEST(CoreValueBindings, TimeSettersKeepTheManagersRanges)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CoreValueBindings.TimeSettersKeepTheManagersRanges");
    // Records this thread as the main one before the scene and its managers start.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    StartScene({&RegisterSceneClasses, &RegisterClass_TimeManager});
    ASSERT_TRUE(MonoTestRuntime::Start());
    // Without a time manager the clocks read 0 and setters do nothing.
    EXPECT_EQ(Probe("Time", "clocks"), Bits(0.0f) + "," + Bits(0.0f) + ",0," + Bits(0.0f) + "," + Bits(0.0f) + "," + Bits(0.0f) + ",0");

    Object* made = Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked);
    // The context slot is filled before GetTimeManager is first called. This test puts the manager
    // there itself and has to take it out again at the end.
    SetManagerPtrInContext(ManagerContext::kTimeManager, made);
    TimeManager& time = GetTimeManager();
    // Starts at 2, so the 100 read back below must come from the script's writes and not from the
    // starting value.
    time.SetTimeScale(2.0f);
    {
        LogCapture log;
        EXPECT_EQ(Probe("Time", "scale"), Bits(100.0f) + "," + Bits(100.0f));
        const std::string range = "Time.timeScale is out of range. Needs to be between 0 and 100.";
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{range, range}));
        EXPECT_EQ(time.GetTimeScale(), 100.0f);
    }
    time.SetTimeScale(1.0f);
    // A maximum of 0.1 lies below the largest step, so the third answer, 10, shows that the large
    // step pulled the maximum up.
    time.SetMaximumDeltaTime(0.1f);
    // 0 stored as the least step, 20 as the largest, which raises the maximum.
    EXPECT_EQ(Probe("Time", "steps"), Bits(0.0001f) + "," + Bits(10.0f) + "," + Bits(10.0f) + "," + Bits(0.5f));
    EXPECT_EQ(time.GetFixedDeltaTime(), 0.5f);
    // The maximum ends equal to the fixed step of 0.5, not below it.
    EXPECT_EQ(time.GetMaximumDeltaTime(), 0.5f);

    // Three updates after the reset give the clocks something to show. No update runs between the
    // probe and the native reads, so both sides see the same frame; values cast here are compared
    // at float precision.
    time.ResetTime(true);
    for (int frame = 0; frame < 3; ++frame)
        time.Update();
    EXPECT_EQ(Probe("Time", "clocks"), Bits(float(time.GetCurTime())) + "," + Bits(time.GetDeltaTime()) + "," +
                                           std::to_string(time.GetFrameCount()) + "," + Bits(float(time.GetUnscaledDeltaTime())) + "," +
                                           Bits(time.GetSmoothDeltaTime()) + "," + Bits(float(time.GetFixedTime())) + "," +
                                           std::to_string(time.GetRenderFrameCount()));
    // The slot is cleared before the object is destroyed, so the context does not keep a pointer
    // to a dead manager.
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    DestroySingleObject(made);
    FinishNewTestProcess();
}

namespace
{
// Stands in as the player identity hook: it fills in both names and returns true. The test first
// clears the hook to get the failure case, then installs this function.
bool PrefsIdentity(VelkaStr& company, VelkaStr& product)
{
    company = "Velka Tests";
    product = "Script Prefs";
    return true;
}

// Runs the preference tests in a temporary home folder, with the platform hooks edited through
// m_Hooks during the test.
class CoreValuePrefsTest : public TemporaryHomeTest
{
protected:
    CoreValuePrefsTest() : TemporaryHomeTest("velka-script-prefs") {}
    HookOverride<&GetPlatformHooks, &SetPlatformHooks> m_Hooks;
};
} // namespace

TEST_F(CoreValuePrefsTest, ScriptWritesReachTheStoreAndReadsFallBack)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    // Without an identity nothing can be stored, and the setter says so.
    m_Hooks.Edit([](PlatformHooks& hooks) { hooks.playerIdentity = nullptr; });
    EXPECT_EQ(Probe("Prefs", "write"), "PlayerPrefsException: Could not store preference value");

    m_Hooks.Edit([](PlatformHooks& hooks) { hooks.playerIdentity = &PrefsIdentity; });
    EXPECT_EQ(Probe("Prefs", "write"), "");
    // The fallbacks of -1 differ from the stored values, so a missing key could not pass as a
    // successful write.
    EXPECT_EQ(PlayerPrefs::GetInt("count", -1), 42);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume", -1.0f), 0.75f);
    EXPECT_EQ(PlayerPrefs::GetString("name"), VelkaStr("Zdeněk"));
    // Changed natively between the script's write and its read: 43 in the answer shows that the
    // script reads the store and not a value it kept.
    PlayerPrefs::SetInt("count", 43);
    EXPECT_EQ(Probe("Prefs", "read"), "43," + Bits(0.75f) + ",Zdeněk,True,7,,False");
    EXPECT_EQ(Probe("Prefs", "delete"), "False,True,False");
    // Checks the script's deletion from the native side as well.
    EXPECT_FALSE(PlayerPrefs::HasKey("name"));
}

namespace
{
// A GUI that keeps its console calls and answers "visible".
class ConsoleRecordingGUI : public IIMGUI
{
public:
    bool DoGUI(IDList&, int, int, MonoMethod*, int) override { return false; }
    void AddGUIBehaviour(ListElement&) override {}
    void ClearDeveloperConsole() override { calls.push_back("clear"); }
    void SetDeveloperConsoleVisible(bool visible) override { calls.push_back(visible ? "show" : "hide"); }
    bool GetDeveloperConsoleVisible() override
    {
        // The question is recorded too, so the list shows that it came after the clear and show
        // calls. The fixed answer of true is what makes the script's answer recognisable.
        calls.push_back("visible?");
        return true;
    }
    std::vector<std::string> calls;
};
} // namespace

TEST(CoreValueBindings, ScriptLogLevelsLandAsTheirLogTypes)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    const struct
    {
        const char* level;
        // Levels 0 to 3 each have a log type of their own; -1 is outside them and lands as an
        // assert, like 3.
        LogType type;
    } rows[] = {{"0", LogType_Log}, {"1", LogType_Warning}, {"2", LogType_Error}, {"3", LogType_Assert}, {"-1", LogType_Assert}};
    for (const auto& row : rows)
    {
        LogCapture log;
        // The temporary vector lives until the end of the full expression, so its data stays valid
        // throughout the call.
        MonoTestRuntime::CallStaticString("DebugProbe", "LogAt", std::vector<void*>{scripting_string_new(row.level)}.data());
        const std::vector<LogCapture::Entry> entries = log.Entries();
        // Stops here when the count is wrong, since the next checks read entries[0].
        ASSERT_EQ(entries.size(), 1u) << row.level;
        EXPECT_EQ(entries[0].type, row.type) << row.level;
        EXPECT_EQ(entries[0].message, std::string("level ") + row.level);
    }
    EXPECT_EQ(ScriptLogMode(0), 0x4400);
    EXPECT_EQ(ScriptLogMode(2), 0x4100);
    EXPECT_EQ(ScriptLogMode(7), 0x204000);

    LogCapture log;
    // The console stays hidden whatever a script asks; no debug-build flag without build settings.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("DebugProbe", "Public", nullptr), "False,False");
    EXPECT_EQ(log.Messages(LogType_Log), std::vector<std::string>{"Null"});
    EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{"careful"});
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"broken"});
    const std::vector<std::string> exceptions = log.Messages(LogType_Exception);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_NE(exceptions[0].find("InvalidOperationException: thrown here"), std::string::npos) << exceptions[0];

    // The console calls reach the GUI module's interface when one is installed.
    ConsoleRecordingGUI gui;
    // Nothing may be installed yet, because the test puts null back afterwards instead of a saved
    // pointer.
    ASSERT_EQ(GetIIMGUI(), nullptr);
    SetIIMGUI(&gui);
    const std::string answer = MonoTestRuntime::CallStaticString("DebugProbe", "Public", nullptr);
    // Cleared before the checks, so the global does not point at the local gui once the test
    // returns.
    SetIIMGUI(nullptr);
    EXPECT_EQ(answer, "True,False");
    EXPECT_EQ(gui.calls, (std::vector<std::string>{"clear", "show", "visible?"}));
}

// From a script the log file opens in the desktop's viewer, or the log says
// why it cannot.
TEST(CoreValueBindings, OpenConsoleFileOpensTheLogFileOrSaysWhyNot)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    TemporaryFolder folder("velka-console-file");
    ASSERT_TRUE(folder.IsValid());
    const std::string bin = folder.Path().string();
    const std::string record = bin + "/args.txt";
    {
        FILE* viewer = fopen((bin + "/xdg-open").c_str(), "w");
        ASSERT_NE(viewer, nullptr);
        fprintf(viewer, "#!/bin/sh\nprintf '%%s' \"$@\" > \"%s.tmp\"\nmv \"%s.tmp\" \"%s\"\n", record.c_str(), record.c_str(),
                record.c_str());
        fclose(viewer);
        chmod((bin + "/xdg-open").c_str(), 0755);
    }
    const std::string logPath = bin + "/Player.log";
    const std::vector<std::string> names = {"PATH", "DISPLAY", "WAYLAND_DISPLAY"};
    // The flag tells an unset variable from one set to empty, so the end of the test can restore
    // either. This is needed because the test does not run in a process of its own.
    std::vector<std::pair<bool, std::string>> saved;
    for (const std::string& name : names)
    {
        const char* value = getenv(name.c_str());
        saved.emplace_back(value != nullptr, value != nullptr ? value : "");
    }
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    SetLogFilePath(VelkaStr(logPath.c_str()));
    {
        LogCapture log;
        MonoTestRuntime::CallStaticString("DebugProbe", "OpenConsoleFile", nullptr);
        EXPECT_EQ(log.Messages(LogType_Log),
                  std::vector<std::string>{"Cannot open the log file \"" + logPath +
                                           "\": no desktop to show it on (neither DISPLAY nor WAYLAND_DISPLAY is set)."});
    }
    setenv("DISPLAY", ":7", 1);
    {
        LogCapture log;
        MonoTestRuntime::CallStaticString("DebugProbe", "OpenConsoleFile", nullptr);
        EXPECT_TRUE(log.Messages().empty());
    }
    // The viewer runs as a separate process, so the call may return before the record exists.
    EXPECT_TRUE(WaitUntil([&] { return access(record.c_str(), F_OK) == 0; }, 20));
    std::string recorded;
    if (FILE* in = fopen(record.c_str(), "r"))
    {
        char buffer[512];
        recorded.assign(buffer, fread(buffer, 1, sizeof(buffer), in));
        fclose(in);
    }
    // The arguments are recorded without separators, so equality means that nothing but the path
    // was passed.
    EXPECT_EQ(recorded, logPath);
    // The log path and the three variables are shared by the whole process, so they are put back
    // for the tests that follow.
    SetLogFilePath(VelkaStr());
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (saved[i].first)
            setenv(names[i].c_str(), saved[i].second.c_str(), 1);
        else
            unsetenv(names[i].c_str());
    }
}

namespace
{
// Without a case name no managed string is made and the method gets no argument array at all.
std::string LayerProbe(const char* method, const char* what = nullptr)
{
    void* arguments[] = {what != nullptr ? scripting_string_new(what) : nullptr};
    return MonoTestRuntime::CallStaticString("LayerGradientProbe", method, what != nullptr ? arguments : nullptr);
}
} // namespace

TEST(CoreValueBindings, LayerNamesSortingLayersGradientsAndGizmos)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CoreValueBindings.LayerNamesSortingLayersGradientsAndGizmos");
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    StartScene({&RegisterSceneClasses, &RegisterClass_TagManager});
    ASSERT_TRUE(MonoTestRuntime::Start());
    Object* made = Object::Produce(CLASS_ID(TagManager), 0, kMemBaseObject, kObjectCreationLocked);
    SetManagerPtrInContext(ManagerContext::kTagManager, made);
    TagManager& tags = GetTagManager();
    tags.RegisterDefaultTagsAndLayers();
    // The name ends in a two-byte UTF-8 letter, so the answer below also shows that the text
    // survives both conversions.
    tags.RegisterLayer(8, "Water Ne\xc5\xa1");
    tags.AddDefaultSortingLayer();
    {
        LogCapture log;
        // Layer 32 and -1 (unsigned, so past the end too) are out of bounds.
        EXPECT_EQ(LayerProbe("Layers"), "Default|Water Ne\xc5\xa1|||8|-1|257");
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Layer index out of bounds", "Layer index out of bounds"}));
    }
    EXPECT_EQ(LayerProbe("SortingLayers"), "1|0|Default|<unknown layer>|0|0|0|0|0|True|False");

    // Colour channels go through 8 bits and key times through 16: 0.1254902 is 32 / 255, and a
    // time of 0.125 is kept as 8192 of 65535, which reads back as 0.1250019. The expected errors
    // are compared in order, as a complete list.
    const struct
    {
        const char* what;
        std::string expected;
        std::vector<std::string> errors;
    } rows[] = {
        {"new", "1 1 1 1@0;1 1 1 1@1;/1@0;1@1;", {}},
        // Nine keys are refused and the old two kept; eight are taken.
        {"limit", "2,8", {"Max number of color keys is 8 (given 9)"}},
        // Colour keys read back with alpha 1 whatever the alpha keys hold; times
        // come back from 16 bits, and a lone alpha key is held at both ends.
        {"alpha-one", "1 0 0 1@0;1 0.1254902 0 1@0.1250019;/0.2@0;0.2@1;", {}},
        {"evaluate", "True,True,1 0.1254902 0 1", {}},
        {"null-arrays",
         "1 1 1 1@0;1 1 1 1@1;/1@0;1@1;",
         {"SetKeys: Invalid input ColorKey array", "SetKeys: Invalid input AlphaKey array", "SetKeys: Invalid input AlphaKey array",
          "SetKeys: Invalid input ColorKey array", "Max number of alpha keys is 8 (given 9)"}},
        {"no-native", "NullReferenceException:GetRef,GetRef", {"SetKeys: Invalid input ColorKey array"}},
        {"gizmos", "1 1 1 1,True", {}},
    };
    for (const auto& row : rows)
    {
        LogCapture log;
        EXPECT_EQ(LayerProbe("Gradients", row.what), row.expected) << row.what;
        EXPECT_EQ(log.Messages(LogType_Error), row.errors) << row.what;
    }
    // Taken out of the context before it is destroyed, as with the time manager.
    SetManagerPtrInContext(ManagerContext::kTagManager, nullptr);
    DestroySingleObject(made);
    FinishNewTestProcess();
}

TEST(CoreValueBindings, ApplicationAnswersArgumentsExternalCallsAndHandles)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CoreValueBindings.ApplicationAnswersArgumentsExternalCallsAndHandles");
    // The list has an option with a value, options without one, and a value with a non-ASCII
    // letter, which must reach the script as UTF-8 text.
    const char* const argv[] = {"velka-player", "-batchmode", "-name", "Zo\xc3\xab", "-later"};
    SetupCommandLineFlags(int(std::size(argv)), argv);
    ASSERT_TRUE(MonoTestRuntime::Start());
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ApplicationProbe", "Constants", nullptr),
              "False,False,2,2,0,0,0,1,False,[],5.2.4f1," + std::to_string(GetNumericVersion("5.2.4f1")) + ",True");
    // An option followed by another option has no value.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ApplicationProbe", "Arguments", nullptr), "True,Zo\xc3\xab,[],[],False");
    {
        LogCapture log;
        MonoTestRuntime::CallStaticString("ApplicationProbe", "ExternalCall", nullptr);
        EXPECT_EQ(log.Messages(LogType_Log), std::vector<std::string>{"External Call: alert"});
    }
    {
        // The value is checked (and logged) before the missing operation raises.
        LogCapture log;
        EXPECT_EQ(MonoTestRuntime::CallStaticString("ApplicationProbe", "NoOperation", nullptr), "GetRef,GetRef");
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Priority can't be set to negative value"});
    }
    FinishNewTestProcess();
}

TEST(CoreValueBindings, OpenURLPassesTheURLAsOneArgumentWithoutAShell)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    TemporaryFolder folder("velka-open-url");
    ASSERT_TRUE(folder.IsValid());
    const std::string recorder = folder.PathOf("opener");
    const std::string record = folder.PathOf("argv");
    const std::string marker = folder.PathOf("ran");
    {
        // The opener script records its argument count and its first argument. It writes them to a
        // second file and renames that, so the polling loop below cannot read half a record.
        FILE* script = std::fopen(recorder.c_str(), "w");
        ASSERT_NE(script, nullptr);
        std::fprintf(script, "#!/bin/sh\nprintf '%%s\\n' \"$#\" \"$1\" > '%s.part' && mv '%s.part' '%s'\n", record.c_str(), record.c_str(),
                     record.c_str());
        std::fclose(script);
        ASSERT_EQ(chmod(recorder.c_str(), 0700), 0);
    }
    // Replaces the program that opens URLs for the whole process; the last line of the test resets
    // it with null.
    SetURLOpenerForTests(recorder.c_str());
    // The URL carries a space, quotes, a semicolon and both forms of command substitution. If a
    // shell ever parsed it, one of the touch commands could create the marker or the text would
    // arrive split.
    const std::string url = "http://example.invalid/a b?q='x';touch " + marker + ";$(touch " + marker + ")`touch " + marker + "`\"";
    MonoTestRuntime::CallStaticString("ApplicationProbe", "OpenURL", std::vector<void*>{scripting_string_new(url.c_str())}.data());
    std::string recorded;
    // The opener runs on its own, so the record is polled for: at most 2000 tries with 5 ms
    // pauses, about 10 seconds.
    for (int attempt = 0; attempt < 2000 && recorded.empty(); ++attempt)
    {
        if (FILE* in = std::fopen(record.c_str(), "r"))
        {
            char buffer[1024] = {};
            // One byte less than the buffer is read; what arrives is the count line followed by
            // the URL line.
            recorded.assign(buffer, std::fread(buffer, 1, sizeof(buffer) - 1, in));
            std::fclose(in);
        }
        else
            usleep(5000);
    }
    // A count of 1 together with the unchanged text shows that the URL was neither split nor
    // expanded.
    EXPECT_EQ(recorded, "1\n" + url + "\n");
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "nothing in the URL ran";

    // An opener that cannot start is reported, and nothing else happens.
    SetURLOpenerForTests(folder.PathOf("missing").c_str());
    MonoTestRuntime::CallStaticString("ApplicationProbe", "OpenURL", std::vector<void*>{scripting_string_new("http://x.invalid")}.data());
    SetURLOpenerForTests(nullptr);
}

namespace
{
class CoreValueScriptGameTest : public ScriptComponentFixture
{
};
} // namespace

TEST_F(CoreValueScriptGameTest, LogEntriesReachTheScriptsCallbackOnTheThreadsItAskedFor)
{
    // A copy of the hooks taken before the script registers anything. The comparison at the end
    // shows that removing the callbacks put both log hooks back.
    const CoreHooks before = GetCoreHooks();
    // Main-thread entries only, then every thread's; none once removed.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ApplicationProbe", "LogHook", nullptr),
              "seen/" + std::to_string(int(LogType_Warning)) + ";threaded/" + std::to_string(int(LogType_Log)) + ";");
    const CoreHooks after = GetCoreHooks();
    EXPECT_EQ(after.managedLog, before.managedLog);
    EXPECT_EQ(after.managedLogFromAnyThread, before.managedLogFromAnyThread);
}

TEST(CoreValueBindings, StreamProgressAndLoadabilityFollowTheBuildsScenes)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CoreValueBindings.StreamProgressAndLoadabilityFollowTheBuildsScenes");
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    StartScene({&RegisterSceneClasses, &RegisterClass_BuildSettings, &RegisterClass_PlayerSettings});
    ASSERT_TRUE(MonoTestRuntime::Start());
    // Asked first without build settings in the context: counts and progress read 0 and no scene
    // can be loaded.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ApplicationProbe", "Levels", nullptr), "0,0,0,False,False,0");
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ApplicationProbe", "SettingsTexts", nullptr), "[][][][][]");
    Object* made = Object::Produce(CLASS_ID(BuildSettings), 0, kMemBaseObject, kObjectCreationLocked);
    SetManagerPtrInContext(ManagerContext::kBuildSettings, made);
    // Two scenes make 0 and 1 the valid indices; the last field of the answer goes from 0 to 2
    // with them.
    static_cast<BuildSettings*>(made)->scenes = {"Scenes/A.scn", "Scenes/B.scn"};
    // The scene count itself is past the end.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ApplicationProbe", "Levels", nullptr), "1,0,0,True,False,2");
    SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
    DestroySingleObject(made);

    auto* settings = static_cast<PlayerSettings*>(Object::Produce(CLASS_ID(PlayerSettings), 0, kMemBaseObject, kObjectCreationLocked));
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, settings);
    // Four of the five texts are set here. The second one in the answer, the bundle identifier, is
    // left alone and shows the value a newly made settings object has.
    settings->bundleVersion = "2.1";
    settings->cloudProjectId = "cloud-7";
    settings->srcValue = "game.data";
    settings->absoluteURL = "http://example.invalid/game";
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ApplicationProbe", "SettingsTexts", nullptr),
              "[2.1][com.Company.ProductName][cloud-7][game.data][http://example.invalid/game]");
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
    DestroySingleObject(settings);
    FinishNewTestProcess();
}

TEST_F(CoreValueScriptGameTest, UserAuthorizationRequestsAndReplies)
{
    // The manager is shared by the process, so what an earlier test was granted has to be cleared
    // before the first answer is compared.
    GetUserAuthorizationManager().ResetForTests(0);
    LogCapture log;
    // A second request while one is pending comes back done; the reply
    // grants the pending bits only when it says yes.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ApplicationProbe", "Authorization", nullptr),
              "True,False|False,True,1|True,1,True,True|True,False,True");
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"A RequestUserAuthorization is already pending."});
}

namespace
{
// Kept in statics because the hooks are set from lambdas without captures, which cannot reach a
// test's locals.
int s_TargetFrameRate = -1;
bool s_RunInBackground = false;

// Numbers and bools are passed by address, unlike strings and objects. Both parameters outlive the
// call, so the pointers stay valid.
std::string LoopSettings(int rate, bool run)
{
    void* arguments[] = {&rate, &run};
    return MonoTestRuntime::CallStaticString("ApplicationProbe", "LoopSettings", arguments);
}
} // namespace

TEST_F(CoreValueScriptGameTest, CreatePrimitiveAsksTheShapesHookWithTheKindAsGiven)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    static std::vector<int> s_Kinds;
    // The static list outlives the test body, so it is emptied in case the test is repeated in one
    // process.
    s_Kinds.clear();
    HookOverride<&GetMonoHooks, &SetMonoHooks> hooks([](MonoHooks& h) { h.createPrimitive = nullptr; });
    // Without the mesh renderers' shapes there is nothing to make.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ApplicationProbe", "Primitives", nullptr), "null,null,null,null");
    hooks.Edit([](MonoHooks& h) {
        // Makes an object for kinds 0 to 5 and returns null otherwise. The kind goes into the
        // name, so the answer shows which call made which object.
        h.createPrimitive = [](int kind) -> Velka::GameObject* {
            s_Kinds.push_back(kind);
            return kind >= 0 && kind <= 5 ? CreateGameObject(VelkaStr(("Shape " + std::to_string(kind)).c_str()), "Transform", nullptr)
                                          : nullptr;
        };
    });
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ApplicationProbe", "Primitives", nullptr), "Shape 3,Shape 5,null,null");
    // 6 and -1 are in the list too: the binding hands on kinds it does not know, and the hook
    // decides what they give.
    EXPECT_EQ(s_Kinds, (std::vector<int>{3, 5, 6, -1}));
}

TEST(CoreValueBindings, FrameRateAndBackgroundRunningReachThePlayerLoop)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    HookOverride<&GetMonoHooks, &SetMonoHooks> hooks([](MonoHooks& h) {
        h.getTargetFrameRate = nullptr;
        h.setTargetFrameRate = nullptr;
        h.getRunInBackground = nullptr;
        h.setRunInBackground = nullptr;
    });
    // No player loop: none and false, the sets dropped.
    EXPECT_EQ(LoopSettings(30, true), "-1,False");

    hooks.Edit([](MonoHooks& h) {
        h.getTargetFrameRate = [] { return s_TargetFrameRate; };
        h.setTargetFrameRate = [](int rate) { s_TargetFrameRate = rate; };
        h.getRunInBackground = [] { return s_RunInBackground; };
        h.setRunInBackground = [](bool run) { s_RunInBackground = run; };
    });
    // Rates are kept as given, without a clamp.
    for (int rate : {30, 0, -7, 100000})
    {
        EXPECT_EQ(LoopSettings(rate, rate > 0), std::to_string(rate) + (rate > 0 ? ",True" : ",False"));
        // The statics are checked as well as the answer, which shows that the set reached the hook
        // and was not just remembered on the script side.
        EXPECT_EQ(s_TargetFrameRate, rate);
        EXPECT_EQ(s_RunInBackground, rate > 0);
    }
}
