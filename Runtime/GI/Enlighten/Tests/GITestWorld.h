/*
 * Runs GI tests inside the lighting test scene and logs which names the Enlighten allocator is
 * given. The fixture starts the scene before the renderer scene and takes the renderer scene down
 * first. The name log is static and outlives the object that hooks it, so one watcher at a time
 * should exist: a second would empty the first one's log, and its end would unhook both.
 */
#pragma once
// The GI tests' world: the lighting test scene with materials, cube maps and
// lights, a recording device, and a watch on the GI runtime's allocation names.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "External/Enlighten/GeoCore.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace gitest
{
inline void RegisterGITestClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_Shader();
    Velka::RegisterClass_Material();
}

// Allocation names the GI runtime was asked for, from any thread.
class AllocationNames
{
public:
    AllocationNames()
    {
        Clear();
        Geo::AnsiAllocator::SetNameObserver(&Record);
    }
    ~AllocationNames() { Geo::AnsiAllocator::SetNameObserver(nullptr); }
    struct Entry
    {
        std::string name;
        size_t size;
        size_t alignment;
    };
    static std::vector<Entry> Entries()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Store();
    }
    static std::vector<Entry> Named(const std::string& name)
    {
        std::vector<Entry> out;
        // Walks the copy that Entries() makes under the lock, so a thread that allocates meanwhile
        // cannot invalidate the loop.
        for (const Entry& e : Entries())
            if (e.name == name)
                out.push_back(e);
        return out;
    }
    static void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Store().clear();
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<Entry>& Store()
    {
        static std::vector<Entry> entries;
        return entries;
    }
    // Runs on whichever thread allocates, hence the lock. The name is copied into a string, so the
    // caller's pointer need not outlive the call.
    static void Record(const char* name, size_t size, size_t alignment)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Store().push_back({name, size, alignment});
    }
};

class GIWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterGITestClasses);
        CreateRendererScene();
    }
    void TearDown() override
    {
        DestroyRendererScene();
        ResetScene();
        StopLightingTestScene();
    }

    RecordingGfxDevice m_Device;
};
} // namespace gitest
