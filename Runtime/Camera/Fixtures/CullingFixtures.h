#pragma once
// LOD groups, scene settings and the occlusion components for serialized
// files, for tests and fuzz seeds: fillers that set every stored field from
// a seed, and the version-1 LOD group layout that loading still converts.
// Main thread, like the object model.
#include <cstdint>
#include <vector>

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

class OcclusionArea;
class SceneSettings;

// Three levels (or seed % 4 + 1 of them) with widths, renderers naming
// local IDs 100 + level of file 0, fade mode seed % 3.
void FillFixtureLODGroup(LODGroup& group, int seed);
void AddFixtureLODGroup(SerializedFileDescription& description, SInt64 localID, int seed);

// Version 1: each level with its own fade mode, no group fade mode.
struct OldStoredLODGroup
{
    Vector3f localReferencePoint{0.5f, 1, 0};
    float size = 2;
    std::vector<LODStruct50> lods;
    bool enabled = true;

    static constexpr const char* GetTypeString() { return "LODGroup"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        Vector3fField point{localReferencePoint};
        transfer.Transfer(point, "m_LocalReferencePoint");
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(lods, "m_LODs");
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(1));
        transfer.Align();
    }
};
// Two levels, the first with the given old fade mode.
OldStoredLODGroup MakeOldStoredLODGroup(int firstFadeMode);
void AddFixtureLODGroupVersion1(SerializedFileDescription& description, SInt64 localID, int firstFadeMode);

// Scene settings as stored: the manager never keeps the bytes.
struct StoredSceneSettings
{
    std::vector<uint8_t> pvs;
    std::vector<PPtr<Renderer>> objects;
    std::vector<PPtr<OcclusionPortal>> portals;
    static constexpr const char* GetTypeString() { return "SceneSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pvs, "m_PVSData");
        transfer.Align();
        transfer.Transfer(objects, "m_PVSObjectsArray");
        transfer.Transfer(portals, "m_PVSPortalsArray");
    }
};
// pvsBytes bytes of a foreign pattern (no known tome header) and two objects and a portal of file 0.
StoredSceneSettings MakeStoredSceneSettings(size_t pvsBytes);

// pvsBytes of the given size (a foreign pattern, no known tome header) and
// tables naming local IDs of file 0.
void AddFixtureSceneSettings(SerializedFileDescription& description, SInt64 localID, size_t pvsBytes);
void AddFixtureOcclusionPortal(SerializedFileDescription& description, SInt64 localID, int seed);
void AddFixtureOcclusionArea(SerializedFileDescription& description, SInt64 localID, int seed);

// The class registrations the fixtures above need.
void RegisterCullingFixtureClasses();
