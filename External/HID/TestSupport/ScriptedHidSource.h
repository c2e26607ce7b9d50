#pragma once
// A device source for tests: devices are added and removed by the test,
// events queued to every opening of a device, announced changes kept for
// the notifications (a readable descriptor while any wait). Opening can be
// denied per node. Main thread only.
#include <map>
#include <string>
#include <vector>

#include "External/HID/HidSource.h"

class ScriptedHidSource : public HidDeviceSource
{
public:
    ScriptedHidSource();
    ~ScriptedHidSource() override;

    // Adds (or replaces) a device; `announce` queues an arrival.
    void Plug(const HidSourceDescription& description, bool announce);
    // Removes it: its openings fail from now on; `announce` queues a removal.
    void Unplug(const std::string& node, bool announce);
    // Queues events to every current opening of the node.
    void Push(const std::string& node, const std::vector<HidSourceEvent>& events);
    // A report's events followed by SYN_REPORT.
    void PushReport(const std::string& node, const std::vector<HidSourceEvent>& events);
    void SetOpenError(const std::string& node, DWORD error);
    void SetListError(DWORD error) { m_ListError = error; }
    int OpenStreams() const;

    bool List(std::vector<HidSourceDescription>& devices, DWORD& error) override;
    std::unique_ptr<HidEventStream> Open(const std::string& node, DWORD& error) override;
    void TakeChanges(std::vector<std::pair<std::string, bool>>& changes) override;
    // Readable while announced changes wait (an eventfd).
    int ChangeDescriptor() override { return m_ChangeDescriptor; }

    struct Stream;

private:
    friend struct Stream;
    std::vector<HidSourceDescription> m_Devices;
    std::map<std::string, DWORD> m_OpenErrors;
    std::vector<Stream*> m_Streams;
    std::vector<std::pair<std::string, bool>> m_Changes;
    DWORD m_ListError = 0;
    int m_ChangeDescriptor = -1;
};
