/*
 * Provides the fixture for tests that need a scene mapping but no baked scene. SetUp starts the
 * lighting test scene on a recording device and puts fresh lightmap settings into the manager
 * context, where code under test finds them. A test then calls SetMapping to say which renderer
 * lies in which system. TearDown undoes the steps in reverse.
 */
#pragma once
// A GI test with current lightmap settings whose scene mapping the test
// writes: renderers by instance ID in systems named by small numbers.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GI/Enlighten/Tests/GITestWorld.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace gitest
{
inline void RegisterMappingTestClasses()
{
    // Passed to StartLightingTestScene as the callback that registers classes; LightmapSettings
    // must be known before SetUp can produce one.
    RegisterGITestClasses();
    RegisterClass_LightmapSettings();
}

// The number fills the first word, so different numbers give different hashes.
inline Hash128 SystemHash(int n) { return Hash128(uint32_t(n), 0x51u, 0, 0); }

class GIMappingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterMappingTestClasses);
        m_Settings = static_cast<LightmapSettings*>(Object::Produce(CLASS_ID(LightmapSettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Settings->Reset();
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Settings);
    }
    void TearDown() override
    {
        // The context slot is emptied before the object dies, so no manager pointer is left
        // dangling.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
        DestroySingleObject(m_Settings);
        ResetScene();
        StopLightingTestScene();
    }
    struct Record
    {
        int instanceID;
        int system; // index into the systems, named SystemHash(index + 1)
    };
    // Systems 0 … systemCount - 1, each listing its records in order (the
    // records must come sorted by system).
    void SetMapping(const std::vector<Record>& records, int systemCount, EnlightenSceneMapping::TerrainChunks chunks = {})
    {
        EnlightenSceneMapping::Renderers renderers;
        // Sized up front, so a system without records still exists, with its hash and a
        // rendererSize of 0.
        EnlightenSceneMapping::Systems systems(static_cast<size_t>(systemCount));
        for (int s = 0; s < systemCount; ++s)
        {
            systems[size_t(s)].inputSystemHash = SystemHash(s + 1);
            systems[size_t(s)].radiositySystemHash = SystemHash(s + 1);
        }
        for (const Record& r : records)
        {
            EnlightenRendererInformation info;
            info.renderer.SetInstanceID(r.instanceID);
            info.systemId = r.system;
            EnlightenSystemInformation& system = systems[size_t(r.system)];
            // The first record of a system fixes where its run starts. Records {300, 0}, {101, 1},
            // {102, 1} give system 0 index 0, size 1 and system 1 index 1, size 2. Unsorted
            // records would break these runs.
            if (system.rendererSize == 0)
                system.rendererIndex = unsigned(renderers.size());
            ++system.rendererSize;
            renderers.push_back(info);
        }
        m_Settings->GetEnlightenSceneMapping().SetData(renderers, systems, {}, chunks);
    }

    RecordingGfxDevice m_Device;
    LightmapSettings* m_Settings = nullptr;
};
} // namespace gitest
