// An animated skinned character as a user sees it: the real player in batch
// mode on a copy of the build's data folder, on the software GL driver off
// screen. A script drives an animator's 1D blend tree by "Speed"; the
// animator has no bone transforms, so the strip's renderer skins through the
// animator's skeleton. The saved pictures show the strip where the test
// skins it: upright at speed 0, its top shifted by the blended bone at
// speed 1, with its middle half as far; its vertices baked by the script
// are the test's own skinning of those poses. The six-bone arm beside it
// covers, in the last picture, the pixels the test's skinning and
// projection of its vertices cover. A legacy clip played on another object
// holds that object's hand where the clip says, and a third object's
// trigger runs a state's behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/SkinnedAnimatorGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace fs = std::filesystem;

TEST(SkinnedAnimatorPlayer, TheBlendTreesBoneSkinsTheStripThroughTheAnimatorsSkeleton)
{
    using namespace SkinnedAnimatorGame;
    TemporaryFolder folder{"velka-skinned-animator-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaSkinnedAnimator", VELKA_SKINNEDANIMATOR_DATA_FOLDER,
                                                               {"-batchmode"}, {{"LP_NUM_THREADS", "2"}}, {kFirstPicture, kLastPicture});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_FALSE(playertest::Has(log, "do not match the skeleton")) << log;
    EXPECT_TRUE(playertest::Has(log, "SkinnedAnimatorShow: hierarchy False speed 0")) << log;
    EXPECT_TRUE(playertest::Has(log, "SkinnedAnimatorShow: frame 40 speed 1")) << log;

    // The 1D tree's weights at speed 1 (thresholds 0, 1, 2): the second clip alone.
    const float speed = 1.0f;
    const float weights[3] = {std::max(0.0f, 1 - speed), 1 - std::abs(speed - 1), std::max(0.0f, speed - 1)};
    float shift = 0;
    for (int k = 0; k < 3; ++k)
        shift += weights[k] * kShift[k];
    ASSERT_GT(std::abs(shift), kWidth) << "the shifted top must leave its upright place";

    // The baked strip is the CPU skinning of those poses: Bone0 stays, Bone1
    // (its bind pose kHeight below it) moves by the shift, and row r weighs
    // Bone1 by r / 2, in the renderer's space at the origin.
    EXPECT_TRUE(playertest::Has(log, "SkinnedAnimatorShow: baked 6")) << log;
    for (int v = 0; v < 6; ++v)
    {
        const int row = v / 2;
        const float top = float(row) / 2;
        const float x = (v % 2 == 0 ? -kWidth : kWidth) / 2 + top * shift;
        const float y = kHeight * top;
        const std::string tag = "SkinnedAnimatorShow: vertex " + std::to_string(v) + " ";
        const size_t at = log.find(tag);
        ASSERT_NE(at, std::string::npos) << tag << log;
        float read[3] = {};
        ASSERT_EQ(std::sscanf(log.c_str() + at + tag.size(), "%f %f %f", &read[0], &read[1], &read[2]), 3) << log;
        EXPECT_NEAR(read[0], x, 1e-3f) << "vertex " << v;
        EXPECT_NEAR(read[1], y, 1e-3f) << "vertex " << v;
        EXPECT_NEAR(read[2], 0.0f, 1e-3f) << "vertex " << v;
    }
    // The six-bone arm: the tree's weights at kArmSpeed bend each bone by
    // the blended kArmBend from its parent; bone b then skins by its
    // global place less its bind place, and each vertex by its two bones.
    EXPECT_TRUE(playertest::Has(log, "SkinnedAnimatorArm: baked " + std::to_string(kArmVertexCount))) << log;
    float armWeights[3] = {std::max(0.0f, 1 - kArmSpeed), std::max(0.0f, 1 - std::abs(kArmSpeed - 1)), std::max(0.0f, kArmSpeed - 1)};
    float bend = 0;
    for (int k = 0; k < 3; ++k)
        bend += armWeights[k] * kArmBend[k];
    ASSERT_GT(std::abs(bend), 0.01f);
    const int rows = kArmVertexCount / 2;
    std::vector<Vector3f> armVertices(static_cast<size_t>(kArmVertexCount));
    const float armTop = kArmBoneLength * float(kArmBones - 1);
    for (int v = 0; v < kArmVertexCount; ++v)
    {
        const float y = armTop * float(v / 2) / float(rows - 1);
        const float x = v % 2 == 0 ? -kArmWidth / 2 : kArmWidth / 2;
        const float s = y / kArmBoneLength;
        const int lower = std::min(int(s), kArmBones - 2);
        const float f = s - float(lower);
        // Bone b stands b bends across: its skin matrix moves by that alone.
        const float skinned = x + ((1 - f) * float(lower) + f * float(lower + 1)) * bend;
        armVertices[size_t(v)] = Vector3f(skinned, y, 0.0f);
        const std::string tag = "SkinnedAnimatorArm: vertex " + std::to_string(v) + " ";
        const size_t at = log.find(tag);
        ASSERT_NE(at, std::string::npos) << tag << log;
        float read[3] = {};
        ASSERT_EQ(std::sscanf(log.c_str() + at + tag.size(), "%f %f %f", &read[0], &read[1], &read[2]), 3) << log;
        EXPECT_NEAR(read[0], skinned, 1e-3f) << "arm vertex " << v;
        EXPECT_NEAR(read[1], y, 1e-3f) << "arm vertex " << v;
        EXPECT_NEAR(read[2], 0.0f, 1e-3f) << "arm vertex " << v;
    }

    // The legacy clip on the other object holds its hand where it says,
    // from wherever the hand stood.
    EXPECT_TRUE(playertest::Has(log, "SkinnedAnimatorSwing: before 0.0000 0.0000 0.0000")) << log;
    char held[96];
    std::snprintf(held, sizeof(held), "SkinnedAnimatorSwing: frame 40 %.4f %.4f %.4f playing True", kHoldPosition.x, kHoldPosition.y,
                  kHoldPosition.z);
    EXPECT_TRUE(playertest::Has(log, held)) << held << "\n" << log;

    // The trigger takes the walking "Jumper" into Jump, whose behaviour
    // hears its entry, an update and its exit, once each and in that order.
    const char* const messages[] = {"SkinnedAnimatorJumper: trigger", "SkinnedAnimatorJumpLog: OnStateEnter Jumper Jump True layer 0",
                                    "SkinnedAnimatorJumpLog: OnStateUpdate Jumper Jump True",
                                    "SkinnedAnimatorJumpLog: OnStateExit Jumper Jump True"};
    size_t previous = 0;
    for (const char* message : messages)
    {
        const size_t at = log.find(message, previous);
        ASSERT_NE(at, std::string::npos) << message << " after the one before\n" << log;
        EXPECT_EQ(log.find(message, at + 1), std::string::npos) << message << " twice\n" << log;
        previous = at;
    }
    EXPECT_EQ(log.find("SkinnedAnimatorJumpLog: OnStateEnter"), log.find(messages[1])) << "no entry before the trigger\n" << log;

    struct Probe
    {
        const char* what;
        float x, y;
        bool strip;
    };
    // Row r (0, 1, 2) of the strip moves by r / 2 of Bone1's shift; a
    // point between rows by its share. Probes sit well inside or outside.
    const float h = kHeight;
    const auto at = [&](float y, float s) { return s * y / h; };
    struct Picture
    {
        const char* name;
        float shift;
    };
    const Picture pictures[] = {{kFirstPicture, 0.0f}, {kLastPicture, shift}};
    for (const Picture& p : pictures)
    {
        SCOPED_TRACE(p.name);
        const DecodedPng picture = ReadPngFile((fs::path(run.data) / p.name).string());
        ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
        const auto saved = [&] {
            return "picture: " + WriteTestImagePng("skinned-animator", picture.width, picture.height, picture.rgba.data());
        };
        const double halfFov = kFieldOfView * 0.5 * 3.14159265358979 / 180.0;
        const double d = 0.0 - kCameraPosition.z;
        const double scale = picture.height / 2.0 / std::tan(halfFov) / d;
        const Probe probes[] = {
            {"bottom centre", at(0.3f, p.shift), 0.3f, true},
            {"middle centre", at(h / 2, p.shift), h / 2, true},
            {"top centre", at(h - 0.3f, p.shift), h - 0.3f, true},
            // Where the top stands when the other picture's shift is there.
            {"top's other place", at(h - 0.3f, p.shift == 0 ? shift : 0.0f), h - 0.3f, false},
            {"beside the bottom", 1.5f, 0.3f, false},
        };
        for (const Probe& probe : probes)
        {
            const int px = int(std::floor(picture.width / 2.0 + (probe.x - kCameraPosition.x) * scale));
            const int py = int(std::floor(picture.height / 2.0 - (probe.y - kCameraPosition.y) * scale));
            ASSERT_TRUE(px >= 0 && px < picture.width && py >= 0 && py < picture.height) << probe.what << " is off screen " << saved();
            const uint8_t* rgb = &picture.rgba[(size_t(py) * size_t(picture.width) + size_t(px)) * 4];
            for (int c = 0; c < 3; ++c)
            {
                const int expected = probe.strip ? kStripColor[c] : 0;
                EXPECT_LE(std::abs(int(rgb[c]) - expected), 6) << probe.what << " at (" << px << ", " << py << ") channel " << c << " is "
                                                               << int(rgb[c]) << ", not " << expected << " " << saved();
            }
        }
    }

    // The arm in the last picture: its skinned vertices, placed at
    // kArmPosition and projected by the camera (along +z, kFieldOfView high,
    // the picture's aspect), bound its strip of quads by an outline up the
    // left column and down the right. Pixels whose centres lie more than
    // 1.5 px inside it are the arm's colour, more than 1.5 px outside it the
    // background; nearer the edge rasterisation may go either way.
    const DecodedPng picture = ReadPngFile((fs::path(run.data) / kLastPicture).string());
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    struct Point
    {
        double x, y;
    };
    const double tanHalf = std::tan(kFieldOfView * 0.5 * 3.14159265358979 / 180.0);
    const double aspect = double(picture.width) / double(picture.height);
    const auto project = [&](const Vector3f& local) {
        const Vector3f view = local + kArmPosition - kCameraPosition;
        const double ndcX = view.x / (view.z * tanHalf * aspect), ndcY = view.y / (view.z * tanHalf);
        return Point{(ndcX + 1) / 2 * picture.width, (1 - ndcY) / 2 * picture.height};
    };
    std::vector<Point> outline;
    for (int v = 0; v < kArmVertexCount; v += 2)
        outline.push_back(project(armVertices[size_t(v)]));
    for (int v = kArmVertexCount - 1; v > 0; v -= 2)
        outline.push_back(project(armVertices[size_t(v)]));
    double minX = picture.width, maxX = 0, minY = picture.height, maxY = 0;
    for (const Point& p : outline)
    {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    const int margin = 5;
    const int x0 = int(std::floor(minX)) - margin, x1 = int(std::ceil(maxX)) + margin;
    const int y0 = int(std::floor(minY)) - margin, y1 = int(std::ceil(maxY)) + margin;
    ASSERT_TRUE(x0 >= 0 && x1 < picture.width && y0 >= 0 && y1 < picture.height) << "the arm is off screen";
    int covered = 0, uncovered = 0, wrong = 0;
    std::string wrongPixels;
    for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px)
        {
            const Point c{px + 0.5, py + 0.5};
            bool inside = false;
            double nearest = std::numeric_limits<double>::infinity();
            for (size_t i = 0; i < outline.size(); ++i)
            {
                const Point& a = outline[i];
                const Point& b = outline[(i + 1) % outline.size()];
                // An edge more than the margin above or below neither crosses
                // the centre's row nor comes near it.
                if (std::min(a.y, b.y) > c.y + 1.5 || std::max(a.y, b.y) < c.y - 1.5)
                    continue;
                if ((a.y > c.y) != (b.y > c.y) && c.x < a.x + (c.y - a.y) * (b.x - a.x) / (b.y - a.y))
                    inside = !inside;
                const double ex = b.x - a.x, ey = b.y - a.y, length2 = ex * ex + ey * ey;
                const double t = length2 > 0 ? std::clamp(((c.x - a.x) * ex + (c.y - a.y) * ey) / length2, 0.0, 1.0) : 0.0;
                nearest = std::min(nearest, std::hypot(c.x - a.x - t * ex, c.y - a.y - t * ey));
            }
            if (nearest < 1.5)
                continue;
            ++(inside ? covered : uncovered);
            const uint8_t* rgb = &picture.rgba[(size_t(py) * size_t(picture.width) + size_t(px)) * 4];
            bool off = false;
            for (int ch = 0; ch < 3; ++ch)
                off = off || std::abs(int(rgb[ch]) - (inside ? kStripColor[ch] : 0)) > 6;
            if (off && ++wrong <= 8)
                wrongPixels +=
                    " (" + std::to_string(px) + ", " + std::to_string(py) + (inside ? ") not the arm's," : ") not the background's,");
        }
    EXPECT_GT(covered, 300) << "too few pixels well inside the arm";
    EXPECT_GT(uncovered, 300);
    EXPECT_EQ(wrong, 0) << "of " << covered << " arm and " << uncovered << " background pixels:" << wrongPixels
                        << " picture: " << WriteTestImagePng("skinned-animator-arm", picture.width, picture.height, picture.rgba.data());
}
