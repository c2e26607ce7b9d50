#include "Runtime/Network/WebRequest/WebRequestError.h"

#include <iterator>

namespace
{
constexpr const char* kMessages[] = {
    "Unknown Error",
    "Backend Initialization Error",
    "Unsupported Protocol",
    "Malformed URL",
    "Cannot resolve proxy",
    "Cannot resolve destination host",
    "Cannot connect to destination host",
    "Access denied",
    "Generic/unknown HTTP error",
    "Unable to write data",
    "Unable to read data",
    "Out of memory",
    "Request timeout",
    "Error during HTTP POST transmission",
    "Unable to complete SSL connection",
    "Request aborted",
    "Redirect limit exceeded",
    "Received no data in response",
    "Destination host does not support SSL",
    "Failed to transmit data",
    "Failed to receive data",
    "Destination host has an erroneous SSL certificate",
    "Unable to load SSL Cipher for verification",
    "SSL CA certificate error",
    "Unrecognized content-encoding",
    "Login failed",
    "SSL shutdown failed",
    "Redirect limit is invalid",
    "Encountered invalid redirect (missing Location header?)",
    "Cannot modify request at this time",
    "Header name contains invalid characters",
    "Header value contains invalid characters",
    "Cannot override system-specified headers",
    "Request already transmitted",
    "Invalid HTTP Method",
};
static_assert(std::size(kMessages) == 35, "messages of errors 2 to 36");

struct CurlRow
{
    int curl;
    WebRequestError error;
};
// libcurl's numbers as its interface defines them.
constexpr CurlRow kCurlRows[] = {
    {2, kWebErrorSDKError},
    {3, kWebErrorMalformattedUrl},
    {5, kWebErrorCannotResolveProxy},
    {6, kWebErrorCannotResolveHost},
    {7, kWebErrorCannotConnectToHost},
    {9, kWebErrorAccessDenied},
    {22, kWebErrorGenericHttpError},
    {23, kWebErrorWriteError},
    {26, kWebErrorReadError},
    {27, kWebErrorOutOfMemory},
    {28, kWebErrorTimeout},
    {34, kWebErrorHTTPPostError},
    {35, kWebErrorSSLCannotConnect},
    {42, kWebErrorAborted},
    {47, kWebErrorTooManyRedirects},
    {52, kWebErrorReceivedNoData},
    {53, kWebErrorSSLNotSupported},
    {54, kWebErrorSSLNotSupported},
    {55, kWebErrorFailedToSendData},
    {56, kWebErrorFailedToReceiveData},
    {58, kWebErrorSSLCertificateError},
    {59, kWebErrorSSLCipherNotAvailable},
    {60, kWebErrorSSLCACertError},
    {61, kWebErrorUnrecognizedContentEncoding},
    {64, kWebErrorSSLNotSupported},
    {66, kWebErrorSSLNotSupported},
    {67, kWebErrorLoginFailed},
    {80, kWebErrorSSLShutdownFailed},
};
} // namespace

const char* GetWebRequestErrorString(WebRequestError error)
{
    if (error < kWebErrorUnknown || error > kWebErrorInvalidMethod)
        return nullptr;
    return kMessages[error - kWebErrorUnknown];
}

WebRequestError CurlResultToWebRequestError(int curlResult)
{
    if (curlResult == 0)
        return kWebErrorOK;
    for (const CurlRow& row : kCurlRows)
        if (row.curl == curlResult)
            return row.error;
    return kWebErrorUnknown;
}
