#pragma once
// One HTTP request of the cloud services over the engine's WWW download:
// the event posts and the file downloads. The body is not copied: its owner
// keeps it alive while the request runs. TLS is verified as every WWW
// request verifies it.
// Threading: send and poll on the scheduler's worker or the main thread;
// never two threads at once (the owner orders them).
// Errors: a failed transfer or any status but 200 is a failure; nothing is
// logged.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class WWW;

class CloudWebRequestListener
{
public:
    virtual ~CloudWebRequestListener() = default;
    virtual size_t Write(const void* bytes, size_t size) = 0;
    virtual void OnSuccess() = 0;
    virtual void OnFailure() = 0;
};

struct CloudResponse
{
    int code = 0;
    int result = 0;                             // 0 none, 1 success, 2 failure
    std::map<std::string, std::string> headers; // names upper-cased
};

// The status from the first "HTTP" line, the ": " headers, and the error
// text's leading integer; a code still 0 without an error is 200.
CloudResponse ParseCloudResponse(const std::string& headerText, const std::string& error, bool hasError);

class CloudWebRequest
{
public:
    enum Result
    {
        kResultNone = 0,
        kResultSuccess = 1,
        kResultFailure = 2,
    };

    CloudWebRequest() = default;
    ~CloudWebRequest();
    CloudWebRequest(const CloudWebRequest&) = delete;
    CloudWebRequest& operator=(const CloudWebRequest&) = delete;

    void SetUrl(const std::string& url) { m_Url = url; }
    const std::string& GetUrl() const { return m_Url; }
    void SetBody(const void* bytes, size_t size)
    {
        m_Body = bytes;
        m_BodySize = size;
    }
    void SetListener(CloudWebRequestListener* listener) { m_Listener = listener; }
    // Called on the transfer's thread as each later transfer ends (see
    // WWW::NotifyWhenTransferEnds); the owner then polls where it likes.
    void SetEndNotification(void (*function)(void* userData), void* userData)
    {
        m_EndFunction = function;
        m_EndUserData = userData;
    }
    void Reset();
    // Resets, then starts the transfer; false when no request was made.
    bool Send();
    bool SendAgain() { return Send(); }
    bool IsDone() const;
    // Once the transfer ended, parses it and tells the listener. A poll
    // that leaves failures does nothing unless the transfer succeeded.
    void Poll(bool leaveFailures = false);

    int GetResponseCode() const { return m_Response.code; }
    int GetResult() const { return m_Response.result; }
    bool IsRunning() const { return m_WWW != nullptr; }

    void SetRequestHeader(const std::string& name, const std::string& value) { m_RequestHeaders[name] = value; }
    const std::string* GetRequestHeader(const std::string& name) const;
    // As written, then upper-cased.
    const std::string* GetResponseHeader(const std::string& name) const;
    std::map<std::string, std::string>& RequestHeaders() { return m_RequestHeaders; }
    const std::map<std::string, std::string>& ResponseHeaders() const { return m_Response.headers; }

private:
    std::string m_Url;
    const void* m_Body = nullptr;
    size_t m_BodySize = 0;
    CloudWebRequestListener* m_Listener = nullptr;
    void (*m_EndFunction)(void* userData) = nullptr;
    void* m_EndUserData = nullptr;
    WWW* m_WWW = nullptr;
    // The last request that succeeded, released at the next send or reset.
    WWW* m_Ended = nullptr;
    CloudResponse m_Response;
    std::map<std::string, std::string> m_RequestHeaders;
};
