/*
 * Collects events into memory blocks, saves each block as an archive folder and offers it to the
 * dispatcher. An event goes from QueueEvent on the main thread through a scheduled job to
 * AddEvent, which appends it to the current block and flushes that block on a flag, a full count
 * or, after Stop, the last waiting event. Tick watches a block that fills slowly and schedules
 * TimerFlush for it. After Initialize the blocks change on the worker; the main thread reaches
 * them through jobs, atomics and the locked settings.
 */
#include "Runtime/Network/Cloud/CloudEventHandler.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/Network/Cloud/CloudEventDispatcher.h"
#include "Runtime/Network/Cloud/CloudFiles.h"
#include "Runtime/Network/Cloud/CloudJobScheduler.h"

namespace
{
// The mask keeps 49 bits and cuts nothing: the largest input, 4,294,967,295 seconds with sequence
// 65,535, gives 429,496,729,565,535, below 2^49 = 562,949,953,421,312.
constexpr uint64_t kBlockIDMask = (uint64_t(0x1FFFF) << 32) | 0xFFFFFFFFull;
constexpr uint64_t kHeaderSeed = 0x12345678;

std::atomic<uint16_t> s_Sequence{0};
} // namespace

std::string CloudBlockFileName(uint64_t blockID, const std::string& header)
{
    // Hash128 takes its seeds from these two variables and writes the hash halves back into them,
    // so they must be set before the call.
    uint64_t first = kHeaderSeed, second = kHeaderSeed;
    SpookyHash::Hash128(header.data(), header.size(), &first, &second);
    char name[48];
    snprintf(name, sizeof(name), "%llu.%08x", static_cast<unsigned long long>(blockID), static_cast<unsigned>(first & 0xFFFFFFFFu));
    return name;
}

// A sequence stays below 100,000, so it can't spill into the seconds: 1,700,000,000 seconds with
// sequence 7 gives 170,000,000,000,007.
uint64_t CloudBlockID(uint32_t seconds, uint16_t sequence) { return (uint64_t(seconds) * 100000u + sequence) & kBlockIDMask; }

// Flags 2 with text "hi" give "(2)hi", flags 0 just "hi". The text must hold no line break, since
// Load ends an event there.
void AppendCloudEventLine(const CloudEvent& event, std::string& out)
{
    if (event.flags != 0)
    {
        out += '(';
        out += std::to_string(event.flags);
        out += ')';
    }
    out += event.text;
    out += '\n';
}

CloudEvent ParseCloudEventLine(std::string_view line)
{
    CloudEvent event;
    if (line.size() >= 3 && line[0] == '(')
    {
        size_t at = 1;
        uint32_t flags = 0;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9')
            flags = flags * 10u + uint32_t(line[at++] - '0');
        // "(3)hi" stops at index 2 and gives flags 3 and "hi". Without a digit or the closing
        // bracket, as in "(a)hi", the whole line becomes the text with flags 0.
        if (at > 1 && at < line.size() && line[at] == ')')
        {
            event.flags = flags;
            event.text.assign(line.substr(at + 1));
            return event;
        }
    }
    event.text.assign(line);
    return event;
}

// Leaves archive, owner and index alone: they belong to the slot, and Load opens the folder
// through archive right after this call.
void CloudEventBlock::Reset()
{
    events.clear();
    fileName.clear();
    header.clear();
    flushCount = 0;
    inUse = dirty = onDisk = dispatching = timerArmed = timerFired = false;
    id = 0;
    created = 0;
    sequence = 0;
}

void CloudEventBlock::AssignID()
{
    created = uint32_t(time(nullptr));
    sequence = s_Sequence.fetch_add(1);
    id = CloudBlockID(created, sequence);
}

void CloudEventBlock::Append(CloudEventRef event)
{
    if ((event->flags & CloudEvent::kFlushNow) != 0)
        ++flushCount;
    events.push_back(std::move(event));
    if (id == 0)
        AssignID();
    dirty = true;
}

bool CloudEventBlock::Save()
{
    // A loaded block has no ID and draws one here, but it keeps the fileName that Load set, so the
    // save goes back to its own folder.
    if (id == 0)
        AssignID();
    if (fileName.empty())
        fileName = CloudBlockFileName(id, header);
    // Sized once: a block's lines are its largest allocation.
    size_t size = 0;
    // 13 is the most a flagged event adds: two brackets, ten digits of a 32-bit number and the
    // line break.
    for (const CloudEventRef& event : events)
        size += event->text.size() + (event->flags != 0 ? 13 : 1);
    std::string lines;
    lines.reserve(size);
    for (const CloudEventRef& event : events)
        AppendCloudEventLine(*event, lines);
    if (!onDisk)
    {
        // A new block is written whole in a folder of a temporary name and
        // then put in place at once: no reader sees half of it. The move
        // never replaces a folder of the name that is there already.
        const std::string temporary = cloudfiles::MakeTemporaryFolderAt(archive);
        // Each step runs only if the one before worked. After a failure, or when the final name is
        // taken, control falls to the in-place write below.
        const bool written = !temporary.empty() && cloudfiles::WriteNewFileBeneathAt(archive, temporary, "e", lines.data(), lines.size()) &&
                             cloudfiles::WriteNewFileBeneathAt(archive, temporary, "s", header.data(), header.size());
        if (written && cloudfiles::RenameNewAt(archive, temporary, fileName))
        {
            dirty = false;
            onDisk = true;
            return true;
        }
        cloudfiles::RemoveTreeAt(archive, temporary);
    }
    const int folder = cloudfiles::OpenFolderAt(archive, fileName, true);
    if (folder < 0)
        return false;
    const bool wroteEvents = cloudfiles::WriteFileAt(folder, "e", lines.data(), lines.size());
    const bool wroteHeader = cloudfiles::WriteFileAt(folder, "s", header.data(), header.size());
    close(folder);
    if (wroteEvents || wroteHeader)
    {
        dirty = false;
        onDisk = true;
    }
    return wroteEvents || wroteHeader;
}

bool CloudEventBlock::Load(const std::string& name, char* buffer, size_t size)
{
    Reset();
    fileName = name;
    const int folder = cloudfiles::OpenFolderAt(archive, name, false);
    if (folder < 0 || buffer == nullptr || size == 0)
    {
        if (folder >= 0)
            close(folder);
        return false;
    }
    bool readEvents = false;
    const int file = cloudfiles::OpenFileForReadingAt(folder, "e");
    if (file >= 0)
    {
        readEvents = true;
        std::string partial;
        for (;;)
        {
            // With a 4-byte buffer, "ab\ncd\n" arrives as "ab\nc" and "d\n": the first piece gives
            // event "ab" and leaves "c" in partial, the second completes "cd".
            const ssize_t got = read(file, buffer, size);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                readEvents = false;
            if (got <= 0)
                break;
            size_t start = 0;
            for (size_t at = 0; at < size_t(got); ++at)
                if (buffer[at] == '\n')
                {
                    std::string_view line(buffer + start, at - start);
                    if (!partial.empty())
                    {
                        partial.append(line);
                        // The view now points into partial, so partial may be cleared only after
                        // the parser has copied the text out.
                        line = partial;
                    }
                    CloudEvent event = ParseCloudEventLine(line);
                    if ((event.flags & CloudEvent::kFlushNow) != 0)
                        ++flushCount;
                    events.push_back(std::make_shared<const CloudEvent>(std::move(event)));
                    partial.clear();
                    start = at + 1;
                }
            partial.append(buffer + start, size_t(got) - start);
        }
        close(file);
    }
    const bool readHeader = cloudfiles::ReadFileAt(folder, "s", header);
    close(folder);
    if (readEvents || readHeader)
        dirty = false;
    // The folder was opened, so it exists even when neither file could be read.
    onDisk = true;
    inUse = true;
    return readEvents || readHeader;
}

void CloudEventBlock::RemoveSent(size_t count)
{
    if (events.empty())
        return;
    if (count > events.size())
        count = events.size();
    // Counted down before the erase, while the flags of the removed events can still be read.
    for (size_t i = 0; i < count; ++i)
        if ((events[i]->flags & CloudEvent::kFlushNow) != 0)
            --flushCount;
    events.erase(events.begin(), events.begin() + std::ptrdiff_t(count));
    dirty = true;
}

bool CloudEventHandler::Initialize(int archive, CloudJobScheduler* scheduler)
{
    if (m_State.load() != kNotInitialized)
        return false;
    m_Scheduler = scheduler;
    m_Current = kNoBlock;
    m_Pending = 0;
    m_TimerArmed = 0;
    m_HasStamp = false;
    m_HasLastStamp = false;
    for (int i = 0; i < kBlockCount; ++i)
    {
        m_Blocks[i].Reset();
        m_Blocks[i].index = uint16_t(i);
        m_Blocks[i].owner = this;
        m_Blocks[i].archive = archive;
    }
    // Set last: until then Start and QueueEvent refuse, so no event meets a half-prepared block.
    m_State = kReady;
    return true;
}

bool CloudEventHandler::Start(const std::string& header, uint32_t threshold, uint32_t interval)
{
    const int state = m_State.load();
    if (state == kNotInitialized)
        return false;
    // A second Start keeps the values of the first; new ones are taken only from the paused or
    // ready state.
    if (state == kStarted)
        return true;
    {
        std::lock_guard<std::mutex> lock(m_SettingsLock);
        m_Header = header;
        m_Threshold = threshold;
        m_Interval = interval;
    }
    m_TimerArmed = 0;
    m_HasStamp = false;
    m_HasLastStamp = false;
    m_State = kStarted;
    return true;
}

bool CloudEventHandler::Pause(bool flush)
{
    if (m_State.load() != kStarted)
        return false;
    m_State = kPaused;
    if (flush)
        m_Scheduler->Schedule([this] {
            m_TimerArmed = 0;
            const int current = m_Current.load();
            if (current < kBlockCount)
                Flush(m_Blocks[current]);
        });
    return true;
}

bool CloudEventHandler::Stop()
{
    const int state = m_State.load();
    if (state != kStarted && state != kPaused)
        return false;
    // Set before the job is scheduled, so that QueueEvent takes nothing more and events still
    // queued see the ready state in AddEvent.
    m_State = kReady;
    m_TimerArmed = 0;
    // The blocks are the worker's: its flush runs after the events still
    // queued, so they are in the flushed block too.
    m_Scheduler->Schedule([this] {
        const int current = m_Current.load();
        if (current < kBlockCount)
            Flush(m_Blocks[current]);
    });
    return true;
}

bool CloudEventHandler::QueueEvent(CloudEventRef event)
{
    const int state = m_State.load();
    if ((state != kStarted && state != kPaused) || event == nullptr)
        return false;
    // Counted before the job exists, since the worker could otherwise count down first. The job
    // counts down after AddEvent, so AddEvent finds its own event in the count.
    m_Pending.fetch_add(1);
    // The reference moves along: each copy is an atomic step on a count
    // the worker drops again.
    if (!m_Scheduler->Schedule([this, event = std::move(event)]() mutable {
            AddEvent(std::move(event));
            m_Pending.fetch_sub(1);
        }))
    {
        m_Pending.fetch_sub(1);
        return false;
    }
    return true;
}

void CloudEventHandler::AddEvent(CloudEventRef event)
{
    // The lock is taken only for a new block's header, not per event.
    const uint32_t threshold = m_Threshold.load(std::memory_order_relaxed);
    int current = m_Current.load();
    if (current >= kBlockCount)
    {
        for (int i = 0; i < kBlockCount && current >= kBlockCount; ++i)
            if (!m_Blocks[i].inUse)
                current = i;
        if (current >= kBlockCount)
            return;
        std::lock_guard<std::mutex> lock(m_SettingsLock);
        m_Blocks[current].inUse = true;
        m_Blocks[current].header = m_Header;
        m_Current = current;
    }
    CloudEventBlock& block = m_Blocks[current];
    const uint32_t flags = event->flags;
    block.Append(std::move(event));
    bool flushNow = false;
    const int state = m_State.load();
    if (state == kStarted || state == kPaused)
    {
        if ((flags & CloudEvent::kFlushNow) != 0)
            flushNow = true;
        else if ((flags & CloudEvent::kSaveNow) != 0)
        {
            block.Save();
            if (block.events.size() == 1 && m_Dispatcher != nullptr)
                m_Dispatcher->BlockPersisted(block);
        }
        // The timer is armed once per block, so the wait runs from the first event that doesn't
        // flush at once, and later ones don't prolong it.
        if (!flushNow && !block.timerArmed)
        {
            m_TimerStamp = Stamp(block);
            m_HasStamp = true;
            block.timerArmed = true;
            // Set after the stamp: Tick tests this before it reads the stamp, so a tick that sees
            // it set finds the stamp stored.
            m_TimerArmed = 1;
        }
    }
    else if (state == kReady)
        flushNow = m_Pending.load() == 1;
    // After Stop the pending count tells the last event: three waiting ones see 3, 2 and 1, and
    // the third flushes. A threshold of 0 or 1 flushes on every event.
    if (flushNow || block.events.size() >= threshold)
    {
        m_TimerArmed = 0;
        Flush(block);
    }
}

void CloudEventHandler::Flush(CloudEventBlock& block)
{
    // Gives up the current slot only if it is still this block's; flushing another block leaves
    // the current one open.
    int expected = block.index;
    m_Current.compare_exchange_strong(expected, kNoBlock);
    block.timerArmed = block.timerFired = false;
    if (block.dirty)
        block.Save();
    if (m_Dispatcher != nullptr && m_Dispatcher->IsRunningOrPaused())
        m_Dispatcher->BlockFlushed(block);
    // A block marked dispatching keeps its slot and its events; otherwise the slot is free for
    // AddEvent again.
    if (!block.dispatching)
        block.Reset();
}

void CloudEventHandler::Tick()
{
    if (m_State.load() != kStarted || m_TimerArmed.load() == 0 || !m_HasStamp.load())
        return;
    const double now = GetTimeSinceStartup();
    const uint64_t stamp = m_TimerStamp.load();
    // The wait begins at the first tick that sees a stamp, not at the event.
    if (!m_HasLastStamp || stamp != m_LastStamp)
    {
        m_LastStamp = stamp;
        m_HasLastStamp = true;
        m_IntervalStart = now;
    }
    uint32_t interval = 0;
    {
        std::lock_guard<std::mutex> lock(m_SettingsLock);
        interval = m_Interval;
    }
    // Only whole elapsed units count: with interval 5, 4.9 rounds down to 4 and waits, while 5.0
    // goes on. Interval 0 passes at the first tick.
    if (std::floor(now - m_IntervalStart) < double(interval))
        return;
    m_TimerArmed = 0;
    // The top 16 bits are the slot, checked here because TimerFlush uses them as an index: slot 2
    // shifted up by 48 comes back as 2.
    if ((stamp >> 48) < uint64_t(kBlockCount))
        m_Scheduler->Schedule([this, stamp] { TimerFlush(stamp); });
}

void CloudEventHandler::TimerFlush(uint64_t stamp)
{
    CloudEventBlock& block = m_Blocks[stamp >> 48];
    // The slot may hold a newer block by now: only the stamped one goes.
    if (!block.inUse || Stamp(block) != stamp || !block.timerArmed)
        return;
    block.timerFired = true;
    const int state = m_State.load();
    if (state == kStarted || state == kPaused)
        Flush(block);
}

void CloudEventHandler::Close(bool saveCurrent)
{
    // The job doesn't look at the state, so it still saves once the state is 0. The block is not
    // handed to the dispatcher.
    if (saveCurrent && m_Scheduler != nullptr)
        m_Scheduler->Schedule([this] {
            const int current = m_Current.load();
            if (current < kBlockCount && m_Blocks[current].dirty)
                m_Blocks[current].Save();
        });
    m_State = kNotInitialized;
    m_TimerArmed = 0;
}
