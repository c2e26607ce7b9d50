#pragma once
// Test data for network views: "NetworkView" objects (class 148) written
// field by field as they are stored, in a serialized file of either byte
// order, with or without type trees, alone or on the game objects of a
// scene and a prefab. Used by the network view and manager tests.
// Threading: one fixture per thread; the view class need not be registered,
// the other classes written must be (their names head the type trees).
#include <cstdint>
#include <vector>

#include "Runtime/Scene/Fixtures/ManagerFixtures.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredNetworkView
{
    bool enabled = true;
    int32_t stateSynchronization = 1;
    int64_t observed = 0; // a local ID of the same file; 0: none
    uint32_t id = 0;
    uint32_t type = 0;
    int64_t gameObject = 0; // the owner's local ID; 0: none
};

// The views at local IDs 1, 2, ... of one file, owned by no game object.
SerializedFileDescription MakeNetworkViewFile(const std::vector<StoredNetworkView>& views, bool bigEndian, bool typeTrees);

// A view into any description (a scene that holds its owner and scripts).
void AddNetworkViewToDescription(SerializedFileDescription& description, SInt64 localID, const StoredNetworkView& view);

// A view of a scene or prefab: where it is stored, what it observes and the
// class of that, and its stored fields.
struct StoredSceneView
{
    int64_t localID = 0;
    int observedClassID = 0;
    StoredNetworkView view;
};

// A scene of four game objects, each with a view observing one synchronised
// class: a Transform, a Rigidbody, an Animation and a script (class 114).
// Load it as a scene.
const std::vector<StoredSceneView>& NetworkSceneViews();
// A prefab "Ship" (a Rigidbody and a view observing it) with a child
// "Turret" whose child is "Barrel", each with a view observing its Transform.
const std::vector<StoredSceneView>& NetworkPrefabViews();
inline constexpr int64_t kNetworkPrefabRoot = 2;
inline constexpr uint32_t kNetworkPrefabGUID[4] = {0x5EED0001u, 0x22u, 0x333u, 0x4444u};

struct NetworkSceneFiles
{
    SerializedFileDescription scene;
    // The network manager at local ID 1 with the given settings, its prefab
    // map holding them and the prefab under kNetworkPrefabGUID; the prefab's
    // objects after it.
    SerializedFileDescription prefabs;
};
NetworkSceneFiles MakeNetworkSceneFiles(const StoredNetworkManager& settings, bool bigEndian, bool typeTrees);
