#pragma once
// The body of a web request comes from an upload handler and its response
// goes to a download handler. Both are shared: the managed object holds the
// first reference, a request that uses one holds another, and the last
// Release frees it on whichever thread it happens.
// Threading: the transfer calls Read, ReceiveData and ReceiveContentLength
// on the request's worker, then CompleteContent or OnAbort; the main thread
// reads sizes, progress and the done flag without a lock.
// Errors: a download handler that accepts fewer bytes than offered stops
// the transfer ("Unable to write data").
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Network/WebRequest/HeaderMap.h"
#include "Runtime/Network/WebRequest/WebRequestError.h"

class Texture2D;

class UploadHandler
{
public:
    UploadHandler() = default;
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    virtual void Rewind() = 0;
    // Bytes copied into buffer, 0 at the end, -1 without data (which aborts).
    virtual int32_t Read(void* buffer, size_t itemSize, size_t itemCount) = 0;
    virtual uint32_t GetRemaining() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint32_t GetBytesSent() const = 0;
    virtual float GetProgress() const = 0;

    const WebString& GetContentType() const { return m_ContentType; }
    void SetContentType(std::string_view type) { m_ContentType.assign(type.data(), type.size()); }

    // Through Release only; public for the allocation helpers.
    virtual ~UploadHandler() = default;

private:
    std::atomic<int32_t> m_RefCount{1};
    WebString m_ContentType;
};

// A copy of a byte array.
class UploadHandlerRaw final : public UploadHandler
{
public:
    // Copies the bytes when given and length is not 0.
    static UploadHandlerRaw* Create(const void* bytes, uint32_t length);

    void Rewind() override { m_Position = 0; }
    int32_t Read(void* buffer, size_t itemSize, size_t itemCount) override;
    uint32_t GetRemaining() const override { return m_Position < m_Size ? m_Size - m_Position : 0; }
    const uint8_t* GetData() const override { return m_Data; }
    uint32_t GetBytesSent() const override { return m_Position; }
    float GetProgress() const override { return m_Size == 0 ? 1.0f : float(m_Position) / float(m_Size); }

    UploadHandlerRaw() = default;
    ~UploadHandlerRaw() override;

private:

    uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Position = 0;
};

class DownloadHandler
{
public:
    DownloadHandler() = default;
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // Bytes accepted; fewer than length stops the transfer.
    virtual uint32_t ReceiveData(const void* bytes, uint32_t length) = 0;
    virtual void ReceiveContentLength(uint32_t length) = 0;
    virtual void CompleteContent() = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint32_t GetContentLength() const = 0;
    virtual uint32_t GetDataSize() const = 0;
    virtual float GetProgress() const = 0;
    // Before any transfer: non-zero ends the request at once (1: served).
    virtual WebRequestError PrepareBeforeSend() { return kWebErrorOK; }
    virtual void OnAbort() {}
    // True while the main thread still has data of this handler to deliver.
    virtual bool HasPendingData() const { return false; }
    // Worker: the handler refused the body after taking all of it (a script
    // that stopped, or let go of, the download).
    virtual bool HasStopped() const { return false; }
    // Main thread: the managed object lets go of the handler.
    virtual void OnUnbindScriptingObject() {}

    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    uint32_t GetReceivedBytes() const { return m_ReceivedBytes.load(std::memory_order_relaxed); }

    // Through Release only; public for the allocation helpers.
    virtual ~DownloadHandler() = default;

protected:
    void SetDone() { m_Done.store(true, std::memory_order_release); }
    void AddReceivedBytes(uint32_t n) { m_ReceivedBytes.fetch_add(n, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_Done{false};
    std::atomic<int32_t> m_RefCount{1};
    std::atomic<uint32_t> m_ReceivedBytes{0};
};

// Keeps the body.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    // The most an announced length reserves at once; beyond it the buffer
    // grows as the bytes come, so a server's claim alone allocates little.
    static constexpr uint32_t kMaxReserve = 64u << 20;

    static DownloadHandlerBuffer* Create();

    uint32_t ReceiveData(const void* bytes, uint32_t length) override;
    void ReceiveContentLength(uint32_t length) override;
    void CompleteContent() override { SetDone(); }
    const uint8_t* GetData() const override { return m_Data; }
    uint32_t GetContentLength() const override { return m_Capacity.load(std::memory_order_relaxed); }
    uint32_t GetDataSize() const override { return m_Size.load(std::memory_order_acquire); }
    float GetProgress() const override;

    DownloadHandlerBuffer() = default;
    ~DownloadHandlerBuffer() override;

protected:
    bool Reserve(uint32_t capacity);

private:
    uint8_t* m_Data = nullptr;
    std::atomic<uint32_t> m_Size{0};
    std::atomic<uint32_t> m_Capacity{0};
};

// Keeps the body and decodes it into a texture at the end.
class DownloadHandlerTexture final : public DownloadHandlerBuffer
{
public:
    static DownloadHandlerTexture* Create(bool readable);

    void CompleteContent() override;
    // Null until done, and when the bytes were no PNG or JPEG image.
    Texture2D* GetTexture() const { return m_Texture; }

    explicit DownloadHandlerTexture(bool markNonReadable) : m_MarkNonReadable(markNonReadable) {}
    ~DownloadHandlerTexture() override;

private:

    Texture2D* m_Texture = nullptr;
    bool m_MarkNonReadable;
};
