// Writes the demo data folder the player runs on, or with "skybox" the
// skybox game's, with "probes" the reflection-probe game's, with "lightmaps" the lightmap
// game's, with "gi" the realtime GI game's, with "physics" the physics game's:
//   VelkaDemoWriter <folder next to the player> <data folder name> [skybox|probes|lightmaps|gi|physics]
#include <cstdio>
#include <string>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Fixtures/DemoFrame.h"
#include "Platform/Windows/Fixtures/DynamicGIGame.h"
#include "Platform/Windows/Fixtures/SkyboxGame.h"

int main(int argc, char** argv)
{
    const bool skybox = argc == 4 && std::string(argv[3]) == "skybox";
    const bool probes = argc == 4 && std::string(argv[3]) == "probes";
    const bool lightmaps = argc == 4 && std::string(argv[3]) == "lightmaps";
    const bool gi = argc == 4 && std::string(argv[3]) == "gi";
    const bool physics = argc == 4 && std::string(argv[3]) == "physics";
    if (argc != 3 && !skybox && !probes && !lightmaps && !gi && !physics)
    {
        fprintf(stderr, "usage: %s <parent folder> <data folder name> [skybox|probes|lightmaps|gi|physics]\n", argv[0]);
        return 2;
    }
    PrepareDemoFrameWriter();
    DataFolderOptions options;
    if (skybox)
        options.skyboxGame = true;
    else if (probes)
        options.reflectionProbeGame = true;
    else if (lightmaps)
        options.lightmapGame = true;
    else if (gi)
        options.dynamicGIGame = true;
    else if (physics)
        options.physicsGame = true;
    else
    {
        options.demoGame = true;
        options.addToFirstScene = &AddDemoFrame;
    }
    // The built-in error and clear shaders, as every game ships them.
    options.builtinShaders = true;
    // Drawn on OpenGL core; "-nographics" keeps the null device.
    options.graphicsAPIs = {17, 4};
    std::string error;
    if (!WriteDataFolder(argv[1], argv[2], options, &error))
    {
        fprintf(stderr, "VelkaDemoWriter: %s\n", error.c_str());
        return 1;
    }
    if (gi && !WriteDynamicGIGameForeignData(std::string(argv[1]) + "/" + argv[2]))
    {
        fprintf(stderr, "VelkaDemoWriter: cannot write the GI data files\n");
        return 1;
    }
    return 0;
}
