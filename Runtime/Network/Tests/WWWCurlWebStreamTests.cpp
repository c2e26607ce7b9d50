// Downloads whose bytes are a legacy web stream: the stream is made from the
// first bytes that hold its header and fed block by block as they arrive;
// the request is done when the stream is, and fails with the stream's error.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Fixtures/ArchiveWriter.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"
#include "Runtime/Network/WWWCurl.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/HttpTestServer.h"
#include "TestSupport/WaitUntil.h"

namespace
{
using archivefixtures::LegacyOptions;
using Files = std::vector<std::pair<std::string, std::string>>;

const Files kFiles = {
    {"CAB-main", archivefixtures::MakeCompressibleBytes(9000, 1)},
    {"main.resS", archivefixtures::MakeCompressibleBytes(3000, 2)},
};

uint32_t FilesCRC(const Files& files)
{
    uint32_t crc = kCRC32Start;
    for (const auto& file : files)
        crc = CRC32Update(crc, file.second.data(), file.second.size());
    return CRC32Finish(crc);
}

std::string ReadWhole(const VelkaStr& path)
{
    VelkaStr out;
    if (!ReadStringFromFile(&out, path.c_str()))
        return "<missing>";
    return std::string(out.data(), out.size());
}

class WWWCurlWebStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        GetFileSystem()->MountMemoryFileSystem();
        InstallHookRows(LegacyWebStreamHookRows());
        ASSERT_TRUE(m_Server.Start());
    }
    void TearDown() override
    {
        m_Server.Stop();
        EXPECT_EQ(LegacyWebStream::GetLiveStreamCount(), 0u);
        m_Hooks.Restore();
        LegacyWebStream::CleanupShared();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    static WWW* Download(const std::string& url, uint32_t crc = 0)
    {
        return WWW::Create(url.c_str(), nullptr, -1, {}, false, false, Hash128(), crc);
    }

    HookOverride<&GetLoadingHooks, &SetLoadingHooks> m_Hooks;
    HttpTestServer m_Server;
    bool m_CreatedFileSystem = false;
};

TEST_F(WWWCurlWebStream, StreamsInAnyBlockSizeDecodeTheirFiles)
{
    LegacyOptions raw;
    raw.compressed = false;
    const struct
    {
        const char* name;
        LegacyOptions options;
        size_t block;
    } kCases[] = {
        {"web-1", LegacyOptions(), 1},
        {"web-7", LegacyOptions(), 7},
        {"web-4096", LegacyOptions(), 4096},
        {"raw-7", raw, 7},
    };
    for (const auto& c : kCases)
        m_Server.Route(std::string("/") + c.name, HttpTestServer::Chunked(archivefixtures::WriteLegacy(kFiles, c.options), c.block));
    for (const auto& c : kCases)
    {
        WWW* www = Download(m_Server.Url(std::string("/") + c.name), FilesCRC(kFiles));
        ASSERT_TRUE(WaitUntil([&] { return www->IsDone(); }, 60)) << c.name;
        www->WaitUntilDone();
        EXPECT_EQ(www->GetError(), "") << c.name;
        WebStream* stream = www->GetWebStream();
        ASSERT_NE(stream, nullptr) << c.name;
        EXPECT_TRUE(stream->IsComplete()) << c.name;
        EXPECT_FALSE(www->IsCached()) << c.name;
        ASSERT_NE(stream->GetHandler(), nullptr) << c.name;
        const std::vector<WebStreamFileEntry>& table = stream->GetHandler()->GetFileTable();
        ASSERT_EQ(table.size(), kFiles.size()) << c.name;
        for (size_t i = 0; i < kFiles.size(); ++i)
        {
            EXPECT_EQ(std::string(table[i].name.c_str()), kFiles[i].first) << c.name;
            EXPECT_EQ(ReadWhole(table[i].writtenPath), kFiles[i].second) << c.name;
        }
        www->Release();
    }
}

TEST_F(WWWCurlWebStream, OtherBodiesMakeNoStream)
{
    const std::string stream = archivefixtures::WriteLegacy(kFiles, LegacyOptions());
    m_Server.Route("/plain", HttpTestServer::Chunked("not a stream at all", 1));
    m_Server.Route("/short", HttpTestServer::Respond(200, "OK", stream.substr(0, 5)));
    for (const char* path : {"/plain", "/short"})
    {
        WWW* www = Download(m_Server.Url(path));
        www->WaitUntilDone();
        EXPECT_TRUE(www->IsDone()) << path;
        EXPECT_EQ(www->GetWebStream(), nullptr) << path;
        EXPECT_EQ(www->GetError(), "") << path;
        www->Release();
    }
}

TEST_F(WWWCurlWebStream, FailuresOfTheStreamOrTheTransferEndTheRequest)
{
    const std::string stream = archivefixtures::WriteLegacy(kFiles, LegacyOptions());
    m_Server.Route("/bundle", HttpTestServer::Respond(200, "OK", stream));
    // The peer goes away after half the stream: the transfer fails and the
    // stream, never told its data is complete, must not keep the request waiting.
    m_Server.Route("/cut", [&](const HttpTestServer::Request&, HttpTestServer::Connection& connection) {
        const std::string whole = HttpTestServer::Answer(200, "OK", stream, {}, true);
        connection.Send(whole.substr(0, whole.size() - stream.size() / 2));
    });
    const std::string url = m_Server.Url("/bundle");
    WWW* crc = Download(url, 0x1234);
    ASSERT_TRUE(WaitUntil([&] { return crc->IsDone(); }, 60));
    const std::string error = crc->GetError();
    EXPECT_EQ(error.rfind("CRC Mismatch. Provided 1234, calculated ", 0), 0u) << error;
    const std::string tail = " URL: " + url;
    ASSERT_GE(error.size(), tail.size());
    EXPECT_EQ(error.substr(error.size() - tail.size()), tail);
    EXPECT_FALSE(crc->CheckReadable());
    crc->Release();

    WWW* cut = Download(m_Server.Url("/cut"));
    ASSERT_TRUE(WaitUntil([&] { return cut->IsDone(); }, 60));
    cut->WaitUntilDone();
    EXPECT_NE(cut->GetWebStream(), nullptr);
    EXPECT_NE(cut->GetError(), "");
    cut->Release();
}

TEST(WWWCurlCached, TheCachedFlagAnswersUntilAStreamExists)
{
    for (bool cached : {false, true})
    {
        // A creation error: no transfer, so no stream ever.
        WWW* www = WWW::Create("http://127.0.0.1/x", "x", 0, {}, false, cached, Hash128(1, 2, 3, 4), 0);
        EXPECT_EQ(www->IsCached(), cached);
        EXPECT_EQ(www->GetKind(), int(WWW::kKindDownload));
        EXPECT_EQ(www->GetAccessPolicy(), 1);
        www->Release();
    }
}
} // namespace
