#pragma once
// The hardware-statistics report: once per user account the player posts a
// form describing the machine and the game to the statistics endpoint, over
// HTTPS. The mark "StandaloneStatsDone" = "yes" under the current user's
// "Software\Velka\VelkaStandalone" is written before anything is gathered,
// so a second start never reports. The endpoint is a host under the
// reserved ".invalid" domain: the report never leaves the machine, and
// tests point it at their own server through the seam below.
// Only what the form lists is sent: no identifier of the user or the machine
// beyond the hash of the hardware texts.
// Threading: main thread. Ownership: the posted request is held until
// ReleaseHardwareStatistics (the quit chain). Errors: none reported; a
// failed post is dropped with its request.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class WWW;
struct CPUFeatureFlags;

struct HardwareStatisticsInfo
{
    std::string operatingSystem;
    std::string processorType;
    std::string rendererName;
    std::string vendorName;
    std::string versionText;
    std::string driverVersion;
    int processorCount = 0;
    int physicalMemoryMB = 0;
    int videoMemoryMB = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    uint32_t flags = 0;
    std::string companyName;
    std::string productName;
    std::string buildVersion = "0.0.0";
    std::string cloudProjectId; // empty: no "projectId" field
};

struct HardwareStatisticsGate
{
    bool batchMode = false;
    bool automated = false;
    bool submitAnalytics = true;
};

// A blank becomes "+"; bytes outside 32..126 and @&;:<>=?"'/\!#%+ become
// "%xx" in lower case.
std::string EscapeHardwareStatisticsValue(std::string_view value);
// Bit 6, the processor's ten feature bits and the device's bits 24 (native
// depth textures) and 25 (native shadow maps).
uint32_t HardwareStatisticsFlags(const CPUFeatureFlags& features, bool nativeDepthTextures, bool nativeShadowMaps);
// MD5 of the salt and the five hardware texts, as 32 lower-case digits.
std::string HardwareStatisticsHash(const HardwareStatisticsInfo& info);
std::string BuildHardwareStatisticsForm(const HardwareStatisticsInfo& info);

// Posts the form unless the gate or the mark says not to; gather runs only
// once the mark is written. True when a request was made.
bool SendHardwareStatistics(const HardwareStatisticsGate& gate, const std::function<HardwareStatisticsInfo()>& gather);
// The request held until quit (null before a send and after the release).
WWW* GetHardwareStatisticsRequest();
void ReleaseHardwareStatistics();

// The tests' seam: the endpoint's base ("https://host:port/"); empty
// restores the built-in one.
void SetHardwareStatisticsEndpointForTests(const std::string& base);
