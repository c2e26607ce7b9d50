#pragma once
// What asset bundles need of the legacy web stream and its handlers: the
// stream decodes a "VelkaWeb"/"VelkaRaw" stream on its own thread and its
// handler writes the contained files somewhere the file system reaches
// (memory or disk), listing them in a file table. Only the interface lives
// here; the stream itself and its header parser are the loading table's
// web-stream entries (LoadingHooks::webStreams), which the legacy web
// stream's rows fill (tests install doubles).
// Threading: Retain and Release from any thread; the rest on the main
// thread, except WaitAndUpdate, which the loading thread may call, and the
// feeding and state of a download's stream, which its download thread and
// its readers use.
// Ownership: reference counted; created with one reference (the creator's);
// the last Release deletes the stream.
// Errors: ParseHeader answers a result code; nothing here logs.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Hash128.h"

struct WebStreamFileEntry
{
    VelkaStr name;        // the file's name inside the stream
    VelkaStr writtenPath; // where the handler wrote it
};

class WebStreamHandler
{
public:
    // The decoder and where the contained files go; kinds 0 and 2 write
    // them to memory, 1 and 3 into the bundle cache.
    enum Kind : int
    {
        kLzmaMemory = 0,
        kLzmaCached = 1,
        kRawMemory = 2,
        kRawCached = 3,
    };

    virtual ~WebStreamHandler() = default;
    virtual int GetKind() const = 0;
    virtual const std::vector<WebStreamFileEntry>& GetFileTable() const = 0;

    bool WritesToMemory() const { return GetKind() == kLzmaMemory || GetKind() == kRawMemory; }
};

class WebStream
{
public:
    // ParseHeader results.
    enum ParseResult : int
    {
        kParsed = 0,
        kNeedsMoreData = 1,
        kInvalid = 2,
    };

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Retains unless the last reference is already gone (a list that sees
    // streams being destroyed).
    bool TryRetain()
    {
        int count = m_RefCount.load(std::memory_order_relaxed);
        while (count > 0)
            if (m_RefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
                return true;
        return false;
    }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Null until the stream's directory has been decoded.
    virtual WebStreamHandler* GetHandler() = 0;
    // Appends bytes; last marks the end of the data.
    virtual void Feed(const void* bytes, size_t length, bool last) = 0;
    // Blocks until every fed byte is decoded, then updates the handler.
    virtual void WaitAndUpdate() = 0;
    virtual void UpdateProgress() = 0;
    virtual float GetProgressOfRequiredLevels() = 0;

    // The state a download feeding the stream polls (any thread). Failed:
    // decoding stopped with an error, whose text GetFailure then gives.
    // Complete: every byte decoded and, when a CRC was asked for, checked.
    virtual bool HasFailed() const = 0;
    virtual bool IsComplete() const = 0;
    virtual std::string GetFailure() const = 0;
    virtual bool HasCacheName() const = 0;
    virtual void SetDecompressionPriority(ThreadPriority priority) = 0;
    // Asks the decoding thread to stop and waits for it.
    virtual void StopAndJoin() = 0;

    // The bundle made from this stream: a stream yields one bundle.
    int GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID; }
    void SetAssetBundleInstanceID(int instanceID) { m_AssetBundleInstanceID = instanceID; }

protected:
    WebStream() = default;
    virtual ~WebStream() = default;

private:
    std::atomic<int> m_RefCount{1};
    int m_AssetBundleInstanceID = 0;
};

struct WebStreamCreateInfo
{
    MemLabelId label = MemLabelId(MemLabelIdentifier::kMemFile);
    VelkaStr cacheName;       // empty: not cached
    Hash128 versionHash;      // all zero: none
    uint32_t expectedCRC = 0; // 0: not checked
    ThreadPriority decompressionPriority = kNormalPriority;
};

// Main thread. Without the loading table's web-stream entries no header
// parses (kInvalid).
int ParseWebStreamHeader(const void* bytes, size_t length);
// Null without them.
WebStream* CreateWebStream(const WebStreamCreateInfo& info);
