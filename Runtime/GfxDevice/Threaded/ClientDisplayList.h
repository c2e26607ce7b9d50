#pragma once
// A display list the threaded client recorded: a run of commands in the
// stream format, ending with the list-end command. Play writes a call into
// the client's stream when the client writes commands, else replays the
// bytes at once through the worker.
// Threading: recorded and played on the main thread; the render thread reads
// the bytes while it plays the list, kept alive by the reference the call
// took. The bytes never change after recording.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDisplayList.h"

class GfxDeviceClient;

class ClientDisplayList : public GfxDisplayList
{
public:
    // calledLists: the lists this one calls, one reference each, held for
    // as long as this list can be played.
    ClientDisplayList(GfxDeviceClient& client, const void* bytes, size_t size, std::vector<GfxDisplayList*> calledLists);
    void Play(const Corvex::PropertySheet* properties) override;

    const uint8_t* GetBytes() const { return m_Bytes.data(); }
    size_t GetSize() const { return m_Bytes.size(); }

private:
    ~ClientDisplayList() override;

    GfxDeviceClient& m_Client;
    std::vector<uint8_t> m_Bytes;
    std::vector<GfxDisplayList*> m_CalledLists;
};
