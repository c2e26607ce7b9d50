#include "Runtime/Network/Cloud/CloudEventDispatcher.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/Network/Cloud/CloudFiles.h"
#include "Runtime/Network/Cloud/CloudJobScheduler.h"

namespace
{
constexpr int kDefaultRetrySeconds = 60;
}

std::string BuildCloudPostBody(const CloudServiceConfig& config, const std::string& header, const std::vector<CloudEventRef>& events,
                               size_t count)
{
    std::string body = "{";
    if (!header.empty())
    {
        body += '"';
        body += config.headerKey;
        body += "\":";
        body += header;
        body += ',';
    }
    body += '"';
    body += config.eventsKey;
    body += "\":[";
    bool first = true;
    for (size_t i = 0; i < count && i < events.size(); ++i)
    {
        if (events[i]->text.empty())
            continue;
        if (!first)
            body += ',';
        body += events[i]->text;
        first = false;
    }
    body += "]}";
    return body;
}

std::string CloudDataBlockID(const std::string& body)
{
    uint64_t first = 0, second = 0;
    SpookyHash::Hash128(body.data(), body.size(), &first, &second);
    Hash128 hash;
    hash.hashData.u64[0] = first;
    hash.hashData.u64[1] = second;
    return std::string(Hash128ToString(hash).c_str());
}

int CloudRetryDelay(const std::vector<int>& intervals, uint32_t& index)
{
    if (intervals.empty())
        return kDefaultRetrySeconds;
    if (index + 1 < intervals.size())
        ++index;
    if (index >= intervals.size())
        index = uint32_t(intervals.size() - 1);
    return intervals[index];
}

bool CloudEventDispatcher::Initialize(int archive, char* readBuffer, size_t readBufferSize, CloudJobScheduler* scheduler,
                                      CloudWebRequest* request)
{
    if (m_State.load() != kNotInitialized)
        return false;
    m_CurrentBlock = nullptr;
    m_Remembered.clear();
    m_ScanNames.clear();
    m_ScanNext = 0;
    m_Trash.clear();
    m_OwnBlock.Reset();
    m_OwnBlock.archive = archive;
    m_NextBlock.Reset();
    m_NextBlock.archive = archive;
    m_Archive = archive;
    m_ReadBuffer = readBuffer;
    m_ReadBufferSize = readBufferSize;
    m_Scheduler = scheduler;
    m_Request = request;
    m_Request->SetListener(this);
    m_Request->SetEndNotification(&CloudEventDispatcher::TransferEnded, this);
    m_RetryIndex = 0;
    m_RetryDelay = 0;
    m_HasUrl = false;
    m_Idle = true;
    m_WorkerPollPending = false;
    m_State = kReady;
    return true;
}

bool CloudEventDispatcher::Start(const CloudServiceConfig& config, const std::map<std::string, std::string>& headers)
{
    const int state = m_State.load();
    if (state == kNotInitialized)
        return false;
    if (state == kRunning)
        return true;
    {
        std::lock_guard<std::mutex> lock(m_RequestLock);
        m_Config = config;
        m_Request->RequestHeaders() = headers;
        m_Request->SetUrl(config.url);
        m_Request->SetRequestHeader("Accept", "*/*");
        m_Request->SetRequestHeader("Content-Type", "application/json");
    }
    m_HasUrl = !config.url.empty();
    m_State = kRunning;
    // Nothing is posted before a script names an endpoint.
    if (m_Idle.load() && !config.url.empty())
        m_Scheduler->Schedule([this] { ScanArchive(); });
    return true;
}

bool CloudEventDispatcher::Pause()
{
    int expected = kRunning;
    return m_State.compare_exchange_strong(expected, kPaused);
}

bool CloudEventDispatcher::Stop()
{
    const int state = m_State.load();
    if (state != kRunning && state != kPaused)
        return false;
    m_State = kReady;
    return true;
}

void CloudEventDispatcher::Close()
{
    m_State = kNotInitialized;
    std::lock_guard<std::mutex> lock(m_RequestLock);
    if (m_Request != nullptr)
        m_Request->Reset();
}

void CloudEventDispatcher::ResetNetworkRetryIndex()
{
    m_RetryIndex = 0;
    if (m_RetryDelay != 0)
    {
        std::lock_guard<std::mutex> lock(m_RequestLock);
        m_RetryDelay = m_Config.retryIntervals.empty() ? kDefaultRetrySeconds : m_Config.retryIntervals[0];
    }
}

void CloudEventDispatcher::BlockPersisted(const CloudEventBlock& block) { m_Remembered = block.fileName; }

void CloudEventDispatcher::BlockFlushed(CloudEventBlock& block)
{
    m_Remembered.clear();
    if (m_Idle.load() && m_HasUrl.load())
        Dispatch(block);
    EmptyTrash();
}

void CloudEventDispatcher::Dispatch(CloudEventBlock& block)
{
    m_Idle = false;
    block.inUse = true;
    block.dispatching = true;
    m_CurrentBlock = &block;
    if (SendBlock(block) == 0)
        Finish(block);
}

size_t CloudEventDispatcher::SendBlock(CloudEventBlock& block)
{
    std::lock_guard<std::mutex> lock(m_RequestLock);
    const size_t perRequest = m_Config.eventsPerRequest > 0 ? size_t(m_Config.eventsPerRequest) : 0;
    const size_t count = std::min(block.events.size(), perRequest);
    m_BodyEvents = count;
    if (count == 0)
        return 0;
    m_Body = BuildCloudPostBody(m_Config, block.header, block.events, count);
    m_Request->SetBody(m_Body.data(), m_Body.size());
    m_Request->SetRequestHeader("data_block_id", CloudDataBlockID(m_Body));
    m_Request->SendAgain();
    return count;
}

void CloudEventDispatcher::OnSuccess()
{
    m_RetryIndex = 0;
    m_RetryDelay = 0;
    m_Scheduler->Schedule([this] { Sent(); });
}

void CloudEventDispatcher::OnFailure()
{
    uint32_t index = m_RetryIndex.load();
    const int delay = CloudRetryDelay(m_Config.retryIntervals, index);
    m_RetryIndex = index;
    m_RetryStart = GetTimeSinceStartup();
    m_RetryDelay = delay;
}

void CloudEventDispatcher::TransferEnded(void* self)
{
    CloudEventDispatcher* dispatcher = static_cast<CloudEventDispatcher*>(self);
    dispatcher->m_WorkerPollPending = true;
    if (!dispatcher->m_Scheduler->Schedule([dispatcher] { dispatcher->PollOnWorker(); }))
        dispatcher->m_WorkerPollPending = false;
}

void CloudEventDispatcher::PollOnWorker()
{
    // The next batch or block need not wait for a frame. A paused
    // dispatcher leaves its request to the ticks after it resumes, and a
    // failure waits for the tick, which keeps the retry clock.
    m_WorkerPollPending = false;
    if (m_State.load() != kRunning)
        return;
    std::lock_guard<std::mutex> lock(m_RequestLock);
    m_Request->Poll(true);
}

void CloudEventDispatcher::Sent()
{
    CloudEventBlock* block = m_CurrentBlock;
    if (block == nullptr)
        return;
    block->RemoveSent(m_BodyEvents);
    if (!IsRunningOrPaused())
    {
        if (block->dirty)
        {
            if (block->events.empty())
            {
                Finish(*block);
                m_NextBlock.Reset();
                EmptyTrash();
                return;
            }
            block->Save();
        }
        block->Reset();
        m_NextBlock.Reset();
        m_CurrentBlock = nullptr;
        m_Idle = true;
        return;
    }
    if (!block->events.empty())
    {
        // What is left goes back to disk first: a quit between two batches
        // then posts no batch twice.
        block->Save();
        SendBlock(*block);
        return;
    }
    Finish(*block);
    ScanArchive();
}

void CloudEventDispatcher::Finish(CloudEventBlock& block)
{
    // Deleting a folder can wait on the disk (freed blocks are discarded on
    // some file systems): it goes once the next post has started, before
    // this job ends, and the scan passes over it until then.
    if (!block.fileName.empty())
        m_Trash.push_back(block.fileName);
    block.Reset();
    m_CurrentBlock = nullptr;
    m_Idle = true;
}

void CloudEventDispatcher::EmptyTrash()
{
    for (const std::string& name : m_Trash)
        cloudfiles::RemoveFolderOfFilesAt(m_Archive, name, {"e", "s"});
    m_Trash.clear();
}

void CloudEventDispatcher::ScanArchive()
{
    ScanArchiveStep();
    EmptyTrash();
}

bool CloudEventDispatcher::LoadNextArchived(CloudEventBlock& into, bool& listed)
{
    // The names of one listing serve the scans that follow until they run
    // out; then the folder is listed again, and a listing with nothing to
    // send ends the scan.
    for (;;)
    {
        if (m_ScanNext >= m_ScanNames.size())
        {
            if (listed)
                return false;
            m_ScanNames = cloudfiles::ListFolder(m_Archive);
            m_ScanNext = 0;
            listed = true;
            continue;
        }
        const std::string name = m_ScanNames[m_ScanNext++];
        // A block still filling, the block being posted, a link, an entry of
        // another user, the writers' temporaries and the sent blocks not yet
        // deleted are not the scan's.
        if (name == m_Remembered || name[0] == '.' || (m_CurrentBlock != nullptr && name == m_CurrentBlock->fileName) ||
            std::find(m_Trash.begin(), m_Trash.end(), name) != m_Trash.end())
            continue;
        if (!cloudfiles::IsOwnFolderAt(m_Archive, name))
        {
            // A stray file of ours cannot be a block.
            if (cloudfiles::IsOwnFileAt(m_Archive, name))
                cloudfiles::RemoveTreeAt(m_Archive, name);
            continue;
        }
        if (into.Load(name, m_ReadBuffer, m_ReadBufferSize))
            return true;
        cloudfiles::RemoveTreeAt(m_Archive, name);
        into.Reset();
    }
}

void CloudEventDispatcher::ScanArchiveStep()
{
    if (m_CurrentBlock != nullptr)
        return;
    bool listed = false;
    for (;;)
    {
        if (!IsRunningOrPaused() || !m_HasUrl.load())
        {
            m_NextBlock.Reset();
            m_Idle = true;
            return;
        }
        // The block read during the last post, unless it began filling
        // again since (a read never changes the archive, so dropping it
        // loses nothing).
        if (m_NextBlock.inUse && m_NextBlock.fileName != m_Remembered)
            std::swap(m_OwnBlock, m_NextBlock);
        else if (!LoadNextArchived(m_OwnBlock, listed))
        {
            m_NextBlock.Reset();
            m_Idle = true;
            return;
        }
        m_NextBlock.Reset();
        if (!IsRunningOrPaused())
        {
            m_OwnBlock.Reset();
            m_Idle = true;
            return;
        }
        if (m_OwnBlock.events.empty())
        {
            Finish(m_OwnBlock);
            continue;
        }
        Dispatch(m_OwnBlock);
        // The next block is read while this one is on its way.
        bool aheadListed = false;
        if (m_CurrentBlock != nullptr && !LoadNextArchived(m_NextBlock, aheadListed))
            m_NextBlock.Reset();
        return;
    }
}

void CloudEventDispatcher::Tick()
{
    if (m_State.load() != kRunning)
        return;
    // The lock is busy only while the worker sends or polls: nothing for
    // this frame, and waiting would stall the frame.
    if (!m_WorkerPollPending.load())
        if (std::unique_lock<std::mutex> lock(m_RequestLock, std::try_to_lock); lock.owns_lock())
            m_Request->Poll();
    if (m_RetryDelay != 0 && std::floor(GetTimeSinceStartup() - m_RetryStart) >= double(m_RetryDelay))
    {
        m_RetryDelay = 0;
        m_Scheduler->Schedule([this] { ResendAfterDelay(); });
    }
}

void CloudEventDispatcher::ResendAfterDelay()
{
    std::lock_guard<std::mutex> lock(m_RequestLock);
    if (m_CurrentBlock != nullptr)
        m_Request->SendAgain();
}
