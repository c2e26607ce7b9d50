// Writes the demo data folder the player runs on, or with a game's name
// (a row of DataFolderGames.h: "skybox", "probes", "physics"…) that game's:
//   VelkaDemoWriter <folder next to the player> <data folder name> [<game>]
#include <cstdio>
#include <string>

#include "Platform/Windows/Fixtures/DataFolderGames.h"
#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Fixtures/DemoFrame.h"

int main(int argc, char** argv)
{
    const std::string gameName = argc == 4 ? argv[3] : "demo";
    if ((argc != 3 && argc != 4) || FindDataFolderGame(gameName) == nullptr)
    {
        std::string names;
        for (const DataFolderGame& game : DataFolderGames())
            names += (names.empty() ? "" : "|") + std::string(game.name);
        fprintf(stderr, "usage: %s <parent folder> <data folder name> [%s]\n", argv[0], names.c_str());
        return 2;
    }
    PrepareDemoFrameWriter();
    DataFolderOptions options;
    options.game = gameName;
    if (gameName == "demo")
        options.addToFirstScene = &AddDemoFrame;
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
    return 0;
}
