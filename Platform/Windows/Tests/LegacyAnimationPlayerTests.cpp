// The legacy Animation component in the player: a script plays a clip,
// cross-fades to another, enumerates the states, receives the clip's event
// and reads the bone the clips turn; then it builds a clip with a curve and
// an event, adds it and plays it.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

TEST(LegacyAnimationPlayer, AScriptPlaysCrossFadesReceivesEventsAndPlaysAClipItBuilds)
{
    TemporaryFolder folder{"velka-legacy-animation-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunGameInBatchMode(folder, "legacy-animation");
    ASSERT_EQ(run.error, "");
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    const char* const lines[] = {
        "LegacyDancer: Play True states Bend,Wave playing True",
        "LegacyDancer: event OnBend half 0.5 legacy True from Bend",
        "LegacyDancer: CrossFade to Wave in frame 10",
        // Wave holds the bone at -30 degrees about z once Bend has faded out.
        "LegacyDancer: frame 40 Bend enabled False Wave enabled True weight 1 bone z -0.259 w 0.966",
        "Can't assign curve because m_LocalScale.q is not a valid Transform property.",
        "LegacyDancer: made a clip of length 1, 3 clips",
        "LegacyDancer: event OnMade 7",
        "LegacyDancer: frame 60 Made playing True Wave playing False bone lifted True",
    };
    size_t at = 0;
    for (const char* line : lines)
    {
        const size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << "in order: " << line << "\n" << log;
        if (found != std::string::npos)
            at = found;
    }
}
