#pragma once
// Opening asset bundles: uncompressed "VelkaRaw" bundle files, the files of
// a decoded web stream (from memory, at once or on the preload thread, or
// from a download), the bundle object of the main file, the compatibility
// checks, and the naming rules by which a bundle's files are recognised and
// placed below "archive:/". Every operation that returns a bundle returns it
// registered with the asset-bundle manager.
// Threading: main thread, except AssetBundleCreateFromMemoryOperation's
// Perform on the loading thread. The persistent manager's lock covers the
// test for files already loaded and the loads, and is released before any
// message is logged.
// Errors: every failure logs one error (the texts below) and leaves nothing
// loaded, mounted or registered.
#include <cstddef>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Files/Loading/AsyncOperation.h"

class ArchiveStorageReader;
class AssetBundle;
class WebStream;

// File-name conventions; all comparisons are byte-wise and case-sensitive.
bool IsAssetBundleFileName(const char* name);
bool IsStreamedSceneArchive(const std::vector<VelkaStr>& fileNames);
bool IsCustomAssetBundleArchive(const std::vector<VelkaStr>& fileNames);
bool IsSerializedFilePath(const char* path);
VelkaStr GetArchiveFolderName(const VelkaStr& firstFileName);
VelkaStr GetArchivePathPrefix(const VelkaStr& firstFileName);

AssetBundle* LoadAssetBundleFromArchiveFile(const char* path);
AssetBundle* ExtractAssetBundleFromWebStream(WebStream* stream, const char* displayName, bool checks);
AssetBundle* FinishLoadingAssetBundle(const char* displayName, const VelkaStr& mainPath, ArchiveStorageReader* reader, WebStream* stream,
                                      bool checks);
AssetBundle* FindAssetBundleObjectInFile(const char* path);
bool CheckRuntimeCompatibility(AssetBundle& bundle, const char* displayName, VelkaStr& message);
// Also used by cached loading.
bool CheckTypeHashCompatibility(const char* path, const char* displayName, VelkaStr& message);
void UnloadStreams(const std::vector<VelkaStr>& paths);

AssetBundle* CreateAssetBundleFromMemoryImmediate(const void* bytes, size_t length, bool checks);

class AssetBundleCreateFromMemoryOperation : public PreloadManagerOperation
{
public:
    // Parses the header at once: data without a valid header completes the
    // operation without queueing it; otherwise it is queued.
    AssetBundleCreateFromMemoryOperation(const void* bytes, size_t length);
    ~AssetBundleCreateFromMemoryOperation() override;

    float GetProgress() const override;
    void Perform() override;
    void IntegrateMainThread() override;

    // Read when the operation integrates.
    void DisableCompatibilityChecks() { m_Checks = false; }
    bool GetCompatibilityChecks() const { return m_Checks; }
    // The bundle of the stored ID, or null.
    AssetBundle* GetAssetBundle() const;
    int GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID; }

private:
    WebStream* m_WebStream = nullptr;
    int m_AssetBundleInstanceID = 0;
    bool m_Checks = true;
};

// What a download offers its bundle (the download side implements it).
class AssetBundleDownload
{
public:
    enum Kind : int
    {
        kCached = 2,
    };
    virtual ~AssetBundleDownload() = default;
    // False, after logging why, while the data cannot be provided yet.
    virtual bool IsDataReady() = 0;
    // Until the download's thread and its stream have finished.
    virtual void Wait() = 0;
    virtual int GetKind() const = 0;
    virtual const char* GetURL() const = 0;
    virtual WebStream* GetWebStream() = 0;
    // The bundle of a cached download's cached loading.
    virtual AssetBundle* GetCachedAssetBundle() = 0;
};

AssetBundle* GetAssetBundleFromWWW(AssetBundleDownload& download);
