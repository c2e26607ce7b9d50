// Writes the demo data folder the player runs on, or with a game's name
// (a row of DataFolderGames.h: "skybox", "probes", "physics"…) that game's,
// or the demo without one subsystem's objects ("demo-without-physics",
// "-animation", "-particles", "-audio", "-ui"; for the frame benchmark), or
// the demo with Direct3D 12 first in its graphics API list ("demo-d3d12"):
//   VelkaDemoWriter <folder next to the player> <data folder name> [<game>]
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Windows/Fixtures/DataFolderGames.h"
#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Fixtures/DemoFrame.h"

namespace
{
// The demo without one subsystem's objects, by name.
struct DemoVariant
{
    const char* name;
    void (*addToFirstScene)(SceneFileFixture& scene);
    // Drawn on OpenGL core; "-nographics" keeps the null device.
    std::vector<int32_t> graphicsAPIs = {17, 4};
};
const DemoVariant kDemoVariants[] = {
    {"demo", &AddDemoFrame},
    {"demo-without-physics", [](SceneFileFixture& scene) { AddDemoFrameParts(scene, kDemoAllParts & ~kDemoPhysics); }},
    {"demo-without-animation", [](SceneFileFixture& scene) { AddDemoFrameParts(scene, kDemoAllParts & ~kDemoAnimation); }},
    {"demo-without-particles", [](SceneFileFixture& scene) { AddDemoFrameParts(scene, kDemoAllParts & ~kDemoParticles); }},
    {"demo-without-audio", [](SceneFileFixture& scene) { AddDemoFrameParts(scene, kDemoAllParts & ~kDemoAudio); }},
    {"demo-without-ui", [](SceneFileFixture& scene) { AddDemoFrameParts(scene, kDemoAllParts & ~kDemoUI); }},
    // Direct3D 12, then OpenGL core where no Vulkan driver starts.
    {"demo-d3d12", &AddDemoFrame, {18, 17, 4}},
};

const DemoVariant* FindDemoVariant(std::string_view name)
{
    for (const DemoVariant& variant : kDemoVariants)
        if (name == variant.name)
            return &variant;
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string requested = argc == 4 ? argv[3] : "demo";
    const DemoVariant* variant = FindDemoVariant(requested);
    const std::string gameName = variant != nullptr ? "demo" : requested;
    if ((argc != 3 && argc != 4) || FindDataFolderGame(gameName) == nullptr)
    {
        std::string names;
        for (const DataFolderGame& game : DataFolderGames())
            names += (names.empty() ? "" : "|") + std::string(game.name);
        for (const DemoVariant& demo : kDemoVariants)
            if (std::string_view(demo.name) != "demo")
                names += "|" + std::string(demo.name);
        fprintf(stderr, "usage: %s <parent folder> <data folder name> [%s]\n", argv[0], names.c_str());
        return 2;
    }
    PrepareDemoFrameWriter();
    DataFolderOptions options;
    options.game = gameName;
    if (variant != nullptr)
        options.addToFirstScene = variant->addToFirstScene;
    // The built-in error and clear shaders, as every game ships them.
    options.builtinShaders = true;
    options.graphicsAPIs = variant != nullptr ? variant->graphicsAPIs : std::vector<int32_t>{17, 4};
    std::string error;
    if (!WriteDataFolder(argv[1], argv[2], options, &error))
    {
        fprintf(stderr, "VelkaDemoWriter: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
