// The options a transfer sets on libcurl, recorded through the transport's
// function table instead of libcurl's.
#include <gtest/gtest.h>

#include <algorithm>
#include <curl/curl.h>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Network/WebRequest/CurlTransport.h"
#include "Runtime/Network/WebRequest/WebRequestHandlers.h"

namespace
{
// Records each libcurl call that CurlTransport makes as a line of text and compares the lines with
// the expected ones, so no network is needed. The fixture installs a table of recording functions
// in place of libcurl's; they append to this one global list, which has to be cleared before each
// transfer that is compared. The first tests run Perform and look at the options, their order and
// the error it returns. The later ones skip Perform: they prepare a transport with BeginForTests
// and call its static callbacks the way libcurl would.
std::vector<std::string> g_Calls;

std::string OptionName(int option)
{
    static const std::map<int, const char*> kNames = {
        {CURLOPT_URL, "URL"},
        {CURLOPT_NOPROGRESS, "NOPROGRESS"},
        {CURLOPT_XFERINFODATA, "XFERINFODATA"},
        {CURLOPT_XFERINFOFUNCTION, "XFERINFOFUNCTION"},
        {CURLOPT_WRITEDATA, "WRITEDATA"},
        {CURLOPT_WRITEFUNCTION, "WRITEFUNCTION"},
        {CURLOPT_ACCEPT_ENCODING, "ACCEPT_ENCODING"},
        {CURLOPT_FOLLOWLOCATION, "FOLLOWLOCATION"},
        {CURLOPT_SSL_VERIFYPEER, "SSL_VERIFYPEER"},
        {CURLOPT_NOSIGNAL, "NOSIGNAL"},
        {CURLOPT_USERAGENT, "USERAGENT"},
        {CURLOPT_HEADERFUNCTION, "HEADERFUNCTION"},
        {CURLOPT_HEADERDATA, "HEADERDATA"},
        {CURLOPT_TIMEOUT, "TIMEOUT"},
        {CURLOPT_PROXY, "PROXY"},
        {CURLOPT_HTTPGET, "HTTPGET"},
        {CURLOPT_POST, "POST"},
        {CURLOPT_POSTFIELDS, "POSTFIELDS"},
        {CURLOPT_POSTFIELDSIZE, "POSTFIELDSIZE"},
        {CURLOPT_READFUNCTION, "READFUNCTION"},
        {CURLOPT_READDATA, "READDATA"},
        {CURLOPT_NOBODY, "NOBODY"},
        {CURLOPT_CUSTOMREQUEST, "CUSTOMREQUEST"},
        {CURLOPT_UPLOAD, "UPLOAD"},
        {CURLOPT_INFILESIZE_LARGE, "INFILESIZE"},
        {CURLOPT_HTTPHEADER, "HTTPHEADER"},
    };
    auto found = kNames.find(option);
    // An option missing from the table is still recorded, by number, so a newly set option makes
    // the list comparison fail instead of passing unseen.
    return found != kNames.end() ? found->second : "option " + std::to_string(option);
}

// Options whose values are pointers the test cannot name are recorded bare.
bool ShowsString(int option)
{
    // Values of these options are read as C strings by SetPointer, so they must be terminated and
    // not null. Add an option here only if that holds for it.
    return option == CURLOPT_URL || option == CURLOPT_ACCEPT_ENCODING || option == CURLOPT_USERAGENT || option == CURLOPT_PROXY ||
           option == CURLOPT_CUSTOMREQUEST;
}

// Only its address matters: Init needs some non-null handle, and the recorders never look behind
// it. Being static it needs no freeing, so Cleanup is empty.
int g_Handle = 0;
CURL* Init() { return &g_Handle; }
void Cleanup(CURL*) {}
int SetLong(CURL*, int option, long value)
{
    // The result 0 is CURLE_OK, so the transport takes each option as accepted and goes on.
    g_Calls.push_back(OptionName(option) + "=" + std::to_string(value));
    return 0;
}
int SetPointer(CURL*, int option, const void* value)
{
    // For the post fields only null or not null is recorded. Null matters because libcurl then
    // takes the body from the read callback.
    if (ShowsString(option))
        g_Calls.push_back(OptionName(option) + "=" + static_cast<const char*>(value));
    else if (option == CURLOPT_POSTFIELDS)
        g_Calls.push_back(OptionName(option) + (value == nullptr ? "=null" : "=data"));
    else
        g_Calls.push_back(OptionName(option));
    return 0;
}
int SetFunction(CURL*, int option, void (*)())
{
    g_Calls.push_back(OptionName(option));
    return 0;
}
int SetOffset(CURL*, int option, int64_t value)
{
    g_Calls.push_back(OptionName(option) + "=" + std::to_string(value));
    return 0;
}
int Perform(CURL*)
{
    // Marks where the transfer would start. Nothing is sent and no callback runs, so a list
    // without this line means the transport gave up earlier.
    g_Calls.push_back("perform");
    return 0;
}
int GetInfo(CURL*, int, long* value)
{
    *value = 200;
    return 0;
}
// The list is a vector of lines behind the pointer.
curl_slist* Append(curl_slist* list, const char* line)
{
    auto* lines = reinterpret_cast<std::vector<std::string>*>(list);
    // A null list starts a new one, as with curl_slist_append. Later calls return the same
    // pointer, and the vector lives until FreeAll gets it.
    if (lines == nullptr)
        lines = new std::vector<std::string>;
    lines->push_back(line);
    g_Calls.push_back(std::string("header ") + line);
    return reinterpret_cast<curl_slist*>(lines);
}
void FreeAll(curl_slist* list) { delete reinterpret_cast<std::vector<std::string>*>(list); }
int GlobalInit(long) { return 0; }
void GlobalCleanup() {}

// The entries are matched by position, so they must keep the order of the members of
// CurlFunctions.
constexpr CurlFunctions kRecording = {&Init,    &Cleanup, &SetLong, &SetPointer, &SetFunction, &SetOffset,
                                      &Perform, &GetInfo, &Append,  &FreeAll,    &GlobalInit,  &GlobalCleanup};

class WebRequestOptions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCurlFunctionsForTests(&kRecording);
        // The list is global and would otherwise still hold the lines of the test before.
        g_Calls.clear();
    }
    void TearDown() override { SetCurlFunctionsForTests(nullptr); }

    static std::vector<std::string> Common(const std::string& url)
    {
        // The order is compared too. NOPROGRESS=0 is required for libcurl to call the progress
        // function, which carries the abort; NOSIGNAL=1 keeps it from using signals, which matters
        // in a program with threads.
        return {"URL=" + url,
                "NOPROGRESS=0",
                "XFERINFODATA",
                "XFERINFOFUNCTION",
                "WRITEDATA",
                "WRITEFUNCTION",
                "ACCEPT_ENCODING=identity",
                "FOLLOWLOCATION=0",
                "SSL_VERIFYPEER=1",
                "NOSIGNAL=1",
                std::string("USERAGENT=") + CurlTransport::kUserAgent,
                "HEADERFUNCTION",
                "HEADERDATA"};
    }
};

TEST_F(WebRequestOptions, EachMethodSetsItsOptionsAndHeaderLinesInOrder)
{
    const char kBody[] = "twenty bytes of body";
    const struct
    {
        const char* name;
        // As the rows show, 0 is GET, 1 POST, 2 PUT, 3 HEAD and 4 a custom verb; 7 stands for a
        // number outside that range.
        int method;
        const char* verb;
        // Only the POST rows turn this into a Transfer-Encoding line; PUT and the custom verb give
        // the size through INFILESIZE instead.
        bool chunked;
        // An "Expect:" line without a value makes libcurl leave that header out. The rows expect
        // it when this is false and also whenever there is no upload handler, so only a request
        // with a body keeps the 100-Continue handshake.
        bool useContinue;
        bool withUpload;
        std::vector<std::string> tail; // after the common options and the proxy
        // The two rows with 36 have an empty tail: the transport stops after the proxy, adding no
        // header line and never performing.
        WebRequestError error;
    } kRows[] = {
        {"GET", 0, "", true, true, false, {"HTTPGET=1", "header Expect:", "header X-A: 1", "HTTPHEADER", "perform"}, 0},
        {"HEAD", 3, "", true, true, false, {"NOBODY=1", "header Expect:", "header X-A: 1", "HTTPHEADER", "perform"}, 0},
        {"POST chunked with continue",
         1,
         "",
         true,
         true,
         true,
         {"POST=1", "POSTFIELDS=null", "header Transfer-Encoding: chunked", "READFUNCTION", "READDATA", "POSTFIELDSIZE=20", "header X-A: 1",
          "HTTPHEADER", "perform"},
         0},
        {"POST identity without continue",
         1,
         "",
         false,
         false,
         true,
         {"POST=1", "POSTFIELDS=null", "header Transfer-Encoding: identity", "READFUNCTION", "READDATA", "POSTFIELDSIZE=20",
          "header Expect:", "header X-A: 1", "HTTPHEADER", "perform"},
         0},
        {"POST without a body",
         1,
         "",
         true,
         true,
         false,
         {"POST=1", "POSTFIELDS=null", "header Transfer-Encoding: chunked", "POSTFIELDSIZE=0", "header Expect:", "header X-A: 1",
          "HTTPHEADER", "perform"},
         0},
        {"PUT",
         2,
         "",
         true,
         true,
         true,
         {"UPLOAD=1", "READFUNCTION", "READDATA", "INFILESIZE=20", "header X-A: 1", "HTTPHEADER", "perform"},
         0},
        {"custom without a body",
         4,
         "PATCH",
         true,
         true,
         false,
         {"CUSTOMREQUEST=PATCH", "UPLOAD=1", "READFUNCTION", "READDATA", "INFILESIZE=0", "header Expect:", "header X-A: 1", "HTTPHEADER",
          "perform"},
         0},
        {"custom with an empty verb", 4, "", true, true, false, {}, 36},
        {"unknown method", 7, "", true, true, false, {}, 36},
    };
    for (const auto& row : kRows)
    {
        g_Calls.clear();
        CurlTransport transport;
        HeaderMap headers;
        headers.Set("X-A", "1");
        HttpResponse response;
        // Length 20 leaves out the array's terminator. The test keeps its own reference and
        // releases it after the comparison.
        UploadHandlerRaw* upload = row.withUpload ? UploadHandlerRaw::Create(kBody, 20) : nullptr;
        EXPECT_EQ(transport.Perform("http://host/path", 0, row.method, row.verb, row.chunked, row.useContinue, headers, upload, nullptr,
                                    response),
                  row.error)
            << row.name;
        std::vector<std::string> expected = Common("http://host/path");
        // An empty proxy string tells libcurl to use none, even if the environment names one. No
        // TIMEOUT line comes before it because the rows pass 0 milliseconds.
        expected.push_back("PROXY=");
        expected.insert(expected.end(), row.tail.begin(), row.tail.end());
        EXPECT_EQ(g_Calls, expected) << row.name;
        if (upload != nullptr)
            upload->Release();
    }
}

TEST_F(WebRequestOptions, TimeOutsUnderASecondBecomeOneAndLongerOnesWholeSeconds)
{
    // Zero sets no limit at all, which the null line stands for. Otherwise whole seconds are kept
    // but never fewer than one: 999 gives 1, and 2500 gives 2, not 3. A plain division would turn
    // 999 into 0, which libcurl takes as no timeout.
    const std::pair<uint32_t, const char*> kRows[] = {
        {0, nullptr}, {1, "TIMEOUT=1"}, {999, "TIMEOUT=1"}, {1000, "TIMEOUT=1"}, {2500, "TIMEOUT=2"}};
    for (const auto& [ms, line] : kRows)
    {
        g_Calls.clear();
        CurlTransport transport;
        HttpResponse response;
        transport.Perform("http://h/", ms, 0, "", true, true, HeaderMap(), nullptr, nullptr, response);
        // Searches by prefix, so a TIMEOUT with any value counts, including one set for the row
        // that expects none.
        const bool has =
            std::find_if(g_Calls.begin(), g_Calls.end(), [](const std::string& c) { return c.rfind("TIMEOUT", 0) == 0; }) != g_Calls.end();
        EXPECT_EQ(has, line != nullptr) << ms;
        if (line != nullptr)
        {
            EXPECT_NE(std::find(g_Calls.begin(), g_Calls.end(), line), g_Calls.end()) << ms;
        }
    }
}

// An abort that comes before Perform must still count: Perform returns the aborted error without
// touching a single option.
TEST_F(WebRequestOptions, AnAbortedTransportSetsNothing)
{
    CurlTransport transport;
    transport.Abort();
    HttpResponse response;
    EXPECT_EQ(transport.Perform("http://h/", 0, 0, "", true, true, HeaderMap(), nullptr, nullptr, response), kWebErrorAborted);
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(WebRequestOptions, CallbacksFeedTheHandlersAndHonourTheAbort)
{
    CurlTransport transport;
    HttpResponse response;
    UploadHandlerRaw* upload = UploadHandlerRaw::Create("abc", 3);
    DownloadHandlerBuffer* download = DownloadHandlerBuffer::Create();
    transport.BeginForTests(&response, upload, download);
    char buffer[8];
    // Three bytes fit the buffer of eight, so one call delivers all of them; the 0 from the next
    // call is how libcurl learns that the upload has ended.
    EXPECT_EQ(CurlTransport::ReadCallback(buffer, 1, 8, &transport), 3u);
    EXPECT_EQ(CurlTransport::ReadCallback(buffer, 1, 8, &transport), 0u);
    char body[] = "body";
    EXPECT_EQ(CurlTransport::WriteCallback(body, 1, 4, &transport), 4u);
    char header[] = "Content-Length: 12\r\n";
    // The callback must return the full length, here 20 bytes without the terminator, or libcurl
    // fails the transfer. The announced 12 reaches the download handler although only 4 body bytes
    // were written.
    EXPECT_EQ(CurlTransport::HeaderCallback(header, 1, sizeof(header) - 1, &transport), sizeof(header) - 1);
    EXPECT_EQ(download->GetContentLength(), 12u);
    EXPECT_EQ(CurlTransport::ProgressCallback(&transport, 0, 0, 0, 0), 0);
    transport.Abort();
    // A result other than zero makes libcurl stop. After the abort the write callback takes 0 of 4
    // bytes and the read callback returns the abort code, so whichever runs next ends the
    // transfer.
    EXPECT_EQ(CurlTransport::ProgressCallback(&transport, 0, 0, 0, 0), 1);
    EXPECT_EQ(CurlTransport::WriteCallback(body, 1, 4, &transport), 0u);
    EXPECT_EQ(CurlTransport::ReadCallback(buffer, 1, 8, &transport), size_t(CURL_READFUNC_ABORT));
    // Still the first four bytes: the write refused after the abort added nothing.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(download->GetData()), download->GetDataSize()), "body");
    upload->Release();
    download->Release();

    CurlTransport bare;
    bare.BeginForTests(&response, nullptr, nullptr);
    EXPECT_EQ(CurlTransport::ReadCallback(buffer, 1, 8, &bare), size_t(CURL_READFUNC_ABORT)) << "no upload handler";
    EXPECT_EQ(CurlTransport::WriteCallback(body, 1, 4, &bare), 4u) << "no download handler takes everything";
}

TEST_F(WebRequestOptions, ResponseHeadersBeyondTheirBoundAreRefused)
{
    CurlTransport transport;
    HttpResponse response;
    transport.BeginForTests(&response, nullptr, nullptr);
    size_t accepted = 0;
    for (size_t i = 0; i < kMaxResponseHeaderCount + 10; ++i)
    {
        // Each name is different, so no line replaces an earlier one in the map. The last ten
        // exceed the bound, and their returned count differs from the line's length.
        std::string line = "X-" + std::to_string(i) + ": v\r\n";
        if (CurlTransport::HeaderCallback(line.data(), 1, line.size(), &transport) == line.size())
            ++accepted;
    }
    EXPECT_EQ(accepted, kMaxResponseHeaderCount);
    EXPECT_EQ(response.Headers().Size(), kMaxResponseHeaderCount);

    CurlTransport big;
    HttpResponse bigResponse;
    big.BeginForTests(&bigResponse, nullptr, nullptr);
    // A fresh transport, so the number of headers plays no part: this one line is longer than the
    // byte bound by its name and line end, and is refused with 0.
    std::string line = "X-Big: " + std::string(kMaxResponseHeaderBytes, 'v') + "\r\n";
    EXPECT_EQ(CurlTransport::HeaderCallback(line.data(), 1, line.size(), &big), 0u);
}
} // namespace
