#pragma once
// The web-stream handlers that write a download into the bundle cache: the
// contained files go to a new temporary folder under the cache root, and
// once everything arrived and the CRC matched, the entry's "__info" is
// written and the folder is moved into place as the entry of that address
// and version. A reader never sees a half-written entry.
//
// Threading: the stream's decoder thread; they call into the current cache
// under its mutex. Ownership: the stream owns them; a failed or unfinished
// write leaves its temporary folder to the destructor.
#include "Runtime/Files/Loading/WebStreams/WebStreamHandlers.h"

class LzmaCachedWebStreamHandler : public LzmaMemoryWebStreamHandler
{
public:
    LzmaCachedWebStreamHandler(uint32_t expectedCRC, const VelkaStr& address, const Hash128& versionHash);
    int GetKind() const override { return kLzmaCached; }
    const VelkaStr& GetEntryFolder() const { return m_Target; }

protected:
    bool PrepareOutput() override;
    bool FinishOutput() override;

private:
    VelkaStr m_Address;
    Hash128 m_VersionHash;
    VelkaStr m_Target;
};

class RawCachedWebStreamHandler : public RawMemoryWebStreamHandler
{
public:
    RawCachedWebStreamHandler(uint64_t expectedSize, uint32_t expectedCRC, const VelkaStr& address, const Hash128& versionHash);
    int GetKind() const override { return kRawCached; }
    const VelkaStr& GetEntryFolder() const { return m_Target; }

protected:
    bool PrepareOutput() override;
    bool FinishOutput() override;

private:
    VelkaStr m_Address;
    Hash128 m_VersionHash;
    VelkaStr m_Target;
};

// The handler through which a web stream with a cache name writes into the
// cache; null when the cache cannot take it (the stream then writes to memory).
WebStreamOutputHandler* CreateCachedWebStreamHandler(bool compressed, uint64_t expectedSize, uint32_t expectedCRC, const VelkaStr& address,
                                                     const Hash128& versionHash);
