// The scripts' side of camera rendering in the real player: the
// "camera-scripts" game counts, per camera, the Camera.onPreCull,
// onPreRender and onPostRender delegates and OnRenderObject over five
// frames. Batch mode on the software GL driver off screen.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Windows/Fixtures/CameraScriptsGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

TEST(CameraScriptsPlayer, DelegatesAndRenderObjectArriveOncePerCameraAndFrameInOrder)
{
    TemporaryFolder folder{"velka-camera-scripts-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaCameraScripts", VELKA_CAMERASCRIPTS_DATA_FOLDER,
                                                               {"-batchmode"}, {{"LP_NUM_THREADS", "2"}}, {});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Exception")) << log;

    // Cull, pre-render, post-render and render-object calls, once a frame for each camera.
    const std::string n = std::to_string(CameraScriptsGame::kCountedFrames);
    const std::string each = n + "/" + n + "/" + n + "/" + n + ";";
    EXPECT_TRUE(playertest::Has(log, "CameraScripts: Main Camera " + each + " Side Camera " + each)) << log;
    // The off-screen camera first; each camera's render loop ends before its render objects draw.
    EXPECT_TRUE(playertest::Has(log, "CameraScripts order: Side Camera cull, Side Camera pre, Side Camera post, Side Camera object, "
                                     "Main Camera cull, Main Camera pre, Main Camera post, Main Camera object, \n"))
        << log;
    // Frames 2 and 3 for both cameras, after its Start; none once its game object is inactive.
    EXPECT_TRUE(playertest::Has(log, "CameraScripts watcher: 4\n")) << log;
}
