// Paths around the 1,039-character limit of entries and listing records,
// on disk and in memory: what fits works, what does not is refused with one
// logged error and leaves every file as it was.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "Runtime/Files/Tests/FilesTestSupport.h"

namespace filestest
{

namespace
{
// Drives a table of file operations through one loop: RunOperations resets both back ends, lets
// the table row build its fixture, takes a text snapshot, runs the row and compares result, error,
// log and snapshot. Fixtures are written straight to disk or into the memory file system's
// entries, so they can exist at lengths the tested calls must refuse. The tests after the loop
// cover what a table row cannot: names that would be cut to a neighbour's, walks that meet a child
// too long to name, folder copies and moves, and the retry flag. The log must be cleared after the
// fixture and read before further file calls, since messages are compared as a whole list.
constexpr int kNoEntry = -1;

// base followed by "/name" steps, exactly total characters long. Names stay
// below the 255-byte limit of one name; the last one is made of leaf.
std::string PathOfLength(std::string path, size_t total, char leaf)
{
    // Total must exceed the length of path by at least 2, for a slash and one leaf character. The
    // subtraction is unsigned, so a shorter total would wrap to a huge number and keep the loop
    // going.
    while (total - path.size() - 1 > 200)
    {
        // Taking off 3 keeps room for this step's slash, the last slash and one leaf character.
        // With 202 characters left the step gets a name of 199, which leaves 2 for "/f"; a full
        // 200 would leave only a slash.
        size_t name = std::min<size_t>(200, total - path.size() - 3);
        path += "/" + std::string(name, 'd');
    }
    // From "mem:/t" to 1,039 characters, the loop adds five steps of 201 and reaches 1,011, so the
    // leaf gets 27 characters.
    path += "/" + std::string(total - path.size() - 1, leaf);
    return path;
}

// The message for a path handed to an operation directly; it gives only the length. The limit is
// spelled out as text here and in Stop, so a change of kFilePathMaxLength has to be made in both
// strings too.
std::string Refusal(const char* operation, size_t length)
{
    return std::string(operation) + " refused: the path is " + std::to_string(length) + " characters long and the limit is 1039.";
}

// The message for a walk that met a child it could not name. Unlike Refusal it quotes the child's
// whole path, so tests can tell which child ended the walk.
std::string Stop(const char* operation, const std::string& child)
{
    return std::string(operation) + " stopped: the path '" + child + "' is " + std::to_string(child.size()) +
           " characters long and the limit is 1039.";
}

// Reads through the file code, so it takes "mem:" paths as well as disk paths. A failed read gives
// "<failed>", which keeps it apart from an empty file.
std::string ReadText(const std::string& path)
{
    VelkaStr text;
    return ReadStringFromFile(&text, path.c_str()) ? std::string(text.c_str(), text.size()) : "<failed>";
}

class PathLengths : public FilesTest
{
protected:
    enum Backend
    {
        kDisk,
        kMemory
    };

    void SetUp() override
    {
        // The base class has to set up first, because the mount needs the file system to exist.
        // Reset mounts again for the same reason: it replaces the file system.
        FilesTest::SetUp();
        TheFileSystem().MountMemoryFileSystem();
    }

    // A fresh file system and an empty temporary folder for the next case.
    void Reset()
    {
        DestroyFileSystem();
        CreateFileSystem();
        TheFileSystem().MountMemoryFileSystem();
        for (const auto& item : std::filesystem::directory_iterator(m_Dir))
            std::filesystem::remove_all(item.path());
        // Comes last so that nothing logged while tearing down or mounting counts against the next
        // case.
        ClearLog();
    }

    // The memory base is only a name at this point; MakeParent creates "mem:/t" when a fixture
    // below it is made.
    std::string Base(Backend backend) const { return backend == kDisk ? m_Dir : std::string("mem:/t"); }
    // A second file of the same back end, for moves.
    std::string Peer(Backend backend) const { return backend == kDisk ? PathOf("peer") : std::string("mem:/peer"); }

    // Fixtures are made below the file code, which could not name them.
    void MakeFile(const std::string& path, const std::string& content)
    {
        // Parents come first for both back ends, so callers can pass a deep path from PathOfLength
        // without preparing its folders.
        MakeParent(path);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // plain prefix test.
        if (path.rfind("mem:", 0) == 0)
        {
            MemoryFileEntry* entry = TheFileSystem().GetMemoryFileSystem()->FindOrCreateEntry(path.c_str(), false);
            // A fatal assertion in a helper leaves only the helper; the calling test goes on and
            // fails later on the absent content.
            ASSERT_NE(entry->file, nullptr);
            entry->file->Write(0, content.size(), content.data());
            return;
        }
        WriteFile(path, content);
    }
    void MakeFolder(const std::string& path)
    {
        MakeParent(path);
        if (path.rfind("mem:", 0) == 0)
            TheFileSystem().GetMemoryFileSystem()->FindOrCreateEntry(path.c_str(), true);
        else
            std::filesystem::create_directories(path);
    }
    // Every folder above path; in memory each is an entry of its own.
    void MakeParent(const std::string& path)
    {
        if (path.rfind("mem:", 0) != 0)
        {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            return;
        }
        // Position 5 is just after "mem:/", so the root slash is skipped. For "mem:/t/dd/f" this
        // makes "mem:/t" and "mem:/t/dd" but not the last name, and for "mem:/other" it makes
        // nothing.
        for (size_t slash = path.find('/', 5); slash != std::string::npos; slash = path.find('/', slash + 1))
            TheFileSystem().GetMemoryFileSystem()->FindOrCreateEntry(path.substr(0, slash).c_str(), true);
    }

    // Everything on disk below the temporary folder and everything in the
    // memory file system, one line each, contents included.
    std::string Snapshot()
    {
        std::vector<std::string> lines;
        for (const auto& item : std::filesystem::recursive_directory_iterator(m_Dir))
        {
            // Folders end in a slash and files carry "=" and their content, so an empty file and a
            // folder of the same name give different lines.
            std::string path = item.path().string().substr(m_Dir.size());
            lines.push_back(item.is_directory() ? path + "/" : path + "=" + ReadFile(item.path().string()));
        }
        // Bound by hand with relative paths, which in memory are the keys and
        // stay 5 characters shorter than the paths below "mem:/".
        MemoryFileSystem& memory = *TheFileSystem().GetMemoryFileSystem();
        // An entry with no path stored stands for the root of the memory file system, so the
        // recursive listing covers all of it.
        FileEntryData root;
        memory.InitEntry(root);
        FileEntryInfoArray records;
        uint32_t pass = 0;
        EXPECT_TRUE(memory.Enumerate(root, records, true, &pass, 0));
        for (const FileEntryInfo& record : records)
        {
            std::string line = std::string("mem:") + record.path;
            if (!record.isDirectory)
            {
                FileEntryData file;
                // The path has to be in the entry before InitEntry is called on it. A fixture of
                // 1,040 characters has a key of 1,035, so it still fits here although the same
                // path with "mem:/" does not.
                file.StorePath(record.path);
                memory.InitEntry(file);
                // The buffer is sized from the entry before the read, so the whole content goes
                // into the line.
                std::string content(memory.Size(file), '\0');
                uint64_t count = 0;
                EXPECT_TRUE(memory.Open(file, kFileOpenRead, 0));
                memory.Read(file, content.size(), content.data(), &count);
                memory.Close(file);
                line += "=" + content;
            }
            lines.push_back(line);
        }
        // Directory iteration has no fixed order, so without sorting two snapshots of the same
        // state could differ.
        std::sort(lines.begin(), lines.end());
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }

    // One row of the table. The functions get the fixture and the back end as arguments because
    // the rows outlive a single test and may not hold on to its objects.
    struct Operation
    {
        const char* name; // as the refusal names it
        std::function<void(PathLengths&, Backend, const std::string& path)> setUp;
        // The result; the error of the entry that holds path (kNoEntry when the
        // operation takes a bare path).
        std::function<bool(PathLengths&, Backend, const std::string& path, int& error)> run;
        // What a successful run leaves behind.
        std::function<void(PathLengths&, Backend, const std::string& path)> check;
    };

    // A member rather than a free function, so that the lambdas in its body may call the fixture's
    // protected helpers.
    static const std::vector<Operation>& Operations();
    void RunOperations(Backend backend);
};

const std::vector<PathLengths::Operation>& PathLengths::Operations()
{
    using T = PathLengths;
    // Built on the first call and shared by the disk and the memory test. Some names occur twice,
    // since a row is one direction or mode of an operation and the name must match the log text.
    static const std::vector<Operation> operations = {
        {"Open", [](T& t, Backend, const std::string& path) { t.MakeFile(path, "keep"); },
         [](T&, Backend, const std::string& path, int& error) {
             FileEntryData entry(path.c_str());
             FileAccessor reader;
             bool ok = reader.Open(entry, kFileOpenRead, 0);
             // The error is taken from the accessor's entry, and right after Open, so that the
             // later Read and Close have no part in it.
             error = reader.GetEntry().GetLastError();
             char buffer[8] = {};
             uint64_t count = 0;
             // A failed Open skips the read. The string is built from count bytes, so a read that
             // is too short or too long fails the comparison as well.
             ok = ok && reader.Read(sizeof(buffer), buffer, &count) && std::string(buffer, count) == "keep";
             reader.Close();
             return ok;
         },
         [](T&, Backend, const std::string& path) { EXPECT_EQ(ReadText(path), "keep"); }},
        {"Open", [](T& t, Backend, const std::string& path) { t.MakeFile(path, "keep"); },
         [](T&, Backend, const std::string& path, int& error) {
             FileEntryData entry(path.c_str());
             FileAccessor writer;
             bool ok = writer.Open(entry, kFileOpenWrite, 0);
             error = writer.GetEntry().GetLastError();
             uint64_t count = 0;
             // Three bytes go over the four of "keep". The check wants exactly "new", so opening
             // for writing must drop the old content; otherwise "newp" would be left.
             ok = ok && writer.Write(3, "new", &count);
             // Close stands first so that it runs even when ok is already false, and its own
             // failure counts too.
             return writer.Close() && ok;
         },
         [](T&, Backend, const std::string& path) { EXPECT_EQ(ReadText(path), "new"); }},
        {"Exists", [](T& t, Backend, const std::string& path) { t.MakeFile(path, "keep"); },
         [](T&, Backend, const std::string& path, int& error) {
             FileEntryData entry(path.c_str());
             bool ok = entry.Exists();
             error = entry.GetLastError();
             return ok;
         },
         [](T&, Backend, const std::string&) {}},
        {"Size", [](T& t, Backend, const std::string& path) { t.MakeFile(path, "keep"); },
         [](T&, Backend, const std::string& path, int& error) {
             FileEntryData entry(path.c_str());
             // "keep" has 4 bytes.
             bool ok = entry.GetFileLength() == 4;
             error = entry.GetLastError();
             return ok;
         },
         [](T&, Backend, const std::string&) {}},
        {"Delete", [](T& t, Backend, const std::string& path) { t.MakeFile(path, "keep"); },
         [](T&, Backend, const std::string& path, int& error) {
             FileEntryData entry(path.c_str());
             bool ok = entry.Delete(false);
             error = entry.GetLastError();
             return ok;
         },
         [](T&, Backend, const std::string& path) { EXPECT_FALSE(IsFileOrDirectoryCreated(path.c_str())); }},
        {"Move", // onto the path
         [](T& t, Backend b, const std::string& path) {
             // Only the folders above the path are made; the file itself must come from the move.
             t.MakeParent(path);
             t.MakeFile(t.Peer(b), "moved");
         },
         [](T& t, Backend b, const std::string& path, int& error) {
             FileEntryData source(t.Peer(b).c_str());
             FileEntryData destination(path.c_str());
             bool ok = source.Move(destination);
             // The error is expected on the entry that holds the long path, here the destination.
             // The row for the other direction asks the source.
             error = destination.GetLastError();
             return ok;
         },
         [](T& t, Backend b, const std::string& path) {
             EXPECT_EQ(ReadText(path), "moved");
             EXPECT_FALSE(IsFileOrDirectoryCreated(t.Peer(b).c_str()));
         }},
        {"Move", // away from the path
         [](T& t, Backend, const std::string& path) { t.MakeFile(path, "moved"); },
         [](T& t, Backend b, const std::string& path, int& error) {
             FileEntryData source(path.c_str());
             FileEntryData destination(t.Peer(b).c_str());
             bool ok = source.Move(destination);
             error = source.GetLastError();
             return ok;
         },
         [](T& t, Backend b, const std::string& path) {
             EXPECT_EQ(ReadText(t.Peer(b)), "moved");
             EXPECT_FALSE(IsFileOrDirectoryCreated(path.c_str()));
         }},
        // Copies pair the path with a file on disk: in memory that is the
        // copy across handlers, on disk the handler's own copy.
        {"Copy", // onto the path
         [](T& t, Backend, const std::string& path) {
             t.MakeParent(path);
             // The short file is on disk for both back ends, so a memory run goes from disk to
             // memory here and back in the next row.
             t.MakeFile(t.PathOf("disk"), "copied");
         },
         [](T& t, Backend, const std::string& path, int& error) {
             FileEntryData source(t.PathOf("disk").c_str());
             FileEntryData destination(path.c_str());
             bool ok = source.CopyTo(destination, 0);
             error = destination.GetLastError();
             return ok;
         },
         [](T& t, Backend, const std::string& path) {
             EXPECT_EQ(ReadText(path), "copied");
             EXPECT_EQ(ReadText(t.PathOf("disk")), "copied");
         }},
        {"Copy", // from the path
         [](T& t, Backend, const std::string& path) { t.MakeFile(path, "copied"); },
         [](T& t, Backend, const std::string& path, int& error) {
             FileEntryData source(path.c_str());
             FileEntryData destination(t.PathOf("disk").c_str());
             bool ok = source.CopyTo(destination, 0);
             error = source.GetLastError();
             return ok;
         },
         [](T& t, Backend, const std::string& path) {
             EXPECT_EQ(ReadText(t.PathOf("disk")), "copied");
             EXPECT_EQ(ReadText(path), "copied");
         }},
        {"Enumerate", [](T& t, Backend, const std::string& path) { t.MakeFolder(path); },
         [](T&, Backend, const std::string& path, int& error) {
             FileEntryData entry(path.c_str());
             FileEntryInfoArray out;
             uint32_t pass = 0;
             // Called on the entry's handler so that the error can be read from this entry
             // afterwards. The folder is empty, and the listing must not contain the folder
             // itself.
             bool ok = entry.GetHandler()->Enumerate(entry, out, true, &pass, 0);
             error = entry.GetLastError();
             return ok && out.empty();
         },
         [](T&, Backend, const std::string&) {}},
        {"Delete", // recursive, a folder
         [](T& t, Backend, const std::string& path) { t.MakeFolder(path); },
         [](T&, Backend, const std::string& path, int& error) {
             FileEntryData entry(path.c_str());
             bool ok = entry.Delete(true);
             error = entry.GetLastError();
             return ok;
         },
         [](T&, Backend, const std::string& path) { EXPECT_FALSE(IsFileOrDirectoryCreated(path.c_str())); }},
        {"CreateAsDirectory", [](T& t, Backend, const std::string& path) { t.MakeParent(path); },
         [](T&, Backend, const std::string& path, int& error) {
             FileEntryData entry(path.c_str());
             bool ok = entry.CreateAsDirectory();
             error = entry.GetLastError();
             return ok;
         },
         [](T&, Backend, const std::string& path) { EXPECT_TRUE(IsDirectoryCreated(path.c_str())); }},
        {"CreateDirectoryRecursive", [](T& t, Backend, const std::string& path) { t.MakeParent(path); },
         [](T& t, Backend, const std::string& path, int& error) {
             // There is no entry to ask, so this value tells RunOperations to leave out the error
             // check; result, log and snapshot are still compared.
             error = kNoEntry;
             return t.TheFileSystem().CreateDirectoryRecursive(path.c_str());
         },
         [](T&, Backend, const std::string& path) { EXPECT_TRUE(IsDirectoryCreated(path.c_str())); }},
    };
    return operations;
}

void PathLengths::RunOperations(Backend backend)
{
    const std::vector<Operation>& operations = Operations();
    // These are 1,038, 1,039 and 1,040 characters: the first two must work and the third must be
    // refused.
    for (size_t length : {kFilePathMaxLength - 1, kFilePathMaxLength, kFilePathMaxLength + 1})
    {
        for (size_t i = 0; i < operations.size(); ++i)
        {
            const Operation& operation = operations[i];
            // The index is needed to find the row, because names such as "Open" and "Move" are not
            // unique.
            SCOPED_TRACE("operation " + std::to_string(i) + " (" + operation.name + "), path of " + std::to_string(length) + " characters");
            Reset();
            std::string path = PathOfLength(Base(backend), length, 'f');
            ASSERT_EQ(path.size(), length);
            operation.setUp(*this, backend, path);
            std::string before = Snapshot();
            // Drops what the fixture and the snapshot may have logged, so the list read below
            // belongs to the run alone.
            ClearLog();

            int error = kFileSystemErrorNone;
            bool ok = operation.run(*this, backend, path, error);
            // Taken before the check and the second snapshot, whose own file calls could add
            // messages.
            std::vector<std::string> logs = LoggedMessages();

            if (length <= kFilePathMaxLength)
            {
                EXPECT_TRUE(ok);
                EXPECT_EQ(logs, std::vector<std::string>{});
                operation.check(*this, backend, path);
                continue;
            }
            EXPECT_FALSE(ok);
            if (error != kNoEntry)
            {
                EXPECT_EQ(error, kFileSystemErrorPathTooLong);
            }
            // Comparing the whole list also catches a second message from a deeper layer, or one
            // that carries another operation's name.
            EXPECT_EQ(logs, std::vector<std::string>{Refusal(operation.name, length)});
            // Covers the partner file of moves and copies too, so a refused move must leave its
            // source in place.
            EXPECT_EQ(Snapshot(), before);
        }
    }
}

// Each back end has its own test, so a failure shows at once which handler is concerned.
TEST_F(PathLengths, EveryOperationOnDiskAroundTheLimit) { RunOperations(kDisk); }

TEST_F(PathLengths, EveryOperationInMemoryAroundTheLimit) { RunOperations(kMemory); }

TEST_F(PathLengths, NamesLongerThanTheFolderAllowsNeverReachTheFileTheyWouldBeCutTo)
{
    for (Backend backend : {kDisk, kMemory})
    {
        SCOPED_TRACE(backend == kDisk ? "disk" : "memory");
        Reset();
        // "keep.txt" takes the last characters a path may have.
        std::string folder = PathOfLength(Base(backend), 1030, 'k');
        // The folder has 1,030 characters and "/keep.txt" adds 9, which gives exactly 1,039.
        std::string keep = folder + "/keep.txt";
        ASSERT_EQ(keep.size(), kFilePathMaxLength);
        MakeFile(keep, "precious");
        std::string before = Snapshot();

        // This path has 1,043 characters. Cut to 1,039 it would be the path of keep.txt itself, so
        // a silent cut would delete the wrong file here and empty it in the open for writing
        // below.
        FileEntryData temporary((keep + ".tmp").c_str());
        EXPECT_FALSE(temporary.Delete(false));
        EXPECT_EQ(temporary.GetLastError(), kFileSystemErrorPathTooLong);

        FileEntryData replacement((keep + ".new").c_str());
        FileAccessor writer;
        EXPECT_FALSE(writer.Open(replacement, kFileOpenWrite, 0));
        uint64_t count = 0;
        // Writing after the failed Open must fail and count nothing.
        EXPECT_FALSE(writer.Write(5, "empty", &count));
        EXPECT_EQ(count, 0u);
        writer.Close();

        // Two messages in call order: Write and Close on the writer that never opened add none.
        EXPECT_EQ(LoggedMessages(), (std::vector<std::string>{Refusal("Delete", 1043), Refusal("Open", 1043)}));
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(ReadText(keep), "precious");
    }
}

TEST_F(PathLengths, WalksStopAtChildrenTooLongToName)
{
    // Children of a 1,038-character folder are all too long; the listing
    // and the recursive delete used to go on with the folder's own path.
    std::string folder = PathOfLength(m_Dir, 1038, 'r');
    MakeFile(folder + "/a", "1");
    // Makes b a folder with a child, so the recursive calls have a level to go down into if they
    // do not stop.
    MakeFile(folder + "/b/c", "2");
    std::string before = Snapshot();
    for (bool recursive : {false, true})
    {
        ClearLog();
        FileEntryInfoArray out;
        EXPECT_FALSE(EnumerateDirectory(folder.c_str(), out, recursive, 0));
        EXPECT_EQ(out.size(), 0u);
        // Both a and b come to 1,040 characters, so naming a also fixes that it is met first and
        // that the walk ends there.
        EXPECT_EQ(LoggedMessages(), std::vector<std::string>{Stop("Enumerate", folder + "/a")});
    }
    {
        ClearLog();
        FileEntryData entry(folder.c_str());
        EXPECT_FALSE(entry.Delete(true));
        EXPECT_EQ(entry.GetLastError(), kFileSystemErrorPathTooLong);
        EXPECT_EQ(LoggedMessages(), std::vector<std::string>{Stop("Delete", folder + "/a")});
        // The delete must fail before it removes a file, so even the children it did not reach are
        // unchanged.
        EXPECT_EQ(Snapshot(), before);
    }

    // Deeper down: the records that fit come first, the walk fails where a
    // name stops fitting, and nothing is deleted from a folder that cannot
    // be emptied.
    Reset();
    std::string top = PathOfLength(m_Dir, 1030, 't');
    // top has 1,030 characters, "/sub" brings it to 1,034, which fits, and "/deeper-child" to
    // 1,047, which does not.
    std::string deep = top + "/sub/deeper-child";
    MakeFile(deep, "3");
    before = Snapshot();
    FileEntryInfoArray out;
    EXPECT_FALSE(EnumerateDirectory(top.c_str(), out, true, 0));
    // The record found before the failure stays in the output, so callers may get a partial list
    // together with false.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::string(out[0].path), top + "/sub");
    {
        FileEntryData topEntry(top.c_str());
        EXPECT_FALSE(topEntry.Delete(true));
        EXPECT_EQ(topEntry.GetLastError(), kFileSystemErrorPathTooLong);
    }
    // The log was last cleared by Reset, so it holds the message of the listing and then that of
    // the delete.
    EXPECT_EQ(LoggedMessages(), (std::vector<std::string>{Stop("Enumerate", deep), Stop("Delete", deep)}));
    EXPECT_EQ(Snapshot(), before);

    // A folder that answers whether it is in use cannot vouch for children it
    // cannot name.
    ClearLog();
    // When not all children can be asked, the answer is "locked", the careful one for a caller who
    // wants to replace the folder.
    EXPECT_TRUE(IsFileLocked(top.c_str()));
    EXPECT_EQ(LoggedMessages(), std::vector<std::string>{Stop("IsLocked", deep)});

    // In memory the listing stops the same way; a recursive delete removes
    // the children by their exact keys and needs no names.
    Reset();
    std::string memoryFolder = PathOfLength("mem:/t", 1038, 'r');
    MakeFile(memoryFolder + "/a", "1");
    MakeFile("mem:/other", "2");
    ClearLog();
    EXPECT_FALSE(EnumerateDirectory(memoryFolder.c_str(), out, false, 0));
    EXPECT_EQ(LoggedMessages(), std::vector<std::string>{Stop("Enumerate", memoryFolder + "/a")});
    // Starts at the short top folder, so the whole chain of long names below it has to go.
    EXPECT_TRUE(DeletePath("mem:/t"));
    // The full snapshot is one line: nothing is left below "t", the neighbour is untouched and the
    // disk folder is empty after Reset.
    EXPECT_EQ(Snapshot(), "mem:other=2\n");
}

TEST_F(PathLengths, FolderCopiesAndMovesFailWhereAChildDoesNotFit)
{
    struct
    {
        size_t source, destination; // lengths; 0 is a short folder
        bool childOfDestination;    // which child path does not fit
    } cases[] = {{0, 1038, true}, {1038, 0, false}};
    // In both cases "/f" added to a 1,038-character folder gives 1,040. What differs is whether
    // the copy or the listing of the source meets it.
    for (const auto& c : cases)
    {
        for (bool move : {false, true})
        {
            SCOPED_TRACE(std::to_string(c.source) + " -> " + std::to_string(c.destination) + (move ? " move" : " copy"));
            Reset();
            std::string source = c.source ? PathOfLength(PathOf("s"), c.source, 's') : PathOf("s");
            std::string destination = c.destination ? PathOfLength(PathOf("d"), c.destination, 'd') : PathOf("d");
            MakeFile(source + "/f", "1");
            // Leaves the destination folder itself out, so its existence afterwards shows what the
            // call did.
            MakeParent(destination);

            FileEntryData from(source.c_str());
            FileEntryData to(destination.c_str());
            EXPECT_FALSE(move ? from.MoveByCopy(to, 0) : from.CopyTo(to, 0));
            // The source entry carries the error even where the path that does not fit is below
            // the destination.
            EXPECT_EQ(from.GetLastError(), kFileSystemErrorPathTooLong);
            // The 2 is for "/f". A child of the destination is refused as the target of a copy,
            // while a child of the source already ends the listing.
            std::string expected = c.childOfDestination ? Refusal("Copy", destination.size() + 2) : Stop("Enumerate", source + "/f");
            EXPECT_EQ(LoggedMessages(), std::vector<std::string>{expected});
            // A move undoes its copy; a copy keeps the folder it made first.
            if (move)
                EXPECT_FALSE(IsFileOrDirectoryCreated(destination.c_str()));
            else
            {
                EXPECT_TRUE(IsDirectoryCreated(destination.c_str()));
                EXPECT_TRUE(std::filesystem::is_empty(destination));
            }
            // Holds for moves too: the source may be removed only after a complete copy.
            EXPECT_EQ(ReadFile(source + "/f"), "1");
        }
    }
}

TEST_F(PathLengths, RetriedOpenOfAPathThatDoesNotFitIsRefusedOnce)
{
    // Has to exist before Open, so that a pause between attempts would be recorded.
    RetrySleepRecorder sleeps;
    std::string path = PathOfLength(m_Dir, kFilePathMaxLength + 1, 'f');
    MakeFile(path, "keep");
    File file;
    EXPECT_FALSE(file.Open(path.c_str(), kFileOpenWrite, kFileOpenFlagRetry));
    EXPECT_FALSE(file.IsValid());
    // Waiting cannot make a path shorter, so the retry flag must not lead to a pause or a second
    // attempt, which would also log again.
    EXPECT_TRUE(sleeps.Pauses().empty());
    EXPECT_EQ(LoggedMessages(), std::vector<std::string>{Refusal("Open", path.size())});
    EXPECT_EQ(ReadFile(path), "keep");
}
}
} // namespace filestest
