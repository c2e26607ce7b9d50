// The animator's script calls as a game makes them: the real player in
// batch mode on a copy of the build's data folder runs a script that drives
// the skinned character's Animator and logs each answer, then saves the
// screen with the strip bent as "Speed" blends the tree's clips.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "Platform/Windows/Fixtures/AnimatorApiGame.h"
#include "Platform/Windows/Fixtures/SkinnedAnimatorGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

TEST(AnimatorApiPlayer, AScriptDrivesTheAnimatorRecorderAvatarBuilderMixerAndCurve)
{
    TemporaryFolder folder{"velka-animator-api-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaAnimatorApi", VELKA_ANIMATORAPI_DATA_FOLDER, {"-batchmode"},
                                                               {{"LP_NUM_THREADS", "2"}}, {AnimatorApiGame::kPicture});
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

    // After the playback the controller runs again at "Speed" 0.5: the 1D
    // tree (thresholds 0, 1, 2) gives its first two clips half each, so
    // Bone1 stands half of the second clip's shift aside; row y of the strip
    // moves by y / kHeight of that.
    using namespace SkinnedAnimatorGame;
    const float shift = 0.5f * kShift[0] + 0.5f * kShift[1];
    ASSERT_GT(std::abs(shift * (kHeight - 0.3f) / kHeight), kWidth / 2 + 0.2f) << "the top must leave its upright place";
    const DecodedPng picture = ReadPngFile((std::filesystem::path(run.data) / AnimatorApiGame::kPicture).string());
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    const auto saved = [&] { return "picture: " + WriteTestImagePng("animator-api", picture.width, picture.height, picture.rgba.data()); };
    const double halfFov = kFieldOfView * 0.5 * 3.14159265358979 / 180.0;
    const double scale = picture.height / 2.0 / std::tan(halfFov) / (0.0 - kCameraPosition.z);
    const struct
    {
        const char* what;
        float x, y;
        bool strip;
    } probes[] = {
        {"bottom centre", shift * 0.3f / kHeight, 0.3f, true},
        {"middle centre", shift * 0.5f, kHeight / 2, true},
        {"top centre", shift * (kHeight - 0.3f) / kHeight, kHeight - 0.3f, true},
        {"the top's upright place", 0.0f, kHeight - 0.3f, false},
        {"beside the bottom", -1.5f, 0.3f, false},
    };
    for (const auto& probe : probes)
    {
        const int px = int(std::floor(picture.width / 2.0 + (probe.x - kCameraPosition.x) * scale));
        const int py = int(std::floor(picture.height / 2.0 - (probe.y - kCameraPosition.y) * scale));
        ASSERT_TRUE(px >= 0 && px < picture.width && py >= 0 && py < picture.height) << probe.what << " is off screen " << saved();
        const uint8_t* rgb = &picture.rgba[(size_t(py) * size_t(picture.width) + size_t(px)) * 4];
        for (int c = 0; c < 3; ++c)
        {
            const int want = probe.strip ? kStripColor[c] : 0;
            EXPECT_LE(std::abs(int(rgb[c]) - want), 6) << probe.what << " at (" << px << ", " << py << ") channel " << c << " is "
                                                       << int(rgb[c]) << ", not " << want << " " << saved();
        }
    }
}
