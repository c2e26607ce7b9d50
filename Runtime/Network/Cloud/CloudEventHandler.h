#pragma once
// Event batching of a cloud service handler: events collect in up to four
// blocks; a flushed block is written into the archive folder as a folder
// named "<block ID>.<header hash>" holding "e" (one event a line) and "s"
// (the session header), then handed to the dispatcher.
// Threading: Initialize, Start, Pause, Stop, QueueEvent and Tick on the main
// thread; adding events and every flush run on the scheduler's worker, which
// alone touches the blocks.
// Errors: false from the operations; an event that finds all four blocks in
// use is dropped; a block that cannot be written stays dirty.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CloudJobScheduler;
class CloudEventDispatcher;
class CloudEventHandler;

struct CloudEvent
{
    enum : uint32_t
    {
        kFlushNow = 1u << 0,
        kSaveNow = 1u << 1,
    };
    std::string text;
    uint32_t flags = 0;
};
using CloudEventRef = std::shared_ptr<const CloudEvent>;

// "%llu.%08x": the ID and the low 32 bits of the first half of the header's
// 128-bit hash (both seeds 0x12345678).
std::string CloudBlockFileName(uint64_t blockID, const std::string& header);
// (seconds × 100,000 + sequence), low 49 bits.
uint64_t CloudBlockID(uint32_t seconds, uint16_t sequence);
// One "e" line with its "\n".
void AppendCloudEventLine(const CloudEvent& event, std::string& out);
// One line without its "\n" into an event: "(<digits>)text" gives the flags.
CloudEvent ParseCloudEventLine(std::string_view line);

struct CloudEventBlock
{
    int archive = -1; // the archive folder's descriptor, the handler's
    std::string fileName;
    CloudEventHandler* owner = nullptr;
    std::string header;
    std::vector<CloudEventRef> events;
    uint32_t flushCount = 0; // events with bit 0
    bool inUse = false;
    bool dirty = false;
    bool onDisk = false; // saved or loaded: its folder is there
    bool dispatching = false;
    bool timerArmed = false;
    bool timerFired = false;
    uint16_t index = 4;
    uint64_t id = 0;
    uint32_t created = 0;
    uint16_t sequence = 0;

    void Reset();
    void Append(CloudEventRef event);
    void AssignID();
    bool Save();
    // Reads "e" in pieces of at most size bytes, joining a line that spans
    // pieces; a last piece without "\n" is no event. True when "e" or "s" was read.
    bool Load(const std::string& name, char* buffer, size_t size);
    void RemoveSent(size_t count);
};

class CloudEventHandler
{
public:
    enum State : int
    {
        kNotInitialized = 0,
        kStarted = 1,
        kPaused = 2,
        kReady = 3,
    };
    static constexpr int kBlockCount = 4;
    static constexpr int kNoBlock = 4;

    bool Initialize(int archive, CloudJobScheduler* scheduler);
    void SetDispatcher(CloudEventDispatcher* dispatcher) { m_Dispatcher = dispatcher; }
    bool Start(const std::string& header, uint32_t threshold, uint32_t interval);
    bool Pause(bool flush);
    bool Stop();
    bool QueueEvent(CloudEventRef event);
    void Tick();
    // Close: state 0 without a flush. With save, a job saves the current
    // block first (what the caller then shuts the queue down after).
    void Close(bool saveCurrent);

    int GetState() const { return m_State.load(); }
    int GetCurrentIndex() const { return m_Current.load(); }
    int GetPendingCount() const { return m_Pending.load(); }
    // Worker-side, for the dispatcher.
    void Flush(CloudEventBlock& block);

private:
    void AddEvent(CloudEventRef event);
    void TimerFlush(uint64_t stamp);
    // The slot, the block's sequence number and its creation time: two
    // blocks of one slot within one second still differ.
    static uint64_t Stamp(const CloudEventBlock& block)
    {
        return (uint64_t(block.index) << 48) | (uint64_t(block.sequence) << 32) | block.created;
    }

    std::atomic<int> m_State{kNotInitialized};
    std::mutex m_SettingsLock;            // the start values, read by the worker
    std::atomic<uint32_t> m_Threshold{0}; // also read alone, per event
    uint32_t m_Interval = 0;
    std::string m_Header;
    CloudJobScheduler* m_Scheduler = nullptr;
    CloudEventDispatcher* m_Dispatcher = nullptr;
    CloudEventBlock m_Blocks[kBlockCount];
    std::atomic<int> m_Current{kNoBlock};
    std::atomic<int> m_Pending{0};
    std::atomic<int> m_TimerArmed{0};
    std::atomic<uint64_t> m_TimerStamp{0};
    std::atomic<bool> m_HasStamp{false};
    // Main thread only.
    uint64_t m_LastStamp = 0;
    bool m_HasLastStamp = false;
    double m_IntervalStart = 0.0;
};
