#pragma once
// Loads a cached bundle on the preload thread: finds the entry of an
// address and version, marks it used, checks its CRC when one is given,
// opens its serialized files under the bundle's archive prefix, reads the
// bundle's class. The bundle object itself is taken on the preload thread
// when it is already in memory, else read on the main thread at
// integration; then it gets the entry's lock, the entry is marked in use
// and the bundle is registered.
// Threading: Perform on the preload thread takes the persistent manager's
// lock, the object lock and the cache mutex one after another, never
// nested; IntegrateMainThread on the main thread.
// Errors: the text stays in GetError (empty on success); nothing is logged.
#include <string>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Files/Loading/AsyncOperation.h"

class AssetBundle;
class Object;

class LoadCachedAssetBundleOperation : public PreloadManagerOperation
{
public:
    LoadCachedAssetBundleOperation(const VelkaStr& address, const Hash128& versionHash, uint32_t expectedCRC);

    void Perform() override;
    void IntegrateMainThread() override;

    const std::string& GetError() const { return m_Error; }
    bool IsAlreadyLoaded() const { return m_AlreadyLoaded; }
    // No usable entry (none, unreadable, or deleted for a wrong CRC): a
    // download may fill it.
    bool IsMissing() const { return m_Missing; }
    int GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID; }
    // The bundle of the stored ID, or null.
    AssetBundle* GetAssetBundle() const;
    const VelkaStr& GetAddress() const { return m_Address; }

private:
    bool Fail(const std::string& text);
    // Gives the bundle its lock, marks the entry in use and registers it.
    bool TakeBundle(Object* object);

    VelkaStr m_Address;
    Hash128 m_VersionHash;
    uint32_t m_ExpectedCRC;
    std::string m_Error;
    bool m_AlreadyLoaded = false;
    bool m_Missing = false;
    int m_AssetBundleInstanceID = 0;
    // Read on the main thread when it was not in memory yet.
    int m_PendingInstanceID = 0;
    VelkaStr m_Folder;
    std::vector<VelkaStr> m_Names;
    std::vector<VelkaStr> m_Opened;
};

// Made and queued on the preload manager; the caller holds the returned
// reference.
LoadCachedAssetBundleOperation* CreateLoadCachedAssetBundleOperation(const VelkaStr& address, const Hash128& versionHash,
                                                                     uint32_t expectedCRC);
