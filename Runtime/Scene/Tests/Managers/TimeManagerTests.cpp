// The time manager on a fake real-time clock: frame tables of time, deltas,
// frame and fixed-step counts; the setters' ranges; the frame-rate sync grid
// and its stall check; stored settings, bad ones included, loaded from
// files written by the fixture writer.
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/LogCapture.h"

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kNominal = double(0.02f);
constexpr double kMaximum = double(1.0f / 3.0f);

struct FrameResult
{
    double time;
    float delta;
    int frame;
    int fixedSteps;
};

class TimeManagerTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        time->Reset();
        time->ResetTime(true);
    }

    using Result = FrameResult;
    // One frame at clock reading `now`: Update, then the fixed-step loop.
    Result Frame(double now)
    {
        FakeRealTime::now = now;
        time->Update();
        const int frame = time->GetFrameCount();
        const double t = time->GetCurTime();
        const float delta = time->GetDeltaTime();
        int steps = 0;
        while (time->StepFixedTime())
        {
            EXPECT_TRUE(time->IsUsingFixedTimeStep());
            EXPECT_LE(time->GetFixedTime(), time->GetDynamicTime());
            if (++steps > 1000)
                break; // a fault, not a hang
        }
        EXPECT_FALSE(time->IsUsingFixedTimeStep());
        EXPECT_EQ(time->GetCurTime(), time->GetDynamicTime()); // the active clock is the frame's again
        return {t, delta, frame, steps};
    }

    TimeManager* time = nullptr;
};

struct FrameCase
{
    double now;
    double time;
    float delta;
    int fixedSteps;
};

void RunTable(const char* what, std::function<FrameResult(double)> frame, const std::vector<FrameCase>& frames, int firstFrame = 1)
{
    SCOPED_TRACE(what);
    int count = firstFrame;
    for (const FrameCase& c : frames)
    {
        SCOPED_TRACE(testing::Message() << "frame " << count << " at " << c.now);
        const FrameResult r = frame(c.now);
        EXPECT_NEAR(r.time, c.time, 1e-9);
        EXPECT_NEAR(r.delta, c.delta, 1e-6);
        EXPECT_EQ(r.frame, count);
        if (c.fixedSteps >= 0)
        {
            EXPECT_EQ(r.fixedSteps, c.fixedSteps);
        }
        ++count;
    }
}
} // namespace

TEST_F(TimeManagerTest, FramesAfterAResetStandStillThenStepNominallyThenFollowTheClock)
{
    auto frame = [this](double now) { return Frame(now); };
    RunTable("reset at 0", frame,
             {
                 {0.0, 0.0, 0.02f, 1},                                  // no advance; the first fixed step runs at 0
                 {0.5, kNominal, 0.02f, 1},                             // 0.02 whatever the clock did
                 {0.55, kNominal + 0.05, 0.05f, 2},                     // real time from here on
                 {0.550000001, kNominal + 0.05 + 0.00001, 0.00001f, 0}, // the minimum step
             });
    EXPECT_EQ(time->GetRenderFrameCount(), 4);
    EXPECT_NEAR(time->GetUnscaledTime(), 0.550000001, 1e-12);
    EXPECT_NEAR(time->GetUnscaledDeltaTime(), 0.000000001, 1e-12);
}

TEST_F(TimeManagerTest, ALongFrameAdvancesByTheMaximumAndTheFixedLoopCatchesUp)
{
    Frame(0.0);
    Frame(0.0);
    const Result r = Frame(2.0);
    EXPECT_NEAR(r.time, kNominal + kMaximum, 1e-12);
    EXPECT_GE(r.fixedSteps, 16);
    EXPECT_LE(r.fixedSteps, 17);
    EXPECT_LE(time->GetFixedTime(), r.time);
    EXPECT_GT(time->GetFixedTime() + double(time->GetFixedDeltaTime()), r.time);
    // Lost time is not made up: the next frame measures from this one.
    EXPECT_NEAR(Frame(2.1).time, kNominal + kMaximum + 0.1, 1e-9);
}

TEST_F(TimeManagerTest, TimeScaleZeroStopsTheFrameClockButNotUnscaledTime)
{
    time->SetTimeScale(0);
    Frame(0.0);
    Frame(0.1);
    float lastSmooth = time->GetSmoothDeltaTime();
    for (double now : {0.2, 0.3, 0.4})
    {
        const Result r = Frame(now);
        EXPECT_EQ(r.time, 0.0);
        EXPECT_EQ(r.delta, 0.0f);
        EXPECT_EQ(time->GetInvDeltaTime(), 1.0f);
        EXPECT_EQ(r.fixedSteps, 0);
        EXPECT_LE(time->GetSmoothDeltaTime(), lastSmooth);
        lastSmooth = time->GetSmoothDeltaTime();
        EXPECT_NEAR(time->GetUnscaledTime(), now, 1e-12);
    }
}

TEST_F(TimeManagerTest, ScaledFramesCaptureRateLevelLoadAndPause)
{
    auto frame = [this](double now) { return Frame(now); };
    time->SetTimeScale(2);
    RunTable("scale 2", frame,
             {{0, 0, 0.02f, 1}, {1, 2 * kNominal, float(2 * kNominal), 2}, {1.1, 2 * kNominal + 2 * double(0.1f), 0.2f, 10}});

    time->SetTimeScale(1);
    time->SetCaptureFramerate(25);
    const double start = time->GetDynamicTime();
    time->DidFinishLoadingLevel(); // the first-frame flag does not stop a capture step
    RunTable("capture 25", frame, {{5, start + 0.04, 0.04f, -1}, {5, start + 0.08, 0.04f, -1}, {9, start + 0.12, 0.04f, -1}}, 4);
    time->SetCaptureFramerate(0);

    // After a level load: no advance, then 0.02, then the clock again.
    time->SetTimeScale(1);
    const double loaded = time->GetDynamicTime();
    time->DidFinishLoadingLevel();
    EXPECT_EQ(time->GetTimeSinceLevelLoad(), 0.0);
    Frame(20.0);
    EXPECT_EQ(time->GetTimeSinceLevelLoad(), 0.0);
    EXPECT_EQ(time->GetDynamicTime(), loaded);
    Frame(30.0);
    EXPECT_NEAR(time->GetTimeSinceLevelLoad(), kNominal, 1e-12);
    Frame(30.05);
    EXPECT_NEAR(time->GetTimeSinceLevelLoad(), kNominal + 0.05, 1e-9);

    // A pause change in either direction: the next frame steps 0.02.
    const double beforePause = time->GetDynamicTime();
    time->SetPause(true);
    Frame(90.0);
    EXPECT_NEAR(time->GetDynamicTime() - beforePause, kNominal, 1e-12);
    EXPECT_NEAR(Frame(90.01).delta, 0.01f, 1e-6);
}

TEST_F(TimeManagerTest, SmoothedDeltaStartsAtTheDeltaAndAveragesWithFactorPointEight)
{
    Frame(0.0);
    Frame(0.0); // nominal step: restarts the smoothing afterwards
    EXPECT_NEAR(time->GetSmoothDeltaTime(), 0.02f, 1e-7);
    Frame(0.1);
    EXPECT_NEAR(time->GetSmoothDeltaTime(), 0.1f, 1e-6); // weight restarted: equals the delta
    Frame(0.15);
    // weight 0.36, gain 0.2 / 0.36
    const float g = 0.2f / 0.36f;
    EXPECT_NEAR(time->GetSmoothDeltaTime(), (1 - g) * 0.1f + g * 0.05f, 1e-6);
}

TEST_F(TimeManagerTest, SettersKeepTheirRanges)
{
    LogCapture log;
    struct ScaleCase
    {
        float value;
        float stored;
        bool logged;
    } scales[] = {{100, 100, false}, {0, 0, false},   {100.5f, 0, true},  {-1, 0, true},
                  {kNaN, 0, true},   {kInf, 0, true}, {0.5f, 0.5f, false}};
    for (const ScaleCase& c : scales)
    {
        log.Clear();
        time->SetTimeScale(c.value);
        EXPECT_EQ(time->GetTimeScale(), c.stored) << c.value;
        EXPECT_EQ(log.Messages(LogType_Error),
                  c.logged ? std::vector<std::string>{"Time.timeScale is out of range. Needs to be between 0 and 100."}
                           : std::vector<std::string>{});
    }

    struct StepCase
    {
        float fixed, maximum; // set in this order
        float storedFixed, storedMaximum;
    } steps[] = {
        {0, 1.0f / 3.0f, 0.0001f, 1.0f / 3.0f},
        {20, 1.0f / 3.0f, 10, 10},
        {0.02f, 0.001f, 0.02f, 0.02f},
        {kNaN, kNaN, 0.02f, 0.02f}, // NaN keeps the old values
        {0.05f, 5, 0.05f, 5},
    };
    for (const StepCase& c : steps)
    {
        time->SetFixedDeltaTime(c.fixed);
        time->SetMaximumDeltaTime(c.maximum);
        EXPECT_EQ(time->GetFixedDeltaTime(), c.storedFixed) << c.fixed;
        EXPECT_EQ(time->GetMaximumDeltaTime(), c.storedMaximum) << c.maximum;
    }
    time->SetFixedDeltaTime(0.04f);
    time->ResetTime(true);
    EXPECT_EQ(time->GetFixedDeltaTime(), 0.04f);
    Frame(0);
    EXPECT_EQ(time->GetInvDeltaTime(), 50.0f);
    EXPECT_EQ(CalcInvDeltaTime(0.00001f), 1.0f);
    EXPECT_EQ(CalcInvDeltaTime(0.5f), 2.0f);
}

TEST_F(TimeManagerTest, SyncFrameRateKeepsToItsGridRestartsWhenLateAndStopsOnAStalledClock)
{
    const double frame = 1.0 / double(60.0f) - 0.0001;
    struct Step
    {
        double now;      // clock when the call starts
        double sleep;    // expected sleep, or -1: none
        double lastSync; // afterwards
    };
    FakeRealTime::now = 1.0;
    time->SyncFrameRate(60); // late against 0: the grid starts at the reading
    EXPECT_TRUE(FakeRealTime::sleeps.empty());
    EXPECT_EQ(TimeManagerTestAccess::LastSyncTime(*time), 1.0);
    const Step steps[] = {
        {1.005, frame - 0.005, 1.0 + frame},
        {1.0 + frame + 0.002, frame - 0.002, 1.0 + 2 * frame},
        {1.5, -1, 1.5}, // late: no wait, a new grid
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.now);
        FakeRealTime::sleeps.clear();
        FakeRealTime::now = s.now;
        time->SyncFrameRate(60);
        if (s.sleep < 0)
        {
            EXPECT_TRUE(FakeRealTime::sleeps.empty());
        }
        else
        {
            ASSERT_EQ(FakeRealTime::sleeps.size(), 1u);
            EXPECT_NEAR(FakeRealTime::sleeps[0], s.sleep, 1e-12);
        }
        EXPECT_NEAR(TimeManagerTestAccess::LastSyncTime(*time), s.lastSync, 1e-12);
    }

    // A short sleep: the rest is polled on a clock that moves per reading.
    FakeRealTime::sleeps.clear();
    FakeRealTime::sleepAdvances = false;
    FakeRealTime::stepPerReading = frame / 100;
    FakeRealTime::now = 1.501;
    time->SyncFrameRate(60);
    EXPECT_EQ(FakeRealTime::sleeps.size(), 1u);
    EXPECT_NEAR(TimeManagerTestAccess::LastSyncTime(*time), 1.5 + frame, 1e-12);

    // A clock that stands still: the stall check ends the wait.
    FakeRealTime::stepPerReading = 0;
    FakeRealTime::now = 1.6;
    FakeRealTime::readings = 0;
    time->SyncFrameRate(10); // last sync 1.5 + frame: not late
    EXPECT_EQ(TimeManagerTestAccess::LastSyncTime(*time), 1.6);
    EXPECT_GE(FakeRealTime::readings, 1000);
    EXPECT_LE(FakeRealTime::readings, 1005);

    // A rate of 0 or less never waits.
    FakeRealTime::sleeps.clear();
    for (float rate : {0.0f, -30.0f, kNaN})
    {
        FakeRealTime::now += 0.001;
        time->SyncFrameRate(rate);
        EXPECT_EQ(TimeManagerTestAccess::LastSyncTime(*time), FakeRealTime::now);
    }
    EXPECT_TRUE(FakeRealTime::sleeps.empty());
}

namespace
{
// The system sleep under the default wait: counted, and ending late by a
// set amount as a real sleep does.
struct ScriptedSystemSleep
{
    static inline int count = 0;
    static inline double late = 0.0;
    static inline double lastEnd = 0.0;
    static inline long readingsAtEnd = 0;
    static void Sleep(double seconds)
    {
        ++count;
        FakeRealTime::now += seconds + late;
        lastEnd = FakeRealTime::now;
        readingsAtEnd = FakeRealTime::readings;
    }
};

void NoSleep(double) {}
} // namespace

TEST_F(TimeManagerTest, PacingSleepsAllButTheLastMillisecondWithTheBusyWaitsFrameTimes)
{
    const double frame = 1.0 / double(60.0f) - 0.0001;
    // Each frame's own work; the wait is the rest of the frame.
    const double work[] = {0.0002, 0.008, 0.0160 /* wait under 1 ms */, 0.0155 /* 1.07 ms */, 0.0170 /* late */, 0.001, 0.0002};
    int expectedSleeps = 0;
    for (double w : work)
        expectedSleeps += frame - w > 0.001 ? 1 : 0;
    ASSERT_EQ(expectedSleeps, 5);

    FakeRealTime::stepPerReading = 0.000002; // each poll of the clock takes 2 us
    TimeManager::SetSystemSleepFunctionForTests(&ScriptedSystemSleep::Sleep);
    double start = 10.0;
    // The clock at the end of each frame's wait, from a fresh grid at `start`.
    const auto run = [&](TimeManager::SleepFunction wait) {
        TimeManager::SetSleepFunctionForTests(wait);
        start += 10.0;
        FakeRealTime::now = start;
        time->SyncFrameRate(60); // late: the grid starts here
        std::vector<double> ends;
        for (double w : work)
        {
            FakeRealTime::now += w;
            time->SyncFrameRate(60);
            ends.push_back(FakeRealTime::now - start);
        }
        return ends;
    };
    const std::vector<double> busy = run(&NoSleep);
    EXPECT_NEAR(busy[0], frame, 0.00001);

    // Sleeps that end on time, a little late, and nearly the whole polled millisecond late.
    for (double late : {0.0, 0.00006, 0.0009})
    {
        SCOPED_TRACE(late);
        ScriptedSystemSleep::count = 0;
        ScriptedSystemSleep::late = late;
        const std::vector<double> paced = run(nullptr);
        EXPECT_EQ(ScriptedSystemSleep::count, expectedSleeps);
        for (size_t i = 0; i < paced.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_NEAR(paced[i], busy[i], 0.0002);
            if (i > 0)
            {
                EXPECT_NEAR(paced[i] - paced[i - 1], busy[i] - busy[i - 1], 0.0002);
            }
        }
    }

    // A sleep that ends past the frame's end: nothing more is waited, and
    // the next frame still starts on the grid.
    TimeManager::SetSleepFunctionForTests(nullptr);
    ScriptedSystemSleep::count = 0;
    ScriptedSystemSleep::late = 0.003;
    FakeRealTime::now = start + 20.0;
    time->SyncFrameRate(60);
    const double grid = TimeManagerTestAccess::LastSyncTime(*time);
    FakeRealTime::now += 0.0002;
    time->SyncFrameRate(60);
    ASSERT_EQ(ScriptedSystemSleep::count, 1);
    EXPECT_GT(ScriptedSystemSleep::lastEnd - grid, frame);
    EXPECT_LE(FakeRealTime::readings - ScriptedSystemSleep::readingsAtEnd, 1);
    EXPECT_NEAR(TimeManagerTestAccess::LastSyncTime(*time), grid + frame, 1e-12);
}

TEST_F(TimeManagerTest, StoredSettingsLoadAndBadOnesBecomeDefaults)
{
    struct Case
    {
        StoredTimeSettings stored;
        float fixed, maximum, scale;
    } cases[] = {
        {{0.01f, 0.5f, 2}, 0.01f, 0.5f, 2},
        {{0, 0.5f, 1}, 0.0001f, 0.5f, 1},  // clamped on load
        {{0.1f, 0.05f, 1}, 0.1f, 0.1f, 1}, // the maximum raised to the step
        {{0.02f, 1, 100}, 0.02f, 1, 100},  // the setter's range holds for stored scales
        {{0.02f, 1, 1e30f}, 0.02f, 1, 100},
        {{0.02f, 1, -3}, 0.02f, 1, 0},
        {{kNaN, kInf, kNaN}, 0.02f, 1.0f / 3.0f, 1}, // not finite: the defaults
        {{-kInf, kNaN, kInf}, 0.02f, 1.0f / 3.0f, 1},
    };
    for (const Case& c : cases)
        for (bool bigEndian : {false, true})
            for (bool typeTrees : {false, true})
            {
                SCOPED_TRACE(testing::Message() << c.stored.fixedTimestep << " " << c.stored.maximumTimestep << " " << c.stored.timeScale
                                                << (bigEndian ? " big" : " little") << (typeTrees ? " tree" : " streamed"));
                ManagerFileFixture fixture(bigEndian, typeTrees);
                fixture.AddTimeManager(1, c.stored);
                TimeManager* loaded = LoadObject<TimeManager>(WriteFile(fixture), 1);
                ASSERT_NE(loaded, nullptr);
                EXPECT_EQ(loaded->GetFixedDeltaTime(), c.fixed);
                EXPECT_EQ(loaded->GetMaximumDeltaTime(), c.maximum);
                EXPECT_EQ(loaded->GetTimeScale(), c.scale);
                // The fixed-step loop ends on whatever was stored.
                loaded->ResetTime(true);
                int steps = 0;
                for (double now : {0.0, 0.1, 0.2, 3.0})
                {
                    FakeRealTime::now = now;
                    loaded->Update();
                    while (loaded->StepFixedTime() && steps < 100000)
                        ++steps;
                    EXPECT_TRUE(std::isfinite(loaded->GetCurTime()));
                }
                EXPECT_LT(steps, 100000);
            }
}

TEST_F(TimeManagerTest, TheTypeTreeDeclaresTheThreeSettings)
{
    TypeTree tree;
    BuildTypeTree(*time, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "TimeManager");
    std::vector<std::string> names;
    for (TypeTreeIterator it = root.Children(); !it.IsNull(); it = it.Next())
    {
        names.push_back(it.Name());
        EXPECT_STREQ(it.Type(), "float");
        EXPECT_EQ(it.GetNode().m_ByteSize, 4);
        EXPECT_EQ(it.GetNode().m_MetaFlag & 0x800u, 0x800u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale"}));
}

TEST(TimeSinceStartupTest, TheDefaultClockIsMonotonicAndASetSourceReplacesIt)
{
    SetTimeSinceStartupFunctionForTests(nullptr);
    const double first = GetTimeSinceStartup();
    const double second = GetTimeSinceStartup();
    EXPECT_GE(first, 0.0);
    EXPECT_GE(second, first);
    SetTimeSinceStartupFunctionForTests([] { return 42.5; });
    EXPECT_EQ(GetTimeSinceStartup(), 42.5);
    SetTimeSinceStartupFunctionForTests(nullptr);
    EXPECT_GE(GetTimeSinceStartup(), second);
}

TEST(TimeSinceStartupTest, TheFirstReadingOfAProcessIsZeroAndLaterOnesCoverTheSleptTime)
{
    if (!IsInNewTestProcess())
    {
        EXPECT_EQ(RunTestInNewProcess("TimeSinceStartupTest.TheFirstReadingOfAProcessIsZeroAndLaterOnesCoverTheSleptTime").exitStatus,
                  kNewTestProcessPassed);
        return;
    }
    EXPECT_EQ(GetTimeSinceStartup(), 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // No upper bound: the machine may be busy.
    EXPECT_GE(GetTimeSinceStartup(), 0.02);
    FinishNewTestProcess();
}
