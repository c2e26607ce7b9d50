#pragma once
// A display list the threaded client recorded: a run of commands in the
// stream format, ending with the list-end command. Play writes a call into
// the client's stream when the client writes commands, else replays the
// bytes at once through the worker.
// Threading: recorded and played on the main thread; the render thread reads
// the bytes while it plays the list, kept alive by the reference the call
// took. Only the patched values change after recording: written by the
// render thread as it starts a play, or by the main thread when nothing is
// threaded.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDisplayList.h"

class GfxDeviceClient;
class ThreadedStreamBuffer;
struct BuiltinShaderParamValues;

// One place in a list's bytes whose value is refreshed at every play.
struct ClientDisplayListPatch
{
    int32_t valueOffset; // negative: found by name (a texture's also says the dimension read)
    int32_t nameID;
    int32_t dataOffset; // in the list's bytes
    int32_t extraA;     // textures: the unit
    int32_t extraB;     // textures: the sampler
};
static_assert(sizeof(ClientDisplayListPatch) == 20);

// A texture patch found by name carries the dimension its program reads
// (kTexDimUnknown to kTexDimAny), which picks the slot as a draw would.
constexpr int32_t ClientTexturePatchOffset(int32_t dimension) { return -2 - dimension; }
constexpr int32_t ClientTexturePatchDimension(int32_t valueOffset) { return -2 - valueOffset; }

// The patch tables in the order their values travel.
enum ClientPatchTable
{
    kClientPatchFloats,
    kClientPatchVectors,
    kClientPatchMatrices,
    kClientPatchTextures,
    kClientPatchBuffers,
    kClientPatchTableCount
};
constexpr uint32_t kClientPatchValueBytes[kClientPatchTableCount] = {4, 16, 64, 12, 4};

struct ClientDisplayListPatches
{
    std::vector<ClientDisplayListPatch> tables[kClientPatchTableCount];
    void Clear()
    {
        for (auto& table : tables)
            table.clear();
    }
};

class ClientDisplayList : public GfxDisplayList
{
public:
    // calledLists: the lists this one calls, one reference each, held for
    // as long as this list can be played.
    ClientDisplayList(GfxDeviceClient& client, const void* bytes, size_t size, std::vector<GfxDisplayList*> calledLists,
                      const ClientDisplayListPatches& patches);
    void Play(const Corvex::PropertySheet* properties) override;

    // The values of this play: after the call command in a stream (main
    // thread), or written over the bytes at once when nothing is threaded.
    // Built-ins come from builtins, the rest by name from properties (the
    // pass's global sheet; read on the main thread only). Without a sheet,
    // or without the shader library's look-up, they are the recorded ones.
    void WriteParameterValues(ThreadedStreamBuffer& stream, const BuiltinShaderParamValues& builtins,
                              const Corvex::PropertySheet* properties) const;
    void PatchParameterValues(const BuiltinShaderParamValues& builtins, const Corvex::PropertySheet* properties);
    // The render thread's side of WriteParameterValues, before it plays the bytes.
    void ReadParameterValues(ThreadedStreamBuffer& stream);
    const ClientDisplayListPatches& GetPatches() const { return m_Patches; }

    const uint8_t* GetBytes() const { return m_Bytes.data(); }
    size_t GetSize() const { return m_Bytes.size(); }

private:
    ~ClientDisplayList() override;

    GfxDeviceClient& m_Client;
    std::vector<uint8_t> m_Bytes;
    std::vector<GfxDisplayList*> m_CalledLists;
    ClientDisplayListPatches m_Patches;
    // Each patch's value as recorded, in table order: what a play writes
    // when it has nothing to read. Apart from the bytes, which the render
    // thread writes while it plays the list.
    std::vector<uint8_t> m_Recorded;
};
