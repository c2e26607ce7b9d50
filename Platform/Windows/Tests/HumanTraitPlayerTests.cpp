/*
 * Runs a script game in the batch-mode player and checks the line of humanoid muscle and bone
 * values that it logs.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

TEST(HumanTraitPlayer, AScriptReadsTheHumanoidTables)
{
    TemporaryFolder folder{"velka-humantrait-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunGameInBatchMode(folder, "human-trait");
    ASSERT_EQ(run.error, "");
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    // One search covers the whole line, so a single differing value fails it; the printed log
    // shows which.
    EXPECT_TRUE(playertest::Has(log, "HumanTraitReader: muscle 42 Left Hand In-Out bone of muscle 25 19 max of muscle 39 80 bones 54 "
                                     "muscles 92 required 15 bone 53 Right Little Distal parent of 24 17"))
        << log;
}
