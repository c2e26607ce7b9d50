#pragma once
// Posting of a cloud service handler's event blocks: one block at a time,
// in JSON bodies of at most the configured number of events, each with a
// "data_block_id" header (the body's 128-bit hash), retried after a growing
// delay; blocks left in the archive folder by earlier runs are posted too.
// Threading: Initialize, Start, Pause, Stop, ResetNetworkRetryIndex and Tick
// on the main thread; dispatching, the "sent" step, the archive scan and the
// retries on the scheduler's worker. A post's end is seen by the tick's poll
// or, while running, by a poll on the worker as soon as the transfer ends
// (a failure only by the tick's). The request is used under one lock by all.
// Errors: a failed post is retried for as long as the dispatcher runs;
// nothing is dropped or logged. An archived block that cannot be read is
// deleted (inside the archive only).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Network/Cloud/CloudEventHandler.h"
#include "Runtime/Network/Cloud/CloudWebRequest.h"

struct CloudServiceConfig
{
    int eventsPerRequest = 1;
    std::string headerKey = "header";
    std::string eventsKey = "events";
    std::string url;
    std::vector<int> retryIntervals;
};

// "{" ["\"<headerKey>\":<header>,"] "\"<eventsKey>\":[<texts>]" "}"; the
// non-empty texts of the first count events, nothing escaped.
std::string BuildCloudPostBody(const CloudServiceConfig& config, const std::string& header, const std::vector<CloudEventRef>& events,
                               size_t count);
// 32 lower-case hexadecimal digits of the body's hash (seeds 0).
std::string CloudDataBlockID(const std::string& body);
// The wait after a failure at retry index index (the index after it is
// written back); 60 seconds without intervals.
int CloudRetryDelay(const std::vector<int>& intervals, uint32_t& index);

class CloudEventDispatcher : private CloudWebRequestListener
{
public:
    enum State : int
    {
        kNotInitialized = 0,
        kRunning = 1,
        kPaused = 2,
        kReady = 3,
    };

    bool Initialize(int archive, char* readBuffer, size_t readBufferSize, CloudJobScheduler* scheduler, CloudWebRequest* request);
    bool Start(const CloudServiceConfig& config, const std::map<std::string, std::string>& headers);
    bool Pause();
    bool Stop();
    void ResetNetworkRetryIndex();
    void Close();
    void Tick();

    // From the event handler, on the worker.
    void BlockPersisted(const CloudEventBlock& block);
    void BlockFlushed(CloudEventBlock& block);
    bool IsRunningOrPaused() const
    {
        const int state = m_State.load();
        return state == kRunning || state == kPaused;
    }

    int GetState() const { return m_State.load(); }
    bool IsIdle() const { return m_Idle.load(); }
    // Main thread.
    uint32_t GetRetryIndex() const { return m_RetryIndex.load(); }
    int GetRetryDelay() const { return m_RetryDelay.load(); }

private:
    void Dispatch(CloudEventBlock& block);
    size_t SendBlock(CloudEventBlock& block);
    void Sent();
    void Finish(CloudEventBlock& block);
    void ScanArchive();
    void ScanArchiveStep();
    // Loads the next archived block the scan may send; false when a listing
    // (made at most once, listed tells) has none left.
    bool LoadNextArchived(CloudEventBlock& into, bool& listed);
    void EmptyTrash();
    void ResendAfterDelay();
    // The request's end notification (transfer thread) and the poll it
    // schedules (worker).
    static void TransferEnded(void* self);
    void PollOnWorker();

    size_t Write(const void*, size_t size) override { return size; }
    void OnSuccess() override;
    void OnFailure() override;

    std::atomic<int> m_State{kNotInitialized};
    // Blocks are posted only once a script named an endpoint.
    std::atomic<bool> m_HasUrl{false};
    CloudServiceConfig m_Config; // written on the main thread while no job runs
    int m_Archive = -1;
    std::string m_Remembered;
    std::atomic<bool> m_Idle{true};
    char* m_ReadBuffer = nullptr;
    size_t m_ReadBufferSize = 0;
    CloudJobScheduler* m_Scheduler = nullptr;
    double m_RetryStart = 0.0;
    // Reset by a success seen on the worker, else main thread.
    std::atomic<uint32_t> m_RetryIndex{0};
    std::atomic<int> m_RetryDelay{0};
    // A poll of the ended transfer waits on the worker: the tick leaves it.
    std::atomic<bool> m_WorkerPollPending{false};
    std::mutex m_RequestLock;
    CloudWebRequest* m_Request = nullptr;
    std::string m_Body;
    size_t m_BodyEvents = 0;
    CloudEventBlock* m_CurrentBlock = nullptr;
    CloudEventBlock m_OwnBlock;
    // The archived block read while the current one is posted (worker).
    CloudEventBlock m_NextBlock;
    // The archive scan's last listing and the next of its names (worker).
    std::vector<std::string> m_ScanNames;
    size_t m_ScanNext = 0;
    // The folders of finished blocks, deleted once the next post is on its
    // way (worker).
    std::vector<std::string> m_Trash;
};
