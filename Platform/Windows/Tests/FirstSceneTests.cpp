// The player's first scene over the scene manager's fixture data folder,
// each case in a forked child (the set-up replaces the object registry):
// StartFirstScene and both forms of LoadFirstScene reset the loaded scene
// and load the rest of "mainData" with "sharedassets0.assets"; with a VR
// device that shows its splash, StartFirstScene leaves the load to it.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/SceneManagement/TestSupport/SceneManagerTestSupport.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "TestSupport/ChildProcess.h"

namespace
{
// The first three starts must all end in the same loaded scene; the last must leave the scene
// manager as it was. RunInChild turns each value into one way of starting.
enum class FirstSceneStart
{
    kStartFirstScene,
    kLoadSynchronously,
    kLoadAsynchronously,
    kStartFirstSceneWithHeadsetSplash,
};

// A device whose splash would load the first scene itself.
class SplashHeadset : public IVRDevice
{
public:
    bool ShouldShowSplash() override { return true; }
    // Counts the call and loads nothing, so a scene present afterwards could only have come from
    // StartFirstScene itself.
    void ShowSplash() override { ++shown; }
    int shown = 0;
};

// Used as a plain object in the child rather than run by GoogleTest. TestBody is pure virtual in
// the base and needs a body before an object can be made; Start and Stop open up the protected
// set-up and tear-down.
class FirstSceneEnvironment : public SceneManagerTest
{
public:
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    static bool Frames(AsyncOperation& operation) { return RunFrames(operation); }

    // What a loaded first scene looks like, in one line.
    std::string Describe(const char* result) const
    {
        RuntimeSceneManager& scenes = GetSceneManager();
        std::string text = std::string("result=") + result + " scenes=" + std::to_string(scenes.GetSceneCount());
        // With no scene there is nothing at index 0 to read, so the path, roots and loaded parts
        // are left out: the splash case goes straight from "scenes=0" to " objects=".
        if (scenes.GetSceneCount() > 0)
        {
            const VelkaScene& scene = *scenes.GetSceneAt(0);
            text += std::string(" path=") + scene.path.c_str() + " roots=" + std::to_string(scene.roots.size()) +
                    " loaded=" + (scene.loaded ? "yes" : "no");
        }
        text += " objects=";
        for (const std::string& name : GameObjectNames())
            text += name + ",";
        text += " level=" + std::to_string(scenes.GetLoadedLevelIndex()) +
                " kept=" + std::to_string(scenes.GetDontDestroyOnLoadList().size()) +
                " sharedAssets=" + std::to_string(SharedMaterialStandIn::woken);
        return text;
    }
};

std::string RunInChild(FirstSceneStart start)
{
    ChildProcess child([start](int output) {
        FirstSceneEnvironment environment;
        environment.Start();
        std::string text = "set-up failed";
        // An ASSERT that fails in SetUp only returns from SetUp, so the child has to look for it
        // here. The text then stays "set-up failed", which matches no expected line.
        if (!::testing::Test::HasFatalFailure())
        {
            // State a first scene must not inherit: a level and an object
            // kept across loads.
            GetSceneManager().SetLoadedLevel(5);
            // After a first scene loads, "kept" is still among the objects but the list of kept
            // ones has gone from 1 to 0, and the level from 5 to 0.
            GetSceneManager().DontDestroyOnLoad(CreateGameObject("kept", "Transform", nullptr));
            const char* result = "null";
            switch (start)
            {
            case FirstSceneStart::kStartFirstScene: StartFirstScene(); break;
            case FirstSceneStart::kStartFirstSceneWithHeadsetSplash:
            {
                SplashHeadset headset;
                // The headset lives only in this block, so the device is set back to null before
                // the block ends; otherwise the pointer would outlast the object.
                SetIVRDevice(&headset);
                StartFirstScene();
                SetIVRDevice(nullptr);
                result = headset.shown == 1 ? "splash shown" : "no splash";
                break;
            }
            case FirstSceneStart::kLoadSynchronously: result = LoadFirstScene(false) == nullptr ? "null" : "operation"; break;
            case FirstSceneStart::kLoadAsynchronously:
                // A null operation skips the frames and leaves the result at "null", which fails
                // against the expected "done".
                if (AsyncOperation* operation = LoadFirstScene(true))
                {
                    result = FirstSceneEnvironment::Frames(*operation) ? "done" : "not done";
                    operation->Release();
                }
                break;
            }
            text = environment.Describe(result);
        }
        environment.Stop();
        const ssize_t written = write(output, text.data(), text.size());
        // GoogleTest records the child's failures in the child's own memory, so they reach the
        // parent only through this return value. A failed write gives -1 and counts as a failure
        // too.
        return written == ssize_t(text.size()) && !::testing::Test::HasFailure();
    });
    const ChildProcessResult& result = child.Wait();
    EXPECT_TRUE(result.Succeeded()) << result.output;
    return result.output;
}
} // namespace

TEST(PlayerFirstScene, EveryFormResetsTheLoadedSceneAndLoadsTheRestOfMainData)
{
    const char* const kLoaded = " scenes=1 path=mainData roots=2 loaded=yes"
                                " objects=kept,mainData/Child,mainData/Root,mainData/Second, level=0 kept=0 sharedAssets=1";
    struct Case
    {
        FirstSceneStart start;
        const char* result;
    };
    const Case cases[] = {
        {FirstSceneStart::kStartFirstScene, "null"},
        {FirstSceneStart::kLoadSynchronously, "null"},
        {FirstSceneStart::kLoadAsynchronously, "done"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunInChild(c.start), std::string("result=") + c.result + kLoaded) << int(c.start);
}

TEST(PlayerFirstScene, AHeadsetThatShowsItsSplashIsLeftToLoadTheFirstScene)
{
    // Level 5 and one kept object show that the reset was skipped along with the load.
    EXPECT_EQ(RunInChild(FirstSceneStart::kStartFirstSceneWithHeadsetSplash),
              "result=splash shown scenes=0 objects=kept, level=5 kept=1 sharedAssets=0");
}
