#pragma once
// One cloud service's native side: a folder of its own under the persistent
// data folder ("Velka/<project ID>/<service name>", the event archive in its
// "ArchivedEvents"), small files saved and restored there, downloads into it
// with ETag support, and the event batching and posting of
// CloudEventHandler and CloudEventDispatcher on one job scheduler.
// Threading: main thread, except RestoreFileAsync's listener call (worker).
// Ownership: reference counted (the manager's map and each managed object
// hold one); the last Release closes and deletes it.
// Errors: false from every operation on a closed handler, for a file name
// or project ID that is not one plain path component, and for files that
// cannot be written or read; nothing is logged.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Network/Cloud/CloudEventDispatcher.h"
#include "Runtime/Network/Cloud/CloudEventHandler.h"
#include "Runtime/Network/Cloud/CloudJobScheduler.h"
#include "Runtime/Network/Cloud/CloudWebRequest.h"

enum CloudServiceType : int
{
    kCloudServiceUnknown = 0,
    kCloudServiceAnalytics = 1,
    kCloudServiceEditorAnalytics = 2,
    kCloudServiceTypeCount = 3,
};
// "UnknownType", "Analytics", "EditorAnalytics"; null past the table.
const char* GetCloudServiceName(int type);

struct CloudDownloadResult
{
    std::string fileName;
    std::string etag;
    bool modified = true;
    int responseCode = 0;
};

class CloudServiceListener
{
public:
    virtual ~CloudServiceListener() = default;
    virtual void OnDownloadFinished(const CloudDownloadResult& result) = 0;
    virtual void OnFileRestored(const std::string& fileName, const std::string& text, bool success) = 0;
};

class CloudServiceHandler
{
public:
    using Headers = std::map<std::string, std::string>;
    using DownloadCallback = std::function<void(const CloudDownloadResult&)>;
    static constexpr size_t kReadBufferSize = 2048;

    CloudServiceHandler();
    CloudServiceHandler(const CloudServiceHandler&) = delete;
    CloudServiceHandler& operator=(const CloudServiceHandler&) = delete;

    void Retain() { m_RefCount.fetch_add(1); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }

    void SetServiceType(int type);
    int GetServiceType() const { return m_Type; }
    void SetListener(CloudServiceListener* listener) { m_Listener = listener; }

    bool Initialize(const std::string& projectID);
    // Saves the current block of a started event handler first, so events
    // queued just before a quit reach the archive.
    bool Close();
    bool IsInitialized() const { return m_Initialized; }

    bool StartEventHandler(const std::string& header, uint32_t threshold, uint32_t interval);
    bool PauseEventHandler(bool flush);
    bool StopEventHandler();
    bool StartEventDispatcher(const CloudServiceConfig& config, const Headers& headers);
    bool PauseEventDispatcher();
    bool StopEventDispatcher();
    void ResetNetworkRetryIndex();
    bool QueueEvent(const CloudEventRef& event);

    bool SaveFileFromServer(const std::string& fileName, const std::string& url, const Headers& headers, DownloadCallback callback = {});
    bool SaveFile(const std::string& fileName, const void* bytes, size_t size);
    bool SaveFile(const std::string& fileName, const std::string& text) { return SaveFile(fileName, text.data(), text.size()); }
    bool RestoreFile(const std::string& fileName, std::string& text);
    bool RestoreFileAsync(const std::string& fileName);

    // Main thread, each frame: downloads, then batching, then posting.
    void Tick();

    const std::string& GetProjectID() const { return m_ProjectID; }
    const std::string& GetServiceFolder() const { return m_ServiceFolder; }
    const std::string& GetArchiveFolder() const { return m_ArchiveFolder; }
    CloudEventHandler& GetEventHandler() { return m_EventHandler; }
    CloudEventDispatcher& GetDispatcher() { return m_Dispatcher; }
    CloudJobScheduler& GetScheduler() { return m_Scheduler; }
    size_t GetDownloadCount() const { return m_Downloads.size(); }

    // Where the service folders live; null puts GetPersistentDataPath back.
    using PersistentDataPathFunction = std::string (*)();
    static void SetPersistentDataPathForTests(PersistentDataPathFunction function);

private:
    struct Download;
    ~CloudServiceHandler();
    bool OpenFolders();
    void TickDownloads();

    int m_Type = kCloudServiceUnknown;
    std::string m_ServiceName;
    std::string m_ProjectID;
    std::string m_ServiceFolder;
    std::string m_ArchiveFolder;
    int m_ServiceFd = -1;
    int m_ArchiveFd = -1;
    CloudServiceConfig m_Config;
    CloudJobScheduler m_Scheduler;
    CloudEventHandler m_EventHandler;
    CloudEventDispatcher m_Dispatcher;
    CloudWebRequest m_Request;
    std::unique_ptr<char[]> m_ReadBuffer;
    bool m_Initialized = false;
    std::atomic<int> m_RefCount{1};
    std::vector<std::unique_ptr<Download>> m_Downloads;
    CloudServiceListener* m_Listener = nullptr;
};

// The handlers by type and the initialised ones ticked each frame.
// Main thread.
namespace cloudservices
{
// The mapped handler, or a new one; null for types 0 and 3 and above.
CloudServiceHandler* GetOrCreateHandler(int type);
void UpdateCloudServices();
// Closes every handler but "EditorAnalytics" (after an assembly reload).
void CloseCloudServices();
// Closes every handler, saving what its started event handler holds (the
// engine's clean-up: the next run posts it).
void CloseAllCloudServices();
// Closes and releases every handler of the map.
void ReleaseAllHandlers();
void AddActive(CloudServiceHandler* handler);
void RemoveActive(CloudServiceHandler* handler);
size_t GetActiveCount();
} // namespace cloudservices
