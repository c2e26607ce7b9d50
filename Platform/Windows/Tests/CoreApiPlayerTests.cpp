// The core scripting API in the real player: the "core-api" game's script
// runs twelve frames in batch mode; its log lines and the preferences it
// stored under the player's own configuration folder are checked.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Runtime/Serialize/Misc/Rand.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Every file below the folder, read whole, joined.
std::string ReadAllBelow(const std::filesystem::path& folder)
{
    std::string all;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file())
        {
            std::ifstream in(it->path(), std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    return all;
}
} // namespace

TEST(CoreApiPlayer, AScriptDrivesTheCoreAPIForTwelveFramesAndStoresItsPreferences)
{
    TemporaryFolder folder{"velka-core-api-player"};
    ASSERT_TRUE(folder.IsValid());
    const std::string config = folder.PathOf("config");
    std::filesystem::create_directories(config);
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaCoreApi", VELKA_COREAPI_DATA_FOLDER,
                                                               {"-batchmode", "-nographics"}, {{"XDG_CONFIG_HOME", config}});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;

    // Re-parented from one root to the other, tagged and found by its tag.
    EXPECT_TRUE(playertest::Has(log, "CoreApi: hierarchy 1 0 CoreRoot True CoreChild")) << log;
    // The draws of a generator seeded with 42, in order.
    Rand rand{42u};
    const int drawn = int(rand.Get() % 1000u);
    const float value = rand.GetFloat();
    int bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    EXPECT_TRUE(playertest::Has(log, "CoreApi: random " + std::to_string(drawn) + " " + std::to_string(bits))) << log;
    // The shape comes with its mesh filter and renderer; kinds past the quad give null.
    EXPECT_TRUE(playertest::Has(log, "CoreApi: primitive Cube True True True")) << log;
    EXPECT_TRUE(playertest::Has(log, "CoreApi: a warning")) << log;
    EXPECT_TRUE(playertest::Has(log, "CoreApi: an error")) << log;
    EXPECT_TRUE(playertest::Has(log, "CoreApi: frames 12 invoked 1 prefs 12 dvan\xc3\xa1"
                                     "ct"))
        << log;

    const std::string stored = ReadAllBelow(std::filesystem::path(config) / "velka-registry");
    EXPECT_NE(stored.find("core-api-count"), std::string::npos) << "no preference stored under " << config;
    EXPECT_NE(stored.find("dvan\xc3\xa1"
                          "ct"),
              std::string::npos);
}
