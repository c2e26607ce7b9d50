/*
 * Runs one HTTP transfer at a time on a WWW object and turns its header text and error text into a
 * status, a result and a header map. Send starts the transfer; the owner then calls Poll until it
 * has ended, and Poll detaches the WWW object, stores the parsed response and tells the listener
 * last. A WWW object that succeeded is parked in m_Ended, so that nobody waits for its thread,
 * until a later Send, Reset or success releases it.
 */
#include "Runtime/Network/Cloud/CloudWebRequest.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "Runtime/Files/Download/WWW.h"

namespace
{
// Changes ASCII letters only, whatever the locale, so the keys the parser stores and the fallback
// lookup in GetResponseHeader agree.
std::string UpperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// The integer a text begins with, as atoi reads it; 0 when it begins with none.
int LeadingInteger(const std::string& text) { return std::atoi(text.c_str()); }
} // namespace

CloudResponse ParseCloudResponse(const std::string& headerText, const std::string& error, bool hasError)
{
    CloudResponse response;
    bool sawHeader = false;
    size_t start = 0;
    while (start <= headerText.size())
    {
        size_t end = headerText.find('\n', start);
        if (end == std::string::npos)
            end = headerText.size();
        const std::string line = headerText.substr(start, end - start);
        start = end + 1;
        // Status lines count only until a header has been stored. "HTTP/1.1 404 Not Found" leaves
        // "404 Not Found" after the first space, which reads as 404.
        if (!sawHeader && line.compare(0, 4, "HTTP") == 0)
        {
            const size_t space = line.find(' ');
            if (space != std::string::npos)
            {
                size_t word = line.find_first_not_of(' ', space);
                if (word != std::string::npos)
                    response.code = LeadingInteger(line.substr(word));
            }
            continue;
        }
        const size_t colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 2);
        if (!value.empty() && value.back() == '\r')
            value.pop_back();
        response.headers[UpperCase(line.substr(0, colon))] = value;
        sawHeader = true;
    }
    // An error replaces the status line's code: "404 Not Found" gives 404, and a text that begins
    // with no number gives 0, which is a failure.
    if (hasError)
        response.code = LeadingInteger(error);
    else if (response.code == 0)
        response.code = 200;
    response.result = response.code == 200 ? CloudWebRequest::kResultSuccess : CloudWebRequest::kResultFailure;
    return response;
}

CloudWebRequest::~CloudWebRequest() { Reset(); }

void CloudWebRequest::Reset()
{
    m_Response = CloudResponse();
    if (m_WWW != nullptr)
    {
        m_WWW->Release();
        m_WWW = nullptr;
    }
    if (m_Ended != nullptr)
    {
        m_Ended->Release();
        m_Ended = nullptr;
    }
}

bool CloudWebRequest::Send()
{
    // The request that ended last goes once the next one runs: its thread
    // has exited by then, so nobody waits for it.
    WWW* ended = std::exchange(m_Ended, nullptr);
    // m_Ended was taken out above, so this releases only a transfer that is still attached.
    Reset();
    WWWHeaders headers(m_RequestHeaders.begin(), m_RequestHeaders.end());
    m_WWW = WWW::Create(m_Url.c_str(), m_Body, m_Body != nullptr ? int(m_BodySize) : -1, headers, false, false, Hash128(), 0);
    if (m_WWW != nullptr && m_EndFunction != nullptr)
        m_WWW->NotifyWhenTransferEnds(m_EndFunction, m_EndUserData);
    if (ended != nullptr)
        ended->Release();
    return m_WWW != nullptr;
}

bool CloudWebRequest::IsDone() const { return m_WWW != nullptr && m_WWW->IsDone(); }

void CloudWebRequest::Poll(bool leaveFailures)
{
    if (m_Listener == nullptr || m_WWW == nullptr)
        return;
    const std::string error = m_WWW->GetError();
    if (!m_WWW->IsDone() && error.empty())
        return;
    CloudResponse response = ParseCloudResponse(m_WWW->GetResponseHeaders(), error, !error.empty());
    // m_WWW stays attached, so a later Poll without the flag still reports this failure.
    if (leaveFailures && response.result != kResultSuccess)
        return;
    m_Response = std::move(response);
    WWW* www = m_WWW;
    // Detached before the listener is called: a listener that sends again from its callback would
    // otherwise have this object released twice.
    m_WWW = nullptr;
    if (m_Response.result == kResultSuccess)
    {
        // Done without an error: the bytes are whole and the thread is
        // about to exit, so it is released later rather than waited for.
        {
            // The inner block ends the lock before OnSuccess, which may send again and so release
            // this object.
            WWWLock lock(www);
            const size_t size = www->PeekSize();
            if (size > 0)
                m_Listener->Write(www->PeekData(), size);
        }
        if (m_Ended != nullptr)
            m_Ended->Release();
        m_Ended = www;
        m_Listener->OnSuccess();
    }
    else
    {
        // A failure may end before the transfer: releasing stops it.
        www->Release();
        m_Listener->OnFailure();
    }
}

const std::string* CloudWebRequest::GetRequestHeader(const std::string& name) const
{
    const auto found = m_RequestHeaders.find(name);
    return found != m_RequestHeaders.end() ? &found->second : nullptr;
}

const std::string* CloudWebRequest::GetResponseHeader(const std::string& name) const
{
    auto found = m_Response.headers.find(name);
    if (found == m_Response.headers.end())
        found = m_Response.headers.find(UpperCase(name));
    return found != m_Response.headers.end() ? &found->second : nullptr;
}
