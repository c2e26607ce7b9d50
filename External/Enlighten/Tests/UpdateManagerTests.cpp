/*
 * Drives a real manager and its worker thread from the test thread and checks what comes back.
 * Cores and probe sets are read from blocks built in memory, a ScriptedRuntime set globally makes
 * the worker produce predictable outputs, and an in-memory cubemap counts its uploads. A typical
 * test allocates, sets its inputs, calls Update and then Flush, and reads the results after that,
 * because the worker writes them without a lock. The fixture owns the blocks and frees them after
 * the manager.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "External/Enlighten/TestSupport/BlockWriter.h"
#include "External/Enlighten/TestSupport/BytesStream.h"
#include "External/Enlighten/UpdateManager.h"
#include "TestSupport/WaitUntil.h"

namespace
{
using enlightentest::BytesStream;

// A cube output over plain memory that counts its uploads.
class MemoryCubemap : public Enlighten::ICubemapOutput
{
public:
    // Six faces of size * size texels at 4 bytes each: size 2 gives 96 bytes, and face 1 starts at
    // byte 16.
    explicit MemoryCubemap(int size) : m_Size(size), m_Texels(size_t(size) * size * 4 * 6, 0) {}
    void Release() override { delete this; }
    uint8_t* GetFacePointer(int face) override { return m_Texels.data() + size_t(face) * m_Size * m_Size * 4; }
    // Rows are packed, which the manager relies on: it takes the face size as pitch / 4.
    int GetRowPitch() const override { return m_Size * 4; }
    int GetSlicePitch() const override { return -1; }
    int GetMipCount() const override { return 1; }
    void Lock() override {}
    void Upload() override { ++uploads; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    bool IsOwner(const void*) const override { return false; }

    int m_Size;
    std::vector<uint8_t> m_Texels;
    int uploads = 0;
};

// Owns the output and goes with it: Release deletes both, so a handle is released once and must
// come from new. The counter belongs to the Callback, which has to outlive the handle.
class MemoryCubemapHandle : public Enlighten::ICubemapOutputHandle
{
public:
    explicit MemoryCubemapHandle(MemoryCubemap* output, int* released) : m_Output(output), m_Released(released) {}
    void Release() override
    {
        ++*m_Released;
        m_Output->Release();
        delete this;
    }
    Enlighten::ICubemapOutput* GetOutput() override { return m_Output; }

private:
    MemoryCubemap* m_Output;
    int* m_Released;
};

class Callback : public Enlighten::IUpdateManagerResourceCallback
{
public:
    Enlighten::ICubemapOutputHandle* CreateDynamicCubemapOutput(int faceSize, void*) override
    {
        last = new MemoryCubemap(faceSize);
        return new MemoryCubemapHandle(last, &released);
    }
    // Borrowed from the handle; it dangles once the manager has released that handle, so tests
    // read it while the cubemap is still registered.
    MemoryCubemap* last = nullptr;
    int released = 0;
};

class UpdateManagerThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Enlighten::UpdateManagerWorkerProperties properties;
        properties.m_ResourceCallback = &m_Callback;
        m_Manager = Enlighten::CreateMultithreadCpuUpdateManager(properties);
        ASSERT_NE(m_Manager, nullptr);
    }
    void TearDown() override
    {
        // The manager goes first: it waits for the worker to exit, and its systems hold raw
        // pointers to the cores freed in the loop below.
        if (m_Manager != nullptr)
            m_Manager->Release();
        Enlighten::SetScriptedRuntime(nullptr);
        for (Enlighten::RuntimeBlock* block : m_Blocks)
            Enlighten::ReleaseBlock(block);
    }

    template<class T>
    T* Keep(T* block)
    {
        m_Blocks.push_back(block);
        return block;
    }
    Enlighten::RadSystemCore* Core(uint64_t id, int outW, int outH, int albedoW, int albedoH)
    {
        BytesStream stream(enlightenfixtures::SystemCoreBlock(Geo::GeoGuid{id, id}, outW, outH, albedoW, albedoH));
        // Mask 0 keeps no sections; the manager needs just the guid and the texture sizes from the
        // header.
        return Keep(Enlighten::ReadRadSystemCoreFromStream(stream, 0));
    }
    Enlighten::RadProbeSetCore* Probes(uint64_t id, int count)
    {
        BytesStream stream(enlightenfixtures::ProbeSetBlock(Geo::GeoGuid{id, id}, count));
        return Keep(Enlighten::ReadRadProbeSetCoreFromStream(stream, 255));
    }
    static std::vector<float> Environment(float r, float g, float b)
    {
        std::vector<float> sh(27);
        // Three runs of nine, one a colour channel, with the constant terms at 0, 9 and 18. The
        // others get distinct values (index 5 holds 0.05), so a shifted copy would be noticed in
        // the probe output.
        for (int i = 0; i < 27; ++i)
            sh[size_t(i)] = 0.01f * float(i);
        sh[0] = r;
        sh[9] = g;
        sh[18] = b;
        return sh;
    }

    Callback m_Callback;
    Enlighten::MultithreadCpuUpdateManager* m_Manager = nullptr;
    std::vector<Enlighten::RuntimeBlock*> m_Blocks;
};

// With no script set, RunOneUpdate returns at once and Update skips the cubemaps, yet the request
// still completes and the manager goes idle.
TEST_F(UpdateManagerThreads, WithoutScriptedOutputsAnUpdateRunsAndWritesNothing)
{
    ASSERT_TRUE(m_Manager->AllocateSystem(Core(1, 2, 2, 2, 2)));
    const uint8_t albedo[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    m_Manager->GetSystem(Geo::GeoGuid{1, 1})->SetAlbedoInput(albedo);
    m_Manager->SetEnvironment(Environment(1, 1, 1).data());
    ASSERT_TRUE(m_Manager->AllocateDynamicCubemap(Geo::GeoGuid{9, 9}, 2));
    EXPECT_TRUE(m_Manager->Update());
    m_Manager->Flush();
    EXPECT_FALSE(m_Manager->IsBusy());
    const float* out = m_Manager->GetSystem(Geo::GeoGuid{1, 1})->GetIrradianceOutput();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(m_Callback.last->uploads, 0);
}

TEST_F(UpdateManagerThreads, ScriptedUpdateWritesAlbedoTimesTheEnvironmentColour)
{
    Enlighten::ScriptedRuntime script;
    Enlighten::SetScriptedRuntime(&script);
    // Output 4 x 2 over albedo 2 x 1: each albedo texel covers two columns and both rows.
    ASSERT_TRUE(m_Manager->AllocateSystem(Core(1, 4, 2, 2, 1)));
    EXPECT_FALSE(m_Manager->AllocateSystem(Core(1, 4, 2, 2, 1))) << "a guid is added once";
    const uint8_t albedo[8] = {255, 0, 51, 255, 102, 255, 0, 255};
    m_Manager->GetSystem(Geo::GeoGuid{1, 1})->SetAlbedoInput(albedo);
    ASSERT_TRUE(m_Manager->AllocateProbeSet(Probes(2, 3)));
    ASSERT_TRUE(m_Manager->AllocateDynamicCubemap(Geo::GeoGuid{9, 9}, 2));
    const std::vector<float> environment = Environment(0.5f, 0.25f, 1.0f);
    m_Manager->SetEnvironment(environment.data());

    ASSERT_TRUE(m_Manager->Update());
    m_Manager->Flush();
    EXPECT_EQ(script.GetCompletedUpdates(), 1);

    Enlighten::CpuSystem* system = m_Manager->GetSystem(Geo::GeoGuid{1, 1});
    EXPECT_TRUE(system->HasConverged());
    const float* out = system->GetIrradianceOutput();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Two output columns share an albedo texel: at x = 2 this is texel 1, so red is 102 /
            // 255 * 0.5 = 0.2 and green 255 / 255 * 0.25 = 0.25.
            const uint8_t* a = albedo + (x / 2) * 4;
            const float* texel = out + (y * 4 + x) * 4;
            EXPECT_FLOAT_EQ(texel[0], a[0] / 255.0f * 0.5f) << x << "," << y;
            EXPECT_FLOAT_EQ(texel[1], a[1] / 255.0f * 0.25f) << x << "," << y;
            EXPECT_FLOAT_EQ(texel[2], a[2] / 255.0f * 1.0f) << x << "," << y;
            EXPECT_FLOAT_EQ(texel[3], 1.0f);
        }
    const float* probes = m_Manager->GetProbeOutput(Geo::GeoGuid{2, 2});
    ASSERT_NE(probes, nullptr);
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 27; ++i)
            EXPECT_EQ(probes[p * 27 + i], environment[size_t(i)]) << p << ":" << i;

    MemoryCubemap& cube = *m_Callback.last;
    EXPECT_EQ(cube.uploads, 1);
    for (size_t i = 0; i < cube.m_Texels.size(); i += 4)
    {
        // 0.5 * 255 + 0.5 = 128 and 0.25 * 255 + 0.5 = 64.25, which truncates to 64.
        EXPECT_EQ(cube.m_Texels[i + 0], 128) << i;
        EXPECT_EQ(cube.m_Texels[i + 1], 64) << i;
        EXPECT_EQ(cube.m_Texels[i + 2], 255) << i;
        EXPECT_EQ(cube.m_Texels[i + 3], 255) << i;
    }
    EXPECT_TRUE(m_Manager->RemoveDynamicCubemap(Geo::GeoGuid{9, 9}));
    EXPECT_EQ(m_Callback.released, 1);
    EXPECT_FALSE(m_Manager->RemoveDynamicCubemap(Geo::GeoGuid{9, 9}));
}

TEST_F(UpdateManagerThreads, BusyWorkerRefusesUpdatesUntilTheCountRunsOut)
{
    Enlighten::ScriptedRuntime script;
    Enlighten::SetScriptedRuntime(&script);
    // The next accepted Update takes this count over; each of the three refusals then lowers it by
    // one, from 3 to 0.
    script.SetBusyUpdates(3);
    ASSERT_TRUE(m_Manager->Update());
    for (int refused = 0; refused < 3; ++refused)
    {
        EXPECT_TRUE(m_Manager->IsBusy()) << refused;
        EXPECT_FALSE(m_Manager->Update()) << refused;
    }
    // Polled instead of flushed, since Flush sets the busy count to 0 itself and would hide a
    // count that never ran out.
    ASSERT_TRUE(WaitUntil([&] { return !m_Manager->IsBusy(); }));
    EXPECT_EQ(script.GetCompletedUpdates(), 1);
    EXPECT_TRUE(m_Manager->Update());
    m_Manager->Flush();
    EXPECT_EQ(script.GetCompletedUpdates(), 2);
}

TEST_F(UpdateManagerThreads, ReleaseEndsAWorkerThatWouldStayBusy)
{
    Enlighten::ScriptedRuntime script;
    Enlighten::SetScriptedRuntime(&script);
    script.SetBusyUpdates(INT_MAX);
    ASSERT_TRUE(m_Manager->Update());
    // Waits for the worker to enter the held step, so that the release meets a running task and
    // not a request still waiting to be picked up.
    ASSERT_TRUE(WaitUntil([&] { return script.HasHeldBusy(); }));
    EXPECT_TRUE(m_Manager->IsBusy());
    // Returns: the stop reaches the running task through its limiter.
    m_Manager->Release();
    m_Manager = nullptr;
}

// Notes its id when run. The manager deletes a command after running it, so it must come from new,
// and the vector and flag it refers to must live until then. The vector has no lock: the worker
// alone appends, and the test reads it after Flush.
class RecordingCommand : public Enlighten::Command
{
public:
    RecordingCommand(std::vector<int>& order, std::atomic<bool>& onMain, int id) : m_Order(order), m_OnMain(onMain), m_Id(id) {}
    void Execute(Enlighten::IUpdateManager&) override
    {
        m_Order.push_back(m_Id);
        if (std::this_thread::get_id() == s_Main)
            m_OnMain = true;
    }
    static std::thread::id s_Main;

private:
    std::vector<int>& m_Order;
    std::atomic<bool>& m_OnMain;
    int m_Id;
};
std::thread::id RecordingCommand::s_Main;

TEST_F(UpdateManagerThreads, CommandsRunOnTheWorkerInOrder)
{
    // Set before the first command is queued, as the worker reads it in Execute.
    RecordingCommand::s_Main = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<bool> onMain{false};
    for (int id = 0; id < 5; ++id)
        m_Manager->EnqueueCommand(new RecordingCommand(order, onMain, id));
    m_Manager->Flush();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(onMain);
}

TEST(UpdateManagerBookkeeping, LightsAndUnknownGuids)
{
    Enlighten::MultithreadCpuUpdateManager* manager = Enlighten::CreateMultithreadCpuUpdateManager({});
    ASSERT_NE(manager, nullptr);
    Enlighten::InputLight light;
    light.m_Type = Enlighten::kInputLightPoint;
    manager->AddLight(7, light);
    EXPECT_EQ(manager->GetLightCount(), 1);
    EXPECT_TRUE(manager->UpdateLight(7, light));
    EXPECT_FALSE(manager->UpdateLight(8, light));
    EXPECT_TRUE(manager->RemoveLight(7));
    EXPECT_FALSE(manager->RemoveLight(7));
    EXPECT_FALSE(manager->RemoveSystem(Geo::GeoGuid{1, 1}));
    EXPECT_FALSE(manager->RemoveProbeSet(Geo::GeoGuid{1, 1}));
    EXPECT_FALSE(manager->SetSystemUpdateCount(Geo::GeoGuid{1, 1}, 2));
    EXPECT_EQ(manager->GetProbeOutput(Geo::GeoGuid{1, 1}), nullptr);
    EXPECT_FALSE(manager->AllocateDynamicCubemap(Geo::GeoGuid{1, 1}, 4)) << "no resource callback";
    // Release stops again afterwards, which returns early because the worker is already gone.
    manager->Stop();
    EXPECT_FALSE(manager->Update()) << "a stopped manager updates nothing";
    manager->Release();
}
} // namespace
