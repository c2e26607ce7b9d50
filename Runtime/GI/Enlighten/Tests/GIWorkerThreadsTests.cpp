/*
 * Checks the worker threads behind Enlighten updates at two levels. The GIWorkerThreads tests
 * drive a thread group directly, with a recorder as the task, and look at which threads ran, how
 * many steps they took and when they were joined. The GIWorkerThreadsUpdate tests put an update
 * manager on a group of two threads, feed it fixture data from disk and let a scripted runtime
 * compute results that can be predicted exactly or be held busy. Thread lifetime is read from the
 * operating system rather than from the group's own list.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/Enlighten/Fixtures/GIDataFixtures.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Runtime/GI/Enlighten/HLRTUpdateManager.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/Tests/GITestWorld.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// Linux lists the live threads of a process under /proc/self/task by kernel thread id, so the id
// passed in must be that one and not a pthread_t.
bool ThreadExists(Thread::ThreadID id) { return std::filesystem::exists("/proc/self/task/" + std::to_string(id)); }

// A joined thread's task entry goes a moment after the join returns (the
// kernel clears the thread id before it reaps the task), so a gone thread is
// waited for; one that was never joined stays.
bool ThreadGone(Thread::ThreadID id)
{
    return WaitUntil([&] { return !ThreadExists(id); });
}

std::vector<Thread::ThreadID> ThreadIds(const HLRTThreadGroup& group)
{
    // Copies the ids out because the tests need them after Start or Stop has replaced or emptied
    // the group's threads.
    std::vector<Thread::ThreadID> ids;
    for (Thread* thread : group.GetThreads())
        ids.push_back(thread->GetThreadId());
    return ids;
}

// Records the thread each task ran on.
class ThreadRecorder : public Enlighten::ITaskWorker
{
public:
    struct Seen
    {
        std::string name;
        pthread_t thread;
    };
    bool Step(void* parameter) override
    {
        // The task's parameter carries a small integer in the pointer itself, so nullptr means
        // slot 0. It must be below 4, the size of both arrays. Tasks with different indexes touch
        // different slots and need no lock.
        const size_t index = size_t(reinterpret_cast<uintptr_t>(parameter));
        // Linux limits a thread name to 15 characters and a terminator. "EnlightenWorker" has
        // exactly 15, so it comes back whole.
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        seen[index] = Seen{name, pthread_self()};
        // The count is not reset between runs. A first run steps to 1, 2 and 3 and ends; a later
        // run steps to 4 and ends at once, because 4 < 3 is false.
        steps[index]++;
        // Three steps per task: the worker runs a task while it reports more work.
        return steps[index] < 3;
    }
    Seen seen[4];
    int steps[4] = {};
};

TEST(GIWorkerThreads, OneThreadRunsItsTaskOnAnEnlightenWorker)
{
    ConsoleCapture console;
    HLRTThreadGroup* group = CreateHLRTThreadGroup(1);
    EXPECT_EQ(group->GetNumThreads(), 1);
    group->Start();
    ASSERT_EQ(group->GetThreads().size(), 1u);
    ThreadRecorder recorder;
    // The fields are the worker, an optional limiter and the parameter. Without a limiter the task
    // runs until Step returns false.
    Enlighten::TaskRecord task{&recorder, nullptr, nullptr};
    group->Execute(&task, nullptr);
    // Read without waiting, so this also relies on Execute returning after the task has ended.
    EXPECT_EQ(recorder.steps[0], 3);
    EXPECT_EQ(recorder.seen[0].name, "EnlightenWorker");
    EXPECT_FALSE(pthread_equal(recorder.seen[0].thread, pthread_self()));
    EXPECT_EQ(group->GetThreads()[0]->GetPriority(), kBelowNormalPriority);
    group->Release();
    const std::string text = console.Finish();
    EXPECT_NE(text.find("Setting up 1 worker threads for Enlighten.\n"), std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("  Thread -> id: [0-9a-f]+ -> priority: 1 \n"))) << text;
}

TEST(GIWorkerThreads, ExecuteRunsOneTaskPerThreadAndALimiterEndsItEarly)
{
    HLRTThreadGroup* group = CreateHLRTThreadGroup(3);
    group->Start();
    ThreadRecorder recorder;
    struct StopAtOnce : Enlighten::IWorkLimiter
    {
        // Step returns true after its first run, so the count of 1 expected for this task can come
        // only from the limiter.
        bool ShouldStop() override { return true; }
    } limiter;
    Enlighten::TaskRecord tasks[3] = {{&recorder, nullptr, reinterpret_cast<void*>(uintptr_t(0))},
                                      {&recorder, &limiter, reinterpret_cast<void*>(uintptr_t(1))},
                                      {&recorder, nullptr, reinterpret_cast<void*>(uintptr_t(2))}};
    group->Execute(tasks, nullptr);
    EXPECT_EQ(recorder.steps[0], 3);
    EXPECT_EQ(recorder.steps[1], 1) << "the limiter is asked after each step";
    EXPECT_EQ(recorder.steps[2], 3);
    // A pthread_t can be reused once its thread is joined, so the values are compared while the
    // group still holds its three threads. A set of three means no worker took two tasks.
    std::set<pthread_t> threads;
    for (int i = 0; i < 3; ++i)
    {
        threads.insert(recorder.seen[i].thread);
        EXPECT_EQ(recorder.seen[i].name, "EnlightenWorker");
    }
    EXPECT_EQ(threads.size(), 3u);
    // Again: the workers take one task per start.
    group->Execute(tasks, nullptr);
    EXPECT_EQ(recorder.steps[0], 4);
    group->Release();
}

TEST(GIWorkerThreads, StartTwiceJoinsTheFirstThreadsAndStopBeforeStartDoesNothing)
{
    HLRTThreadGroup* never = CreateHLRTThreadGroup(2);
    {
        ConsoleCapture console;
        // No thread exists yet, so Stop must neither wait nor print anything, and Release must
        // cope with a group that never ran.
        never->Stop();
        EXPECT_TRUE(never->GetThreads().empty());
        EXPECT_EQ(console.Finish(), "");
    }
    never->Release();

    HLRTThreadGroup* group = CreateHLRTThreadGroup(2);
    ThreadRecorder recorder;
    Enlighten::TaskRecord tasks[2] = {{&recorder, nullptr, nullptr}, {&recorder, nullptr, reinterpret_cast<void*>(uintptr_t(1))}};
    group->Start();
    group->Execute(tasks, nullptr); // both threads are running now
    const std::vector<Thread::ThreadID> first = ThreadIds(*group);
    for (Thread::ThreadID id : first)
        EXPECT_TRUE(ThreadExists(id)) << id;
    group->Start();
    // The first two were joined before the second two started.
    for (Thread::ThreadID id : first)
        EXPECT_TRUE(ThreadGone(id)) << id;
    // Two, not four: the second Start replaces the list and does not add to it.
    EXPECT_EQ(group->GetThreads().size(), 2u);
    group->Execute(tasks, nullptr);
    EXPECT_EQ(recorder.steps[1], 4) << "a second task runs one step: the recorder asks for three in all";
    const std::vector<Thread::ThreadID> second = ThreadIds(*group);
    for (Thread::ThreadID id : second)
        EXPECT_TRUE(ThreadExists(id)) << id;
    group->Stop();
    EXPECT_TRUE(group->GetThreads().empty());
    for (Thread::ThreadID id : second)
        EXPECT_TRUE(ThreadGone(id)) << id;
    // A second Stop finds an empty list, and Release follows on the stopped group.
    group->Stop();
    group->Release();
}

// A manager on two "EnlightenWorker" threads over the fixture's scene.
class GIWorkerThreadsUpdate : public ::testing::Test
{
protected:
    // Goes from files to loaded data to manager: the fixture files are written, loaded and
    // committed, and then the systems and the probe set are handed over from m_Data. The script is
    // installed before the manager exists.
    void SetUp() override
    {
        // Remembered so that TearDown destroys the file system only if this fixture created it.
        m_OwnFileSystem = GetFileSystem() == nullptr;
        if (m_OwnFileSystem)
            CreateFileSystem();
        ASSERT_TRUE(gifixtures::WriteFiles(m_Folder.PathOf("GI"), gifixtures::SceneFiles()));
        const std::string folder = m_Folder.PathOf("GI");
        for (const Hash128& h : {gifixtures::SystemAHash(), gifixtures::SystemBHash()})
            ASSERT_TRUE(m_Data.LoadSystemCore(folder.c_str(), h));
        ASSERT_TRUE(m_Data.LoadProbeSet(folder.c_str(), gifixtures::ProbeSetHash()));
        m_Data.CommitNewlyLoaded();
        Enlighten::SetScriptedRuntime(&m_Script);

        // Clears the log, so the counts below cover this setup alone: one name for the manager and
        // one for each of the two systems.
        gitest::AllocationNames names;
        Enlighten::UpdateManagerWorkerProperties properties;
        properties.m_ThreadGroup = CreateHLRTThreadGroup(2);
        m_Manager = CreateHLRTUpdateManager(properties);
        ASSERT_NE(m_Manager, nullptr);
        EXPECT_EQ(gitest::AllocationNames::Named("HLRTManager (properties)").size(), 1u);
        for (const Hash128& h : {gifixtures::SystemAHash(), gifixtures::SystemBHash()})
            ASSERT_TRUE(m_Manager->AllocateSystem(m_Data.GetSystemData(h)->systemCore));
        EXPECT_EQ(gitest::AllocationNames::Named("AtlasedSystem").size(), 2u);
        ASSERT_TRUE(m_Manager->AllocateProbeSet(m_Data.GetProbeSetData(gifixtures::ProbeSetHash())));
    }
    // The manager goes first, since its systems were made from cores held in m_Data and its
    // updates use the script. The empty list names no hash to keep, so the data is unloaded after
    // its user is gone.
    void TearDown() override
    {
        if (m_Manager != nullptr)
            m_Manager->Release();
        Enlighten::SetScriptedRuntime(nullptr);
        SortedHashArray none;
        m_Data.UnloadSystemsNotIn(none);
        m_Data.UnloadProbeSetsNotIn(none);
        if (m_OwnFileSystem)
            DestroyFileSystem();
    }
    // The data is looked up by hash and the manager by guid; both hold the same two 64-bit halves
    // in the same order.
    static Geo::GeoGuid Guid(const Hash128& h) { return Geo::GeoGuid{h.hashData.u64[0], h.hashData.u64[1]}; }
    Enlighten::CpuSystem* System(const Hash128& h) { return m_Manager->GetSystem(Guid(h)); }

    TemporaryFolder m_Folder{"velka-gi-threads"};
    bool m_OwnFileSystem = false;
    RadiosityData m_Data;
    Enlighten::ScriptedRuntime m_Script;
    HLRTUpdateManager* m_Manager = nullptr;
};

TEST_F(GIWorkerThreadsUpdate, RealUpdateOnTwoWorkersWritesEverySystemAndProbe)
{
    for (const Hash128& h : {gifixtures::SystemAHash(), gifixtures::SystemBHash()})
    {
        Enlighten::CpuSystem* system = System(h);
        ASSERT_NE(system, nullptr);
        EXPECT_NE(dynamic_cast<AtlasedSystem*>(system), nullptr);
        RadiositySystemData& data = *m_Data.GetSystemData(h);
        uint8_t* albedo = RadiosityData::GetAlbedoTextureData(data);
        ASSERT_NE(albedo, nullptr);
        int w = 0, hgt = 0;
        RadiosityData::GetAlbedoTextureSize(data, w, hgt);
        // Gives neighbouring texels different values, wrapping at 256: byte 28 gets 252 and byte
        // 29 gets 5. A result read from the wrong texel or channel then shows.
        for (int i = 0; i < w * hgt * 4; ++i)
            albedo[i] = uint8_t(i * 9);
        system->SetAlbedoInput(albedo);
    }
    // Nine harmonics for each of three channels, so 0, 9 and 18 are the constant terms. Entry 4 is
    // a further red term: the irradiance check must not see it, while the probe check must.
    std::vector<float> environment(27, 0.0f);
    environment[0] = 1.0f;
    environment[9] = 0.5f;
    environment[18] = 0.25f;
    environment[4] = 0.125f;
    m_Manager->SetEnvironment(environment.data());
    ASSERT_TRUE(m_Manager->Update());
    m_Manager->Flush();
    EXPECT_EQ(m_Script.GetCompletedUpdates(), 1);

    for (const Hash128& h : {gifixtures::SystemAHash(), gifixtures::SystemBHash()})
    {
        Enlighten::CpuSystem& system = *System(h);
        EXPECT_TRUE(system.HasConverged());
        RadiositySystemData& data = *m_Data.GetSystemData(h);
        int aw = 0, ah = 0;
        RadiosityData::GetAlbedoTextureSize(data, aw, ah);
        const uint8_t* albedo = data.albedoTextureData;
        for (int y = 0; y < system.GetOutputHeight(); ++y)
            for (int x = 0; x < system.GetOutputWidth(); ++x)
            {
                // Picks the nearest albedo texel by integer division. With an albedo 8 wide and an
                // output 4 wide, x = 3 reads column 3 * 8 / 4 = 6.
                const uint8_t* a = albedo + ((y * ah / system.GetOutputHeight()) * aw + x * aw / system.GetOutputWidth()) * 4;
                const float* out = system.GetIrradianceOutput() + (y * system.GetOutputWidth() + x) * 4;
                EXPECT_FLOAT_EQ(out[0], a[0] / 255.0f * 1.0f);
                // For the first texel the albedo bytes are 0, 9 and 18, so green is 9 / 255 * 0.5,
                // about 0.018.
                EXPECT_FLOAT_EQ(out[1], a[1] / 255.0f * 0.5f);
                EXPECT_FLOAT_EQ(out[2], a[2] / 255.0f * 0.25f);
            }
    }
    const float* probes = m_Manager->GetProbeOutput(Guid(gifixtures::ProbeSetHash()));
    ASSERT_NE(probes, nullptr);
    // The output is packed, 27 floats per probe, so probe 2 starts at float 54.
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 27; ++i)
            EXPECT_EQ(probes[p * 27 + i], environment[size_t(i)]);
}

TEST_F(GIWorkerThreadsUpdate, ABusyWorkerSkipsUpdatesUntilItIsDone)
{
    // The two refused calls use up the busy count. They are dropped rather than queued, which is
    // why one update has completed afterwards and not three.
    m_Script.SetBusyUpdates(2);
    ASSERT_TRUE(m_Manager->Update());
    EXPECT_FALSE(m_Manager->Update());
    EXPECT_FALSE(m_Manager->Update());
    ASSERT_TRUE(WaitUntil([&] { return !m_Manager->IsBusy(); }));
    EXPECT_EQ(m_Script.GetCompletedUpdates(), 1);
    EXPECT_TRUE(m_Manager->Update());
    m_Manager->Flush();
    EXPECT_EQ(m_Script.GetCompletedUpdates(), 2);
}

TEST_F(GIWorkerThreadsUpdate, ReleaseWhileAWorkerWouldNeverFinishReturns)
{
    m_Script.SetBusyUpdates(INT_MAX);
    ASSERT_TRUE(m_Manager->Update());
    // A task runs on a worker and would stay busy for good.
    ASSERT_TRUE(WaitUntil([&] { return m_Script.HasHeldBusy(); }));
    EXPECT_TRUE(m_Manager->IsBusy());
    // The runtime's stop ends the task before the group joins its threads.
    m_Manager->Release();
    // Keeps TearDown from releasing the manager a second time. The script is a member of the
    // fixture, so its count can still be read, and the update that was cut short counts as
    // completed.
    m_Manager = nullptr;
    EXPECT_EQ(m_Script.GetCompletedUpdates(), 1);
}
} // namespace
