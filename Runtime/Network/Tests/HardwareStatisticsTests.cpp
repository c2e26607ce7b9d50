// The hardware-statistics report: the form's fields, escaping, flag word and
// hash, and the one post per user account over HTTPS to a server of the
// test's own, reached through the endpoint seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "External/Win32/Registry.h"
#include "Runtime/Core/Misc/CPUInfo.h"
#include "Runtime/Files/Download/WWW.h"
#include "Runtime/Network/HardwareStatistics.h"
#include "Runtime/Network/WWWCurl.h"
#include "TestSupport/HttpTestServer.h"
#include "TestSupport/TemporaryHome.h"
#include "TestSupport/TestCertificates.h"

namespace
{
HardwareStatisticsInfo StandInInfo()
{
    HardwareStatisticsInfo info;
    info.operatingSystem = "Linux 6.1 Debian 12 64bit";
    info.processorType = "Test CPU @ 3.00GHz";
    info.rendererName = "llvmpipe (LLVM 15.0.6, 256 bits)";
    info.vendorName = "Mesa/X.org";
    info.versionText = "OpenGL 4.5 [4.5 (Core Profile) Mesa 22.3.6]";
    info.driverVersion = "22.3.6";
    info.processorCount = 8;
    info.physicalMemoryMB = 16000;
    info.videoMemoryMB = 512;
    info.screenWidth = 1920;
    info.screenHeight = 1080;
    info.flags = 64 | 128;
    info.companyName = "A&B";
    info.productName = "Game";
    info.buildVersion = "1.2.3";
    return info;
}

TEST(HardwareStatisticsForm, EscapingKeepsOnlyPlainBytes)
{
    const struct
    {
        std::string in;
        std::string out;
    } kCases[] = {
        {"1920 x 1080", "1920+x+1080"},
        {"A&B.Game", "A%26B.Game"},
        {"@&;:<>=?\"'/\\!#%+", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b"},
        {"plain-text_1.2~(x)*,$[]{}|^`", "plain-text_1.2~(x)*,$[]{}|^`"},
        {std::string("\x01\x1f\x7f\xc3\xa9", 5), "%01%1f%7f%c3%a9"},
        {"", ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(EscapeHardwareStatisticsValue(c.in), c.out) << c.in;
}

TEST(HardwareStatisticsForm, FlagWordHasBitSixTheProcessorBitsAndTheDeviceBits)
{
    CPUFeatureFlags none{};
    EXPECT_EQ(HardwareStatisticsFlags(none, false, false), 1u << 6);
    EXPECT_EQ(HardwareStatisticsFlags(none, true, false), (1u << 6) | (1u << 24));
    EXPECT_EQ(HardwareStatisticsFlags(none, false, true), (1u << 6) | (1u << 25));
    const struct
    {
        uint8_t CPUFeatureFlags::*feature;
        int bit; // -1: none
    } kCases[] = {
        {&CPUFeatureFlags::sse2, 7},  {&CPUFeatureFlags::sse41, 8},  {&CPUFeatureFlags::sse42, 9}, {&CPUFeatureFlags::avx, 10},
        {&CPUFeatureFlags::sse3, 12}, {&CPUFeatureFlags::ssse3, 13}, {&CPUFeatureFlags::avx2, 14}, {&CPUFeatureFlags::avx512f, 15},
        {&CPUFeatureFlags::f16c, 16}, {&CPUFeatureFlags::fma, 17},   {&CPUFeatureFlags::sse, -1},  {&CPUFeatureFlags::initialized, -1},
    };
    CPUFeatureFlags all{};
    for (const auto& c : kCases)
    {
        CPUFeatureFlags one{};
        one.*c.feature = 1;
        all.*c.feature = 1;
        EXPECT_EQ(HardwareStatisticsFlags(one, false, false), (1u << 6) | (c.bit < 0 ? 0u : 1u << c.bit)) << c.bit;
    }
    EXPECT_EQ(HardwareStatisticsFlags(all, true, true), 0x303F7C0u);
}

TEST(HardwareStatisticsForm, FieldsInOrderWithTheHashOfTheHardwareTexts)
{
    HardwareStatisticsInfo info = StandInInfo();
    const std::string hash = HardwareStatisticsHash(info);
    // MD5 of "VelkaHardwareStatisticsSalt!" and the five texts, worked out apart from the code.
    EXPECT_EQ(hash, "5dbe2d07361f992fdc159f6a867878f6");
    // Only the five hardware texts go into the hash.
    HardwareStatisticsInfo other = info;
    other.driverVersion = "other";
    other.companyName = "other";
    other.screenWidth = 1;
    EXPECT_EQ(HardwareStatisticsHash(other), hash);
    for (std::string HardwareStatisticsInfo::*text :
         {&HardwareStatisticsInfo::operatingSystem, &HardwareStatisticsInfo::processorType, &HardwareStatisticsInfo::rendererName,
          &HardwareStatisticsInfo::vendorName, &HardwareStatisticsInfo::versionText})
    {
        HardwareStatisticsInfo changed = info;
        changed.*text += "x";
        EXPECT_NE(HardwareStatisticsHash(changed), hash);
    }
    // No separators: a character moved from one text to the next keeps the hash.
    HardwareStatisticsInfo moved = info;
    moved.operatingSystem += moved.processorType.substr(0, 1);
    moved.processorType.erase(0, 1);
    EXPECT_EQ(HardwareStatisticsHash(moved), hash);

    const std::string base = "os=Linux+6.1+Debian+12+64bit&cpu=Test+CPU+%40+3.00GHz&gfxname=llvmpipe+(LLVM+15.0.6,+256+bits)"
                             "&gfxvendor=Mesa%2fX.org&gfxversion=OpenGL+4.5+[4.5+(Core+Profile)+Mesa+22.3.6]&gfxdriver=22.3.6"
                             "&cpucount=8&ram=16000&vram=512&screen=1920+x+1080&platform=2&flags=192&hash=" +
                             hash + "&appId=A%26B.Game&velka=5.2.4f1&build=1.2.3";
    EXPECT_EQ(BuildHardwareStatisticsForm(info), base);
    info.cloudProjectId = "proj-1";
    EXPECT_EQ(BuildHardwareStatisticsForm(info), base + "&projectId=proj-1");
}

class HardwareStatisticsSend : public TemporaryHomeTest
{
protected:
    HardwareStatisticsSend() : TemporaryHomeTest("velka-hwstats") {}
    void SetUp() override
    {
        TemporaryHomeTest::SetUp();
        static const TestCertificates certificates = TestCertificates::Make();
        WWWCurl::SetAdditionalTrustedCertificates(certificates.caCertificatePem);
        m_Server.Route("/HWStats.cgi", HttpTestServer::Respond(200, "OK", "thanks"));
        ASSERT_TRUE(m_Server.Start(&certificates));
        SetHardwareStatisticsEndpointForTests(m_Server.Url("/", "localhost"));
    }
    void TearDown() override
    {
        ReleaseHardwareStatistics();
        SetHardwareStatisticsEndpointForTests("");
        WWWCurl::SetAdditionalTrustedCertificates("");
        m_Server.Stop();
        TemporaryHomeTest::TearDown();
    }
    static std::string Mark()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velka\\VelkaStandalone", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "<none>";
        char buffer[16] = {};
        DWORD size = sizeof(buffer) - 1;
        const LSTATUS status = RegQueryValueExA(key, "StandaloneStatsDone", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? std::string(buffer) : "<none>";
    }

    HttpTestServer m_Server;
};

TEST_F(HardwareStatisticsSend, PostsTheFormOnceAndMarksItFirst)
{
    int gathered = 0;
    std::string markWhenGathered;
    auto gather = [&] {
        ++gathered;
        markWhenGathered = Mark();
        return StandInInfo();
    };
    ASSERT_TRUE(SendHardwareStatistics(HardwareStatisticsGate(), gather));
    EXPECT_EQ(markWhenGathered, "yes");
    WWW* request = GetHardwareStatisticsRequest();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetRefCount(), 1);
    request->WaitUntilDone();
    EXPECT_EQ(request->GetError(), "");
    const std::vector<HttpTestServer::Request> seen = m_Server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].requestLine, "POST /HWStats.cgi HTTP/1.1");
    EXPECT_EQ(seen[0].body, BuildHardwareStatisticsForm(StandInInfo()));
    EXPECT_EQ(seen[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].Header("X-Velka-Version"), "5.2.4f1");
    ReleaseHardwareStatistics();
    EXPECT_EQ(GetHardwareStatisticsRequest(), nullptr);

    // A second start under the same account sends nothing.
    EXPECT_FALSE(SendHardwareStatistics(HardwareStatisticsGate(), gather));
    EXPECT_EQ(gathered, 1);
    EXPECT_EQ(m_Server.Requests().size(), 1u);
}

TEST_F(HardwareStatisticsSend, TheGateSendsNothingAndLeavesNoMark)
{
    const struct
    {
        const char* name;
        HardwareStatisticsGate gate;
    } kCases[] = {
        {"batch mode", {true, false, true}},
        {"automated", {false, true, true}},
        {"analytics off", {false, false, false}},
    };
    for (const auto& c : kCases)
    {
        bool gathered = false;
        EXPECT_FALSE(SendHardwareStatistics(c.gate, [&] {
            gathered = true;
            return StandInInfo();
        })) << c.name;
        EXPECT_FALSE(gathered) << c.name;
        EXPECT_EQ(Mark(), "<none>") << c.name;
        EXPECT_EQ(GetHardwareStatisticsRequest(), nullptr) << c.name;
    }
    EXPECT_TRUE(m_Server.Requests().empty());
}
} // namespace
