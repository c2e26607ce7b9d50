/*
 * Holds the texts of a download (error, transport message, response headers) behind one lock, and
 * implements a download that is fed from within the process. Feed appends bytes and publishes
 * their count, Finish or Cancel ends the transfer, and progress and remaining time are worked out
 * from atomics without taking the data mutex.
 */
#include "Runtime/Files/Download/WWW.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <ctime>
#include <limits>
#include <strings.h>

void WWW::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
    // acquire-release order makes the other holders' writes visible before the delete.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

std::string WWW::GetError() const
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    // An error set through SetError hides the transport's message; GetErrorText gives the former
    // alone. Copies are returned because another thread may change the strings once the lock is
    // released.
    if (!m_Error.empty())
        return m_Error;
    return m_TransportMessage;
}

void WWW::SetError(const std::string& error)
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    m_Error = error;
}

void WWW::SetTransportMessage(const std::string& message)
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    // Read up to its zero, as the transport's buffer holds it.
    m_TransportMessage.assign(message.c_str());
}

std::string WWW::GetTransportMessage() const
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    return m_TransportMessage;
}

std::string WWW::GetErrorText() const
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    return m_Error;
}

std::string WWW::GetResponseHeaders() const
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    return m_ResponseHeaders;
}

void WWW::AppendResponseHeaderLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    m_ResponseHeaders += line;
    m_ResponseHeaders += "\r\n";
}

size_t WWW::GetResponseHeadersSize() const
{
    std::lock_guard<std::mutex> lock(m_TextLock);
    return m_ResponseHeaders.size();
}

bool WWW::CheckReadable() const
{
    // Tested before completion, because a cancelled download is done as well and must still be
    // refused.
    const std::string error = GetError();
    if (!error.empty())
    {
        ErrorString(("You are trying to load data from a www stream which had the following error when downloading.\n" + error).c_str());
        return false;
    }
    if (IsDone() || strncasecmp(GetUrl(), "file://", 7) == 0)
        return true;
    ErrorString("You are trying to load data from a www stream which has not completed the download yet.\nYou need to "
                "yield the download or wait until isDone returns true.");
    return false;
}

InProcessWWW* InProcessWWW::Create(const char* url, size_t expectedSize, double (*clock)())
{
    return new InProcessWWW(url, expectedSize, clock);
}

InProcessWWW::InProcessWWW(const char* url, size_t expectedSize, double (*clock)())
    : m_Url(url != nullptr ? url : ""), m_ExpectedSize(expectedSize), m_Clock(clock)
{
}

double InProcessWWW::Now() const
{
    // A replacement clock must count seconds from zero or above: a negative first-byte time reads
    // as not set.
    if (m_Clock != nullptr)
        return m_Clock();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void InProcessWWW::Feed(const void* data, size_t size)
{
    if (size == 0 || IsDone())
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    double unset = -1.0;
    // The exchange succeeds only while the field holds -1, so later calls keep the time of the
    // first bytes.
    m_FirstByteTime.compare_exchange_strong(unset, Now());
    // Stored last with release: a reader that sees the new count also sees the first-byte time.
    m_Received.store(m_Bytes.size(), std::memory_order_release);
}

void InProcessWWW::Finish()
{
    // Waits for a Feed that is still appending before done is published.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Done.store(true, std::memory_order_release);
}

void InProcessWWW::Cancel()
{
    // The error goes in before done, so whoever sees the download finished also finds the reason.
    SetError("WWW request was cancelled");
    Finish();
}

float InProcessWWW::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    if (m_ExpectedSize == 0)
        return 0.0f;
    const size_t received = m_Received.load(std::memory_order_acquire);
    // Short of complete even when more than announced arrived: only Finish says so.
    const float progress = float(double(received) / double(m_ExpectedSize));
    // With 1000 bytes expected, 250 received give 0.25 and 1200 give 0.999999.
    return progress < 0.999999f ? progress : 0.999999f;
}

double InProcessWWW::GetTimeRemaining() const
{
    if (IsDone())
        return 0.0;
    const size_t received = m_Received.load(std::memory_order_acquire);
    const double first = m_FirstByteTime.load(std::memory_order_acquire);
    const double elapsed = first < 0.0 ? 0.0 : Now() - first;
    if (m_ExpectedSize == 0 || received == 0 || elapsed <= 0.0)
        return std::numeric_limits<double>::infinity(); // nothing to estimate from yet
    // The comparison keeps the unsigned subtraction from wrapping when more than expected has
    // arrived.
    const double remaining = received >= m_ExpectedSize ? 0.0 : double(m_ExpectedSize - received);
    // Assumes the average rate so far: 250 of 1000 bytes in 2 seconds leave 750 * 2 / 250 = 6
    // seconds.
    return remaining * elapsed / double(received);
}
