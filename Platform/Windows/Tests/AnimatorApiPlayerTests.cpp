// The animator's script calls as a game makes them: the real player in
// batch mode on a copy of the build's data folder runs a script that drives
// the skinned character's Animator and logs each answer.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Windows/Fixtures/AnimatorApiGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

TEST(AnimatorApiPlayer, AScriptDrivesTheAnimatorRecorderAvatarBuilderMixerAndCurve)
{
    TemporaryFolder folder{"velka-animator-api-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaAnimatorApi", VELKA_ANIMATORAPI_DATA_FOLDER, {"-batchmode"}, {{"LP_NUM_THREADS", "2"}}, {});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_FALSE(playertest::Has(log, "Exception")) << log;
    const char* const expected[] = {
        // A hash and the name reach the same parameter.
        "AnimatorApiShow: speed by hash 0.5 by name 0.5",
        "AnimatorApiShow: recording Record",
        "AnimatorApiShow: cross-fade in Move True",
        "AnimatorApiShow: recorded Offline start set True later stop True",
        "AnimatorApiShow: playback Playback at start True",
        "AnimatorApiShow: stopped Offline",
        // The character's generic avatar: built from its one transform, not human.
        "AnimatorApiShow: avatar True valid True human False",
        "AnimatorApiShow: mixer 2 Shift0:0.25 Shift1:0.75",
        // The line through (0, 0) and (1, 2), clamped after its last key.
        "AnimatorApiShow: curve 0.5 1 2",
    };
    for (const char* line : expected)
        EXPECT_TRUE(playertest::Has(log, line)) << line << "\n" << log;
}
