#pragma once
// WWW: one download request as the engine polls it. Bytes arrive on the
// transport's own thread; readers take the buffer lock (LockBuffer, or
// WWWLock for a scope) around every read of PeekData/PeekSize (the pointer
// is valid only while it is held), while progress, done, the error and the
// remaining time can be asked at any time from any thread.
// Ownership: reference counted; the creator holds the first reference, each
// holder that keeps the request takes one more (Retain) and drops it with
// Release; the last Release deletes it through the virtual destructor, on
// whatever thread it runs.
// Errors: reported through GetError and the two messages of CheckReadable,
// never thrown.
// The transport (WWWCurl, library VelkaNetwork) implements the
// operations and defines Create and CallWhenDone.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Hash128.h"

class AudioClip;
class Object;
class WebStream;

// Header names are ordered case-sensitively: "Content-Length" and
// "content-length" are two keys.
using WWWHeaders = std::map<std::string, std::string>;

class WWW
{
public:
    // What GetKind answers.
    enum Kind : int
    {
        kKindDownload = 0,
        kKindCached = 2,
    };

    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    // A started request (or one that already holds its creation error) with
    // one reference. An "http…" URL (case-sensitive) carries
    // "X-Velka-Version" in a copy of the headers; postLength −1 without data
    // is a GET. The flag is not used by this transport.
    static WWW* Create(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool unused, bool cached,
                       const Hash128& versionHash, uint32_t crc);

    // Calls function(target, userData) on the main thread in the first
    // frame pass, not before the next frame, that finds the request done,
    // then cancels itself. Cancelling (CancelCallWhenDone, the target's
    // destruction, a cleared call manager) releases the request it retained
    // and calls cleanup(userData) when given. Without a delayed-call manager
    // only the cleanup runs. Main thread.
    static void CallWhenDone(WWW* www, void (*function)(Object* target, void* userData), Object* target, void* userData,
                             void (*cleanup)(void* userData));
    // Cancels the target's waits whose userData the predicate accepts (every
    // wait for a null predicate).
    static void CancelCallWhenDone(Object* target, bool (*predicate)(void* userData, void* context), void* context);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Waits for the transfer, then the received bytes.
    virtual const uint8_t* GetData() = 0;
    // The bytes now, without waiting; buffer lock held.
    virtual const uint8_t* PeekData() const = 0;
    virtual size_t GetSize() = 0;
    virtual size_t PeekSize() const = 0;
    // Seconds still to wait: +inf before the first estimate, 0 once done.
    virtual double GetTimeRemaining() const = 0;
    virtual void LockBuffer() = 0;
    virtual void UnlockBuffer() = 0;
    virtual void Cancel() = 0;
    virtual bool IsDone() const { return IsThreadFinished(); }
    // 0 to 1; exactly 1 once complete.
    virtual float GetProgress() const = 0;
    virtual float GetUploadProgress() const = 0;
    // The error text, else the transport's own message, else empty.
    virtual std::string GetError() const;
    virtual void SetError(const std::string& error);
    virtual const char* GetUrl() const = 0;
    virtual std::string GetResponseHeaders() const;
    // Whether the bytes may be read now; logs why not.
    virtual bool CheckReadable() const;
    virtual void WaitUntilDone() = 0;
    // 1: the data may be handed out; callers refuse any other value.
    virtual int GetAccessPolicy() const { return 1; }
    virtual int GetKind() const = 0;
    virtual WebStream* GetWebStream() const { return nullptr; }
    virtual bool IsCached() const { return m_Cached; }
    virtual ThreadPriority GetThreadPriority() const { return m_ThreadPriority; }
    virtual void SetThreadPriority(ThreadPriority priority) { m_ThreadPriority = priority; }
    // An object other parts keep with the request; never dereferenced here.
    virtual void* GetAttachedObject() const { return m_AttachedObject; }
    virtual void SetAttachedObject(void* object) { m_AttachedObject = object; }
    virtual bool IsThreadFinished() const = 0;
    // Has function(userData) called once as the transfer ends, on the
    // transport's thread (at once on the caller's when it has ended
    // already), so that a waiter needs no polling; IsDone may still answer
    // false for a moment after it. The function must be short and must not
    // release the request. False when the transport cannot tell: then poll.
    virtual bool NotifyWhenTransferEnds(void (*function)(void* userData), void* userData)
    {
        (void)function;
        (void)userData;
        return false;
    }

    // The clip the download feeds, set by that clip and cleared with null (main thread).
    void SetAudioClip(AudioClip* clip) { m_AudioClip = clip; }
    AudioClip* GetAudioClip() const { return m_AudioClip; }

protected:
    WWW() = default;
    WWW(bool cached, const Hash128& versionHash, uint32_t crc) : m_Cached(cached), m_VersionHash(versionHash), m_CRC(crc) {}
    virtual ~WWW() = default;

    // The transport's own message of a failed transfer (empty for none).
    void SetTransportMessage(const std::string& message);
    std::string GetTransportMessage() const;
    // The text SetError gave (empty for none).
    std::string GetErrorText() const;
    void AppendResponseHeaderLine(const std::string& line);
    size_t GetResponseHeadersSize() const;

    bool m_Cached = false;
    Hash128 m_VersionHash;
    uint32_t m_CRC = 0;

private:
    std::atomic<int> m_RefCount{1};
    // The texts apart from the buffer lock, so a reader holding the buffer may ask for them.
    mutable std::mutex m_TextLock;
    std::string m_Error;
    std::string m_TransportMessage;
    std::string m_ResponseHeaders;
    ThreadPriority m_ThreadPriority = kNormalPriority;
    void* m_AttachedObject = nullptr;
    AudioClip* m_AudioClip = nullptr;
};

// Holds one reference for its scope or until moved from.
class WWWRef
{
public:
    WWWRef() = default;
    explicit WWWRef(WWW* www) : m_WWW(www)
    {
        if (m_WWW != nullptr)
            m_WWW->Retain();
    }
    WWWRef(const WWWRef& other) : WWWRef(other.m_WWW) {}
    WWWRef& operator=(const WWWRef& other)
    {
        WWWRef copy(other);
        std::swap(m_WWW, copy.m_WWW);
        return *this;
    }
    ~WWWRef() { Reset(); }
    void Reset()
    {
        if (m_WWW != nullptr)
            m_WWW->Release();
        m_WWW = nullptr;
    }
    WWW* Get() const { return m_WWW; }
    WWW* operator->() const { return m_WWW; }
    explicit operator bool() const { return m_WWW != nullptr; }

private:
    WWW* m_WWW = nullptr;
};

// Holds a request's buffer lock for a scope (nothing for null).
class WWWLock
{
public:
    explicit WWWLock(WWW* www) : m_WWW(www)
    {
        if (m_WWW != nullptr)
            m_WWW->LockBuffer();
    }
    ~WWWLock()
    {
        if (m_WWW != nullptr)
            m_WWW->UnlockBuffer();
    }
    WWWLock(const WWWLock&) = delete;
    WWWLock& operator=(const WWWLock&) = delete;

private:
    WWW* m_WWW;
};

// A test double of a request whose bytes the test hands over. Feed and
// Finish may be called from any one thread while readers read. The
// expected size (0 when unknown) gives the progress; without it the
// progress stays 0 until Finish. The remaining time is the bytes still
// expected at the rate seen since the first byte, by the clock given
// (seconds; monotonic time when null). Cancel sets the error and finishes.
class InProcessWWW final : public WWW
{
public:
    static InProcessWWW* Create(const char* url, size_t expectedSize, double (*clock)() = nullptr);

    void Feed(const void* data, size_t size);
    void Finish();

    const uint8_t* GetData() override { return m_Bytes.data(); }
    const uint8_t* PeekData() const override { return m_Bytes.data(); }
    size_t GetSize() override { return PeekSize(); }
    size_t PeekSize() const override { return m_Received.load(std::memory_order_acquire); }
    double GetTimeRemaining() const override;
    void LockBuffer() override { m_Mutex.lock(); }
    void UnlockBuffer() override { m_Mutex.unlock(); }
    void Cancel() override;
    float GetProgress() const override;
    float GetUploadProgress() const override { return IsDone() ? 1.0f : 0.0f; }
    const char* GetUrl() const override { return m_Url.c_str(); }
    // A double has nothing to wait for: it is done when the test says so.
    void WaitUntilDone() override {}
    int GetKind() const override { return kKindDownload; }
    bool IsThreadFinished() const override { return m_Done.load(std::memory_order_acquire); }

private:
    InProcessWWW(const char* url, size_t expectedSize, double (*clock)());
    double Now() const;

    std::string m_Url;
    size_t m_ExpectedSize;
    double (*m_Clock)();
    std::mutex m_Mutex;
    std::vector<uint8_t> m_Bytes;
    std::atomic<size_t> m_Received{0};
    std::atomic<bool> m_Done{false};
    std::atomic<double> m_FirstByteTime{-1.0};
};
