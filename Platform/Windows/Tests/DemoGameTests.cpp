// The demo game as a user runs it: the real player executable on a copy of
// the data folder the build wrote, in batch mode, until the game quits
// itself. The game's scripts log each step with their game object's name;
// game time runs at a fixed rate and they log frame numbers, so every run
// logs the same journal, which the checks below read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/Windows/Fixtures/DemoFrame.h"
#include "Platform/Windows/Fixtures/DemoGame.h"
#include "Platform/Windows/Fixtures/SkinnedAnimatorGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
const char* const kDemoObjects[] = {"Game",      "World", "Ship",   "Turret", "Cockpit", "Asteroids", "Rock A",      "Rock B",    "Rock C",
                                    "Sequencer", "Sun",   "Beacon", "Crate",  "Ball",    "Capsule",   "Main Camera", "Character", "Icon"};

struct DemoRun
{
    int exitStatus = -1;
    std::string log;
    std::vector<std::string> journal; // the scripts' lines, in order
};

// The lines of the log that a demo object's script wrote.
std::vector<std::string> Journal(const std::string& log)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < log.size())
    {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(at, end - at);
        for (const char* name : kDemoObjects)
            if (line.rfind(std::string(name) + ": ", 0) == 0)
                lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

class DemoGameTest : public ::testing::Test
{
protected:
    // One run serves every test: the game is deterministic.
    static void SetUpTestSuite()
    {
        s_Folder = new TemporaryFolder("velka-demo");
        s_Run = new DemoRun(RunDemo(*s_Folder));
    }
    static void TearDownTestSuite()
    {
        delete s_Run;
        delete s_Folder;
        s_Run = nullptr;
        s_Folder = nullptr;
    }

    static DemoRun RunDemo(const TemporaryFolder& folder)
    {
        DemoRun run;
        if (!folder.IsValid())
            return run;
        const playertest::PlayerCopy copy = playertest::CopyBuiltGame(folder.Path().string(), "VelkaPlayer", VELKA_DEMO_DATA_FOLDER);
        // The game quits itself; one that runs on is killed, and fails.
        const playertest::PlayerRun player = playertest::RunPlayer(copy, folder.PathOf("console.txt"), {"-batchmode"}, {}, "", 60);
        const ProgramExit& exit = player.exit;
        run.exitStatus = exit.killed ? 199 : exit.signal != 0 ? 200 + exit.signal : exit.exitStatus;
        run.log = player.log;
        run.journal = Journal(run.log);
        return run;
    }

    static const DemoRun& Run() { return *s_Run; }

    // The journal lines that start with prefix.
    static std::vector<std::string> Lines(const std::string& prefix)
    {
        std::vector<std::string> lines;
        for (const std::string& line : Run().journal)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    // Where the first line starting with prefix stands in the journal; -1 if none.
    static int Position(const std::string& prefix)
    {
        const std::vector<std::string>& journal = Run().journal;
        for (size_t i = 0; i < journal.size(); ++i)
            if (journal[i].rfind(prefix, 0) == 0)
                return int(i);
        return -1;
    }

    // The journal lines after the one starting with prefix, up to count.
    static std::vector<std::string> LinesAfter(const std::string& prefix, size_t count)
    {
        const int at = Position(prefix);
        if (at < 0)
            return {};
        const std::vector<std::string>& journal = Run().journal;
        const size_t end = std::min(journal.size(), size_t(at) + 1 + count);
        return std::vector<std::string>(journal.begin() + at + 1, journal.begin() + std::ptrdiff_t(end));
    }

    static TemporaryFolder* s_Folder;
    static DemoRun* s_Run;
};

TemporaryFolder* DemoGameTest::s_Folder = nullptr;
DemoRun* DemoGameTest::s_Run = nullptr;
} // namespace

TEST_F(DemoGameTest, QuitsItselfAfterItsFramesAndExitsWithZero)
{
    EXPECT_EQ(Run().exitStatus, 0) << Run().log;
    const std::string frames = std::to_string(DemoGame::kFramesToRun);
    EXPECT_NE(Run().log.find("Player: first scene loaded, root transforms: " + std::to_string(DemoGame::kRootTransforms)),
              std::string::npos)
        << Run().log;
    EXPECT_EQ(Lines("Game: frame " + frames + " - the last frame, Application.Quit()").size(), 1u) << Run().log;
    EXPECT_NE(Run().log.find("Player: shut down after " + frames + " frames"), std::string::npos) << Run().log;
    // No script failed and nothing was refused on the way.
    for (const char* fault : {"Exception", "not supported", "couldn't be called", "Failed to call", "has no receiver"})
        EXPECT_EQ(Run().log.find(fault), std::string::npos) << fault << "\n" << Run().log;
}

TEST_F(DemoGameTest, StoredFieldsReachTheScripts)
{
    // float, string, int and int[]; List<Vector3> and a Transform of another
    // object; a nested [Serializable] class.
    const std::string expected[] = {
        "Game: Awake - \"Velka Demo\" runs 100 frames at 50 frames a second of game time, with reports at frames [6, 100]",
        "Game: Start - GetComponent<GameDirector>() finds \"Velka Demo\", reports go to World",
        "Ship: Awake - 3 legs [(0.5, 0, 0), (0, 1, 0), (0, 0, -1.5)], keeps an eye on Beacon at (4, 0, 4)",
        "Turret: Awake - can aim at [45, 90, -30] degrees",
        "Rock A: Awake - a small rock, turns 3 degrees a frame",
        "Rock B: Awake - a big rock, turns 5.5 degrees a frame",
        "Rock C: Awake - an icy rock, turns -7.25 degrees a frame",
        "Beacon: Awake - signal \"all clear\": a light after 0.05 s, then 3 blinks every 0.03 s",
        "Sequencer: WaitForSeconds(0.09) resumed",
    };
    for (const std::string& line : expected)
        EXPECT_EQ(Lines(line).size(), 1u) << line << "\n" << Run().log;
}

TEST_F(DemoGameTest, CallbacksComeInOrderAndAsOftenAsTheyShould)
{
    // The director's own callbacks, each once, in their order, the shutdown
    // ones after the last frame.
    const char* order[] = {"Game: Awake",
                           "Game: Start in frame 1",
                           "Game: frame 100 - the last frame",
                           "Ship: frame 100 LateUpdate",
                           "Game: OnApplicationQuit",
                           "Game: OnDisable",
                           "Game: OnDestroy"};
    int previous = -1;
    for (const char* prefix : order)
    {
        SCOPED_TRACE(prefix);
        EXPECT_EQ(Lines(prefix).size(), 1u) << Run().log;
        const int at = Position(prefix);
        EXPECT_GT(at, previous) << Run().log;
        previous = at;
    }
    EXPECT_GT(Position("Ship: OnDestroy"), Position("Game: OnApplicationQuit")) << Run().log;
    // Every Awake before the first Start.
    for (const char* object : {"Ship", "Turret", "Rock A", "Rock B", "Rock C", "Beacon"})
        EXPECT_LT(Position(std::string(object) + ": Awake"), Position("Game: Start")) << object;
    // A hundred frames of one fixed step each, and the extra step of the
    // first frame; LateUpdate every frame, reported every fourth.
    EXPECT_EQ(Lines("Game: OnApplicationQuit after 100 frames and 101 fixed steps").size(), 1u) << Run().log;
    EXPECT_EQ(Lines("Ship: frame ").size(), 25u) << Run().log;
}

TEST_F(DemoGameTest, TheCharactersAnimatorWalksOnceTheScriptSetsItsSpeed)
{
    using namespace SkinnedAnimatorGame;
    const std::string walk = "Character: frame " + std::to_string(DemoFrame::kWalkFrame) + " - SetFloat(\"Speed\", 1)";
    const std::vector<std::string> states = Lines("Character: frame ");
    ASSERT_GE(states.size(), 5u) << Run().log;
    EXPECT_EQ(states[0], "Character: frame 1 - the Animator plays Idle");
    // The top corner as each state's clip holds it: straight, then bent.
    const auto corner = [](int frame, float shift) {
        char text[128];
        std::snprintf(text, sizeof(text), "Character: frame %d - the strip's top corner at (%.3f, %.3f, 0.000)", frame, shift + kWidth / 2,
                      kHeight);
        return std::string(text);
    };
    EXPECT_EQ(states[1], corner(1, kShift[0]));
    EXPECT_EQ(states[2], walk);
    // The transition ends some frames later, before the last.
    const std::string prefix = "Character: frame ";
    ASSERT_EQ(states[3].rfind(prefix, 0), 0u);
    const int walking = std::stoi(states[3].substr(prefix.size()));
    EXPECT_GT(walking, DemoFrame::kWalkFrame) << states[3];
    EXPECT_LT(walking, DemoGame::kFramesToRun) << states[3];
    EXPECT_EQ(states[3], prefix + std::to_string(walking) + " - the Animator plays Walk");
    EXPECT_EQ(states[4], corner(DemoGame::kFramesToRun, kShift[1]));
    EXPECT_EQ(states.size(), 5u) << Run().log;
}

TEST_F(DemoGameTest, TheCameraDrawsItsGUIBoxInTheLowerRightCorner)
{
    // Of the 1024 x 768 batch screen.
    using namespace DemoFrame;
    const std::string box = "Main Camera: OnGUI draws the box \"" + std::string(kHudText) + "\" at (" +
                            std::to_string(1024 - kHudInset - kHudSize[0]) + ", " + std::to_string(768 - kHudInset - kHudSize[1]) + ", " +
                            std::to_string(kHudSize[0]) + ", " + std::to_string(kHudSize[1]) + ") in frame 1";
    EXPECT_EQ(Lines(box).size(), 1u) << box << "\n" << Run().log;
}

TEST_F(DemoGameTest, TheIconShowsItsSprite)
{
    EXPECT_EQ(Lines("Icon: sprite \"Icon\" of 64 x 64 texels, 4 vertices").size(), 1u) << Run().log;
}

TEST_F(DemoGameTest, TheCameraPlaysTheTuneFromTheFirstFrame)
{
    EXPECT_EQ(Lines("Main Camera: the tune \"DemoTune\" starts in frame 1 at dsp ").size(), 1u) << Run().log;
}

TEST_F(DemoGameTest, TransformsMoveAndCarryTheirChildren)
{
    // The ship moves by its leg each frame; the turret, one up from it,
    // moves with it. Reports run before the ship's Update of their frame.
    const char* expected[] = {
        "Ship: frame 4 LateUpdate - at (2, 0, 0) after 4 frames",
        "Ship: frame 8 LateUpdate - at (2, 4, 0) after 8 frames",
        "Ship: frame 12 LateUpdate - at (2, 4, -6) after 12 frames",
        "Ship: frame 100 LateUpdate - at (2, 4, -138) after 100 frames",
        "Ship: Report for frame 6 - at (2, 1, 0)",
        "Turret: Report for frame 6 - at (2, 2, 0), aiming at 45 degrees",
        "Ship: Report for frame 100 - at (2, 4, -136.5)",
        "Turret: Report for frame 100 - at (2, 5, -136.5), aiming at -30 degrees",
    };
    for (const char* line : expected)
        EXPECT_EQ(Lines(line).size(), 1u) << line << "\n" << Run().log;
}

TEST_F(DemoGameTest, CoroutineStepsComeInTheirFramesAndPasses)
{
    // Each step names the sequencer's own callback that ran last before it.
    const std::vector<std::string> expected = {
        "Sequencer: coroutine Start begins in frame 1, after Start",
        "Sequencer: yield return null resumed in frame 2, after Update",
        // 0.09 s from frame 2 at 0.02 s a frame: the fifth frame on.
        "Sequencer: WaitForSeconds(0.09) resumed in frame 7, after Update",
        "Sequencer: WaitForFixedUpdate resumed in frame 8, after FixedUpdate",
        "Sequencer: WaitForEndOfFrame resumed in frame 8, after LateUpdate",
        // The nested coroutine starts at once; when it ends, its caller
        // goes on in the same step.
        "Sequencer: Countdown 3 in frame 8, after LateUpdate",
        "Sequencer: Countdown 2 in frame 9, after Update",
        "Sequencer: Countdown 1 in frame 10, after Update",
        "Sequencer: the nested Countdown finished in frame 11, after Update",
    };
    EXPECT_EQ(Lines("Sequencer: "), expected) << Run().log;
}

TEST_F(DemoGameTest, InvokeRunsOnceAndTheRepeatStopsWhereItWasCancelled)
{
    EXPECT_EQ(Lines("Beacon: Light in frame ").size(), 1u) << Run().log;
    const std::vector<std::string> blinks = Lines("Beacon: Blink ");
    ASSERT_EQ(blinks.size(), 3u) << Run().log;
    int previousFrame = 0;
    for (size_t i = 0; i < blinks.size(); ++i)
    {
        const std::string prefix = "Beacon: Blink " + std::to_string(i + 1) + " of 3 in frame ";
        ASSERT_EQ(blinks[i].rfind(prefix, 0), 0u) << blinks[i];
        const int frame = std::stoi(blinks[i].substr(prefix.size()));
        EXPECT_GT(frame, previousFrame) << blinks[i];
        previousFrame = frame;
    }
    // Cancelled from inside its third call; nothing runs after.
    EXPECT_EQ(LinesAfter("Beacon: Blink 3 of 3", 1),
              std::vector<std::string>{"Beacon: CancelInvoke(\"Blink\") after 3 blinks, still invoking: False"})
        << Run().log;
    EXPECT_EQ(Lines("Beacon: Report for frame 100 - 3 blinks so far").size(), 1u) << Run().log;
}

TEST_F(DemoGameTest, MessagesReachTheirReceivers)
{
    // SendMessage: each order is answered at once by the turret.
    const struct
    {
        int frame;
        int angle;
    } orders[] = {{3, 45}, {7, 90}, {11, -30}};
    for (const auto& order : orders)
    {
        const std::string frame = std::to_string(order.frame);
        const std::string angle = std::to_string(order.angle);
        EXPECT_EQ(LinesAfter("Cockpit: frame " + frame + " - SendMessage(\"Aim\", " + angle + ") to Turret", 1),
                  std::vector<std::string>{"Turret: Aim(" + angle + ") in frame " + frame + " - aiming at " + angle + " degrees"})
            << Run().log;
    }
    EXPECT_EQ(Lines("Turret: Aim(").size(), 3u) << Run().log;
    // BroadcastMessage: every receiver under World answers, depth first in
    // transform order, before anything else happens.
    EXPECT_EQ(LinesAfter("Game: frame 6 - BroadcastMessage(\"Report\", 6) to World", 7),
              (std::vector<std::string>{
                  "Ship: Report for frame 6 - at (2, 1, 0)",
                  "Turret: Report for frame 6 - at (2, 2, 0), aiming at 45 degrees",
                  "Cockpit: Report for frame 6 - 1 orders given",
                  "Rock A: Report for frame 6 - turned 15 degrees in 5 frames",
                  "Rock B: Report for frame 6 - turned 27.5 degrees in 5 frames",
                  "Rock C: Report for frame 6 - turned -36.25 degrees in 5 frames",
                  "Beacon: Report for frame 6 - 3 blinks so far",
              }))
        << Run().log;
    const std::string last = std::to_string(DemoGame::kFramesToRun);
    const std::vector<std::string> second = LinesAfter("Game: frame " + last + " - BroadcastMessage(\"Report\", " + last + ") to World", 7);
    const char* receivers[] = {"Ship", "Turret", "Cockpit", "Rock A", "Rock B", "Rock C", "Beacon"};
    ASSERT_EQ(second.size(), std::size(receivers)) << Run().log;
    for (size_t i = 0; i < second.size(); ++i)
        EXPECT_EQ(second[i].rfind(std::string(receivers[i]) + ": Report for frame " + last + " - ", 0), 0u) << second[i];
}

TEST_F(DemoGameTest, DroppedBodiesCollideAndComeToRestWhereTheirSizesSay)
{
    using namespace DemoFrame;
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
    // The ramp's top face: through its centre lifted by half its thickness
    // along its turned up axis.
    const double nx = -std::sin(kRampAngle * kRadiansPerDegree), ny = std::cos(kRampAngle * kRadiansPerDegree);
    const double topX = kRampPosition.x + nx * kRampSize.y * 0.5, topY = kRampPosition.y + ny * kRampSize.y * 0.5;
    const struct
    {
        const char* name;
        const char* lands;
        Vector3f drop;
        // The resting centre's height above the surface it lands on.
        double height;
        bool onRamp;
    } bodies[] = {
        {"Crate", "Ramp", kCrateDrop, kCrateSize * 0.5, true},
        {"Ball", "Ground", kBallDrop, kBallRadius, false},
        {"Capsule", "Ground", kCapsuleDrop, kCapsuleRadius, false},
    };
    for (const auto& body : bodies)
    {
        SCOPED_TRACE(body.name);
        const std::string name = body.name;
        EXPECT_GE(Lines(name + ": OnCollisionEnter " + body.lands + " in frame ").size(), 1u) << Run().log;
        const std::vector<std::string> rests = Lines(name + ": at rest in frame ");
        ASSERT_EQ(rests.size(), 1u) << Run().log;
        int frame = 0, collisions = 0;
        float x = 0, y = 0, z = 0;
        ASSERT_EQ(std::sscanf(rests[0].c_str(), (name + ": at rest in frame %d at (%f, %f, %f) after %d collisions").c_str(), &frame, &x,
                              &y, &z, &collisions),
                  5)
            << rests[0];
        // It rested in time for the last frame to show it.
        EXPECT_LE(frame, DemoGame::kFramesToRun) << rests[0];
        EXPECT_GE(collisions, 1) << rests[0];
        // Dropped straight down: it lands below where it was let go.
        EXPECT_NEAR(x, body.drop.x, 0.05) << rests[0];
        EXPECT_NEAR(z, body.drop.z, 0.05) << rests[0];
        const double above = body.onRamp ? (x - topX) * nx + (y - topY) * ny : y - kGroundHeight;
        EXPECT_NEAR(above, body.height, 0.01) << rests[0];
        // The frame it entered its first collision comes before the rest.
        const std::string enter = Lines(name + ": OnCollisionEnter ")[0];
        int entered = 0;
        ASSERT_EQ(std::sscanf(enter.c_str(), (name + ": OnCollisionEnter %*s in frame %d").c_str(), &entered), 1) << enter;
        EXPECT_LT(entered, frame - DemoGame::kRestFrames) << enter;
    }
    // Each of the ball's landings bursts sparks, which live on to the last frame.
    const std::vector<std::string> landings = Lines("Ball: OnCollisionEnter ");
    const std::vector<std::string> bursts =
        Lines("Ball: a burst of " + std::to_string(DemoGame::kSparksPerCollision) + " sparks in frame ");
    ASSERT_EQ(bursts.size(), landings.size()) << Run().log;
    for (size_t i = 0; i < bursts.size(); ++i)
        EXPECT_EQ(LinesAfter(landings[i], 1), std::vector<std::string>{bursts[i]}) << Run().log;
    const std::vector<std::string> alive = Lines("Ball: frame " + std::to_string(DemoGame::kFramesToRun) + " - ");
    ASSERT_EQ(alive.size(), 1u) << Run().log;
    EXPECT_NE(alive[0], "Ball: frame " + std::to_string(DemoGame::kFramesToRun) + " - 0 sparks alive");
    // Every collision knocks on the body's own source.
    const size_t collisions = Lines("Crate: OnCollisionEnter ").size() + landings.size() + Lines("Capsule: OnCollisionEnter ").size();
    size_t knocks = 0;
    for (const std::string& line : Run().journal)
        knocks += line.find(": OnCollisionEnter ") != std::string::npos && line.find(" m/s, a knock at dsp ") != std::string::npos;
    EXPECT_EQ(knocks, collisions) << Run().log;
    // The bouncy ball comes back down at least once more before it rests.
    EXPECT_GE(Lines("Ball: OnCollisionEnter Ground in frame ").size(), 2u) << Run().log;
    EXPECT_EQ(Lines("Capsule: OnCollisionEnter ").size(), 1u) << Run().log;
}

// The other devices run the same game: the same bodies rest at the same
// places in the same frames, and it quits itself.
TEST_F(DemoGameTest, OtherDevicesRunTheSameGame)
{
    const std::vector<std::string> rests = Lines("Crate: at rest"), balls = Lines("Ball: at rest"), capsules = Lines("Capsule: at rest");
    ASSERT_EQ(rests.size() + balls.size() + capsules.size(), 3u) << Run().log;
    for (const char* device : {"-nographics", "-force-glcore", "-force-gles"})
    {
        SCOPED_TRACE(device);
        TemporaryFolder folder{"velka-demo-device"};
        ASSERT_TRUE(folder.IsValid());
        const playertest::PlayerCopy copy = playertest::CopyBuiltGame(folder.Path().string(), "VelkaPlayer", VELKA_DEMO_DATA_FOLDER);
        const playertest::PlayerRun player =
            playertest::RunPlayer(copy, folder.PathOf("console.txt"), {"-batchmode", device}, {{"LP_NUM_THREADS", "2"}}, "", 60);
        EXPECT_TRUE(player.exit.Exited(0)) << player.log;
        const std::vector<std::string> journal = Journal(player.log);
        for (const std::string& line : {rests[0], balls[0], capsules[0]})
            EXPECT_EQ(std::count(journal.begin(), journal.end(), line), 1) << line << "\n" << player.log;
        EXPECT_TRUE(playertest::Has(player.log, "Player: shut down after " + std::to_string(DemoGame::kFramesToRun) + " frames"))
            << player.log;
    }
}
