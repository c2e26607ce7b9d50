// The preload thread under load, also run under the thread sanitizer:
// many operations from script-like callers with random priorities,
// activation toggled while loading, and stopping during a load.
#include <random>

#include "Runtime/Files/Loading/Tests/LoadingTestSupport.h"

namespace
{
using PreloadStress = LoadingTest;

// The names without the prefix, in journal order, so that the perform and integrate sequences can
// be compared directly.
std::vector<std::string> WithPrefix(const std::vector<std::string>& entries, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& entry : entries)
        if (entry.compare(0, prefix.size(), prefix) == 0)
            out.push_back(entry.substr(prefix.size()));
    return out;
}
} // namespace

// Random priorities make the expected order hard to state, so the test checks what holds for any
// order: the number performed, and integration in the same sequence as performing.
TEST_F(PreloadStress, AThousandOperationsWithRandomPrioritiesFromScriptLikeCallers)
{
    // The fixed seed repeats the same requests on each run; only the timing between the two
    // threads varies.
    std::mt19937 random(7);
    std::vector<RecordingOperation*> operations;
    // Callers queue a few operations a frame, change priorities of queued
    // ones and sometimes wait for everything, as scripts do.
    for (int frame = 0; operations.size() < 1000; ++frame)
    {
        // Up to 19 operations a frame, and the second condition stops the count at exactly 1000 in
        // the middle of a batch.
        for (int i = 0, n = int(random() % 20); i < n && operations.size() < 1000; ++i)
        {
            RecordingOperation* operation = new RecordingOperation(std::to_string(operations.size()));
            // Between 0 and 4, so the correction of negative script priorities plays no part here.
            operation->SetPriorityFromScript(int(random() % 5));
            operations.push_back(operation);
            Preload().AddToQueue(operation);
        }
        // May pick an operation that is queued, being performed or long done. The pointer stays
        // valid because the test holds its references until the end.
        operations[random() % operations.size()]->SetPriority(int(random() % 5));
        // Full waits come at frames 0, 37, 74 and so on, with ordinary frames between them.
        if (frame % 37 == 0)
            Preload().WaitForAllAsyncOperationsToComplete();
        else
            Preload().UpdatePreloading();
    }
    Preload().WaitForAllAsyncOperationsToComplete();
    const std::vector<std::string> entries = g_LoadingJournal.Entries();
    // Each performed once, and integrated in the order performed.
    EXPECT_EQ(WithPrefix(entries, "perform ").size(), 1000u);
    EXPECT_EQ(WithPrefix(entries, "perform "), WithPrefix(entries, "integrate "));
    for (RecordingOperation* operation : operations)
    {
        EXPECT_TRUE(operation->IsDone());
        operation->Release();
    }
}

TEST_F(PreloadStress, ActivationToggledWhileScenesLoad)
{
    SceneFileFixture fixture(false, true);
    AddLoadingScene(fixture);
    const std::string path = Write("level", fixture.Description());
    std::mt19937 random(3);
    // Sized once and not grown later, since the loaded flag and the roots are read back from these
    // same elements after the operations have run.
    std::vector<VelkaScene> scenes(40);
    std::vector<LoadSceneOperation*> operations;
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        scenes[i].handle = int(100 + i);
        // Points into the local string, which therefore has to outlive the operations.
        scenes[i].path = path.c_str();
        operations.push_back(new LoadSceneOperation(scenes[i], kSceneLoadAdditive, false));
        // Held before it is queued, so that none can activate before the toggling begins.
        operations.back()->SetAllowSceneActivation(false);
        Preload().AddToQueue(operations.back());
    }
    ASSERT_TRUE(WaitUntil([&] {
        // Five random flips per frame, made on this thread while the loading thread works on the
        // same operations.
        for (int toggles = 0; toggles < 5; ++toggles)
        {
            LoadSceneOperation* operation = operations[random() % operations.size()];
            operation->SetAllowSceneActivation(!operation->GetAllowSceneActivation());
        }
        Preload().UpdatePreloading();
        // Queued last at equal priority, this one is taken last, so the toggling goes on until the
        // thread has reached the end of the queue.
        return operations.back()->GetStatus() != PreloadManagerOperation::kStatusWaiting;
    }));
    for (LoadSceneOperation* operation : operations)
        operation->SetAllowSceneActivation(true);
    Preload().WaitForAllAsyncOperationsToComplete();
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        EXPECT_TRUE(scenes[i].loaded);
        EXPECT_EQ(scenes[i].roots.size(), 2u);
        operations[i]->Release();
    }
    // Three game objects for each of the 40 scenes make 120; with two roots in each, the third is
    // not a root.
    EXPECT_EQ(LiveClassCounts()[CLASS_ID(GameObject)], 3 * int(scenes.size()));
}

TEST_F(PreloadStress, StopDuringALoad)
{
    // A large file, loaded in pieces by several operations.
    SerializedFileDescription d;
    // File IDs run from 1 to 3000, odd ones meshes and even ones materials.
    for (int i = 1; i <= 3000; ++i)
        AddStoredObject(d, i, i % 2 ? CLASS_ID(Mesh) : CLASS_ID(Material), ("o" + std::to_string(i)).c_str());
    const std::string path = Write("many.assets", d);
    for (int round = 0; round < 3; ++round)
    {
        std::vector<LoadObjectsOperation*> operations;
        for (int part = 0; part < 6; ++part)
        {
            LoadObjectsOperation* operation = new LoadObjectsOperation();
            // Part 0 asks for 1 to 500 and part 5 for 2501 to 3000, so the six parts cover the
            // file without overlap.
            for (int i = part * 500 + 1; i <= part * 500 + 500; ++i)
                operation->AddInstanceID(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), i));
            operations.push_back(operation);
            Preload().AddToQueue(operation);
        }
        // Stop while the first is being loaded or integrated.
        ASSERT_TRUE(WaitUntil([&] {
            Preload().UpdatePreloading();
            // Progress above zero shows that the first operation was taken, which is why at least
            // one must be done after the stop.
            return operations[0]->GetProgress() > 0.0f;
        }));
        Preload().Stop();
        EXPECT_FALSE(Preload().IsThreadRunning());
        EXPECT_FALSE(Preload().IsLoadingOrQueued());
        // What was taken is integrated; the rest was released unperformed.
        int done = 0;
        for (size_t i = 0; i < operations.size(); ++i)
        {
            if (operations[i]->IsDone())
            {
                // If operation 2 were done but operation 1 not, done would be 1 at i = 2 and the
                // check would fail.
                EXPECT_EQ(size_t(done), i); // a prefix of the queue
                ++done;
            }
            else
                EXPECT_EQ(operations[i]->GetStatus(), PreloadManagerOperation::kStatusWaiting);
        }
        EXPECT_GE(done, 1);
        // Everything loads once the thread runs again.
        for (LoadObjectsOperation* operation : operations)
            if (!operation->IsDone())
            {
                // A new operation with the same IDs takes the place of the one that was dropped.
                // It can be released right after queueing, because the queue has its own
                // reference.
                LoadObjectsOperation* again = new LoadObjectsOperation(operation->GetInstanceIDs());
                Preload().AddToQueue(again);
                again->Release();
            }
        Preload().WaitForAllAsyncOperationsToComplete();
        for (int i = 1; i <= 3000; ++i)
            ASSERT_NE(Object::IDToPointer(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), i)), nullptr) << i;
        for (LoadObjectsOperation* operation : operations)
            operation->Release();
        // Without this the next round would find the objects already in memory and have nothing to
        // load.
        DeleteAllObjects();
    }
}
