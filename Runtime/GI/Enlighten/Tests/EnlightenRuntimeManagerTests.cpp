/*
 * Drives an EnlightenRuntimeManager through scene loads and frames and checks when its update
 * manager comes into being, how many worker threads it gets and on which thread enqueued commands
 * run. The fixture supplies the CPU percentage from file-level variables, which a test changes
 * before it calls Update or CalculateWorkerThreadCount. Tests that hold the runtime busy or count
 * finished updates install the fixture's ScriptedRuntime before the first LoadSceneData. Work
 * handed to the runtime finishes on another thread, so results are read after a Flush or in
 * synchronous mode. The last test uses the global manager instead and has to leave the process as
 * it found it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "External/Enlighten/TestSupport/BlockWriter.h"
#include "External/Enlighten/TestSupport/BytesStream.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Runtime/GI/Enlighten/HLRTUpdateManager.h"
#include "Runtime/GI/Enlighten/Tests/GITestWorld.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// The usage source is a plain function with no object to keep state in, so what it reports lives
// in these two variables.
int s_Percent = 25;
bool s_HasSettings = true;
// Fills in the percentage even when it returns false. The rows without settings thereby show that
// the number is ignored then: 90 on 8 processors still gives 2 threads.
bool TestCPUUsage(int& percent)
{
    percent = s_Percent;
    return s_HasSettings;
}

class GIRuntimeManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The variables outlive a test, so both go back to their defaults before the source is
        // installed.
        s_Percent = 25;
        s_HasSettings = true;
        SetGIRuntimeCPUUsageSource(&TestCPUUsage);
    }
    void TearDown() override
    {
        // The manager goes first: its last update must run while the script is still installed and
        // the cores handed to AllocateSystem still exist.
        m_Manager.reset();
        Enlighten::SetScriptedRuntime(nullptr);
        SetGIRuntimeCPUUsageSource(nullptr);
        for (Enlighten::RuntimeBlock* block : m_Blocks)
            Enlighten::ReleaseBlock(block);
    }
    // A system core read from the layer's block bytes, kept until the test ends.
    Enlighten::RadSystemCore* Core(uint64_t id)
    {
        // A read-only stream over its own copy of the block bytes. IsOk and IsEof are constant, so
        // a failed read shows only in the count that Read returns.
        class Bytes : public Geo::IGeoStream
        {
        public:
            explicit Bytes(std::string b) : m_B(std::move(b)) {}
            size_t Write(const void*, size_t, size_t) override { return 0; }
            size_t Read(void* d, size_t s, size_t c) override
            {
                // All or nothing: with 10 bytes left, a read of 3 elements of 4 bytes returns 0
                // and leaves the position alone. GIFileStream differs here, as it returns the
                // whole elements that are left.
                if (m_P + s * c > m_B.size())
                    return 0;
                std::copy(m_B.data() + m_P, m_B.data() + m_P + s * c, static_cast<char*>(d));
                m_P += s * c;
                return c;
            }
            int64_t GetPosition() override { return int64_t(m_P); }
            bool SetPosition(int64_t p) override
            {
                m_P = size_t(p);
                return true;
            }
            bool IsEof() override { return false; }
            bool IsOk() override { return true; }
            // The stream is a local variable, so there is nothing to delete.
            void Release() override {}

        private:
            std::string m_B;
            size_t m_P = 0;
        } stream(enlightenfixtures::SystemCoreBlock(Geo::GeoGuid{id, id}, 2, 2, 2, 2));
        // The fixture keeps ownership and the caller only borrows the pointer; a test must not
        // release the core itself.
        m_Blocks.push_back(Enlighten::ReadRadSystemCoreFromStream(stream, 0));
        return static_cast<Enlighten::RadSystemCore*>(m_Blocks.back());
    }

    // Outlives the manager, whose destruction runs one last update.
    Enlighten::ScriptedRuntime m_Script;
    // Made by the tests and not in SetUp, because the processor count differs and some tests must
    // install their script first.
    std::unique_ptr<EnlightenRuntimeManager> m_Manager;
    std::vector<Enlighten::RuntimeBlock*> m_Blocks;
};

TEST_F(GIRuntimeManager, WorkerThreadCountFromTheCPUUsage)
{
    // The count is the percentage of the processors, rounded down, with the percentage capped at
    // 100 and at least one thread. 50 % of 7 is 3.5 and gives 3, 1 % of 4 gives 1, 150 % of 8
    // gives 8. Without settings 25 % applies: 2 threads on 8 processors, and 0.75 raised to 1 on
    // 3.
    struct Case
    {
        bool settings;
        int percent;
        int processors;
        int threads;
    } cases[] = {
        {true, 100, 1, 1}, {true, 0, 4, 1},  {true, 0, 1, 1},  {true, 150, 8, 8}, {true, 25, 8, 2},
        {true, 1, 4, 1},   {true, 50, 7, 3}, {true, -5, 6, 1}, {false, 90, 8, 2}, {false, 90, 3, 1},
    };
    for (const Case& c : cases)
    {
        s_HasSettings = c.settings;
        s_Percent = c.percent;
        EXPECT_EQ(CalculateWorkerThreadCount(c.processors), c.threads) << c.percent << "% of " << c.processors;
    }
    // Having no source at all must count the same as a source that returns false.
    SetGIRuntimeCPUUsageSource(nullptr);
    EXPECT_EQ(CalculateWorkerThreadCount(8), 2) << "no lightmap settings: 25 %";
}

TEST_F(GIRuntimeManager, NoUpdateManagerUntilTheFirstSceneDataLoad)
{
    // Capturing starts before the constructor, so a thread message from there would be noticed
    // too.
    ConsoleCapture console;
    m_Manager = std::make_unique<EnlightenRuntimeManager>(8);
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetUpdateManager(), nullptr);
    // A frame without an update manager is not counted.
    EXPECT_EQ(m_Manager->GetUpdateCounter(), 0u);
    EXPECT_EQ(console.Finish().find("worker threads"), std::string::npos) << "no worker threads yet";

    // A scene without GI data still gets the update manager and its threads,
    // which have nothing to update.
    m_Manager->LoadSceneData("");
    ASSERT_NE(m_Manager->GetUpdateManager(), nullptr);
    // SetUp's 25 % of the 8 processors passed in.
    EXPECT_EQ(m_Manager->GetWorkerThreadCount(), 2);
    // The thread group is reached through the concrete class, not through the IUpdateManager
    // interface.
    auto* manager = dynamic_cast<HLRTUpdateManager*>(m_Manager->GetUpdateManager());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetThreadGroup()->GetNumThreads(), 2);
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetUpdateCounter(), 1u);
    Enlighten::IUpdateManager* first = m_Manager->GetUpdateManager();
    m_Manager->LoadSceneData("");
    EXPECT_EQ(m_Manager->GetUpdateManager(), first) << "later loads keep it";
}

TEST_F(GIRuntimeManager, ChangingTheCPUUsageRecreatesTheUpdateManagerInTheNextFrame)
{
    m_Manager = std::make_unique<EnlightenRuntimeManager>(4);
    m_Manager->LoadSceneData("");
    ASSERT_EQ(m_Manager->GetWorkerThreadCount(), 1);
    // Gives the old update manager a system, so that the replacement below does not start from an
    // empty one.
    ASSERT_TRUE(m_Manager->GetUpdateManager()->AllocateSystem(Core(1)));
    m_Manager->Update();
    // Takes effect in the next Update, which compares the count anew: 100 % of 4 processors is 4
    // threads instead of 1.
    s_Percent = 100;
    // Starts after the first set-up, so the message found below comes from the replacement.
    ConsoleCapture console;
    m_Manager->Update();
    const std::string text = console.Finish();
    EXPECT_EQ(m_Manager->GetWorkerThreadCount(), 4);
    // Fetched again, because a pointer taken before the replacement would refer to the old update
    // manager.
    auto* manager = dynamic_cast<HLRTUpdateManager*>(m_Manager->GetUpdateManager());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetThreadGroup()->GetNumThreads(), 4);
    EXPECT_NE(text.find("Setting up 4 worker threads for Enlighten.\n"), std::string::npos) << text;
    EXPECT_EQ(m_Manager->GetUpdateCounter(), 2u) << "the frame still runs its update";
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetUpdateManager(), manager) << "an unchanged count keeps it";
}

TEST_F(GIRuntimeManager, ABusyRuntimeSkipsTheFrameUnlessSynchronous)
{
    Enlighten::ScriptedRuntime& script = m_Script;
    // Set before LoadSceneData creates the update manager, so the very first update already
    // follows the script.
    Enlighten::SetScriptedRuntime(&script);
    m_Manager = std::make_unique<EnlightenRuntimeManager>(8);
    m_Manager->LoadSceneData("");
    script.SetBusyUpdates(INT_MAX);
    m_Manager->Update();
    ASSERT_EQ(m_Manager->GetUpdateCounter(), 1u);
    // The update is held on another thread. Without this wait the frames below could run before
    // the runtime is really busy.
    ASSERT_TRUE(WaitUntil([&] { return script.HasHeldBusy(); }));
    for (int frame = 0; frame < 3; ++frame)
        m_Manager->Update();
    EXPECT_EQ(m_Manager->GetUpdateCounter(), 1u) << "busy frames do no GI work";
    // The manager's counter counts updates started and the script counts those finished, hence 1
    // against 0 while the first one is held.
    EXPECT_EQ(script.GetCompletedUpdates(), 0);

    // Synchronous mode waits for the runtime and runs this frame's update.
    m_Manager->SetSynchronousMode(true);
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetUpdateCounter(), 2u);
    // Both the held update and this frame's own have finished by the time Update returns.
    EXPECT_EQ(script.GetCompletedUpdates(), 2);
    EXPECT_FALSE(m_Manager->GetUpdateManager()->IsBusy());
}

TEST_F(GIRuntimeManager, SynchronousModeRunsUntilEverySystemConverged)
{
    Enlighten::ScriptedRuntime& script = m_Script;
    Enlighten::SetScriptedRuntime(&script);
    // One system per update makes the number of updates predictable: three systems need three
    // rounds inside a single Update call.
    script.SetSystemsPerUpdate(1);
    m_Manager = std::make_unique<EnlightenRuntimeManager>(8);
    m_Manager->SetSynchronousMode(true);
    m_Manager->LoadSceneData("");
    // The reference stays good for the whole test because the thread count never changes, so the
    // update manager is not replaced.
    Enlighten::IUpdateManager& runtime = *m_Manager->GetUpdateManager();
    for (uint64_t id = 1; id <= 3; ++id)
        ASSERT_TRUE(runtime.AllocateSystem(Core(id)));
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetUpdateCounter(), 3u) << "one system per update, three systems";
    EXPECT_EQ(script.GetCompletedUpdates(), 3);
    for (uint64_t id = 1; id <= 3; ++id)
        EXPECT_TRUE(runtime.GetSystem(Geo::GeoGuid{id, id})->HasConverged()) << id;
    EXPECT_EQ(runtime.CountSystemsWithUpdatesLeft(), 0);

    // Without systems one update is enough.
    m_Manager->SetSynchronousMode(false);
    // The three systems are still allocated. Outside synchronous mode one call starts one update,
    // which takes the counter from 3 to 4, and Flush then waits for it.
    m_Manager->Update();
    m_Manager->GetUpdateManager()->Flush();
    EXPECT_EQ(m_Manager->GetUpdateCounter(), 4u);
}

struct CallRecord
{
    std::thread::id thread;
    int value = 0;
    Enlighten::IUpdateManager* worker = nullptr;
};
// Has no lock: the worker writes it, so the test reads it only after Flush, or directly when the
// call ran on the test's own thread.
CallRecord s_Call;

void RecordCall(Enlighten::IUpdateManager* worker, const void* arguments)
{
    s_Call.thread = std::this_thread::get_id();
    s_Call.worker = worker;
    // The arguments arrive as untyped bytes, so the value is copied out instead of being read
    // through a cast pointer.
    std::memcpy(&s_Call.value, arguments, sizeof(int));
}

TEST_F(GIRuntimeManager, CommandsRunOnTheWorkerOrAtOnceWithoutOne)
{
    m_Manager = std::make_unique<EnlightenRuntimeManager>(8);
    const int value = 41;
    s_Call = CallRecord();
    EXPECT_TRUE(m_Manager->EnqueueFunctionCall(&RecordCall, &value, sizeof(value)));
    EXPECT_EQ(s_Call.value, 41) << "no update manager: at once";
    EXPECT_EQ(s_Call.thread, std::this_thread::get_id());
    EXPECT_EQ(s_Call.worker, nullptr);
    // One byte over the limit; such a call is refused with false.
    const char tooMuch[EnlightenRuntimeManager::kCommandArgumentBytes + 1] = {};
    EXPECT_FALSE(m_Manager->EnqueueFunctionCall(&RecordCall, tooMuch, sizeof(tooMuch)));

    m_Manager->LoadSceneData("");
    const int other = 42;
    // Clears the first call's result, so that its value and thread cannot pass for those of the
    // second.
    s_Call = CallRecord();
    EXPECT_TRUE(m_Manager->EnqueueFunctionCall(&RecordCall, &other, sizeof(other)));
    m_Manager->GetUpdateManager()->Flush();
    EXPECT_EQ(s_Call.value, 42);
    EXPECT_NE(s_Call.thread, std::this_thread::get_id()) << "on the runtime's worker";
    EXPECT_EQ(s_Call.worker, m_Manager->GetUpdateManager());

    // A system call finds its system by guid; an unknown guid calls nothing.
    Enlighten::IUpdateManager& runtime = *m_Manager->GetUpdateManager();
    ASSERT_TRUE(runtime.AllocateSystem(Core(7)));
    // Captures nothing, so it converts to a plain function pointer; the two numbers are its only
    // input. 3 + 4 sets an update count of 7.
    auto setCount = [](Enlighten::CpuSystem& system, uint64_t first, uint64_t second) { system.SetUpdateCount(int(first + second)); };
    m_Manager->EnqueueSystemCall(Geo::GeoGuid{7, 7}, setCount, 3, 4);
    // If this call reached the existing system after all, its update count would read 18 instead
    // of 7.
    m_Manager->EnqueueSystemCall(Geo::GeoGuid{8, 8}, setCount, 9, 9);
    runtime.Flush();
    EXPECT_EQ(runtime.GetSystem(Geo::GeoGuid{7, 7})->GetUpdateCount(), 7);

    // A probe-set call finds its probe set the same way.
    const std::string probes = enlightenfixtures::ProbeSetBlock(Geo::GeoGuid{5, 5}, 1);
    enlightentest::BytesStream probeStream(probes);
    // This core does not go into m_Blocks, so the test releases it itself at the end.
    Enlighten::RadProbeSetCore* probeCore = Enlighten::ReadRadProbeSetCoreFromStream(probeStream, Enlighten::kAllSections);
    ASSERT_NE(probeCore, nullptr);
    ASSERT_TRUE(runtime.AllocateProbeSet(probeCore));
    // 2 and 5 give 2 * 10 + 5 = 25, while the call for the unknown guid would leave 99.
    auto setFirst = [](Enlighten::ProbeSet& set, uint64_t first, uint64_t second) { set.output.at(0) = float(first * 10 + second); };
    m_Manager->EnqueueProbeSetCall(Geo::GeoGuid{5, 5}, setFirst, 2, 5);
    m_Manager->EnqueueProbeSetCall(Geo::GeoGuid{6, 6}, setFirst, 9, 9);
    runtime.Flush();
    ASSERT_NE(runtime.GetProbeOutput(Geo::GeoGuid{5, 5}), nullptr);
    EXPECT_EQ(runtime.GetProbeOutput(Geo::GeoGuid{5, 5})[0], 25.0f);
    EXPECT_EQ(runtime.GetProbeSet(Geo::GeoGuid{6, 6}), nullptr);
    // The set was allocated from the core, so it is removed before the core is released.
    runtime.RemoveProbeSet(Geo::GeoGuid{5, 5});
    Enlighten::ReleaseProbeSetCore(probeCore);
}
} // namespace

namespace
{
TEST(GIRuntimeManagerModule, SetUpInstallsTheAllocatorAndCleanUpRemovesIt)
{
    Geo::AnsiAllocator* fallback = Geo::GetMemoryAllocator();
    CallbackArray& engineCleanup = GlobalCallbacks::Get().beforeEngineCleanup;
    // Other modules may have registered callbacks already, so the checks compare with this count
    // and not with zero.
    const uint32_t cleanups = engineCleanup.GetNumRegistered();
    EXPECT_FALSE(EnlightenRuntimeManager::IsAvailable());
    InitializeEnlightenRuntimeManager();
    EXPECT_EQ(engineCleanup.GetNumRegistered(), cleanups + 1) << "clean-up joins the engine's first clean-up step";
    ASSERT_TRUE(EnlightenRuntimeManager::IsAvailable());
    EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get();
    EXPECT_EQ(GetIEnlighten(), static_cast<IEnlighten*>(manager));
    Geo::AnsiAllocator* installed = Geo::GetMemoryAllocator();
    EXPECT_NE(installed, fallback);
    EXPECT_EQ(installed->GetLabel(), MemLabelId(kMemGI));
    // Must be harmless: the single clean-up below has to bring the callback count back to its
    // starting value.
    InitializeEnlightenRuntimeManager();
    EXPECT_EQ(EnlightenRuntimeManager::Get(), manager) << "one manager";
    // Creates the update manager, so the clean-up has a working runtime to take down and not just
    // an idle manager.
    GetIEnlighten()->LoadSceneDataForScene(1);
    ASSERT_NE(manager->GetUpdateManager(), nullptr);
    manager->Update();
    CleanupEnlightenRuntimeManager();
    EXPECT_FALSE(EnlightenRuntimeManager::IsAvailable());
    EXPECT_EQ(GetIEnlighten(), nullptr);
    EXPECT_EQ(Geo::GetMemoryAllocator(), fallback);
    EXPECT_EQ(engineCleanup.GetNumRegistered(), cleanups);
    CleanupEnlightenRuntimeManager(); // a second clean-up does nothing
    EXPECT_EQ(engineCleanup.GetNumRegistered(), cleanups);
}
} // namespace
