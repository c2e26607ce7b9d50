#include "Platform/Windows/PlatformServices/CryptoDigest.h"

#include <cstdio>
#include <cstring>
#include <openssl/err.h>
#include <openssl/evp.h>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Utilities/MD5.h"

namespace
{
enum DigestStep
{
    kDigestDone,
    kDigestContext,
    kDigestHasher,
    kDigestData,
    kDigestValue
};

// The step that failed, or kDigestDone.
DigestStep SHA1Digest(const void* data, size_t length, uint8_t* out)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr)
        return kDigestContext;
    DigestStep step = kDigestDone;
    unsigned int size = 0;
    if (EVP_DigestInit_ex(context, EVP_sha1(), nullptr) != 1)
        step = kDigestHasher;
    else if (EVP_DigestUpdate(context, data, length) != 1)
        step = kDigestData;
    else if (EVP_DigestFinal_ex(context, out, &size) != 1 || size != kSHA1DigestSize)
        step = kDigestValue;
    EVP_MD_CTX_free(context);
    return step;
}
} // namespace

bool ComputeCryptoDigest(const void* data, size_t length, bool useMD5, uint8_t* out)
{
    if (out == nullptr)
        return false;
    memset(out, 0, useMD5 ? kMD5DigestSize : kSHA1DigestSize);
    if (data == nullptr && length != 0)
        return false;
    if (useMD5)
    {
        MD5Context context;
        MD5Init(&context);
        MD5Update(&context, data, length);
        MD5Final(&context, out);
        return true;
    }
    uint8_t digest[kSHA1DigestSize];
    if (SHA1Digest(data, length, digest) != kDigestDone)
        return false;
    memcpy(out, digest, sizeof(digest));
    return true;
}

bool ComputeMD5(const void* data, size_t length, uint8_t out[kMD5DigestSize]) { return ComputeCryptoDigest(data, length, true, out); }

VelkaStr GenerateHash(const void* data, size_t length)
{
    static const char* const kFailures[] = {
        nullptr,
        "GenerateHash: failed to acquire context, err=%x",
        "GenerateHash: failed to create hasher, err=%x",
        "GenerateHash: failed to hash data, err=%x",
        "GenerateHash: failed to get hash value, err=%x",
    };
    uint8_t digest[kSHA1DigestSize];
    DigestStep step = data == nullptr && length != 0 ? kDigestData : SHA1Digest(data, length, digest);
    if (step != kDigestDone)
        VELKA_ERROR_FORMAT_RETURN(VelkaStr(), kFailures[step], static_cast<unsigned>(ERR_get_error()));
    char text[2 * kSHA1DigestSize + 1];
    for (size_t i = 0; i < kSHA1DigestSize; ++i)
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return VelkaStr(text, 2 * kSHA1DigestSize);
}
