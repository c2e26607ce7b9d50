#include "Runtime/Network/HardwareStatistics.h"

#include "External/Win32/Registry.h"
#include "Platform/Windows/PlatformServices/CryptoDigest.h"
#include "Runtime/Core/Misc/CPUInfo.h"
#include "Runtime/Files/Download/WWW.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr char kSalt[] = "VelkaHardwareStatisticsSalt!";
static_assert(sizeof(kSalt) - 1 == 28);
constexpr const char* kEndpoint = "https://hwstats.velka.invalid/";
constexpr const char* kKey = "Software\\Velka\\VelkaStandalone";
constexpr const char* kMark = "StandaloneStatsDone";
constexpr int kPlatform = 2;
constexpr const char* kStatsEngineVersion = "5.2.4f1";

std::string g_EndpointOverride;
WWW* g_Request = nullptr;

bool MarkSays(const char* value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buffer[16] = {};
    DWORD size = sizeof(buffer) - 1;
    DWORD type = 0;
    const bool read = RegQueryValueExA(key, kMark, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return read && type == REG_SZ && std::strcmp(buffer, value) == 0;
}

void WriteMark()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, kMark, 0, REG_SZ, reinterpret_cast<const BYTE*>("yes"), 4);
    RegCloseKey(key);
}

} // namespace

std::string EscapeHardwareStatisticsValue(std::string_view value)
{
    static constexpr char kEscaped[] = "@&;:<>=?\"'/\\!#%+";
    std::string out;
    for (char c : value)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == ' ')
            out += '+';
        else if (byte < 32 || byte > 126 || std::strchr(kEscaped, c) != nullptr)
        {
            char hex[4];
            snprintf(hex, sizeof(hex), "%%%02x", byte);
            out += hex;
        }
        else
            out += c;
    }
    return out;
}

uint32_t HardwareStatisticsFlags(const CPUFeatureFlags& features, bool nativeDepthTextures, bool nativeShadowMaps)
{
    uint32_t flags = 1u << 6;
    const struct
    {
        uint8_t present;
        int bit;
    } kBits[] = {
        {features.sse2, 7},   {features.sse41, 8}, {features.sse42, 9},    {features.avx, 10},  {features.sse3, 12},
        {features.ssse3, 13}, {features.avx2, 14}, {features.avx512f, 15}, {features.f16c, 16}, {features.fma, 17},
    };
    for (const auto& b : kBits)
        if (b.present != 0)
            flags |= 1u << b.bit;
    if (nativeDepthTextures)
        flags |= 1u << 24;
    if (nativeShadowMaps)
        flags |= 1u << 25;
    return flags;
}

std::string HardwareStatisticsHash(const HardwareStatisticsInfo& info)
{
    const std::string text =
        std::string(kSalt) + info.operatingSystem + info.processorType + info.rendererName + info.vendorName + info.versionText;
    // The digest service leaves 16 zero bytes when it fails.
    uint8_t digest[kMD5DigestSize] = {};
    ComputeMD5(text.data(), text.size(), digest);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t byte : digest)
    {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

std::string BuildHardwareStatisticsForm(const HardwareStatisticsInfo& info)
{
    char screen[64];
    snprintf(screen, sizeof(screen), "%i x %i", info.screenWidth, info.screenHeight);
    std::string form;
    auto add = [&form](const char* key, const std::string& value) {
        if (!form.empty())
            form += '&';
        form += key;
        form += '=';
        form += value;
    };
    add("os", EscapeHardwareStatisticsValue(info.operatingSystem));
    add("cpu", EscapeHardwareStatisticsValue(info.processorType));
    add("gfxname", EscapeHardwareStatisticsValue(info.rendererName));
    add("gfxvendor", EscapeHardwareStatisticsValue(info.vendorName));
    add("gfxversion", EscapeHardwareStatisticsValue(info.versionText));
    add("gfxdriver", EscapeHardwareStatisticsValue(info.driverVersion));
    add("cpucount", std::to_string(info.processorCount));
    add("ram", std::to_string(info.physicalMemoryMB));
    add("vram", std::to_string(info.videoMemoryMB));
    add("screen", EscapeHardwareStatisticsValue(screen));
    add("platform", std::to_string(kPlatform));
    add("flags", std::to_string(info.flags));
    add("hash", HardwareStatisticsHash(info));
    add("appId", EscapeHardwareStatisticsValue(info.companyName + "." + info.productName));
    add("velka", kStatsEngineVersion);
    add("build", info.buildVersion);
    if (!info.cloudProjectId.empty())
        add("projectId", info.cloudProjectId);
    return form;
}

bool SendHardwareStatistics(const HardwareStatisticsGate& gate, const std::function<HardwareStatisticsInfo()>& gather)
{
    if (gate.batchMode || gate.automated || !gate.submitAnalytics || MarkSays("yes"))
        return false;
    // Marked first: a send that fails is never tried again.
    WriteMark();
    const std::string form = BuildHardwareStatisticsForm(gather());
    const std::string url = (g_EndpointOverride.empty() ? std::string(kEndpoint) : g_EndpointOverride) + "HWStats.cgi";
    const WWWHeaders headers{{"Content-Type", "application/x-www-form-urlencoded"}};
    ReleaseHardwareStatistics();
    g_Request = WWW::Create(url.c_str(), form.data(), int(form.size()), headers, false, false, Hash128(), 0);
    return true;
}

WWW* GetHardwareStatisticsRequest() { return g_Request; }

void ReleaseHardwareStatistics()
{
    if (g_Request != nullptr)
        g_Request->Release();
    g_Request = nullptr;
}

void SetHardwareStatisticsEndpointForTests(const std::string& base) { g_EndpointOverride = base; }
