#pragma once
// WWW: a download as the clips and movies it feeds see it. Bytes arrive on
// the download's own thread; readers take the partial-data lock around every
// read of them (the pointer is valid only while it is held), while progress,
// done and the remaining time can be asked at any time from any thread.
// Ownership: reference counted; the creator holds the first reference, each
// reader that keeps the download takes one more (Retain) and drops it with
// Release; the last Release deletes it.
// Errors: none of its own; a download that stops early simply never reaches
// progress 1.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class AudioClip;

class WWW
{
public:
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    // The bytes received so far and their count; partial-data lock held.
    virtual const uint8_t* GetPartialData() const = 0;
    virtual size_t GetPartialSize() const = 0;

    // 0 to 1; exactly 1.0 once complete.
    virtual float GetProgress() const = 0;
    virtual bool IsDone() const = 0;
    // Seconds still to wait; 0 once done.
    virtual float GetETA() const = 0;
    virtual const char* GetUrl() const = 0;

    // The clip the download feeds, set by that clip and cleared with null (main thread).
    void SetAudioClip(AudioClip* clip) { m_AudioClip = clip; }
    AudioClip* GetAudioClip() const { return m_AudioClip; }

protected:
    WWW() = default;
    virtual ~WWW() = default;

private:
    std::atomic<int> m_RefCount{1};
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

// Locks a download's partial data for a scope (nothing for null).
class WWWLock
{
public:
    explicit WWWLock(WWW* www) : m_WWW(www)
    {
        if (m_WWW != nullptr)
            m_WWW->LockPartialData();
    }
    ~WWWLock()
    {
        if (m_WWW != nullptr)
            m_WWW->UnlockPartialData();
    }
    WWWLock(const WWWLock&) = delete;
    WWWLock& operator=(const WWWLock&) = delete;

private:
    WWW* m_WWW;
};

// A download whose bytes are handed to it in process: by a test, or by a
// transport that receives them elsewhere. Feed and Finish may be called from
// any one thread while readers read. The expected size (0 when unknown)
// gives the progress; without it the progress stays 0 until Finish. The
// remaining time is the bytes still expected at the rate seen since the
// first byte, by the clock given (seconds; monotonic time when null).
class InProcessWWW final : public WWW
{
public:
    static InProcessWWW* Create(const char* url, size_t expectedSize, double (*clock)() = nullptr);

    void Feed(const void* data, size_t size);
    void Finish();

    void LockPartialData() override { m_Mutex.lock(); }
    void UnlockPartialData() override { m_Mutex.unlock(); }
    const uint8_t* GetPartialData() const override { return m_Bytes.data(); }
    size_t GetPartialSize() const override { return m_Bytes.size(); }
    float GetProgress() const override;
    bool IsDone() const override { return m_Done.load(std::memory_order_acquire); }
    float GetETA() const override;
    const char* GetUrl() const override { return m_Url.c_str(); }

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
