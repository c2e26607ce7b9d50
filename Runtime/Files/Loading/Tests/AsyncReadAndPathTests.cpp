// The asynchronous read thread over real files (its five open files and
// their order of eviction, failed and short reads, waits on finished
// commands, ranges it cannot address, the block cache reading through it)
// and the application paths with their two sanitisers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "Runtime/Files/ApplicationPaths.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FilesHooks.h"
#include "Runtime/Serialize/Transfer/FileCacheReader.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace
{
using Strings = std::vector<std::string>;

// Copies by length rather than up to the first NUL, so a stray NUL inside a result would show up
// in a comparison.
std::string Str(const VelkaStr& text) { return std::string(text.c_str(), text.size()); }

class AsyncReadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Remembers whether this fixture made the file system, so that TearDown destroys only its
        // own and leaves one that already existed alone.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        ASSERT_TRUE(m_Folder.IsValid());
    }
    void TearDown() override
    {
        // The open files are kept outside the fixture and would outlive the test, so they are
        // closed first, while the file system still exists.
        AsyncReadCloseAllCachedFiles();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    // Written next to the file and renamed over it: a file kept open still
    // reads the old contents.
    std::string Put(const std::string& name, const std::string& text)
    {
        const std::string path = m_Folder.PathOf(name);
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the rename below moves a complete file.
        std::ofstream(path + ".new", std::ios::binary) << text;
        std::filesystem::rename(path + ".new", path);
        return path;
    }

    // Turns the asynchronous read into a blocking one. The command holds pointers into path and
    // buffer, so neither may go away before the wait returns.
    static std::string Read(const std::string& path, uint32_t offset, uint32_t size, int* status = nullptr)
    {
        // Filled with zeros first, so bytes that a short or failed read does not deliver compare
        // as NULs instead of leftovers.
        std::string buffer(size, '\0');
        AsyncReadCommand command;
        command.path = path.c_str();
        command.buffer = buffer.data();
        command.offset = offset;
        command.size = size;
        AsyncReadRequest(command);
        AsyncReadWaitDone(command);
        if (status != nullptr)
            *status = command.GetStatus();
        return buffer;
    }

    TemporaryFolder m_Folder{"velka-asyncread"};
    bool m_CreatedFileSystem = false;
};

class ApplicationPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        ASSERT_TRUE(m_Folder.IsValid());
        // Only the path is formed here. The tests rely on the path functions to make the folder.
        s_Base = m_Folder.PathOf("base");
        s_Company = "My.Co";
        s_Product = "Game";
        // Starts from the current hooks and replaces three of them; TearDown goes back to default
        // hooks, not to the ones found here.
        FilesHooks hooks = GetFilesHooks();
        hooks.dataFolder = [] { return VelkaStr("/game/Data"); };
        hooks.companyName = [] { return VelkaStr(s_Company.c_str()); };
        hooks.productName = [] { return VelkaStr(s_Product.c_str()); };
        SetFilesHooks(hooks);
        // Both lambdas read s_Base at each call, so a test can move or clear the base halfway
        // through by assigning to the string.
        SetApplicationFoldersForTests([] { return VelkaStr(s_Base.c_str()); }, [] { return VelkaStr((s_Base + "-temp").c_str()); });
    }
    void TearDown() override
    {
        SetFilesHooks(FilesHooks());
        SetApplicationFoldersForTests(nullptr, nullptr);
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    // Static because the hook lambdas capture nothing. SetUp assigns all three again, so changes
    // made by one test do not reach the next.
    static inline std::string s_Base, s_Company, s_Product;
    TemporaryFolder m_Folder{"velka-paths"};
    bool m_CreatedFileSystem = false;
};
} // namespace

// Each file is read while it holds "old" text and then replaced on disk. From then on the text
// returned tells whether the read used a handle kept open or opened the path again.
TEST_F(AsyncReadTest, KeepsFiveFilesOpenAndClosesTheLeastRecentlyUsed)
{
    std::vector<std::string> paths;
    for (int i = 1; i <= 6; ++i)
        paths.push_back(Put("f" + std::to_string(i), "old" + std::to_string(i)));
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Read(paths[size_t(i)], 0, 4), "old" + std::to_string(i + 1));
    // Replace every file; only a file opened afresh shows the new contents.
    for (int i = 1; i <= 6; ++i)
        Put("f" + std::to_string(i), "new" + std::to_string(i));
    // Takes the file number from 1 to 6, as in the names and contents, not the vector index.
    const auto read = [&](int file) { return Read(paths[size_t(file - 1)], 0, 4); };
    EXPECT_EQ(read(2), "old2"); // order of use now 1, 3, 4, 5, 2
    // File 6 was never read before, so "new6" alone proves no eviction. That file 1 was dropped
    // shows two reads later, when it returns "new1".
    EXPECT_EQ(read(6), "new6"); // evicts 1
    EXPECT_EQ(read(3), "old3");
    EXPECT_EQ(read(1), "new1"); // evicts 4
    EXPECT_EQ(read(5), "old5");
    EXPECT_EQ(read(4), "new4"); // evicts 2
    EXPECT_EQ(read(2), "new2"); // evicts 6
    // Follows from the order of use: after file 2 returns, the cache holds 3, 1, 5, 4, 2, so file
    // 3 is the next to go but has not gone yet.
    EXPECT_EQ(read(3), "old3"); // still open throughout
    // Closing one file of the cache reopens it on the next read.
    AsyncReadCloseCachedFile(paths[2].c_str());
    EXPECT_EQ(read(3), "new3");
}

TEST_F(AsyncReadTest, FailedAndShortReadsAndWaitsOnFinishedCommands)
{
    const std::string path = Put("data", "0123456789");
    struct Case
    {
        std::string path;
        uint32_t offset, size;
        int status;
        std::string contents; // of the buffer afterwards
        Strings errors;
    };
    const std::string missing = m_Folder.PathOf("missing");
    // A read that cannot be filled counts as failed even if some bytes arrived: offset 6 with size
    // 8 finds only "6789" of the ten bytes. It logs nothing, whereas a file that cannot be opened
    // logs one error.
    const Case cases[] = {
        {path, 2, 5, AsyncReadCommand::kDone, "23456", {}},
        {path, 0, 10, AsyncReadCommand::kDone, "0123456789", {}},
        {path, 6, 8, AsyncReadCommand::kFailed, std::string("6789") + std::string(4, '\0'), {}}, // past the end
        {path, 20, 2, AsyncReadCommand::kFailed, std::string(2, '\0'), {}},
        {missing, 0, 3, AsyncReadCommand::kFailed, std::string(3, '\0'), {"Could not open file " + missing + " for read"}},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so that errors are matched against the read that caused
        // them.
        LogCapture log;
        int status = -1;
        EXPECT_EQ(Read(c.path, c.offset, c.size, &status), c.contents) << c.offset << " " << c.size;
        EXPECT_EQ(status, c.status) << c.offset << " " << c.size;
        EXPECT_EQ(log.Messages(LogType_Error), c.errors);
    }

    // A command never queued, and one already finished, return at once.
    AsyncReadCommand command;
    EXPECT_EQ(command.GetStatus(), AsyncReadCommand::kNotQueued);
    // Nothing will ever complete this command, so a wait that did not check the status first would
    // hang the test.
    AsyncReadWaitDone(command);
    char buffer[3];
    command.path = path.c_str();
    command.buffer = buffer;
    command.size = 3;
    AsyncReadRequest(command);
    AsyncReadWaitDone(command);
    ASSERT_EQ(command.GetStatus(), AsyncReadCommand::kDone);
    AsyncReadWaitDone(command);
    EXPECT_EQ(std::string(buffer, 3), "012");
}

// The read thread of this process does not exist in a forked child; the
// child's reads must get a thread of their own instead of waiting for ever.
TEST_F(AsyncReadTest, AForkedChildReadsThroughAThreadOfItsOwn)
{
    const std::string path = Put("forked", "parent data");
    // Makes sure the parent's read thread is running and the file is open before the fork, which
    // is the state the child has to cope with.
    ASSERT_EQ(Read(path, 0, 6), "parent");
    ChildProcess child([&] {
        alarm(20); // a child left waiting ends instead of holding the test
        // Offset 7 skips "parent " and gives "data". The second read repeats the one the parent
        // made before the fork.
        return Read(path, 7, 4) == "data" && Read(path, 0, 6) == "parent";
    });
    const ChildProcessResult& result = child.Wait();
    // If the alarm ends the child, the signal is not zero, which tells a hang apart from a wrong
    // result.
    EXPECT_EQ(result.signal, 0);
    EXPECT_TRUE(result.Succeeded()) << result.output;
    // The parent's own thread must still serve reads after the child has come and gone.
    EXPECT_EQ(Read(path, 7, 4), "data");
}

TEST_F(AsyncReadTest, RangesBeyondFourGiBAreRefusedNotWrapped)
{
    constexpr uint64_t k4G = uint64_t(1) << 32;
    struct Case
    {
        uint64_t position, size;
        bool accepted;
    };
    // The end may be exactly 4 GiB, so 7168 bytes at 4 GiB - 7168 pass and one more is refused.
    // Position and size must also each fit 32 bits: a size of 4 GiB from 0 is refused, and so is
    // an empty range at 4 GiB + 5, which would wrap to 5.
    const Case cases[] = {
        {0, 7168, true}, {k4G - 7168, 7168, true}, {k4G - 7168, 7169, false}, {k4G, 1, false}, {0, k4G, false}, {k4G + 5, 0, false},
    };
    for (const Case& c : cases)
    {
        AsyncReadCommand command;
        // Marker values that show a refused range leaves both fields as they were.
        command.offset = 11;
        command.size = 13;
        EXPECT_EQ(command.SetRange(c.position, c.size), c.accepted) << c.position << " " << c.size;
        EXPECT_EQ(command.offset, c.accepted ? uint32_t(c.position) : 11u);
        EXPECT_EQ(command.size, c.accepted ? uint32_t(c.size) : 13u);
    }

    // The block cache over a sparse file past 4 GiB: a block there reads as
    // zeros with an error, never as the bytes at the wrapped position.
    const std::string path = m_Folder.PathOf("huge");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Fills the whole first block with a non-zero byte, so a position that wraps to the start of
    // the file gives itself away.
    const std::string head(7168, 'h');
    ASSERT_EQ(write(fd, head.data(), head.size()), ssize_t(head.size()));
    // Extends the file without writing data. The block tested below ends at 4 GiB + 12288, inside
    // this length, so its error cannot come from reaching the end of the file.
    if (ftruncate(fd, off_t(k4G + 3 * 7168)) != 0)
    {
        close(fd);
        GTEST_SKIP() << "no sparse files here";
    }
    close(fd);
    FileCacheReader reader(path.c_str(), 7168);
    ASSERT_TRUE(reader.IsOpen());
    // 4 GiB / 7168 is 599186 with 2048 left over, so block 599187 starts at 4 GiB + 5120. Wrapped,
    // that would be position 5120, where the last 2048 bytes of the head would appear as 'h'.
    const size_t wrappedBlock = size_t(k4G / 7168) + 1; // starts past 4 GiB
    LogCapture log;
    UInt8 *start, *end;
    reader.AcquireBlock(wrappedBlock, &start, &end);
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(std::all_of(start, end, [](UInt8 b) { return b == 0; }));
    reader.ReleaseBlock(wrappedBlock);
    // The hole itself reads as zeros too, so only the logged error shows that the block was
    // refused.
    EXPECT_FALSE(log.Messages(LogType_Error).empty());
    // The reader must stay usable after a refused block.
    reader.AcquireBlock(0, &start, &end);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(start), 4), "hhhh");
    reader.ReleaseBlock(0);
}

TEST_F(ApplicationPathTest, SanitisersKeepLettersDigitsAndWhiteSpace)
{
    struct Case
    {
        const char* text;
        const char* standard;
        const char* legacy;
    };
    // The standard form replaces each byte that is not allowed, so a two-byte UTF-8 letter becomes
    // two underscores. The legacy form keeps such a byte and replaces the one after it, judged by
    // the original text: in "a..b" the second dot and the b both go, giving "a.__".
    const Case cases[] = {
        {"a.b", "a_b", "a._"},
        {"Acme Games 2", "Acme Games 2", "Acme Games 2"},
        {"x/y:z", "x_y_z", "x/_:_"},
        {"a..b", "a__b", "a.__"},
        {".ab", "_ab", "._b"}, // the first character is never replaced
        {"\xC3\xA9t\xC3\xA9", "__t__", "\xC3__\xC3_"},
        {"tab\there", "tab\there", "tab\there"},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Str(SanitizePathComponent(c.text)), c.standard) << c.text;
        EXPECT_EQ(Str(SanitizePathComponentLegacy(c.text)), c.legacy) << c.text;
    }
}

TEST_F(ApplicationPathTest, CompanyProductFoldersAreMadeOnDemandAndPreferTheLegacyName)
{
    EXPECT_EQ(Str(GetDataPath()), "/game/Data");
    EXPECT_EQ(Str(GetStreamingAssetsPath()), "/game/Data/StreamingAssets");
    EXPECT_EQ(Str(GetCompanyProductPath(false)), "My_Co/Game");
    EXPECT_EQ(Str(GetCompanyProductPath(true)), "My._o/Game");

    // No folder yet: the standard one is made with its parents.
    const std::string standard = s_Base + "/My_Co/Game";
    EXPECT_EQ(Str(GetPersistentDataPath()), standard);
    EXPECT_TRUE(std::filesystem::is_directory(standard));
    EXPECT_EQ(Str(GetTemporaryCachePath()), s_Base + "-temp/My_Co/Game");
    EXPECT_TRUE(std::filesystem::is_directory(s_Base + "-temp/My_Co/Game"));

    // An existing legacy-named folder wins.
    std::filesystem::create_directories(s_Base + "/My._o/Game");
    // The standard folder made above still exists, so this shows a preference for the legacy name
    // and not merely a fallback.
    EXPECT_EQ(Str(GetPersistentDataPath()), s_Base + "/My._o/Game");

    // A base that cannot hold folders gives an empty path; so does none.
    s_Company = "Other";
    // "Other" reads the same in both forms, so neither name offers a way round the file that
    // blocks the folder.
    std::ofstream(s_Base + "/Other") << "a file in the way";
    EXPECT_EQ(Str(GetPersistentDataPath()), "");
    s_Base.clear();
    EXPECT_EQ(Str(GetPersistentDataPath()), "");
}

TEST_F(ApplicationPathTest, DefaultBaseFoldersFollowTheEnvironment)
{
    struct Saved
    {
        const char* name;
        std::optional<std::string> value;
    };
    // Keeps unset apart from set but empty, so each variable is restored to exactly what it was.
    std::vector<Saved> saved;
    for (const char* name : {"XDG_CONFIG_HOME", "HOME", "TMPDIR"})
    {
        const char* value = getenv(name);
        // Copies the text, because the pointer from getenv may not survive the setenv calls below.
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    setenv("XDG_CONFIG_HOME", "/xdg", 1);
    setenv("HOME", "/home/player", 1);
    setenv("TMPDIR", "/scratch", 1);
    EXPECT_EQ(Str(DefaultLocalLowFolder()), "/xdg");
    EXPECT_EQ(Str(DefaultTemporaryFolder()), "/scratch");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("TMPDIR");
    EXPECT_EQ(Str(DefaultLocalLowFolder()), "/home/player/.config");
    EXPECT_EQ(Str(DefaultTemporaryFolder()), P_tmpdir);
    // The checks above are EXPECT and not ASSERT, so this restoring loop runs even when one of
    // them fails.
    for (const Saved& s : saved)
        if (s.value)
            setenv(s.name, s.value->c_str(), 1);
        else
            unsetenv(s.name);
}

// Uses no fixture, so it makes and destroys the file system itself.
TEST(AsyncReadStress, FourThreadsReadAtOnce)
{
    const bool createdFileSystem = GetFileSystem() == nullptr;
    if (createdFileSystem)
        CreateFileSystem();
    TemporaryFolder folder("velka-asyncread-stress");
    // Seven files, more than the cache holds, each byte a function of its position.
    std::vector<std::string> paths;
    for (int f = 0; f < 7; ++f)
    {
        std::string text(64 * 1024, '\0');
        // For example, position 100 of file 2 holds (700 + 26) & 0xFF = 214. At any one position
        // the seven files all differ, so data from the wrong file is noticed.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = char((i * 7 + size_t(f) * 13) & 0xFF);
        paths.push_back(folder.PathOf("s" + std::to_string(f)));
        std::ofstream(paths.back(), std::ios::binary) << text;
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Fixed seeds, 1 to 4, give each thread the same sequence of reads on every run.
            std::mt19937 random(unsigned(t) + 1);
            std::vector<UInt8> buffer(7168);
            for (int i = 0; i < 300; ++i)
            {
                const size_t f = random() % paths.size();
                // The offset is at most 58367, so a read of 7168 bytes ends inside the 65536-byte
                // file and should never be short.
                const uint32_t offset = uint32_t(random() % (64 * 1024 - 7168));
                AsyncReadCommand command;
                command.path = paths[f].c_str();
                command.buffer = buffer.data();
                command.offset = offset;
                command.size = 7168;
                AsyncReadRequest(command);
                // The command lives for one round and the buffer is used again in the next, so the
                // read must be finished before going on.
                AsyncReadWaitDone(command);
                bool ok = command.GetStatus() == AsyncReadCommand::kDone;
                for (size_t j = 0; ok && j < buffer.size(); ++j)
                    ok = buffer[j] == UInt8(((offset + j) * 7 + f * 13) & 0xFF);
                // Adds at most one per read, however many bytes differ.
                wrong += !ok;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Runs after all threads have joined, so no read is in progress when the files are closed and
    // the file system may go.
    AsyncReadCloseAllCachedFiles();
    if (createdFileSystem)
        DestroyFileSystem();
}
