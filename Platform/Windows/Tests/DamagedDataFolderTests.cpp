// The real player over data folders with hostile or damaged files where its
// data should be: named pipes, sockets and devices in place of data files,
// serialized files longer than their header says or unreadable, and another
// assembly in the engine assembly's place. Each run ends by itself with the
// log naming the file; a run that does not is killed after a bound and fails.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Fixtures/DemoGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace
{
// Far more than any of these runs needs; only a hang reaches it.
constexpr int kRunLimitSeconds = 30;

enum class Special
{
    kPipe,
    kSocket,
    kDevice, // a link to a character device
};

struct SpecialKind
{
    Special special;
    const char* name;
    const char* described; // as the log names it
};
const SpecialKind kSpecialKinds[] = {
    {Special::kPipe, "pipe", "a named pipe"},
    {Special::kSocket, "socket", "a socket"},
    {Special::kDevice, "device", "a character device"},
};

struct DamagedFolderRun
{
    int exitStatus = -1;
    int signal = 0;
    bool killed = false; // still running at the limit
    std::string log;
};

class DamagedDataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.IsValid());
        fs::copy_file(VELKA_TEST_PLAYER_EXECUTABLE, m_Folder.PathOf("Game.x86_64"));
    }

    std::string Path(const std::string& name) const { return m_Folder.PathOf(name); }
    std::string DataPath(const std::string& name) const { return Path("Game_Data/" + name); }

    // A fresh "Game_Data": the game whose one script quits in its first
    // frame, so a sound run ends by itself.
    void WriteData()
    {
        std::error_code ignored;
        fs::remove_all(Path("Game_Data"), ignored);
        DataFolderOptions options;
        options.game = "quit";
        std::string error;
        ASSERT_TRUE(WriteDataFolder(m_Folder.Path().string(), "Game_Data", options, &error)) << error;
    }

    static void MakeSpecial(const std::string& path, Special special)
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
        switch (special)
        {
        case Special::kPipe: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path; break;
        case Special::kSocket:
        {
            // The bound name stays a socket after the descriptor closes.
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(fd, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(path.size(), sizeof(address.sun_path));
            std::strcpy(address.sun_path, path.c_str());
            const int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            close(fd);
            ASSERT_EQ(bound, 0) << path;
            break;
        }
        case Special::kDevice: ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0) << path; break;
        }
    }

    // Runs the player in batch mode without dialogs, logging to "log.txt";
    // a run still going at the limit is killed.
    DamagedFolderRun Run()
    {
        const std::string executable = Path("Game.x86_64");
        const std::string log = Path("log.txt");
        std::error_code ignored;
        fs::remove(log, ignored);
        const ProgramExit exit = RunProgram({executable,
                                             {"-batchmode", "-no-dialogs", "-logfile", log},
                                             m_Folder.Path().string(),
                                             Path("console.txt"),
                                             {},
                                             {"VELKA_LOG_FILE"}},
                                            kRunLimitSeconds);
        DamagedFolderRun run;
        run.killed = exit.killed;
        run.exitStatus = exit.exitStatus;
        run.signal = exit.signal;
        run.log = ReadFileOrMissing(log);
        return run;
    }

    TemporaryFolder m_Folder{"velka-damaged"};
};
} // namespace

// A pipe, a socket or a device where the player reads its data would block
// the start-up for ever: each ends it with exit 1 and a line naming the file.
// One test per place, each kind in it.
class SpecialDataFileTest : public DamagedDataFolderTest, public ::testing::WithParamInterface<const char*>
{
};

INSTANTIATE_TEST_SUITE_P(Places, SpecialDataFileTest,
                         ::testing::Values("mainData", "sharedassets0.assets", "Managed/VelkaEngine.dll", "Managed/Assembly-CSharp.dll",
                                           "Managed/mscorlib.dll"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_P(SpecialDataFileTest, InPlaceOfADataFileEndsTheStartUp)
{
    const std::string place = GetParam();
    for (const SpecialKind& kind : kSpecialKinds)
    {
        SCOPED_TRACE(testing::Message() << place << " as " << kind.name);
        WriteData();
        MakeSpecial(DataPath(place), kind.special);
        const DamagedFolderRun run = Run();
        EXPECT_FALSE(run.killed) << run.log;
        EXPECT_EQ(run.exitStatus, 1) << run.log;
        EXPECT_EQ(run.signal, 0);
        // Each place is asked for more than once; the refusal is told once.
        EXPECT_EQ(playertest::Count(run.log,
                                    "The file '" + DataPath(place) + "' is " + kind.described + ", not a regular file: it is not opened."),
                  1)
            << run.log;
        EXPECT_FALSE(playertest::Has(run.log, "Player: first frame done")) << run.log;
    }
}

// The real content followed by more bytes, up to a sparse tail that takes
// the length past 4 GiB: the game still runs, and the log says the file is
// damaged.
TEST_F(DamagedDataFolderTest, AMainDataLongerThanItsHeaderSaysIsReported)
{
    for (uint64_t extra : {uint64_t(100), uint64_t(64) << 30})
    {
        SCOPED_TRACE(extra);
        WriteData();
        const std::string mainData = DataPath("mainData");
        const uint64_t stored = fs::file_size(mainData);
        ASSERT_EQ(truncate(mainData.c_str(), off_t(stored + extra)), 0);
        const DamagedFolderRun run = Run();
        EXPECT_FALSE(run.killed) << run.log;
        EXPECT_EQ(run.exitStatus, 0) << run.log;
        EXPECT_TRUE(
            playertest::Has(run.log, "The file '" + mainData + "' is corrupted! Remove it and launch velka again!\n[File size mismatch: " +
                                         std::to_string(stored) + " bytes in the header, " + std::to_string(stored + extra) + " on disk]"))
            << run.log;
    }
}

// Garbage, nothing or a folder where the first scene's shared assets should
// be: the start-up ends with the corrupted-file message instead of running
// the scene without them.
TEST_F(DamagedDataFolderTest, AnUnreadableSharedAssetsFileEndsTheStartUp)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool folder;
        const char* reason;
    } cases[] = {
        {"garbage", std::string(4096, '\x5a'), false, "not a readable serialized file"},
        {"zero length", "", false, "not a readable serialized file"},
        {"a folder", "", true, "a folder, not a file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteData();
        const std::string shared = DataPath("sharedassets0.assets");
        fs::remove(shared);
        if (c.folder)
            ASSERT_TRUE(fs::create_directory(shared));
        else
            ASSERT_TRUE(WriteWholeFile(shared, c.bytes));
        const DamagedFolderRun run = Run();
        EXPECT_FALSE(run.killed) << run.log;
        EXPECT_EQ(run.exitStatus, 1) << run.log;
        EXPECT_TRUE(
            playertest::Has(run.log, "The file '" + shared + "' is corrupted! Remove it and launch velka again!\n[" + c.reason + "]"))
            << run.log;
        EXPECT_FALSE(playertest::Has(run.log, "Player: first frame done")) << run.log;
    }
}

// An assembly that loads but is not the engine's (the game's own, the core
// library) would start the game with every script missing, and a batch run
// would never end: the start-up ends as for a damaged engine assembly.
TEST_F(DamagedDataFolderTest, AnotherAssemblyInTheEnginesPlaceEndsTheStartUp)
{
    struct Case
    {
        const char* what;
        std::string source;
        const char* image;
    } cases[] = {
        {"the game's", BuiltDemoAssemblyPath(), "Assembly-CSharp"},
        {"the core library", InstalledMonoCorlibPath(), "mscorlib"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteData();
        fs::copy_file(c.source, DataPath("Managed/VelkaEngine.dll"), fs::copy_options::overwrite_existing);
        const DamagedFolderRun run = Run();
        EXPECT_FALSE(run.killed) << run.log;
        EXPECT_EQ(run.exitStatus, 1) << run.log;
        EXPECT_EQ(run.signal, 0);
        EXPECT_TRUE(playertest::Has(run.log, "Managed/VelkaEngine.dll is not the engine assembly: its image \"" + std::string(c.image) +
                                                 "\" has no class VelkaEngine.Object"))
            << run.log;
        EXPECT_TRUE(playertest::Has(run.log, "Loading script assembly \"Managed/VelkaEngine.dll\" failed!")) << run.log;
        EXPECT_FALSE(playertest::Has(run.log, "Player: first frame done")) << run.log;
    }
}
