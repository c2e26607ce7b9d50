// Analytics events across two runs of the real player on one data folder:
// the "cloud-events" game's script queues events while the endpoint refuses
// them and quits; the archive then holds their blocks, and the next run posts
// exactly those events once and deletes their folders, leaving alone the
// block it is still filling.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/HttpTestServer.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// The text after the first occurrence of what up to the end of its line.
std::string AfterOnLine(const std::string& text, const std::string& what)
{
    const size_t at = text.find(what);
    if (at == std::string::npos)
        return "(missing)";
    const size_t from = at + what.size();
    return text.substr(from, text.find('\n', from) - from);
}

struct ArchivedBlock
{
    std::string events, header;
};

// The archive's blocks in the order of their names (block IDs grow).
std::vector<ArchivedBlock> ArchivedBlocks(const std::string& archive)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(archive))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<ArchivedBlock> blocks;
    for (const std::string& name : names)
        blocks.push_back({ReadFileOrMissing(archive + "/" + name + "/e"), ReadFileOrMissing(archive + "/" + name + "/s")});
    return blocks;
}
} // namespace

TEST(CloudPlayer, EventsOfARunThatQuitArePostedOnceByTheNextRunOfTheFolder)
{
    TemporaryFolder folder{"velka-cloud-player"};
    ASSERT_TRUE(folder.IsValid());
    // The first run quits once it has been refused: its refusal is then certain.
    const std::string refusedFile = folder.PathOf("refused");
    std::atomic<int> status{503};
    HttpTestServer server;
    server.Route("/collect", [&](const HttpTestServer::Request&, HttpTestServer::Connection& connection) {
        const int answer = status.load();
        connection.Send(HttpTestServer::Answer(answer, answer == 200 ? "OK" : "Service Unavailable", "", {}, true));
        if (answer != 200)
            std::ofstream(refusedFile) << "refused";
    });
    ASSERT_TRUE(server.Start());

    DataFolderOptions options;
    options.game = "cloud-events";
    const playertest::PlayerCopy copy = playertest::WriteGame(folder.PathOf("game"), options);
    ASSERT_EQ(copy.error, "");
    const playertest::Environment environment = {
        {"XDG_CONFIG_HOME", folder.PathOf("config")}, {"VELKA_CLOUD_URL", server.Url("/collect")}, {"VELKA_CLOUD_QUIT_FILE", refusedFile}};

    const playertest::PlayerRun first =
        playertest::RunPlayer(copy, folder.PathOf("console1.txt"), {"-batchmode"}, environment, folder.Path().string());
    const std::string firstLog = first.Output();
    ASSERT_TRUE(first.exit.Exited(0)) << firstLog;
    EXPECT_TRUE(playertest::Has(firstLog, "CloudEvents: queued 3")) << firstLog;
    EXPECT_TRUE(playertest::Has(firstLog, "CloudEvents: dispatcher True")) << firstLog;
    const std::string archive = AfterOnLine(firstLog, "CloudEvents: archive ");
    ASSERT_NE(archive.find(" initialized True"), std::string::npos) << firstLog;
    const std::string archiveFolder = archive.substr(0, archive.find(" initialized True"));
    ASSERT_EQ(archiveFolder.rfind(folder.PathOf("config"), 0), 0u) << archiveFolder;

    // The full block of two was refused and kept; the third event, still
    // filling its block at the quit, was saved beside it.
    const std::vector<HttpTestServer::Request> refused = server.Requests();
    ASSERT_GE(refused.size(), 1u);
    const std::string firstBlockBody = "{\"header\":{\"run\":1},\"events\":[{\"e\":1},{\"e\":2}]}";
    for (const HttpTestServer::Request& request : refused)
        EXPECT_EQ(request.body, firstBlockBody);
    std::vector<ArchivedBlock> blocks = ArchivedBlocks(archiveFolder);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].events, "{\"e\":1}\n{\"e\":2}\n");
    EXPECT_EQ(blocks[1].events, "{\"e\":3}\n");
    for (const ArchivedBlock& block : blocks)
        EXPECT_EQ(block.header, "{\"run\":1}");

    // The second run, the endpoint answering; it quits once its own block
    // is the archive's only one.
    status = 200;
    playertest::Environment second = environment;
    second.push_back({"VELKA_CLOUD_RUN", "2"});
    const playertest::PlayerRun run =
        playertest::RunPlayer(copy, folder.PathOf("console2.txt"), {"-batchmode"}, second, folder.Path().string());
    const std::string secondLog = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << secondLog;
    EXPECT_TRUE(playertest::Has(secondLog, "CloudEvents: queued 1")) << secondLog;

    const std::vector<HttpTestServer::Request> requests = server.Requests();
    std::vector<std::string> posted;
    for (size_t i = refused.size(); i < requests.size(); ++i)
        posted.push_back(requests[i].body);
    std::sort(posted.begin(), posted.end());
    EXPECT_EQ(posted, (std::vector<std::string>{firstBlockBody, "{\"header\":{\"run\":1},\"events\":[{\"e\":3}]}"}));
    blocks = ArchivedBlocks(archiveFolder);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].events, "(2){\"e\":4}\n");
    EXPECT_EQ(blocks[0].header, "{\"run\":2}");
}
