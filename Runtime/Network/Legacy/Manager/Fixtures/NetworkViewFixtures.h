#pragma once
// Test data for network views: "NetworkView" objects (class 148) written
// field by field as they are stored, in a serialized file of either byte
// order, with or without type trees. Used by the network view tests.
// Threading: one fixture per thread; the class need not be registered.
#include <cstdint>
#include <vector>

#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredNetworkView
{
    bool enabled = true;
    int32_t stateSynchronization = 1;
    int64_t observed = 0; // a local ID of the same file; 0: none
    uint32_t id = 0;
    uint32_t type = 0;
};

// The views at local IDs 1, 2, ... of one file, owned by no game object.
SerializedFileDescription MakeNetworkViewFile(const std::vector<StoredNetworkView>& views, bool bigEndian, bool typeTrees);
