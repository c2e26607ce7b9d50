// The Substance system's worker and queues: whole generations through the
// layer's engine with uploads on the main thread and the fence after them,
// generate requests folded into one queued job, jobs dropped by a stop,
// a material destroyed while its job runs, the texture-read handshake
// (flipped pixels, opaque red for a missing or unreadable texture), a
// shutdown while the worker waits on the main thread, and the budget table
// and hard-resources block.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "External/Substance/Fixtures/SubstancePackageWriter.h"
#include "External/Substance/SubstanceLinker.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Procedural/LinkedSubstance.h"
#include "Runtime/Procedural/ProceduralWiring.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Procedural/Tests/ProceduralTestSupport.h"
#include "Runtime/Textures/ImageReference.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// The fence values the system inserted and waited on.
class FenceDevice : public ShaderTest::ShaderTestDevice
{
public:
    // Fences count up from 1, so a waited value of 0 means that no wait has been seen.
    uint32_t InsertCPUFence() override { return ++inserted; }
    void WaitOnCPUFence(uint32_t fence) override { waited.store(fence); }
    uint32_t inserted = 0;
    // Atomic because the worker stores it while the test reads it on the main thread.
    std::atomic<uint32_t> waited{0};
};

// What the scripted job steps do; the steps are plain functions.
struct JobScript
{
    // Filled in SetUp before the system exists, then only read, by each link step.
    std::vector<uint8_t> linked;
    std::atomic<int> links{0};
    std::atomic<int> computes{0};
    // Runs on the worker at the start of the compute step, before the outputs are listed. The
    // tests' functions capture locals by reference, so the job must be over before those locals
    // go.
    std::function<void(ProceduralMaterialData&)> beforeCompute;
};
// The steps are plain functions and can't capture the fixture, so they reach its script through
// this pointer. It has to be set as long as a worker may run a step.
JobScript* gScript = nullptr;

// Links every snapshot alone onto its own handle of the system's context.
void ScriptedLink(std::vector<ProceduralMaterialData*>& snapshots)
{
    // Counts calls and not snapshots: one call with several snapshots adds 1.
    gScript->links.fetch_add(1);
    for (ProceduralMaterialData* snapshot : snapshots)
    {
        LinkedSubstance* linked = LinkedSubstance::Create();
        linked->linkedSize = gScript->linked.size();
        // Each snapshot gets its own copy of the linked bytes, since the handle is set up on this
        // memory. The copy has to be complete before substanceHandleInit receives it.
        linked->linkedData = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemSubstance, linked->linkedSize, 32));
        std::memcpy(linked->linkedData, gScript->linked.data(), linked->linkedSize);
        substanceHandleInit(&linked->handle, GetSubstanceSystem()->GetContext(), linked->linkedData, linked->linkedSize, 0);
        snapshot->linkedSubstance = CountedRef<LinkedSubstance>::Adopt(linked);
    }
}

// Selects the snapshot's outputs and starts the engine, which calls back
// for each finished output.
bool ScriptedCompute(ProceduralMaterialData& job, SubstanceJobOutputs& outputs)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    gScript->computes.fetch_add(1);
    if (gScript->beforeCompute)
        gScript->beforeCompute(job);
    // The engine's callback knows an output by its UID, so the map has to be filled before the
    // start. Clearing it first keeps the outputs of an earlier job out.
    std::map<uint32_t, ProceduralOutput>& inFlight = system.GetInFlightOutputs();
    inFlight.clear();
    std::vector<uint32_t> uids;
    for (const ProceduralOutput& output : job.outputs)
    {
        inFlight[output.LinkedUID()] = output;
        uids.push_back(output.LinkedUID());
    }
    SubstanceHandle* handle = job.linkedSubstance->handle;
    // Replace drops the selection of the last job; the handle is used again when a linked material
    // generates a second time.
    substanceHandleSelectOutputs(handle, kSubstanceSelectReplace, uids.data(), uint32_t(uids.size()), 0);
    // A nonzero code is reported but does not end the step. The result depends on outputs alone,
    // which nothing in this function fills: they arrive during the start, through the callbacks.
    if (const uint32_t code = substanceHandleStart(handle, 0))
        system.ReportError("Failed to start substance computation", job.materialID, code);
    inFlight.clear();
    return !outputs.empty();
}

// Runs the system's own worker and queues with the two scripted steps in place of the real ones. A
// test makes materials, calls Request, and then drives the main thread's side with Update or one
// of the waits, which is where uploads and texture fetches are served. Objects made here are
// listed in m_Objects and destroyed in TearDown, unless a test has taken them off the list.
class SubstanceSystemTest : public ProceduralTest
{
protected:
    void SetUp() override
    {
        ProceduralTest::SetUp();
        // From here on uploads are logged by m_Fences and not by the base fixture's m_Device, so
        // tests have to search m_Fences for them.
        SetGfxDevice(&m_Fences);
        gScript = &m_Script;
        m_Script.linked = LinkBricks();
        DestroySubstanceSystem(); // the class callbacks may have started one with the real steps
        CreateSubstanceSystem({&ScriptedLink, &ScriptedCompute});
    }
    void TearDown() override
    {
        // The materials and textures go while the system is still there, so that it can let go of
        // their jobs.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        // The worker has to be gone before gScript is cleared, because its steps read the pointer
        // without a check.
        DestroySubstanceSystem();
        gScript = nullptr;
        // The base fixture's teardown runs on its own device again; m_Fences is destroyed with
        // this fixture.
        SetGfxDevice(&m_Device);
        ProceduralTest::TearDown();
    }
    static std::vector<uint8_t> LinkBricks()
    {
        const std::vector<uint8_t> package = WriteSubstancePackage(SampleSubstancePackage());
        SubstanceLinkerContext* context = nullptr;
        SubstanceLinkerHandle* handle = nullptr;
        substanceLinkerContextInit(&context, 0x10001, 19);
        substanceLinkerHandleInit(&handle, context);
        substanceLinkerHandlePushAssemblyMemory(handle, package.data(), package.size());
        const uint8_t* data = nullptr;
        size_t size = 0;
        substanceLinkerHandleLink(handle, &data, &size);
        // The linked data is the linker handle's memory, so it is copied out before the handle is
        // released.
        std::vector<uint8_t> block(data, data + size);
        substanceLinkerHandleRelease(handle);
        substanceLinkerContextRelease(context);
        return block;
    }
    // A material of loading behaviour 1 with RGBA32 outputs for the given UIDs.
    ProceduralMaterial* MakeMaterial(const char* name, std::vector<uint32_t> uids)
    {
        auto* material =
            static_cast<ProceduralMaterial*>(Object::Produce(CLASS_ID(ProceduralMaterial), 0, kMemBaseObject, kObjectCreationLocked));
        material->SetName(name);
        material->SetStoredData("Bricks", 0, kProceduralLoadGenerate, {}, Hash128());
        for (uint32_t uid : uids)
        {
            auto* texture =
                static_cast<ProceduralTexture*>(Object::Produce(CLASS_ID(ProceduralTexture), 0, kMemBaseObject, kObjectCreationLocked));
            ProceduralOutput output;
            output.format = 1;
            // Both halves carry the same value: 0x201 becomes 0x0000020100000201.
            output.substanceTextureUID = (uint64_t(uid) << 32) | uid;
            texture->SetStoredOutput(output);
            texture->SetSubstanceMaterial(material);
            texture->ComputeFormat();
            // Read back after ComputeFormat, so the material's entry has the chosen format as
            // well. The instance ID added next is what TextureOf uses to find the texture again.
            output = texture->GetOutput();
            output.texture = texture->GetInstanceID();
            material->GetData().outputs.push_back(output);
            m_Objects.push_back(texture);
        }
        // Materials go to the front and textures to the back, so TearDown destroys every material
        // before the textures. After First and Second the list is Second, First, then their two
        // textures.
        m_Objects.insert(m_Objects.begin(), material);
        return material;
    }
    // The index follows the order of the UIDs given to MakeMaterial.
    ProceduralTexture* TextureOf(ProceduralMaterial* material, size_t i)
    {
        return PPtr<ProceduralTexture>(material->GetData().outputs[i].texture);
    }
    // The request is counted before it is queued, because queueing may already finish it: for a
    // baked material the count is back at 0 when this returns.
    void Request(ProceduralMaterial* material)
    {
        material->AddPendingRequest();
        GetSubstanceSystem()->QueueGeneration(*material, false);
    }
    // To be called before a test destroys an object itself, or TearDown would destroy it a second
    // time. The object must be in the list, since erasing the end iterator is undefined.
    void Forget(Object* object) { m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), object)); }

    FenceDevice m_Fences;
    JobScript m_Script;
    std::vector<Object*> m_Objects;
};

TEST_F(SubstanceSystemTest, AGenerationLinksComputesAndUploadsOnTheMainThread)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    ProceduralMaterial* material = MakeMaterial("Bricks", {0x201, 0x202});
    Request(material);
    EXPECT_TRUE(system.IsBusy());
    system.WaitForMaterial(*material);
    system.WaitForAll();

    // The two outputs belong to one material, so one link and one compute step serve both.
    EXPECT_EQ(m_Script.links.load(), 1);
    EXPECT_EQ(m_Script.computes.load(), 1);
    EXPECT_EQ(material->GetPendingCount(), 0);
    ASSERT_NE(material->GetEngineHandle(), nullptr);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(TextureOf(material, i)->HasBeenGenerated()) << i;
        EXPECT_EQ(TextureOf(material, i)->GetDataWidth(), 8) << i;
    }
    // The last integration inserted a fence, and the worker waited on it.
    EXPECT_EQ(m_Fences.inserted, 1u);
    // The value waited on is the one InsertCPUFence returned, here 1 for the first and only fence.
    EXPECT_EQ(m_Fences.waited.load(), 1u);
    EXPECT_FALSE(system.IsBusy());
    EXPECT_EQ(system.GetPendingOutputCount(), 0);

    // A linked material generates again without a new link.
    Request(material);
    system.WaitForAll();
    EXPECT_EQ(m_Script.links.load(), 1);
    EXPECT_EQ(m_Script.computes.load(), 2);
    EXPECT_EQ(material->GetPendingCount(), 0);
}

TEST_F(SubstanceSystemTest, QueuedRequestsFoldIntoOneJobAndAStopDropsEarlierJobs)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    ProceduralMaterial* first = MakeMaterial("First", {0x202});
    ProceduralMaterial* second = MakeMaterial("Second", {0x202});
    // Link both first.
    Request(first);
    Request(second);
    system.WaitForAll();
    ASSERT_EQ(m_Script.computes.load(), 2);

    // Two requests before the worker runs: one job, the count back to 0.
    Request(first);
    Request(first);
    // The second request finds the first still queued and joins it, so the count stands at 1 and
    // not 2, and one finished job brings it to 0.
    EXPECT_EQ(first->GetPendingCount(), 1);
    system.WaitForAll();
    EXPECT_EQ(m_Script.computes.load(), 3);
    EXPECT_EQ(first->GetPendingCount(), 0);

    // A stop in the same frame: the job queued before it is dropped, the one after it runs.
    Request(first);
    // No frame runs between the two requests, so the stop alone separates the jobs: of the two,
    // only the second is computed, which takes the total from 3 to 4.
    system.StopRebuilds();
    Request(second);
    system.WaitForMaterial(*second);
    system.WaitForAll();
    EXPECT_EQ(m_Script.computes.load(), 4);
    EXPECT_EQ(second->GetPendingCount(), 0);
    EXPECT_EQ(first->GetPendingCount(), 1); // dropped without a report
}

TEST_F(SubstanceSystemTest, AMaterialDestroyedWhileItsJobRunsLosesItsOutputs)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    ProceduralMaterial* material = MakeMaterial("Doomed", {0x201, 0x203});
    std::atomic<int> stage{0};
    // Holds the worker inside the job. Stage 1 tells the main thread that the job is running, and
    // stage 2, set after the material is destroyed, lets it go on.
    m_Script.beforeCompute = [&](ProceduralMaterialData&) {
        stage.store(1);
        while (stage.load() != 2)
            Thread::Sleep(0.001);
    };
    Request(material);
    // Frames until the job runs, then destroy the material under it.
    for (int frame = 0; frame < 10000 && stage.load() != 1; ++frame)
    {
        system.Update(false);
        Thread::Sleep(0.001);
    }
    ASSERT_EQ(stage.load(), 1);
    // Taken now, because the outputs can't be read from the material once it is destroyed. The
    // texture itself lives on.
    const int textureID = material->GetData().outputs[0].texture;
    Forget(material);
    DestroySingleObject(material);
    m_Fences.ClearLog();
    LogCapture log;
    // The worker is let go only after the log was cleared and the capture begun, so the error and
    // any upload that follow are seen.
    stage.store(2);
    system.WaitForAll();

    // Output 0x203 has no pixels: start reports it, under a name that is gone.
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Failed to start substance computation Material(INVALID) Error Code (7)");
    // The texture for 0x201 still exists, so a missing upload means that its result was thrown
    // away with the material.
    EXPECT_TRUE(
        m_Fences.LinesContaining("UploadTexture2D " + std::to_string(PPtr<ProceduralTexture>(textureID)->GetTextureID()) + " ").empty());
    EXPECT_FALSE(PPtr<ProceduralTexture>(textureID)->HasBeenGenerated());
    EXPECT_EQ(system.GetPendingOutputCount(), 0);
    EXPECT_FALSE(system.IsBusy());
}

TEST_F(SubstanceSystemTest, TextureFetchesArriveFlippedOrOpaqueRed)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    auto* readable = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    // One pixel wide and two high: the first row is 1, 2, 3, 4 and the second 5, 6, 7, 8, so a
    // flip swaps the two halves of the 8 bytes.
    ASSERT_TRUE(readable->InitTexture(1, 2, kTexFormatRGBA32, 0));
    const uint8_t rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(readable->GetWritableImageData(), rows, 8);
    // InitTexture is not called on this one, so it exists as an object but has no pixels to read.
    auto* empty = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    m_Objects.push_back(readable);
    m_Objects.push_back(empty);
    ProceduralMaterial* material = MakeMaterial("Fetcher", {0x202});

    struct Case
    {
        const char* what;
        int texture;
        uint8_t expected[8];
        const char* error;
    };
    const Case cases[] = {
        {"readable, rows flipped", readable->GetInstanceID(), {5, 6, 7, 8, 1, 2, 3, 4}, nullptr},
        {"missing", 987654, {255, 0, 0, 255, 255, 0, 0, 255}, nullptr},
        {"no pixels in memory",
         empty->GetInstanceID(),
         {255, 0, 0, 255, 255, 0, 0, 255},
         "ProceduralMaterial(Fetcher): Unexpected error (Texture input is not in RAM), try a reimport"},
    };
    for (const Case& c : cases)
    {
        // Starts at zero, so a fetch that was not answered would match none of the expected
        // results.
        uint8_t pixels[8] = {};
        m_Script.beforeCompute = [&](ProceduralMaterialData& job) {
            ImageReference image(1, 2, 4, kTexFormatRGBA32, pixels);
            // The worker stays in this call until the main thread has answered, so the image and
            // the pixels it points at may be locals. The material's ID supplies the name in the
            // error.
            GetSubstanceSystem()->RequestTextureFetch(job.materialID, c.texture, &image);
        };
        LogCapture log;
        Request(material);
        // The wait also has to answer the fetch on the main thread; if it only waited, the worker
        // and the test would block each other.
        system.WaitForAll();
        EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 8), std::vector<uint8_t>(c.expected, c.expected + 8)) << c.what;
        // The texture's own read refuses first, then the material says why.
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        // Both messages are expected in this order. A missing texture gives the same red pixels
        // but no message.
        const std::vector<std::string> expected =
            c.error != nullptr ? std::vector<std::string>{"Texture is not accessible.", c.error} : std::vector<std::string>{};
        EXPECT_EQ(errors, expected) << c.what;
        // Generation went on either way.
        EXPECT_EQ(material->GetPendingCount(), 0) << c.what;
    }
}

TEST_F(SubstanceSystemTest, ShutdownAnswersAWorkerWaitingForATextureFetch)
{
    ProceduralMaterial* material = MakeMaterial("Waiting", {0x202});
    std::atomic<int> asked{0};
    uint8_t pixels[4] = {};
    // Taken here: the main thread clears the global while the worker asks.
    SubstanceSystem* system = GetSubstanceSystem();
    m_Script.beforeCompute = [&](ProceduralMaterialData& job) {
        ImageReference image(1, 1, 4, kTexFormatRGBA32, pixels);
        // Set before the call that blocks, so the loop below can stop its frames while the fetch
        // is still open.
        asked.store(1);
        system->RequestTextureFetch(job.materialID, 987654, &image);
    };
    Request(material);
    // Frames until the worker asks; no frame answers it after that.
    for (int frame = 0; frame < 10000 && asked.load() == 0; ++frame)
    {
        GetSubstanceSystem()->Update(true);
        if (asked.load() == 0)
            Thread::Sleep(0.001);
    }
    ASSERT_EQ(asked.load(), 1);
    DestroySubstanceSystem(); // returns: the fetch is answered red
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    for (Object* object : m_Objects)
        DestroySingleObject(object);
    // The list is emptied because TearDown walks it too and would destroy the objects again.
    m_Objects.clear();
}

TEST_F(SubstanceSystemTest, AnimationRebuildsOnlyOutsideItsUpdateWindow)
{
    ProceduralMaterial* material = MakeMaterial("Animated", {0x202});
    // MakeMaterial adds no inputs, so the time input that the animation writes to is added by
    // hand.
    SubstanceInput time;
    time.name = "$time";
    time.type = 0;
    time.internalType = kSubstanceInputFloat;
    material->GetData().m_Inputs.push_back(time);
    ASSERT_EQ(material->GetAnimationUpdateRate(), 42);
    struct Step
    {
        float time;
        bool updates;
    };
    // The window is 42 ms after the last update; a time going back always updates.
    const Step steps[] = {{10.0f, true}, {10.03f, false}, {10.05f, true}, {9.0f, true}, {9.04f, false}, {9.05f, true}};
    // The window counts from the last update and not from the last call: 10.05 is 50 ms after 10.0
    // and updates, though it is only 20 ms after the skipped 10.03. Likewise 9.04 is 40 ms after
    // 9.0 and skipped, and 9.05 updates.
    for (const Step& step : steps)
    {
        const int before = material->GetPendingCount();
        material->UpdateAnimation(step.time);
        // Compared as a difference, since the requests of earlier steps have not been waited for.
        EXPECT_EQ(material->GetPendingCount() - before, step.updates ? 1 : 0) << step.time;
        if (step.updates)
        {
            EXPECT_EQ(material->FindInput("$time")->value.scalar[0], step.time) << step.time;
        }
    }
    EXPECT_EQ(material->FindInput("$time")->value.scalar[0], 9.05f);
    // A rate of 0 turns the animation off: 20.0 is far outside any window, yet the input stays at
    // 9.05.
    material->SetAnimationUpdateRate(0);
    material->UpdateAnimation(20.0f);
    EXPECT_EQ(material->FindInput("$time")->value.scalar[0], 9.05f);
}

TEST_F(SubstanceSystemTest, BakedMaterialsFinishTheirRequestsWithoutLinking)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    ProceduralMaterial* material = MakeMaterial("Baked", {0x202});
    // MakeMaterial sets the generating behaviour, so it is changed before the first request, which
    // acts on it at once.
    material->SetLoadingBehavior(kProceduralLoadBaked);
    // A wake-up's request and a rebuild end at once; the wait returns.
    Request(material);
    EXPECT_EQ(material->GetPendingCount(), 0);
    material->RebuildTexturesImmediately();
    EXPECT_EQ(material->GetPendingCount(), 0);
    system.WaitForAll();
    EXPECT_EQ(m_Script.links.load(), 0);
    EXPECT_EQ(m_Script.computes.load(), 0);
    EXPECT_EQ(material->GetEngineHandle(), nullptr);
}

TEST_F(SubstanceSystemTest, TheLoadingEntriesReachTheSystem)
{
    InstallHookRows(ProceduralHookRows());
    const LoadingHooks& hooks = GetLoadingHooks();
    // Checked with ASSERT, because the test calls through these pointers next.
    ASSERT_NE(hooks.proceduralIncrementLoadCounter, nullptr);
    ASSERT_NE(hooks.proceduralHasPendingWork, nullptr);
    ASSERT_NE(hooks.proceduralMainThreadUpdate, nullptr);
    SubstanceSystem& system = *GetSubstanceSystem();
    hooks.proceduralIncrementLoadCounter();
    hooks.proceduralIncrementLoadCounter();
    EXPECT_EQ(system.GetLoadCounter(), 2);

    EXPECT_FALSE(hooks.proceduralHasPendingWork());
    ProceduralMaterial* material = MakeMaterial("Bricks", {0x201});
    Request(material);
    EXPECT_TRUE(hooks.proceduralHasPendingWork());
    // Only the loading entries' update drives the generation to its end. The
    // worker runs at low priority: on a busy core it may wait long for its turn.
    EXPECT_TRUE(WaitUntil(
        [&] {
            hooks.proceduralMainThreadUpdate(false);
            return !hooks.proceduralHasPendingWork();
        },
        60));
    EXPECT_FALSE(hooks.proceduralHasPendingWork());
    EXPECT_EQ(material->GetPendingCount(), 0);
    EXPECT_TRUE(TextureOf(material, 0)->HasBeenGenerated());

    // Without the system the entries answer as if procedural materials were absent.
    DestroySubstanceSystem();
    hooks.proceduralIncrementLoadCounter();
    hooks.proceduralMainThreadUpdate(false);
    EXPECT_FALSE(hooks.proceduralHasPendingWork());
    // The hook table is global, so the rows are taken out again before the next test.
    UninstallHookRows(ProceduralHookRows());
    EXPECT_EQ(GetLoadingHooks().proceduralHasPendingWork, nullptr);
}

TEST(SubstanceBudgetTest, LevelsAndTheHardResourcesBlock)
{
    struct BudgetCase
    {
        int level;
        uint32_t active, idle;
    };
    const BudgetCase budgets[] = {
        {0, 0x8000000, 0x8000000}, {1, 0x10000000, 0x10000000}, {2, 0x20000000, 0x20000000}, {3, 0, 0},
        {4, 0x8000000, 1},         {-1, 0x8000000, 1},
    };
    // Levels 0 to 2 are 128, 256 and 512 MiB, the same for active and idle, and level 3 is 0 for
    // both. The values outside that range, 4 and -1, give 128 MiB when active and 1 byte when
    // idle.
    for (const BudgetCase& c : budgets)
    {
        EXPECT_EQ(SubstanceBudgetBytes(c.level, true), c.active) << c.level;
        EXPECT_EQ(SubstanceBudgetBytes(c.level, false), c.idle) << c.level;
    }

    struct CacheCase
    {
        int cacheSize, level;
    };
    // Sizes 0, 1 and 2 map to the level one higher, 3 stays at level 3, and 4 and 7 give level 0.
    // The size itself is stored as given.
    for (const CacheCase& c : {CacheCase{0, 1}, CacheCase{1, 2}, CacheCase{2, 3}, CacheCase{3, 3}, CacheCase{4, 0}, CacheCase{7, 0}})
    {
        LinkedSubstance* linked = LinkedSubstance::Create();
        EXPECT_EQ(linked->budgetLevel, 0);
        EXPECT_EQ(linked->cacheSize, 4);
        linked->SetCacheSize(c.cacheSize);
        EXPECT_EQ(linked->budgetLevel, c.level) << c.cacheSize;
        EXPECT_EQ(linked->cacheSize, c.cacheSize);
        linked->Release();
    }

    struct BlockCase
    {
        int usage, processors, used;
    };
    const BlockCase blocks[] = {{1, 8, 1}, {2, 1, 1}, {2, 0, 1}, {2, 8, 4}, {2, 7, 3}, {3, 8, 32}, {0, 8, 32}};
    // Usage 1 takes one processor. Usage 2 takes half, rounded down but at least 1: 7 gives 3, and
    // both 1 and 0 give 1. Usages 3 and 0 mark all 32 entries whatever the processor count.
    for (const BlockCase& c : blocks)
    {
        SubstanceHardResources block;
        // Filled with a value that is not expected anywhere, so a byte the function leaves
        // unwritten fails, even where 0 is expected.
        std::memset(&block, 0xAB, sizeof(block));
        FillSubstanceHardResources(block, c.usage, c.processors, 0x10000000);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&block);
        for (int i = 0; i < 88; ++i)
        {
            // Bytes 4 to 35 are the 32 processor entries: with 3 used, bytes 4 to 6 are 9 and
            // bytes 7 to 35 are 1. The budget 0x10000000 has only its highest byte set, which in
            // little-endian order is the last one, byte 71. All other bytes stay 0.
            uint8_t expected = 0;
            if (i >= 4 && i < 36)
                expected = i - 4 < c.used ? 9 : 1;
            else if (i == 71)
                expected = 0x10;
            EXPECT_EQ(bytes[i], expected) << "usage " << c.usage << " processors " << c.processors << " byte " << i;
        }
    }
}
} // namespace
