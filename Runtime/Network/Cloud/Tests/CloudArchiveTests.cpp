// The service folder and the archive on disk: names that would leave the
// folder, the earlier layout, links and other users' entries, modes, files
// that cannot be written whole, and the batching rules seen in the archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Network/Cloud/CloudFiles.h"
#include "Runtime/Network/Cloud/Tests/CloudTestSupport.h"

namespace cloudtests
{

namespace fs = std::filesystem;
namespace
{
// Permission bits of the entry itself, as lstat does not follow a link. A missing entry gives 0,
// so a comparison with 0700 or 0600 fails for it as well.
mode_t ModeOf(const fs::path& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

class CloudArchive : public CloudTest
{
};
} // namespace

// A second Initialize on an open handler fails and leaves the project and both folders as they
// were. The same bad names are then tried as file names and as project IDs, because each of them
// becomes one component of a path.
TEST_F(CloudArchive, ASecondInitializeKeepsTheFirstProjectAndNamesMustStayInTheFolder)
{
    CloudServiceHandler* handler = MakeHandler("first");
    EXPECT_FALSE(handler->Initialize("second"));
    EXPECT_EQ(handler->GetProjectID(), "first");
    EXPECT_EQ(handler->GetServiceFolder(), (ServiceFolder("first")).string());
    EXPECT_EQ(handler->GetArchiveFolder(), Archive("first").string());

    // The last name holds a zero byte. Its length of 3 is given explicitly, since a C string would
    // end after "x" and pass as a good name.
    for (const std::string& bad :
         {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("/etc"), std::string("x\0y", 3)})
    {
        std::string text;
        EXPECT_FALSE(handler->SaveFile(bad, std::string("data"))) << bad;
        EXPECT_FALSE(handler->RestoreFile(bad, text)) << bad;
        EXPECT_FALSE(handler->SaveFileFromServer(bad, "http://127.0.0.1:1/", {})) << bad;
        CloudServiceHandler* other = new CloudServiceHandler();
        other->SetServiceType(kCloudServiceAnalytics);
        EXPECT_FALSE(other->Initialize(bad)) << bad;
        other->Release();
    }
    EXPECT_FALSE(fs::exists(fs::path(PersistentPath()) / "Velka" / "data"));
}

// RestoreFile answers false for an empty file just as for a missing one, although saving the empty
// file succeeds. A caller cannot tell the two apart by the result.
TEST_F(CloudArchive, SavedFilesAreRestoredAndMissingOrEmptyOnesAreNot)
{
    CloudServiceHandler* handler = MakeHandler();
    std::string text = "left";
    EXPECT_FALSE(handler->RestoreFile("missing", text));
    ASSERT_TRUE(handler->SaveFile("empty", std::string()));
    EXPECT_FALSE(handler->RestoreFile("empty", text));
    // A zero byte in the middle and a byte above 127 show that content is saved and restored by
    // its size, not as a C string.
    const std::string bytes("a\0b\xff", 4);
    ASSERT_TRUE(handler->SaveFile("config", bytes));
    ASSERT_TRUE(handler->RestoreFile("config", text));
    EXPECT_EQ(text, bytes);
    // Folders are this user's alone, files too.
    EXPECT_EQ(ModeOf(fs::path(PersistentPath()) / "Velka"), 0700u);
    EXPECT_EQ(ModeOf(ServiceFolder()), 0700u);
    EXPECT_EQ(ModeOf(Archive()), 0700u);
    EXPECT_EQ(ModeOf(ServiceFolder() / "config"), 0600u);
    ASSERT_TRUE(handler->Close());
    // The file is still on disk here; it is the closed handler that refuses both calls.
    EXPECT_FALSE(handler->SaveFile("config", std::string("x")));
    EXPECT_FALSE(handler->RestoreFile("config", text));
}

// The earlier layout had the service folder under "<project ID>/Cloud/<service name>". Opening a
// handler moves that folder to its present place with the archived blocks in it, so events saved
// under the old layout are still there to be posted.
TEST_F(CloudArchive, TheEarlierLayoutIsMovedOnce)
{
    const fs::path earlier = fs::path(PersistentPath()) / "Velka" / "proj" / "Cloud" / "Analytics";
    fs::create_directories(earlier / "ArchivedEvents" / "12.00000000");
    ASSERT_TRUE(WriteWholeFile((earlier / "ArchivedEvents" / "12.00000000" / "e").string(), "old\n"));
    {
        CloudServiceHandler* handler = MakeHandler();
        handler->Close();
    }
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_EQ(ReadFileOrMissing((Archive() / "12.00000000" / "e").string()), "old\n");
    // A second start finds the archive: a new earlier folder stays where it is.
    fs::create_directories(earlier);
    MakeHandler();
    EXPECT_TRUE(fs::exists(earlier));
}

// The archive is swapped for a link to a folder that looks like a real archive with one block.
// Initialize has to refuse it, and the handler then stays unusable, so StartEventHandler fails
// too. Otherwise blocks would be read, written or removed in the folder behind the link.
TEST_F(CloudArchive, AnArchiveReplacedByALinkIsNeverUsed)
{
    MakeHandler()->Close();
    const fs::path elsewhere = m_Folder.Path() / "elsewhere";
    fs::create_directories(elsewhere / "1.00000000");
    ASSERT_TRUE(WriteWholeFile((elsewhere / "1.00000000" / "e").string(), "x\n"));
    fs::remove_all(Archive());
    fs::create_directory_symlink(elsewhere, Archive());
    CloudServiceHandler* handler = new CloudServiceHandler();
    handler->SetServiceType(kCloudServiceAnalytics);
    EXPECT_FALSE(handler->Initialize("proj"));
    EXPECT_FALSE(handler->StartEventHandler("", 1, 1));
    handler->Release();
    EXPECT_EQ(ReadFileOrMissing((elsewhere / "1.00000000" / "e").string()), "x\n");
    // One entry means that nothing was added beside "1.00000000".
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

// Starting the dispatcher makes it look through the archive, and the entries end in two ways. The
// link and the other user's folder stay untouched, while a plain file of this user's, which cannot
// be loaded as a block, is deleted so that it is not met again.
TEST_F(CloudArchive, ArchiveEntriesThatAreLinksOrOtherUsersAreSkipped)
{
    CloudServiceHandler* handler = MakeHandler();
    const fs::path target = m_Folder.Path() / "target";
    fs::create_directories(target);
    ASSERT_TRUE(WriteWholeFile((target / "e").string(), "secret\n"));
    fs::create_directory_symlink(target, Archive() / "1.00000000");
    // Giving a folder to another user needs root, so that case is set up and checked only then;
    // the others run for every user.
    const bool root = geteuid() == 0;
    if (root)
    {
        fs::create_directories(Archive() / "2.00000000");
        ASSERT_TRUE(WriteWholeFile((Archive() / "2.00000000" / "e").string(), "theirs\n"));
        ASSERT_EQ(chown((Archive() / "2.00000000").c_str(), 4242, 4242), 0);
    }
    // An unreadable entry of ours goes.
    ASSERT_TRUE(WriteWholeFile((Archive() / "3.00000000").string(), "not a block"));
    CloudServiceConfig config;
    config.url = "http://127.0.0.1:1/collect";
    ASSERT_TRUE(handler->StartEventDispatcher(config, {}));
    handler->GetScheduler().WaitForIdle();
    // No entry counts as a block to post, so the dispatcher has to come to rest instead of trying
    // the URL.
    EXPECT_TRUE(handler->GetDispatcher().IsIdle());
    EXPECT_EQ(ReadFileOrMissing((target / "e").string()), "secret\n");
    EXPECT_TRUE(fs::is_symlink(Archive() / "1.00000000"));
    if (root)
    {
        EXPECT_EQ(ReadFileOrMissing((Archive() / "2.00000000" / "e").string()), "theirs\n");
    }
    EXPECT_FALSE(fs::exists(Archive() / "3.00000000"));
}

// A new block whose name an entry holds already never replaces that entry:
// a folder of ours gets the block's files, a link is left as it is.
TEST_F(CloudArchive, ANewBlockNeverReplacesAnEntryOfItsName)
{
    MakeHandler();
    const int archive = open(Archive().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(archive, 0);
    const fs::path target = m_Folder.Path() / "target";
    fs::create_directories(target);
    ASSERT_TRUE(WriteWholeFile((target / "e").string(), "secret\n"));
    // Each case says whether a link or a real folder holds the name, and whether Save is to
    // succeed.
    const struct
    {
        bool link;
        bool saved;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases)
    {
        CloudEventBlock block;
        block.archive = archive;
        block.header = "{\"h\":1}";
        block.Append(Event("{\"e\":1}"));
        // The name follows from the block's ID and header alone, so it can be occupied before Save
        // runs.
        const std::string name = CloudBlockFileName(block.id, block.header);
        if (c.link)
            fs::create_directory_symlink(target, Archive() / name);
        else
        {
            fs::create_directories(Archive() / name);
            ASSERT_TRUE(WriteWholeFile((Archive() / name / "other").string(), "kept"));
        }
        EXPECT_EQ(block.Save(), c.saved) << c.link;
        if (c.link)
        {
            EXPECT_TRUE(fs::is_symlink(Archive() / name));
            EXPECT_EQ(ReadFileOrMissing((target / "e").string()), "secret\n");
            // The target still holds just its "e": no "s" was written through the link.
            EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
        }
        else
        {
            EXPECT_EQ(ReadFileOrMissing((Archive() / name / "e").string()), "{\"e\":1}\n");
            EXPECT_EQ(ReadFileOrMissing((Archive() / name / "s").string()), "{\"h\":1}");
            EXPECT_EQ(ReadFileOrMissing((Archive() / name / "other").string()), "kept");
        }
        // The temporary folder of the attempt is gone either way.
        for (const std::string& entry : ArchiveEntries())
            EXPECT_NE(entry[0], '.') << entry;
        fs::remove_all(Archive() / name);
    }
    close(archive);
}

// A block's temporary folder takes a name of its own: what an earlier run
// left under the next names (a folder with a file, a link) stays as it is,
// and the block still goes in whole.
TEST_F(CloudArchive, ANewBlockPassesOverLeftoversOfItsTemporaryName)
{
    MakeHandler();
    const int archive = open(Archive().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(archive, 0);
    // The probe shows the process part and the present counter. It is removed again below, so that
    // only the names chosen by the test are taken.
    const std::string probe = cloudfiles::MakeTemporaryFolderAt(archive);
    ASSERT_FALSE(probe.empty());
    ASSERT_EQ(probe[0], '.');
    ASSERT_TRUE(fs::is_directory(Archive() / probe));
    EXPECT_EQ(ModeOf(Archive() / probe), 0700u);
    fs::remove(Archive() / probe);
    // ".<process>.<counter>.tmp": names ahead are taken beforehand, each a
    // folder with a file or a link.
    const size_t dot = probe.find('.', 1);
    ASSERT_NE(dot, std::string::npos);
    // The counter is hexadecimal, and stoul stops at the dot before "tmp". A probe ending in
    // ".1f.tmp" gives 31, and step 1 then makes the name that ends in ".20.tmp".
    const unsigned long counter = std::stoul(probe.substr(dot + 1), nullptr, 16);
    const auto nameAfter = [&](unsigned long step) {
        char hex[32];
        snprintf(hex, sizeof(hex), "%lx", counter + step);
        return probe.substr(0, dot + 1) + hex + ".tmp";
    };
    const fs::path target = m_Folder.Path() / "target";
    fs::create_directories(target);
    std::vector<std::string> expected;
    // Steps 1, 2, 4 and 5 are taken and 3 is free. The next call has to pass over two names and
    // return step 3, and the Save further down has to pass over 4 and 5.
    for (const unsigned long step : {1ul, 2ul, 4ul, 5ul})
    {
        expected.push_back(nameAfter(step));
        // Steps 1 and 4 leave a remainder of 1 and become folders with a file; 2 and 5 become
        // links. Each of the two searches thus meets both kinds.
        if (step % 3 == 1)
        {
            fs::create_directories(Archive() / nameAfter(step));
            ASSERT_TRUE(WriteWholeFile((Archive() / nameAfter(step) / "e").string(), "old\n"));
        }
        else
            fs::create_directory_symlink(target, Archive() / nameAfter(step));
    }
    const std::string next = cloudfiles::MakeTemporaryFolderAt(archive);
    EXPECT_EQ(next, nameAfter(3));
    EXPECT_TRUE(fs::is_empty(Archive() / next));
    fs::remove(Archive() / next);

    CloudEventBlock block;
    block.archive = archive;
    block.header = "{\"h\":1}";
    block.Append(Event("{\"e\":1}"));
    ASSERT_TRUE(block.Save());
    const std::string name = CloudBlockFileName(block.id, block.header);
    EXPECT_EQ(ReadFileOrMissing((Archive() / name / "e").string()), "{\"e\":1}\n");
    EXPECT_EQ(ReadFileOrMissing((Archive() / name / "s").string()), "{\"h\":1}");
    for (const std::string& leftover : expected)
        if (!fs::is_symlink(Archive() / leftover))
        {
            EXPECT_EQ(ReadFileOrMissing((Archive() / leftover / "e").string()), "old\n") << leftover;
        }
    // Files written through one of the links would show up here.
    EXPECT_TRUE(fs::is_empty(target));
    expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    // The list is exact: four leftovers and the finished block. The temporary folder that Save
    // worked in must therefore be gone under its old name. The names are sorted to match the order
    // ArchiveEntries gives.
    EXPECT_EQ(ArchiveEntries(), expected);
    close(archive);
}

// A new block's files are written without opening its folder; the result
// is that of opening the folder (links refused) and writing in it.
TEST_F(CloudArchive, WritingBeneathTheArchiveMatchesWritingInTheOpenedFolder)
{
    MakeHandler();
    const int archive = open(Archive().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(archive, 0);
    const fs::path target = m_Folder.Path() / "elsewhere";
    fs::create_directories(target);
    enum Setup
    {
        kOwnFolder,
        kLinkToFolder,
        kFileThere,
        kNoFolder,
    };
    // Only a real folder in which the file name is still free can be written to. The last three
    // cases have a good folder on disk but a folder or file name that is not one plain component.
    const struct
    {
        Setup setup;
        const char* folder;
        const char* file;
        bool written;
    } cases[] = {
        {kOwnFolder, "b", "e", true},   {kLinkToFolder, "b", "e", false}, {kFileThere, "b", "e", false},  {kNoFolder, "b", "e", false},
        {kOwnFolder, "..", "e", false}, {kOwnFolder, "b", "x/e", false},  {kOwnFolder, "b", "..", false},
    };
    for (const bool beneath : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(beneath ? "beneath " : "opened ") + c.folder + " " + c.file + " " + std::to_string(c.setup));
            // Both places are cleared so that every case starts alike. remove_all takes away a
            // link itself and not what it points to.
            fs::remove_all(Archive() / "b");
            fs::remove_all(target / "e");
            if (c.setup == kLinkToFolder)
                fs::create_directory_symlink(target, Archive() / "b");
            else if (c.setup != kNoFolder)
            {
                // The folder made is "b" even in the case that names "..", so the refusal there
                // comes from the name and not from a missing folder.
                ASSERT_TRUE(cloudfiles::MakeFolderAt(archive, "b"));
            }
            if (c.setup == kFileThere)
            {
                ASSERT_TRUE(WriteWholeFile((Archive() / "b" / "e").string(), "old"));
            }
            bool written = false;
            if (beneath)
                written = cloudfiles::WriteNewFileBeneathAt(archive, c.folder, c.file, "new", 3);
            else
            {
                // A link or a missing folder makes this open fail. The write is tried all the
                // same, and has to answer false for a folder that was not opened.
                int folder = cloudfiles::OpenFolderAt(archive, c.folder, false);
                written = cloudfiles::WriteNewFileAt(folder, c.file, "new", 3);
                cloudfiles::CloseFolder(folder);
            }
            EXPECT_EQ(written, c.written);
            EXPECT_FALSE(fs::exists(target / "e")) << "nothing is written through a link";
            if (c.setup == kFileThere)
            {
                // A new file never overwrites: the old content stays whole when the name is taken.
                EXPECT_EQ(ReadFileOrMissing((Archive() / "b" / "e").string()), "old");
            }
            if (c.written)
            {
                EXPECT_EQ(ReadFileOrMissing((Archive() / "b" / "e").string()), "new");
                EXPECT_EQ(ModeOf(Archive() / "b" / "e"), 0600u);
            }
        }
    fs::remove_all(Archive() / "b");
    close(archive);
}

// RemoveFolderOfFilesAt is given the names a block normally holds, and has to end just as
// RemoveTreeAt does in every case. The names are no limit on what goes: further files, deeper
// folders and a folder named "e" are removed as well.
TEST_F(CloudArchive, ABlockFolderGoesAsAWholeTreeGoesWhateverItHolds)
{
    MakeHandler();
    const int archive = open(Archive().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(archive, 0);
    const fs::path outside = m_Folder.Path() / "outside";
    enum Setup
    {
        kBlockFiles,
        kEventsOnly,
        kEmptyFolder,
        kMoreThanTheFiles,
        kEventsIsAFolder,
        kEventsIsALink,
        kFolderIsALink,
        kPlainFile,
        kNothing,
    };
    // The result says that the name is free afterwards, not that something was deleted, so
    // kNothing expects true. Only ".." is refused, as it would reach the folder above the archive.
    const struct
    {
        Setup setup;
        const char* name;
        bool removed;
    } cases[] = {
        {kBlockFiles, "b", true},      {kEventsOnly, "b", true},    {kEmptyFolder, "b", true},   {kMoreThanTheFiles, "b", true},
        {kEventsIsAFolder, "b", true}, {kEventsIsALink, "b", true}, {kFolderIsALink, "b", true}, {kPlainFile, "b", true},
        {kNothing, "b", true},         {kBlockFiles, "..", false},
    };
    for (const bool known : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(known ? "known files " : "tree ") + c.name + " " + std::to_string(c.setup));
            fs::remove_all(Archive() / "b");
            fs::remove_all(outside);
            fs::create_directories(outside);
            // The outside files bear the same names as a block's files. A removal that followed
            // the folder link, or the link named "e", would delete them and be noticed below.
            ASSERT_TRUE(WriteWholeFile((outside / "e").string(), "kept"));
            ASSERT_TRUE(WriteWholeFile((outside / "s").string(), "kept"));
            const fs::path block = Archive() / "b";
            switch (c.setup)
            {
            case kFolderIsALink: fs::create_directory_symlink(outside, block); break;
            case kPlainFile: ASSERT_TRUE(WriteWholeFile(block.string(), "file")); break;
            case kNothing: break;
            default:
                fs::create_directory(block);
                // These three setups either leave "e" out or put a folder or a link in its place
                // further down.
                if (c.setup != kEmptyFolder && c.setup != kEventsIsAFolder && c.setup != kEventsIsALink)
                {
                    ASSERT_TRUE(WriteWholeFile((block / "e").string(), "lines"));
                }
                if (c.setup == kBlockFiles || c.setup == kMoreThanTheFiles)
                {
                    ASSERT_TRUE(WriteWholeFile((block / "s").string(), "header"));
                }
                if (c.setup == kMoreThanTheFiles)
                {
                    ASSERT_TRUE(WriteWholeFile((block / "x").string(), "more"));
                    fs::create_directories(block / "deeper");
                    ASSERT_TRUE(WriteWholeFile((block / "deeper" / "e").string(), "more"));
                }
                if (c.setup == kEventsIsAFolder)
                {
                    fs::create_directory(block / "e");
                    ASSERT_TRUE(WriteWholeFile((block / "e" / "s").string(), "more"));
                }
                if (c.setup == kEventsIsALink)
                    fs::create_symlink(outside / "e", block / "e");
                break;
            }
            const bool removed =
                known ? cloudfiles::RemoveFolderOfFilesAt(archive, c.name, {"e", "s"}) : cloudfiles::RemoveTreeAt(archive, c.name);
            EXPECT_EQ(removed, c.removed);
            // symlink_status looks at the entry itself, so a link left behind counts as existing.
            // In the ".." case "b" has to be there still.
            EXPECT_EQ(fs::exists(fs::symlink_status(block)), !c.removed);
            EXPECT_TRUE(fs::exists(Archive())) << "a name outside the archive removes nothing";
            EXPECT_EQ(ReadFileOrMissing((outside / "e").string()), "kept") << "no link is followed";
            EXPECT_EQ(ReadFileOrMissing((outside / "s").string()), "kept");
        }
    close(archive);
}

// SaveFile must leave the old content when the new cannot be written whole, and an event block
// must not show a cut "e" file, which would later load as if its events were complete.
TEST_F(CloudArchive, AFileThatCannotBeWrittenWholeLeavesTheOldOne)
{
    CloudServiceHandler* handler = MakeHandler();
    ASSERT_TRUE(handler->SaveFile("kept", std::string("old")));
    // A full disk, as the file-size limit shows it to one process.
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default, writing past the file-size limit ends the process with this signal. With the
    // signal ignored, the write reports an error instead, which is what the code under test has to
    // handle.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered, so the process may raise it again. Of the 4096 bytes written
    // below, 1024 fit, and both writes fail part of the way through.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = handler->SaveFile("kept", std::string(4096, 'x'));
    ASSERT_TRUE(handler->StartEventHandler("", 1, 1000));
    // The result tells only that the event was accepted. It is true here even though the block
    // made from the event cannot be saved.
    const bool queued = handler->QueueEvent(Event(std::string(4096, 'e')));
    handler->GetScheduler().WaitForIdle();
    // The limit and the signal handler are put back before the checks, so that whatever these
    // write is not held to 1024 bytes.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(queued);
    EXPECT_EQ(ReadFileOrMissing((ServiceFolder() / "kept").string()), "old");
    // The block's folder may stay, but never with a short "e".
    for (const std::string& name : ArchiveEntries())
        EXPECT_FALSE(fs::exists(Archive() / name / "e")) << name;
    // The failed SaveFile must also clear away the temporary file it was writing.
    for (const auto& entry : fs::directory_iterator(ServiceFolder()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// One handler is taken through the threshold, the event flags, a stop and a threshold of 0. The
// archive is emptied after each of the first three stages, so the counts and names belong to the
// stage at hand.
TEST_F(CloudArchive, BatchingRulesAsSeenInTheArchive)
{
    CloudServiceHandler* handler = MakeHandler();
    CloudEventHandler& events = handler->GetEventHandler();
    EXPECT_FALSE(handler->QueueEvent(Event("ready"))) << "state 3 takes no events";

    // Threshold 3: three events make one block whose name begins with its ID.
    ASSERT_TRUE(handler->StartEventHandler("h", 3, 1000));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(handler->QueueEvent(Event(std::to_string(i))));
    handler->GetScheduler().WaitForIdle();
    std::vector<std::string> entries = ArchiveEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(ReadFileOrMissing((Archive() / entries[0] / "e").string()), "0\n1\n2\n");
    EXPECT_EQ(ReadFileOrMissing((Archive() / entries[0] / "s").string()), "h");
    // A block name is its ID, a dot and a part that depends on the header. The name made with ID 0
    // has a one-digit ID, so dropping one character leaves the dot and that part to compare.
    EXPECT_EQ(entries[0].substr(entries[0].find('.')), CloudBlockFileName(0, "h").substr(1));
    // No block is current after a flush; the next event begins a new one.
    EXPECT_EQ(events.GetCurrentIndex(), CloudEventHandler::kNoBlock);
    fs::remove_all(Archive() / entries[0]);

    // Bit 1 writes the block at once and keeps it current; bit 0 flushes it.
    ASSERT_TRUE(handler->QueueEvent(Event("saved", CloudEvent::kSaveNow)));
    handler->GetScheduler().WaitForIdle();
    entries = ArchiveEntries();
    ASSERT_EQ(entries.size(), 1u);
    // Flags other than 0 are written before the text as "(2)". Events without flags have no such
    // prefix, as the lines "0", "1" and "2" above show.
    EXPECT_EQ(ReadFileOrMissing((Archive() / entries[0] / "e").string()), "(2)saved\n");
    EXPECT_NE(events.GetCurrentIndex(), CloudEventHandler::kNoBlock);
    ASSERT_TRUE(handler->QueueEvent(Event("now", CloudEvent::kFlushNow)));
    handler->GetScheduler().WaitForIdle();
    // The block kept its ID, so the flush rewrites the same entry with both events and does not
    // add a second one.
    EXPECT_EQ(ReadFileOrMissing((Archive() / entries[0] / "e").string()), "(2)saved\n(1)now\n");
    EXPECT_EQ(events.GetCurrentIndex(), CloudEventHandler::kNoBlock);
    fs::remove_all(Archive() / entries[0]);

    // Stop with events still queued: one block with all of them.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(handler->QueueEvent(Event("s" + std::to_string(i))));
    // Two events are below the threshold of 3 that still applies, so only the stop can flush them.
    // New events are refused as soon as it returns, before the scheduler has been waited for.
    ASSERT_TRUE(handler->StopEventHandler());
    EXPECT_FALSE(handler->QueueEvent(Event("late")));
    handler->GetScheduler().WaitForIdle();
    entries = ArchiveEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(ReadFileOrMissing((Archive() / entries[0] / "e").string()), "s0\ns1\n");
    fs::remove_all(Archive() / entries[0]);

    // Threshold 0: every event is a block of its own.
    ASSERT_TRUE(handler->StartEventHandler("", 0, 1000));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(handler->QueueEvent(Event("z")));
    handler->GetScheduler().WaitForIdle();
    EXPECT_EQ(ArchiveEntries().size(), 3u);
}

// Covers the flush by time: not before the full interval, not while paused, and at a stop whatever
// the clock says.
TEST_F(CloudArchive, TheIntervalFlushesInWholeSecondsOnlyWhileStarted)
{
    CloudServiceHandler* handler = MakeHandler();
    // One event is far below the threshold of 100, so only the 5-second interval can flush it.
    ASSERT_TRUE(handler->StartEventHandler("", 100, 5));
    ASSERT_TRUE(handler->QueueEvent(Event("timed")));
    handler->GetScheduler().WaitForIdle();
    handler->Tick(); // the interval starts at the first tick that sees the stamp
    // 4.9 of the 5 seconds have passed, so this tick must not flush. The 0.1 added below completes
    // the interval, and the next tick does.
    Now() = Now() + 4.9;
    handler->Tick();
    handler->GetScheduler().WaitForIdle();
    EXPECT_TRUE(ArchiveEntries().empty());
    Now() = Now() + 0.1;
    handler->Tick();
    handler->GetScheduler().WaitForIdle();
    ASSERT_EQ(ArchiveEntries().size(), 1u);
    fs::remove_all(Archive() / ArchiveEntries()[0]);

    ASSERT_TRUE(handler->QueueEvent(Event("paused")));
    handler->GetScheduler().WaitForIdle();
    handler->Tick();
    // Pausing with false keeps the event in the current block instead of flushing it, so it can
    // still be lost or saved by what follows.
    ASSERT_TRUE(handler->PauseEventHandler(false));
    Now() = Now() + 60;
    handler->Tick();
    handler->GetScheduler().WaitForIdle();
    EXPECT_TRUE(ArchiveEntries().empty()) << "no flush by time while paused";
    // The stop saves what the pause held back, which accounts for the one entry.
    ASSERT_TRUE(handler->StopEventHandler());
    handler->GetScheduler().WaitForIdle();
    EXPECT_EQ(ArchiveEntries().size(), 1u);
}

TEST_F(CloudArchive, LoadJoinsLinesAcrossPiecesAndDropsAnUnfinishedLast)
{
    const fs::path archive = m_Folder.Path() / "archive";
    fs::create_directories(archive / "7.0");
    // 3000 bytes do not fit the 2048-byte read buffer, so this line has to be joined from pieces;
    // the next, of 102400 bytes, takes 50 buffers' worth.
    const std::string across(3000, 'a');
    const std::string huge(100 * 1024, 'h');
    // Only a complete "(number)" is read as flags: "(2)text" gives flags 2 and "text", while
    // "(x)text" and "(12text" stay as they are with flags 0. The empty line is an event with an
    // empty text. The last piece has no line end and is dropped, since its write may have been cut
    // short.
    ASSERT_TRUE(WriteWholeFile((archive / "7.0" / "e").string(), "(2)text\n(x)text\n(12text\n" + across + "\n" + huge + "\n\nunfinished"));
    ASSERT_TRUE(WriteWholeFile((archive / "7.0" / "s").string(), "{\"s\":true}"));
    int folder = open(archive.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    CloudEventBlock block;
    block.archive = folder;
    char buffer[CloudServiceHandler::kReadBufferSize];
    ASSERT_TRUE(block.Load("7.0", buffer, sizeof(buffer)));
    const struct
    {
        uint32_t flags;
        std::string text;
    } expected[] = {{2, "text"}, {0, "(x)text"}, {0, "(12text"}, {0, across}, {0, huge}, {0, ""}};
    ASSERT_EQ(block.events.size(), std::size(expected));
    for (size_t i = 0; i < block.events.size(); ++i)
    {
        EXPECT_EQ(block.events[i]->flags, expected[i].flags) << i;
        EXPECT_EQ(block.events[i]->text, expected[i].text) << i;
    }
    EXPECT_EQ(block.header, "{\"s\":true}");
    // A block fresh from disk equals its file, so nothing needs saving yet.
    EXPECT_FALSE(block.dirty);
    EXPECT_FALSE(block.Load("missing", buffer, sizeof(buffer)));

    // Remove sent keeps the order of the rest and marks the block dirty.
    ASSERT_TRUE(block.Load("7.0", buffer, sizeof(buffer)));
    block.RemoveSent(4);
    ASSERT_EQ(block.events.size(), 2u);
    EXPECT_EQ(block.events[0]->text, huge);
    EXPECT_TRUE(block.dirty);
    // Asking for more than is left is allowed: 10 against the remaining 2 simply empties the
    // block.
    block.RemoveSent(10);
    EXPECT_TRUE(block.events.empty());
    close(folder);
}
} // namespace cloudtests

namespace cloudtests
{
// A long queue of waiting jobs is no deep chain for whoever waits on it.
TEST_F(CloudArchive, TwentyThousandQueuedEventsAreAllArchivedBeforeAClose)
{
    CloudServiceHandler* handler = MakeHandler();
    ASSERT_TRUE(handler->StartEventHandler("", 1000, 1000));
    for (int i = 0; i < 20000; ++i)
        ASSERT_TRUE(handler->QueueEvent(Event("e")));
    // Close returns only when the queued jobs have run, so the archive can be counted right away
    // without waiting for the scheduler.
    ASSERT_TRUE(handler->Close());
    // 20000 events at a threshold of 1000 make 20 full blocks, and none is left over for the close
    // to save.
    EXPECT_EQ(ArchiveEntries().size(), 20u);
}
} // namespace cloudtests
