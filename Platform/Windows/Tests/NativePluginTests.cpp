// Native plug-ins across a real dlopen: the test plug-ins (one with every
// entry point, one with none, one that cannot load) are copied into data
// folders that the data-folder writer makes, then resolved, loaded and
// driven the way the player does.
#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/PlayerShell/NativePlugins.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Events/EventQueue.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Every test here works on process-wide state: the plug-in registry, the hook rows, the
// player-loop table and an environment variable. SetUp puts each into a known state and TearDown
// puts it back. A test first calls UseDataFolder, then loads by name, and reads back through
// LogLines what the plug-in's entries wrote to the log file.
class PlatformNativePlugins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, but gtest still runs TearDown.
        ASSERT_TRUE(m_Folder.IsValid());
        // The interface registry fills itself at start-up.
        RunInitCallbacks();
        // A queue that is already there is left alone; the flag lets TearDown destroy only the one
        // made here.
        if (GetGlobalEventQueue() == nullptr)
            m_MadeEventQueue = CreateGlobalEventQueue() != nullptr;
        // Only the path is made, not the file. A test can therefore take the file's absence as
        // proof that no plug-in entry ran.
        m_Log = m_Folder.PathOf("plugin-log.txt");
        // Set before anything is loaded, because the load entry already writes to the log. The
        // last argument replaces a value left in the environment.
        setenv("VELKA_TEST_PLUGIN_LOG", m_Log.c_str(), 1);
        ResetNativePluginsForTests();
        InstallHookRows(PlayerShellHookRows());
        // Saved because the recording plug-in's load entry puts its own function into this slot.
        m_SavedFrameStartSlot = PlayerLoopSlotCallback(PlayerLoopSlot::FrameStartFirst);
    }
    void TearDown() override
    {
        // The slot may hold a function that lives inside a plug-in, so it is put back before the
        // plug-ins are reset.
        PlayerLoopSlotCallback(PlayerLoopSlot::FrameStartFirst) = m_SavedFrameStartSlot;
        UninstallHookRows(PlayerShellHookRows());
        // The loader was handed the address of a member of this fixture, which dies with the test.
        SetNativePluginDataFolderForTests(nullptr);
        ResetNativePluginsForTests();
        unsetenv("VELKA_TEST_PLUGIN_LOG");
        if (m_MadeEventQueue)
            DestroyGlobalEventQueue();
    }

    // A data folder "<name>_Data" with the given plug-ins, made the one the
    // loader resolves in.
    void UseDataFolder(const std::string& name, DataFolderOptions options)
    {
        // Only the plug-in files matter here, so the folder is written without main data and
        // scripting runtime.
        options.writeMainData = false;
        options.scriptingRuntime = false;
        std::string error;
        ASSERT_TRUE(WriteDataFolder(m_Folder.Path().string(), name + "_Data", options, &error)) << error;
        m_DataFolder = m_Folder.PathOf(name + "_Data").c_str();
        // The loader gets a pointer to the member. A later call in the same test assigns to the
        // same member, so the pointer stays good until TearDown.
        SetNativePluginDataFolderForTests(&m_DataFolder);
    }

    // Reads the whole file anew on each call, so the lines add up over a test: a later check has
    // to list the earlier lines again.
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadFileOrMissing(m_Log));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TemporaryFolder m_Folder{"velka-plugins"};
    std::string m_Log;
    VelkaStr m_DataFolder;
    PlayerLoopCallback m_SavedFrameStartSlot = nullptr;
    bool m_MadeEventQueue = false;
};

using PluginFile = DataFolderOptions::PluginFile;

// With architectureFolder the x86_64 folder exists even if no file goes into it, which alone
// changes how names resolve. A single file is placed there by the third member of its PluginFile.
DataFolderOptions WithPlugins(std::vector<PluginFile> files, bool architectureFolder = false)
{
    DataFolderOptions options;
    options.plugins = std::move(files);
    options.pluginArchitectureFolder = architectureFolder;
    return options;
}
} // namespace

// Each row gets a data folder of its own, Layout0 to Layout12, so no row sees another's files.
// Together the rows fix the order of the search: if Plugins/x86_64 exists it is the only folder
// looked in, otherwise Plugins is. Within the folder "Native.so" comes before "libNative.so".
TEST_F(PlatformNativePlugins, NamesResolveInThePluginFolderOrStayBare)
{
    const std::string library = VELKA_TEST_PLUGIN_EMPTY;
    // The refused names have a file waiting where plain joining would lead: ".." plus ".so" is
    // "...so", the empty name gives ".so", and "../Outside" gives a file beside the Plugins
    // folder. They stay bare because of the name, not because nothing is there. In the row with
    // "Native.so/inner", Native.so itself is a folder.
    const struct
    {
        const char* layout;
        std::vector<PluginFile> files;
        bool architectureFolder;
        const char* name;
        const char* expected; // relative to the data folder; null: the name itself
    } cases[] = {
        {"none", {}, false, "Native", nullptr},
        {"plain", {{library, "Native.so"}}, false, "Native", "Plugins/Native.so"},
        {"lib prefix", {{library, "libNative.so"}}, false, "Native", "Plugins/libNative.so"},
        {"both spellings", {{library, "Native.so"}, {library, "libNative.so"}}, false, "Native", "Plugins/Native.so"},
        {"subfolder without it", {{library, "Native.so"}}, true, "Native", nullptr},
        {"subfolder wins", {{library, "Native.so"}, {library, "Native.so", true}}, false, "Native", "Plugins/x86_64/Native.so"},
        {"subfolder lib prefix", {{library, "libNative.so", true}}, false, "Native", "Plugins/x86_64/libNative.so"},
        {"a folder is no library", {{library, "Native.so/inner"}}, false, "Native", nullptr},
        {"parent", {{library, "../Outside.so"}}, false, "../Outside", nullptr},
        {"parent alone", {{library, "...so"}}, false, "..", nullptr},
        {"separator", {{library, "x86_64/Native.so"}}, false, "x86_64/Native", nullptr},
        {"backslash", {{library, "Native.so"}}, false, "x\\Native", nullptr},
        {"empty", {{library, ".so"}}, false, "", nullptr},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        UseDataFolder("Layout" + std::to_string(n++), WithPlugins(c.files, c.architectureFolder));
        const VelkaStr expected = c.expected != nullptr ? (m_DataFolder + "/" + c.expected) : VelkaStr(c.name);
        EXPECT_EQ(GetPluginPath(c.name), expected) << c.layout;
        // With an empty data folder there is nowhere to look, so every name comes back as it was
        // given.
        EXPECT_EQ(GetPluginPathIn("", c.name), c.name) << c.layout;
    }
}

// A script's platform-invoke name reaches the plug-in folder through the
// runtime's plug-in lookup once the player is wired; other names are left
// to the runtime's own folder.
TEST_F(PlatformNativePlugins, ScriptNamesResolveToPlugInsOnceThePlayerIsWired)
{
    UseDataFolder("Game", WithPlugins({{VELKA_TEST_PLUGIN_RECORDING, "libRecorder.so"}}));
    // Copies the answer into a string at once, so it can be compared after the hooks are gone, and
    // turns null into a text that a failed check can print.
    auto lookUp = [](const char* name) {
        const char* path = FindPluginCallback(name);
        return path != nullptr ? std::string(path) : std::string("<none>");
    };
    // Before the hooks are installed the lookup finds nothing, although the file is already in
    // place.
    EXPECT_EQ(lookUp("Recorder"), "<none>");
    InstallPlayerHooks();
    // The answers are collected first and checked after UninstallPlayerHooks, so a failed check
    // cannot leave the hooks installed for later tests.
    const std::string recorder = lookUp("Recorder");
    const std::string prefixed = lookUp("libRecorder");
    const std::string absent = lookUp("NoSuchPlugin");
    // A system library is looked for like any other name, is not in the plug-in folder, and so is
    // left to the runtime.
    const std::string system = lookUp("libc.so.6");
    UninstallPlayerHooks();
    EXPECT_EQ(recorder, std::string((m_DataFolder + "/Plugins/libRecorder.so").c_str()));
    EXPECT_EQ(prefixed, recorder);
    EXPECT_EQ(absent, "<none>");
    EXPECT_EQ(system, "<none>");
    // Resolved as a plug-in: loaded and registered once.
    EXPECT_EQ(GetNativePluginCount(), 1);
    // Taking the hooks out ends the lookup, even though the plug-in was registered by the earlier
    // calls.
    EXPECT_EQ(lookUp("Recorder"), "<none>");
}

// Follows one plug-in from loading through device events and audio effects to the frame callback.
// The log is compared as a whole each time, so a call too many shows up as well as a missing one.
TEST_F(PlatformNativePlugins, TwoNamesForOneLibraryRegisterItOnceAndEntriesAreCalled)
{
    UseDataFolder("Game", WithPlugins({{VELKA_TEST_PLUGIN_RECORDING, "libRecorder.so"}}));
    void* first = nullptr;
    void* second = nullptr;
    const VelkaStr path = LoadNativePlugin("Recorder", &first);
    EXPECT_EQ(path, m_DataFolder + "/Plugins/libRecorder.so");
    EXPECT_EQ(LoadNativePlugin("libRecorder", &second), path);
    // The handle is optional: with null the path is still answered.
    EXPECT_EQ(LoadNativePlugin("Recorder", nullptr), path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(GetNativePluginCount(), 1);
    // Three loads, but each line stands here once: the load entry ran only for the first.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"load interfaces 1 graphics 1", "table in VelkaPlatformTests", "queue 1"}));

    // Before any device: announced with the null renderer and no device.
    ASSERT_FALSE(IsGfxDeviceCreated());
    // There is no device yet, so this event does not arrive: the log checked below has "render 5"
    // but no "render 7".
    PluginsRenderEvent(7);
    PluginsSetGraphicsDevice(nullptr, kPluginNullRendererType, kVelkaGfxDeviceEventInitialize);
    // The device's own notifications reach it with the device.
    GfxDevice* device = CreateGfxDeviceNull();
    // The device is made current before it is announced. At the end the order is reversed: the
    // shutdown is announced while the device is still current, then the global pointer is cleared,
    // and only then is the device deleted.
    SetGfxDevice(device);
    NotifyPluginsOfDeviceEvent(kVelkaGfxDeviceEventInitialize);
    PluginsRenderEvent(5);
    NotifyPluginsOfDeviceEvent(kVelkaGfxDeviceEventShutdown);
    SetGfxDevice(nullptr);
    VELKA_DELETE(device, kMemGfxDevice);
    // After the three load lines come the announcement made by hand, the one from the device's own
    // initialize, the render event 5 and the shutdown. The first two read the same, because the
    // null device reports the same renderer as no device.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"load interfaces 1 graphics 1", "table in VelkaPlatformTests", "queue 1",
                                                    "device 0 renderer 4 event 0", "device 0 renderer 4 event 0", "render 5",
                                                    "device 0 renderer 4 event 1"}));

    VelkaAudioEffectDefinition** effects = nullptr;
    EXPECT_EQ(GetNativePluginAudioEffectDefinitions(0, &effects), 2);
    EXPECT_NE(effects, nullptr);
    EXPECT_EQ(GetNativePluginAudioEffectDefinitions(1, &effects), 0); // the index equal to the count
    // An index below zero is answered with no effects, just as one past the end is.
    EXPECT_EQ(GetNativePluginAudioEffectDefinitions(-1, &effects), 0);

    // Its load entry filled the first frame-start slot of this executable's table.
    ASSERT_NE(PlayerLoopSlotCallback(PlayerLoopSlot::FrameStartFirst), nullptr);
    // Calling the slot directly stands for three frames without running a whole player loop.
    for (int i = 0; i < 3; ++i)
        PlayerLoopSlotCallback(PlayerLoopSlot::FrameStartFirst)();
    // The handle that LoadNativePlugin gives out works with dlsym, so a test can reach exports
    // that the loader itself does not know.
    auto frames = reinterpret_cast<int (*)()>(dlsym(first, "TestPluginFrameCount"));
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames(), 3);
    EXPECT_EQ(LogLines().back(), "frame 3");
}

// Entry points are optional, so a library without them is registered like any other. One that
// dlopen refuses is not, and the count stays at 1 to the end.
TEST_F(PlatformNativePlugins, PluginWithoutEntriesOrThatCannotLoad)
{
    UseDataFolder("Game", WithPlugins({{VELKA_TEST_PLUGIN_EMPTY, "Empty.so"}, {VELKA_TEST_PLUGIN_BROKEN, "Broken.so"}}));
    void* handle = nullptr;
    EXPECT_EQ(LoadNativePlugin("Empty", &handle), m_DataFolder + "/Plugins/Empty.so");
    ASSERT_NE(handle, nullptr);
    // Finding a symbol shows that the handle belongs to the library that was really loaded.
    EXPECT_NE(dlsym(handle, "TestPluginEmptyMarker"), nullptr);
    EXPECT_EQ(GetNativePluginCount(), 1);
    // The engine's own device-event callbacks hear what the plug-ins are told.
    static std::vector<int> s_DeviceEvents;
    // The vector is static and outlives the test, so a repeated run in the same process would
    // start with the old events.
    s_DeviceEvents.clear();
    // A static local needs no capture, and a lambda without captures converts to a plain function
    // pointer.
    auto record = [](VelkaGfxDeviceEventType type) { s_DeviceEvents.push_back(int(type)); };
    GlobalCallbacks::Get().gfxDeviceEvent.Register(record);
    // The engine's callbacks hear both events even though the one loaded plug-in has no entry for
    // them.
    PluginsSetGraphicsDevice(nullptr, kPluginNullRendererType, kVelkaGfxDeviceEventInitialize);
    PluginsSetGraphicsDevice(nullptr, kPluginNullRendererType, kVelkaGfxDeviceEventShutdown);
    GlobalCallbacks::Get().gfxDeviceEvent.Unregister(record);
    EXPECT_EQ(s_DeviceEvents, (std::vector<int>{kVelkaGfxDeviceEventInitialize, kVelkaGfxDeviceEventShutdown}));
    VelkaAudioEffectDefinition** effects = nullptr;
    EXPECT_EQ(GetNativePluginAudioEffectDefinitions(0, &effects), 0);
    EXPECT_EQ(effects, nullptr);

    // The broken one answers its path (the caller fails on it) and is not registered.
    void* broken = nullptr;
    EXPECT_EQ(LoadNativePlugin("Broken", &broken), m_DataFolder + "/Plugins/Broken.so");
    // The null handle is how a caller tells the failure, since the path looks the same as after a
    // successful load.
    EXPECT_EQ(broken, nullptr);
    // No file: the name comes back and nothing loads.
    EXPECT_EQ(LoadNativePlugin("Missing", &broken), "Missing");
    EXPECT_EQ(broken, nullptr);
    EXPECT_EQ(GetNativePluginCount(), 1);
    EXPECT_FALSE(fs::exists(m_Log)); // no entry was called
}

// The plug-in lies in the architecture folder, and that is also the only folder the error message
// names.
TEST_F(PlatformNativePlugins, PreloadAnnouncesTheNullRendererBeforeAnyDevice)
{
    UseDataFolder("Game", WithPlugins({{VELKA_TEST_PLUGIN_RECORDING, "Recorder.so", true}}, true));
    ASSERT_FALSE(IsGfxDeviceCreated());
    EXPECT_TRUE(PreloadNativePlugin("Recorder"));
    {
        // Not found: said with where it was looked for; a name with a folder is not looked for.
        LogCapture log;
        EXPECT_FALSE(PreloadNativePlugin("Missing")); // announced again, loads nothing
        EXPECT_FALSE(PreloadNativePlugin("Sub/Missing"));
        const std::string folder = std::string(m_DataFolder.c_str()) + "/Plugins/x86_64/";
        // The two refusals differ: a plain name is reported with both spellings that were tried, a
        // name with a folder in it with the rule it breaks.
        EXPECT_EQ(log.Messages(LogType_Error),
                  (std::vector<std::string>{"Native plug-in 'Missing' was not loaded: neither " + folder + "Missing.so nor " + folder +
                                                "libMissing.so exists",
                                            "Native plug-in 'Sub/Missing' was not loaded: only a plain file name is looked for in the "
                                            "plug-in folder"}));
    }
    // One set of load lines and three announcements, one for each PreloadNativePlugin call,
    // including the two that loaded nothing.
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"load interfaces 1 graphics 1", "table in VelkaPlatformTests", "queue 1",
                                        "device 0 renderer 4 event 0", "device 0 renderer 4 event 0", "device 0 renderer 4 event 0"}));
    // The graphics interface is fetched by its GUID as a plug-in would do it, and answers with the
    // null renderer while there is no device.
    auto* graphics = reinterpret_cast<IVelkaGraphics*>(GetVelkaInterfaces()->FindInterface(kVelkaGraphicsInterfaceGUID));
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->QueryRendererType(), kPluginNullRendererType);
}

// Eight threads ask for one library, the odd ones as "Recorder" and the even ones as
// "libRecorder", so both spellings race for the same path.
TEST_F(PlatformNativePlugins, ConcurrentLoadsMakeOneEntryAndOneRegistration)
{
    UseDataFolder("Game", WithPlugins({{VELKA_TEST_PLUGIN_RECORDING, "libRecorder.so"}}));
    std::vector<std::thread> threads;
    // Both vectors have their full size before the first thread starts. Each thread writes only
    // its own element and nothing is reallocated, so they need no lock.
    std::vector<void*> handles(8, nullptr);
    std::vector<VelkaStr> paths(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { paths[i] = LoadNativePlugin(i % 2 ? "Recorder" : "libRecorder", &handles[i]); });
    // The joins come before the first read: only after them are the results of all threads visible
    // here.
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(paths[i], m_DataFolder + "/Plugins/libRecorder.so");
        EXPECT_EQ(handles[i], handles[0]);
    }
    EXPECT_NE(handles[0], nullptr);
    EXPECT_EQ(GetNativePluginCount(), 1);
    // The load lines stand here once, so the load entry ran on one thread only.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"load interfaces 1 graphics 1", "table in VelkaPlatformTests", "queue 1"}));
}

TEST_F(PlatformNativePlugins, TextEventsTravelAsTheirBytesBothWays)
{
    UseDataFolder("Game", WithPlugins({{VELKA_TEST_PLUGIN_RECORDING, "libRecorder.so"}}));
    void* handle = nullptr;
    LoadNativePlugin("Recorder", &handle);
    ASSERT_NE(handle, nullptr);
    auto listen = reinterpret_cast<void (*)()>(dlsym(handle, "TestPluginListenForText"));
    // The size counts the zero byte: "from the plug-in" has 16 characters and is sent as 17 bytes.
    auto send = reinterpret_cast<int (*)(const char*, size_t)>(dlsym(handle, "TestPluginSendText"));
    ASSERT_NE(listen, nullptr);
    ASSERT_NE(send, nullptr);
    listen();

    // Each sender's buffer is overwritten before the dispatch: what arrives
    // is the queue's copy of the text.
    EXPECT_EQ(send("from the plug-in", 17), 1);
    {
        std::string text = "from the engine";
        EXPECT_TRUE(GetGlobalEventQueue()->SendEvent(LogStringEvent::kEventId, text.c_str(), text.size() + 1));
        text.assign(text.size(), '?');
    }
    // Without its zero byte the text is refused at the send, for everyone.
    {
        LogCapture log;
        // Six bytes are just the letters and the space of "no end", so the zero byte behind them
        // is outside the size given.
        EXPECT_EQ(send("no end", 6), 0);
        EXPECT_EQ(log.Messages(LogType_Error),
                  (std::vector<std::string>{"Text event of 6 bytes has no terminating zero byte; the event was not sent"}));
    }
    // Capturing starts only now because sending prints nothing; the texts are printed during the
    // dispatch.
    ConsoleCapture console;
    DispatchGlobalEventQueue();
    // Both texts come out in the order they were sent, and the refused one is missing.
    EXPECT_EQ(console.Finish(), "from the plug-in\nfrom the engine\n");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"load interfaces 1 graphics 1", "table in VelkaPlatformTests", "queue 1",
                                                    "text from the plug-in", "text from the engine"}));
}

namespace
{
// Does not report a failed read; the caller checks the size before it uses the bytes.
std::string FileBytes(const std::string& path)
{
    std::string bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

// An ELF header of the 32-bit class for x86, with no program headers: well
// formed, and for another kind of process. Padded: the loader reads as
// much as a 64-bit header before it looks.
std::string Elf32Header()
{
    // All bytes not set below stay zero, among them the number of program headers.
    std::string header(512, '\0');
    // After the four magic bytes come the class (1, 32-bit), the byte order (1, little-endian) and
    // the version.
    const unsigned char ident[] = {0x7f, 'E', 'L', 'F', 1, 1, 1};
    header.replace(0, sizeof(ident), reinterpret_cast<const char*>(ident), sizeof(ident));
    // These fields are two or four bytes wide with the lowest byte first, so setting one byte is
    // enough for small values.
    header[16] = 3;  // a shared object
    header[18] = 3;  // x86
    header[20] = 1;  // version
    header[40] = 52; // header size
    header[42] = 32; // program header size
    return header;
}
} // namespace

// Puts damaged and unusual files beside a good library and loads each by name. Each must give its
// path, a null handle and exactly one error, and none may disturb the good one, which is loaded
// last.
TEST_F(PlatformNativePlugins, FilesThatAreNoLoadableLibraryAreRefusedAndLogged)
{
    UseDataFolder("Game", WithPlugins({{VELKA_TEST_PLUGIN_RECORDING, "Recorder.so"}, {VELKA_TEST_PLUGIN_BROKEN, "Broken.so"}}));
    const std::string plugins = m_DataFolder.c_str() + std::string("/Plugins/");
    const std::string library = FileBytes(VELKA_TEST_PLUGIN_RECORDING);
    // Makes sure the two cuts below really shorten the file.
    ASSERT_GT(library.size(), 4096u);
    // The first loadable segment of any build reaches past 2,048 bytes.
    ASSERT_TRUE(WriteWholeFile(plugins + "Truncated.so", library.substr(0, 2048)));
    // A 64-bit ELF header is 64 bytes long, so 40 bytes end inside it, after the magic bytes.
    ASSERT_TRUE(WriteWholeFile(plugins + "CutHeader.so", library.substr(0, 40)));
    ASSERT_TRUE(WriteWholeFile(plugins + "Text.so", "this is no library\n"));
    ASSERT_TRUE(WriteWholeFile(plugins + "Empty.so", ""));
    ASSERT_TRUE(WriteWholeFile(plugins + "Elf32.so", Elf32Header()));
    // A copy whose dependency on the C library names one that is nowhere.
    std::string missing = library;
    // The length is given so that the closing zero byte belongs to the pattern: nine characters
    // and the zero make 10. A longer name that merely begins this way does not match.
    const std::string needed("libc.so.6\0", 10);
    ASSERT_NE(missing.find(needed), std::string::npos);
    // The new name has the same length, so no offset in the file moves. Searching on from the same
    // place ends, because the replaced text no longer matches.
    for (size_t at = missing.find(needed); at != std::string::npos; at = missing.find(needed, at))
        missing.replace(at, needed.size(), std::string("libq.so.6\0", 10));
    ASSERT_TRUE(WriteWholeFile(plugins + "NeedsMissing.so", missing));
    // Opening a FIFO for reading normally waits for a writer, so the kind of file has to be
    // checked before it is opened that way.
    ASSERT_EQ(mkfifo((plugins + "Fifo.so").c_str(), 0644), 0);
    // The link leads to a device that never ends; it is judged by what it points to.
    fs::create_symlink("/dev/zero", plugins + "Device.so");

    const struct
    {
        const char* name;
        std::string reason; // what the log line ends with
    } cases[] = {
        {"Truncated", "lies outside the file of 2048 bytes"},
        {"CutHeader", "was not loaded: its ELF header is cut short"},
        {"Text", "was not loaded: it is not an ELF file"},
        {"Empty", "was not loaded: it is not an ELF file"},
        {"Fifo", "was not loaded: it is not a regular file"},
        {"Device", "was not loaded: it is not a regular file"},
        // Refused by dlopen, in its own words.
        {"Elf32", "Elf32.so: wrong ELF class: ELFCLASS32"},
        {"NeedsMissing", "libq.so.6: cannot open shared object file: No such file or directory"},
        {"Broken", "Broken.so: undefined symbol: VelkaTestSymbolNobodyDefines"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        void* handle = nullptr;
        const VelkaStr path = LoadNativePlugin(c.name, &handle);
        EXPECT_EQ(path, m_DataFolder + "/Plugins/" + c.name + ".so");
        EXPECT_EQ(handle, nullptr);
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        // Must be fatal, because the lines below read errors[0].
        ASSERT_EQ(errors.size(), 1u);
        const std::string start = "Native plug-in '" + std::string(path.c_str()) + "' was not loaded: ";
        EXPECT_EQ(errors[0].compare(0, start.size(), start), 0) << errors[0];
        EXPECT_GE(errors[0].size(), c.reason.size());
        // Compares the end of the message. The min keeps the start position from going below zero:
        // a message of 30 characters against a reason of 40 is compared from position 0 and simply
        // fails.
        EXPECT_EQ(errors[0].substr(errors[0].size() - std::min(errors[0].size(), c.reason.size())), c.reason) << errors[0];
    }
    EXPECT_EQ(GetNativePluginCount(), 0);
    // The good one next to them loads as ever.
    void* handle = nullptr;
    LoadNativePlugin("Recorder", &handle);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(GetNativePluginCount(), 1);
}
