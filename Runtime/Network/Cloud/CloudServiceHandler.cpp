#include "Runtime/Network/Cloud/CloudServiceHandler.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Files/ApplicationPaths.h"
#include "Runtime/Network/Cloud/CloudFiles.h"

namespace
{
const char* const kServiceNames[kCloudServiceTypeCount] = {"UnknownType", "Analytics", "EditorAnalytics"};

std::string DefaultPersistentDataPath() { return std::string(GetPersistentDataPath().c_str()); }
CloudServiceHandler::PersistentDataPathFunction s_PersistentDataPath = &DefaultPersistentDataPath;

// The file a download fills, made empty when missing; false for a folder
// or a link in its place.
bool PrepareDownloadFile(int folder, const std::string& name)
{
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISREG(info.st_mode) && info.st_uid == geteuid();
    return cloudfiles::WriteFileAt(folder, name, "", 0);
}
} // namespace

const char* GetCloudServiceName(int type) { return type >= 0 && type < kCloudServiceTypeCount ? kServiceNames[type] : nullptr; }

struct CloudServiceHandler::Download : CloudWebRequestListener
{
    CloudServiceHandler* owner = nullptr;
    CloudWebRequest request;
    std::string fileName;
    std::string body;
    bool done = false;
    bool failed = false;
    bool fileReady = false;
    CloudDownloadResult result;
    DownloadCallback callback;

    size_t Write(const void* bytes, size_t size) override
    {
        body.append(static_cast<const char*>(bytes), size);
        return size;
    }
    void OnSuccess() override
    {
        done = true;
        // The whole body replaces the file at once: a reader never sees half of it.
        if (!fileReady || !cloudfiles::WriteFileAt(owner->m_ServiceFd, fileName, body.data(), body.size()))
            failed = true;
    }
    void OnFailure() override
    {
        done = true;
        failed = true;
    }
};

void CloudServiceHandler::SetPersistentDataPathForTests(PersistentDataPathFunction function)
{
    s_PersistentDataPath = function != nullptr ? function : &DefaultPersistentDataPath;
}

CloudServiceHandler::CloudServiceHandler() = default;

CloudServiceHandler::~CloudServiceHandler() { Close(); }

void CloudServiceHandler::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
        delete this;
}

void CloudServiceHandler::SetServiceType(int type)
{
    m_Type = type;
    const char* name = GetCloudServiceName(type);
    m_ServiceName = name != nullptr ? name : "";
}

bool CloudServiceHandler::OpenFolders()
{
    const std::string base = s_PersistentDataPath();
    if (base.empty() || m_ServiceName.empty())
        return false;
    m_ServiceFolder = base + "/Velka/" + m_ProjectID + "/" + m_ServiceName;
    m_ArchiveFolder = m_ServiceFolder + "/ArchivedEvents";
    int persistent = cloudfiles::OpenBaseFolder(base);
    int velka = cloudfiles::OpenFolderAt(persistent, "Velka", true);
    int project = cloudfiles::OpenFolderAt(velka, m_ProjectID, true);
    bool ok = project >= 0;
    if (ok && !cloudfiles::EntryExistsAt(project, m_ServiceName))
    {
        // The earlier layout kept the analytics folder under "Cloud".
        int earlier = m_Type == kCloudServiceAnalytics ? cloudfiles::OpenFolderAt(project, "Cloud", false) : -1;
        if (earlier >= 0 && cloudfiles::IsOwnFolderAt(earlier, m_ServiceName))
            cloudfiles::RenameAt(earlier, m_ServiceName, project, m_ServiceName);
        cloudfiles::CloseFolder(earlier);
    }
    m_ServiceFd = ok ? cloudfiles::OpenFolderAt(project, m_ServiceName, true) : -1;
    m_ArchiveFd = cloudfiles::OpenFolderAt(m_ServiceFd, "ArchivedEvents", true);
    cloudfiles::CloseFolder(persistent);
    cloudfiles::CloseFolder(velka);
    cloudfiles::CloseFolder(project);
    if (m_ArchiveFd < 0)
    {
        cloudfiles::CloseFolder(m_ServiceFd);
        return false;
    }
    return true;
}

bool CloudServiceHandler::Initialize(const std::string& projectID)
{
    if (m_Initialized || !cloudfiles::IsPlainName(projectID))
        return false;
    m_ProjectID = projectID;
    if (!OpenFolders())
        return false;
    m_Scheduler.Create();
    m_ReadBuffer.reset(new char[kReadBufferSize]);
    m_EventHandler.Initialize(m_ArchiveFd, &m_Scheduler);
    m_Dispatcher.Initialize(m_ArchiveFd, m_ReadBuffer.get(), kReadBufferSize, &m_Scheduler, &m_Request);
    m_EventHandler.SetDispatcher(&m_Dispatcher);
    cloudservices::AddActive(this);
    m_Initialized = true;
    return true;
}

bool CloudServiceHandler::Close()
{
    if (!m_Initialized)
        return false;
    m_Initialized = false;
    cloudservices::RemoveActive(this);
    const int state = m_EventHandler.GetState();
    m_EventHandler.Close(state == CloudEventHandler::kStarted || state == CloudEventHandler::kPaused);
    m_Dispatcher.Close();
    m_Scheduler.Shutdown();
    // A retry the queue still ran may have started the request again.
    m_Dispatcher.Close();
    m_ReadBuffer.reset();
    m_Downloads.clear();
    cloudfiles::CloseFolder(m_ArchiveFd);
    cloudfiles::CloseFolder(m_ServiceFd);
    return true;
}

bool CloudServiceHandler::StartEventHandler(const std::string& header, uint32_t threshold, uint32_t interval)
{
    return m_Initialized && m_EventHandler.Start(header, threshold, interval);
}
bool CloudServiceHandler::PauseEventHandler(bool flush) { return m_Initialized && m_EventHandler.Pause(flush); }
bool CloudServiceHandler::StopEventHandler() { return m_Initialized && m_EventHandler.Stop(); }
bool CloudServiceHandler::QueueEvent(const CloudEventRef& event) { return m_Initialized && m_EventHandler.QueueEvent(event); }

bool CloudServiceHandler::StartEventDispatcher(const CloudServiceConfig& config, const Headers& headers)
{
    if (!m_Initialized)
        return false;
    m_Config = config;
    return m_Dispatcher.Start(m_Config, headers);
}
bool CloudServiceHandler::PauseEventDispatcher() { return m_Initialized && m_Dispatcher.Pause(); }
bool CloudServiceHandler::StopEventDispatcher() { return m_Initialized && m_Dispatcher.Stop(); }
void CloudServiceHandler::ResetNetworkRetryIndex()
{
    if (m_Initialized)
        m_Dispatcher.ResetNetworkRetryIndex();
}

bool CloudServiceHandler::SaveFile(const std::string& fileName, const void* bytes, size_t size)
{
    return m_Initialized && cloudfiles::IsPlainName(fileName) && cloudfiles::WriteFileAt(m_ServiceFd, fileName, bytes, size);
}

bool CloudServiceHandler::RestoreFile(const std::string& fileName, std::string& text)
{
    if (!m_Initialized || !cloudfiles::IsPlainName(fileName))
        return false;
    return cloudfiles::ReadFileAt(m_ServiceFd, fileName, text) && !text.empty();
}

bool CloudServiceHandler::RestoreFileAsync(const std::string& fileName)
{
    if (!m_Initialized)
        return false;
    m_Scheduler.Schedule([this, fileName] {
        std::string text;
        const bool ok = cloudfiles::IsPlainName(fileName) && cloudfiles::ReadFileAt(m_ServiceFd, fileName, text) && !text.empty();
        if (m_Listener != nullptr)
            m_Listener->OnFileRestored(fileName, text, ok);
    });
    return true;
}

bool CloudServiceHandler::SaveFileFromServer(const std::string& fileName, const std::string& url, const Headers& headers,
                                             DownloadCallback callback)
{
    if (!m_Initialized || !cloudfiles::IsPlainName(fileName))
        return false;
    auto download = std::make_unique<Download>();
    download->owner = this;
    download->fileName = fileName;
    download->fileReady = PrepareDownloadFile(m_ServiceFd, fileName);
    download->callback = std::move(callback);
    download->request.SetUrl(url);
    download->request.SetListener(download.get());
    download->request.RequestHeaders() = headers;
    m_Downloads.push_back(std::move(download));
    if (m_Downloads.size() == 1)
        m_Downloads.front()->request.Send();
    return true;
}

void CloudServiceHandler::TickDownloads()
{
    if (m_Downloads.empty())
        return;
    Download& first = *m_Downloads.front();
    first.request.Poll();
    if (!first.done)
        return;
    CloudDownloadResult& result = first.result;
    result.fileName = first.fileName;
    result.responseCode = first.request.GetResponseCode();
    result.modified = true;
    if (const std::string* etag = first.request.GetResponseHeader("ETag"))
    {
        result.etag = *etag;
        if (const std::string* sent = first.request.GetRequestHeader("If-None-Match"))
            result.modified = *etag != *sent;
    }
    // The download leaves the queue before anyone hears of it: a callback
    // may queue the next one.
    std::unique_ptr<Download> finished = std::move(m_Downloads.front());
    m_Downloads.erase(m_Downloads.begin());
    if (finished->callback)
        finished->callback(finished->result);
    if (m_Listener != nullptr)
        m_Listener->OnDownloadFinished(finished->result);
    if (m_Initialized && !m_Downloads.empty() && !m_Downloads.front()->request.IsRunning())
        m_Downloads.front()->request.Send();
}

void CloudServiceHandler::Tick()
{
    if (!m_Initialized)
        return;
    TickDownloads();
    if (!m_Initialized)
        return;
    m_EventHandler.Tick();
    m_Dispatcher.Tick();
}

namespace cloudservices
{
namespace
{
std::map<int, CloudServiceHandler*>& Handlers()
{
    static std::map<int, CloudServiceHandler*> handlers;
    return handlers;
}
std::vector<CloudServiceHandler*>& Active()
{
    static std::vector<CloudServiceHandler*> active;
    return active;
}
} // namespace

CloudServiceHandler* GetOrCreateHandler(int type)
{
    auto found = Handlers().find(type);
    if (found != Handlers().end())
        return found->second;
    if (type <= kCloudServiceUnknown || type >= kCloudServiceTypeCount)
        return nullptr;
    CloudServiceHandler* handler = new CloudServiceHandler();
    handler->SetServiceType(type);
    Handlers()[type] = handler;
    return handler;
}

void UpdateCloudServices()
{
    // A tick may close a handler (a callback's doing): the list is walked by copy.
    const std::vector<CloudServiceHandler*> active = Active();
    for (CloudServiceHandler* handler : active)
    {
        if (std::find(Active().begin(), Active().end(), handler) == Active().end())
            continue;
        if (!handler->IsInitialized())
        {
            RemoveActive(handler);
            continue;
        }
        handler->Tick();
    }
}

void CloseCloudServices()
{
    for (auto& entry : Handlers())
        if (entry.first != kCloudServiceEditorAnalytics)
            entry.second->Close();
}

void CloseAllCloudServices()
{
    for (auto& entry : Handlers())
        entry.second->Close();
}

void ReleaseAllHandlers()
{
    // Each leaves the table before it closes, so nothing finds it half gone.
    while (!Handlers().empty())
    {
        CloudServiceHandler* handler = Handlers().begin()->second;
        Handlers().erase(Handlers().begin());
        handler->Close();
        handler->Release();
    }
}

void AddActive(CloudServiceHandler* handler)
{
    if (std::find(Active().begin(), Active().end(), handler) == Active().end())
        Active().push_back(handler);
}

void RemoveActive(CloudServiceHandler* handler) { Active().erase(std::remove(Active().begin(), Active().end(), handler), Active().end()); }

size_t GetActiveCount() { return Active().size(); }
} // namespace cloudservices
