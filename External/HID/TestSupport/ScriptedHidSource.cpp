/*
 * Plays a set of input devices from memory, so a test decides what exists and what each opening
 * reads. Open copies the device's description into a new stream, which the caller owns while the
 * source keeps a plain pointer to it. Push fills the queues of matching open streams and Read
 * drains them. Stream and source point at each other, and whichever is destroyed first unhooks
 * itself from the other. Announced changes wait in a list, with an eventfd readable until
 * TakeChanges empties both.
 */
#include "External/HID/TestSupport/ScriptedHidSource.h"

#include <algorithm>
#include <deque>
#include <linux/input.h>
#include <sys/eventfd.h>
#include <unistd.h>

struct ScriptedHidSource::Stream : HidEventStream
{
    ScriptedHidSource* owner = nullptr;
    HidSourceDescription description;
    std::deque<HidSourceEvent> events;
    bool removed = false;

    ~Stream() override
    {
        // Null once the source has been destroyed first; there is then no list left to leave.
        if (owner != nullptr)
            std::erase(owner->m_Streams, this);
    }
    bool Describe(HidSourceDescription& out, DWORD& error) override
    {
        if (removed)
        {
            error = ERROR_DEVICE_NOT_CONNECTED;
            return false;
        }
        out = description;
        return true;
    }
    int Read(HidSourceEvent* out, int max, DWORD& error) override
    {
        // Events queued before the removal are still delivered: with two queued, Read returns 2,
        // and only the next call returns -1. An empty queue on a present device gives 0.
        if (events.empty() && removed)
        {
            error = ERROR_DEVICE_NOT_CONNECTED;
            return -1;
        }
        int n = 0;
        while (n < max && !events.empty())
        {
            out[n++] = events.front();
            events.pop_front();
        }
        return n;
    }
};

ScriptedHidSource::ScriptedHidSource() : m_ChangeDescriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ScriptedHidSource::~ScriptedHidSource()
{
    for (Stream* stream : m_Streams)
        stream->owner = nullptr;
    if (m_ChangeDescriptor >= 0)
        close(m_ChangeDescriptor);
}

namespace
{
void SignalScriptedChange(int descriptor)
{
    const uint64_t one = 1;
    if (descriptor >= 0 && write(descriptor, &one, sizeof(one)) < 0)
        return;
}
} // namespace

void ScriptedHidSource::Plug(const HidSourceDescription& description, bool announce)
{
    // Keeps nodes unique. A replaced device moves to the end of the list, and streams already open
    // keep their old description.
    std::erase_if(m_Devices, [&](const HidSourceDescription& d) { return d.node == description.node; });
    m_Devices.push_back(description);
    if (announce)
    {
        m_Changes.emplace_back(description.node, true);
        SignalScriptedChange(m_ChangeDescriptor);
    }
}

void ScriptedHidSource::Unplug(const std::string& node, bool announce)
{
    std::erase_if(m_Devices, [&](const HidSourceDescription& d) { return d.node == node; });
    for (Stream* stream : m_Streams)
        if (stream->description.node == node)
            stream->removed = true;
    if (announce)
    {
        m_Changes.emplace_back(node, false);
        SignalScriptedChange(m_ChangeDescriptor);
    }
}

void ScriptedHidSource::Push(const std::string& node, const std::vector<HidSourceEvent>& events)
{
    // Events pushed while nothing has the node open are lost; a later Open starts with an empty
    // queue.
    for (Stream* stream : m_Streams)
        if (stream->description.node == node && !stream->removed)
            stream->events.insert(stream->events.end(), events.begin(), events.end());
}

void ScriptedHidSource::PushReport(const std::string& node, const std::vector<HidSourceEvent>& events)
{
    std::vector<HidSourceEvent> report = events;
    report.push_back({EV_SYN, SYN_REPORT, 0});
    Push(node, report);
}

void ScriptedHidSource::SetOpenError(const std::string& node, DWORD error)
{
    if (error == 0)
        m_OpenErrors.erase(node);
    else
        m_OpenErrors[node] = error;
}

int ScriptedHidSource::OpenStreams() const { return int(m_Streams.size()); }

bool ScriptedHidSource::List(std::vector<HidSourceDescription>& devices, DWORD& error)
{
    if (m_ListError != 0)
    {
        error = m_ListError;
        return false;
    }
    devices = m_Devices;
    return true;
}

std::unique_ptr<HidEventStream> ScriptedHidSource::Open(const std::string& node, DWORD& error)
{
    // Looked up before the device list, so a set error wins even for a node that is not plugged.
    if (auto it = m_OpenErrors.find(node); it != m_OpenErrors.end())
    {
        error = it->second;
        return nullptr;
    }
    auto device = std::find_if(m_Devices.begin(), m_Devices.end(), [&](const HidSourceDescription& d) { return d.node == node; });
    if (device == m_Devices.end())
    {
        error = ERROR_DEVICE_NOT_CONNECTED;
        return nullptr;
    }
    auto stream = std::make_unique<Stream>();
    stream->owner = this;
    stream->description = *device;
    m_Streams.push_back(stream.get());
    return stream;
}

void ScriptedHidSource::TakeChanges(std::vector<std::pair<std::string, bool>>& changes)
{
    changes = std::move(m_Changes);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
    m_Changes.clear();
    uint64_t count = 0;
    // One read resets the counter however many changes were signalled. With none, the non-blocking
    // descriptor fails at once instead of hanging.
    if (m_ChangeDescriptor >= 0 && read(m_ChangeDescriptor, &count, sizeof(count)) < 0)
        return;
}
