#pragma once
// The fixed catalogue of the engine's own assets in the built-in resource
// file ("Library/velka default resources"): name, class and local file ID
// of each, with the instance ID reserved for it when graphics start. The
// objects load lazily, on first request, through the persistent manager.
// A plain singleton, not an engine object.
// Threading: main thread only.
// Ownership: names are constant strings the table points at; loaded objects
// belong to the object model until DestroyAllResources.
// Errors: a lookup that finds no object of the wanted class logs "The
// resource <name> could not be loaded from the resource file!" and answers
// null; before the table is built only six names get that far, the others
// fail silently.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"

class Object;

class BuiltinResourceManager
{
public:
    struct Resource
    {
        const char* name;
        int32_t classID;
        int64_t localFileID;
        int32_t instanceID;
    };
    static const char* const kResourceFilePath;

    // Fills and sorts the table; registers each object's instance ID with
    // the persistent manager without loading anything.
    void InitializeResources();
    // The loaded object of that name whose class is classID or derives from
    // it; the lookup itself needs the exact class ID of the entry.
    Object* GetResource(int classID, const VelkaStr& name);
    // The exact entry's instance ID without loading, or 0.
    int GetResourceInstanceID(int classID, const VelkaStr& name) const;
    // Destroys the loaded ones, then empties the table.
    void DestroyAllResources();

    bool AreResourcesAvailable() const { return m_AllResourcesAvailable; }
    const std::vector<Resource>& GetResources() const { return m_Resources; }
    const VelkaStr& GetResourcePath() const { return m_ResourcePath; }

private:
    const Resource* Find(int classID, const char* name) const;

    std::vector<Resource> m_Resources;
    VelkaStr m_ResourcePath;
    bool m_AllResourcesAvailable = false;
};

// Made on first use (kMemResource); CleanupBuiltinResourceManager frees it
// and the next use starts an empty one.
BuiltinResourceManager& GetBuiltinResourceManager();
void CleanupBuiltinResourceManager();
// Graphics initialisation, after the device and the message handlers.
void InitializeBuiltinResources();

// The rows as listed: (name, class ID, local file ID); the unsorted order
// they are built in.
struct BuiltinResourceRow
{
    const char* name;
    int32_t classID;
    int64_t localFileID;
};
extern const BuiltinResourceRow kBuiltinResourceRows[74];
