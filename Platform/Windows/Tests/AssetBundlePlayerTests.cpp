// Asset bundles from a script in the real player: the "asset-bundles" game's
// script opens the bundle file of its data folder and the bundle bytes beside
// it, loads from both at once and through requests over the frames, logs
// each answer and quits.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

TEST(AssetBundlePlayer, AScriptLoadsFromABundleFileAndFromBundleBytesThroughRequests)
{
    TemporaryFolder folder{"velka-asset-bundle-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaAssetBundles", VELKA_ASSETBUNDLES_DATA_FOLDER, {"-batchmode", "-nographics"});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;

    const std::string kNames = "assetbundlemanifest,assets/texts/floor.txt,assets/texts/pair.txt,assets/texts/wall.txt";
    const std::string expected[] = {
        "BundleLoader: file bundle texts main wall contains True",
        "BundleLoader: file floor \"floor text\" pair pairA,pairB names " + kNames,
        "BundleLoader: manifest base,level1,level2.hd depends base,level1 hash 02000000000000000000000000000000",
        "BundleLoader: memory bundle memorytexts",
        "BundleLoader: request asset wall \"wall text\"",
        "BundleLoader: request all floor,pairA,pairB,wall",
    };
    for (const std::string& line : expected)
        EXPECT_TRUE(playertest::Has(log, line)) << line << "\n" << log;
    EXPECT_FALSE(playertest::Has(log, "still waiting")) << log;
}
