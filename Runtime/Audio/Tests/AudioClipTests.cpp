// The stored AudioClip: its layout in both byte orders with and without type
// trees, the resource range check on damaged data, the pushed-audio queue of
// run-time clips and the movie PCM read callback.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/Fixtures/AudioClipFixtures.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Download/WWW.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Each test runs on a fresh object model. The file system is shared with the process: the fixture
// makes one only if none exists and destroys only the one it made, so it can run beside code that
// has already set one up.
class AudioClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Make produces clips by class ID, so AudioClip has to be registered before a test calls
        // it. SampleClip is registered with it because AudioClip builds on it and inherits its
        // format.
        StartObjectModel({&RegisterClass_SampleClip, &RegisterClass_AudioClip});
        // Noted before CreateFileSystem runs; afterwards the pointer is set either way and no
        // longer tells who made it.
        m_OwnsFileSystem = GetFileSystem() == nullptr;
        if (m_OwnsFileSystem)
            CreateFileSystem();
    }
    void TearDown() override
    {
        // The objects go first, while the file system they may still use exists.
        ResetObjectModel();
        if (m_OwnsFileSystem)
            DestroyFileSystem();
    }
    bool m_OwnsFileSystem = false;

    // The cast is unchecked and relies on the class ID passed beside it. Tests do not delete what
    // they get, except the download test, which destroys its clip to watch the reference go.
    static AudioClip* Make()
    {
        return static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
    }

    // Builds a format whose fields follow from a small seed. Seed 1 gives load type 1, 2 channels,
    // 44100 Hz, 0.5 s, tracker and background loading on, preload off. Neighbouring flags take
    // opposite parities, so two flags read in the wrong order show up. The tests use seeds 0 to 2.
    static SampleClip::Format Seeded(int seed)
    {
        SampleClip::Format f;
        f.loadType = seed % 3;
        f.channels = 1 + seed;
        f.frequency = 22050 * (seed + 1);
        f.bitsPerSample = 16;
        // Multiples of a quarter are exact in binary floating point, so ExpectFormat can compare
        // lengths with plain equality.
        f.length = 0.25f * float(seed + 1);
        f.isTrackerFormat = seed % 2 == 1;
        f.subsoundIndex = seed;
        f.preloadAudioData = seed % 2 == 0;
        f.loadInBackground = seed % 2 == 1;
        f.legacy3D = true;
        f.resource.m_Source = "archive:/CAB-clips/clips.resS";
        // The offset lies above 4 GiB: if it were cut to 32 bits only the seed would remain. It
        // also puts non-zero bytes in both halves of the value, which matters for the swapped byte
        // order.
        f.resource.m_Offset = 0x100000000ull + uint64_t(seed);
        f.resource.m_Size = 4096 + uint64_t(seed);
        f.compressionFormat = seed;
        return f;
    }

    // Compares through the getters, field by field, so a failure names the field that differs. A
    // field added to Format needs a line here and a value in Seeded, or the round trip will not
    // notice its loss.
    static void ExpectFormat(const SampleClip& clip, const SampleClip::Format& f)
    {
        EXPECT_EQ(clip.GetLoadType(), f.loadType);
        EXPECT_EQ(clip.GetChannelCount(), f.channels);
        EXPECT_EQ(clip.GetFrequency(), f.frequency);
        EXPECT_EQ(clip.GetBitsPerSample(), f.bitsPerSample);
        EXPECT_EQ(clip.GetLengthSeconds(), f.length);
        EXPECT_EQ(clip.IsTrackerFormat(), f.isTrackerFormat);
        EXPECT_EQ(clip.GetSubsoundIndex(), f.subsoundIndex);
        EXPECT_EQ(clip.GetPreloadAudioData(), f.preloadAudioData);
        EXPECT_EQ(clip.GetLoadInBackground(), f.loadInBackground);
        EXPECT_EQ(clip.GetLegacy3D(), f.legacy3D);
        EXPECT_TRUE(clip.GetResource() == f.resource);
        EXPECT_EQ(clip.GetCompressionFormat(), f.compressionFormat);
    }
};

// Pins the stored form byte for byte. A field that is moved, resized or aligned differently fails
// here even if writing and reading still agree with each other, which the round-trip test could
// not see.
TEST_F(AudioClipTest, StoredLayoutAndTypeTree)
{
    AudioClip* clip = Make();
    clip->SetName("c");
    // The seeded resource is replaced by a one-letter source and small numbers to keep the byte
    // table short. The rest of seed 1 stays, and its values appear in the table.
    SampleClip::Format f = Seeded(1);
    f.resource.m_Source = "r";
    f.resource.m_Offset = 16;
    f.resource.m_Size = 1000;
    clip->SetFormat(f);
    SerializeByteArray bytes;
    WriteToBytes(*clip, bytes);
    // Little-endian, 68 bytes. A string is a 4-byte length, its characters and padding to a
    // multiple of four, so "c" takes 8 bytes. 44100 is 0xAC44, stored as 44 AC; 0.5f is
    // 0x3F000000; 1000 is 0x03E8. The tracker flag is padded to a word of its own, while the three
    // later flags sit side by side and share one.
    const SerializeByteArray expected = {
        1,    0,    0, 0,    'c', 0, 0, 0,                            // m_Name
        1,    0,    0, 0,                                             // m_LoadType
        2,    0,    0, 0,                                             // m_Channels
        0x44, 0xAC, 0, 0,                                             // m_Frequency 44100
        16,   0,    0, 0,                                             // m_BitsPerSample
        0,    0,    0, 0x3F,                                          // m_Length 0.5
        1,    0,    0, 0,                                             // m_IsTrackerFormat, aligned
        1,    0,    0, 0,                                             // m_SubsoundIndex
        0,    1,    1, 0,                                             // preload, background, legacy 3D, aligned
        1,    0,    0, 0,    'r', 0, 0, 0,                            // m_Source
        16,   0,    0, 0,    0,   0, 0, 0, 0xE8, 3, 0, 0, 0, 0, 0, 0, // m_Offset, m_Size
        1,    0,    0, 0,                                             // m_CompressionFormat
    };
    EXPECT_EQ(bytes, expected);

    TypeTree tree;
    GenerateTypeTree(*clip, tree);
    // In stored order, the same as in the bytes above. A size of -1 marks a field of variable or
    // composite size, for which the size check is skipped.
    const struct
    {
        const char* name;
        const char* type;
        int size;
    } fields[] = {{"m_Name", "string", -1},          {"m_LoadType", "int", 4},      {"m_Channels", "int", 4},
                  {"m_Frequency", "int", 4},         {"m_BitsPerSample", "int", 4}, {"m_Length", "float", 4},
                  {"m_IsTrackerFormat", "bool", 1},  {"m_SubsoundIndex", "int", 4}, {"m_PreloadAudioData", "bool", 1},
                  {"m_LoadInBackground", "bool", 1}, {"m_Legacy3D", "bool", 1},     {"m_Resource", "StreamedResource", -1},
                  {"m_CompressionFormat", "int", 4}};
    int i = 0;
    // Walks the direct children of the root only, so the members inside m_Resource do not count
    // towards the 13.
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next(), ++i)
    {
        // Stops the test before fields[i] would be read past the end of the table when the tree
        // has extra fields. Too few fields are caught by the count after the loop.
        ASSERT_LT(i, 13);
        SCOPED_TRACE(fields[i].name);
        EXPECT_STREQ(it.Name(), fields[i].name);
        EXPECT_STREQ(it.Type(), fields[i].type);
        if (fields[i].size > 0)
        {
            EXPECT_EQ(it.GetNode().m_ByteSize, fields[i].size);
        }
    }
    EXPECT_EQ(i, 13);
}

TEST_F(AudioClipTest, StoredFormRoundTripsInBothByteOrdersWithAndWithoutTypeTrees)
{
    for (int seed : {0, 1, 2})
        for (bool swap : {false, true})
            for (bool trees : {false, true})
            {
                // Reads as seed, swap, trees: "2 1 0" is seed 2 in swapped order without a type
                // tree.
                SCOPED_TRACE(std::to_string(seed) + " " + std::to_string(swap) + " " + std::to_string(trees));
                AudioClip* source = Make();
                source->SetName("Sine");
                source->SetFormat(Seeded(seed));
                AudioClip* target = Make();
                SerializedFixture fixture;
                MakeFixture(*source, fixture, swap);
                // The fixture carries what the type-tree read needs. The plain read knows only the
                // bytes, so it has to be told the order, both as an argument and as a transfer
                // flag.
                if (trees)
                    SafeReadFixture(*target, fixture);
                else
                    ReadFromBytes(*target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
                ExpectFormat(*target, Seeded(seed));
                EXPECT_STREQ(target->GetName(), "Sine");
                // Writing the clip that was read back must give the same bytes. This also covers
                // what the getters do not show, such as padding.
                SerializedFixture again;
                MakeFixture(*target, again, swap);
                EXPECT_EQ(again.data, fixture.data);
            }
}

TEST_F(AudioClipTest, ResourcesOutsideTheirFileOrTheDataFolderAreRefused)
{
    TemporaryFolder folder;
    ASSERT_TRUE(folder.IsValid());
    namespace fs = std::filesystem;
    const std::string data = folder.PathOf("Game_Data");
    // The sub-folder has to exist, since some cases below climb through it with "..".
    ASSERT_TRUE(fs::create_directories(data + "/sub"));
    ASSERT_TRUE(fs::create_directories(folder.PathOf("streamed")));
    AudioDataFolderScope dataFolder(data);
    AudioResourceFileWriter writer(data + "/clips.resS");
    const AudioClipPayloadInfo info = MakeAudioClipPayload(kAudioClipPayloadWAV16, 1000);
    // These seven bytes come before the payload so that it does not start at offset 0, and a check
    // that ignored the offset would not go unnoticed.
    writer.Add(std::vector<uint8_t>(7, 1));
    const StreamedResource good = writer.Add(info.bytes);
    ASSERT_TRUE(writer.Write());
    // The payload was added last, so its end is the end of the file, and one byte more in size is
    // the first range that must fail.
    const uint64_t fileLength = good.m_Offset + good.m_Size;
    // The same bytes outside the data folder, reached by name and through a link.
    fs::copy_file(writer.Path(), folder.PathOf("outside.resS"));
    fs::create_symlink(folder.PathOf("outside.resS"), data + "/link.resS");
    // A streaming-assets folder kept elsewhere is still the game's.
    fs::create_directory_symlink(folder.PathOf("streamed"), data + "/StreamingAssets");
    fs::copy_file(writer.Path(), folder.PathOf("streamed/clips.resS"));

    const char* const range = "The audio data of AudioClip Damaged lies outside its resource file ";
    const char* const elsewhere = "lies outside the data folder";
    // In the wrapping case 16 + (2^64 - 9) comes to 7 in 64 bits, which lies inside the file: a
    // check that only compared offset + size with the length would accept it. The error member
    // doubles as a tag, since the loop compares it as a pointer with range, so a row must use one
    // of the two constants above and not a literal of the same text.
    struct Case
    {
        const char* what;
        std::string path;
        uint64_t offset, size;
        const char* error; // a part of the one error, or null
    } cases[] = {
        {"whole payload", writer.Path(), good.m_Offset, good.m_Size, nullptr},
        {"ends at the file's end", writer.Path(), 0, fileLength, nullptr},
        {"relative to the data folder", "sub/../clips.resS", good.m_Offset, good.m_Size, nullptr},
        {"in the streaming assets", "StreamingAssets/clips.resS", good.m_Offset, good.m_Size, nullptr},
        {"one byte past the end", writer.Path(), good.m_Offset, good.m_Size + 1, range},
        {"offset past the end", writer.Path(), fileLength + 1, 1, range},
        {"size that wraps", writer.Path(), 16, ~0ull - 8, range},
        {"empty range", writer.Path(), 16, 0, range},
        {"missing file", data + "/missing.resS", 0, 16, range},
        {"absolute path elsewhere", "/etc/passwd", 0, 16, elsewhere},
        {"absolute path beside the data folder", folder.PathOf("outside.resS"), good.m_Offset, good.m_Size, elsewhere},
        {"climbing out", "../outside.resS", good.m_Offset, good.m_Size, elsewhere},
        {"climbing out of a sub-folder", "sub/../../outside.resS", good.m_Offset, good.m_Size, elsewhere},
        {"a link to a file outside", "link.resS", good.m_Offset, good.m_Size, elsewhere},
        {"climbing out of an archive", "archive:/../../etc/passwd", 0, 16, elsewhere},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AudioClip* clip = Make();
        clip->SetName("Damaged");
        // Starts from a valid format and replaces only the resource, so a refusal can come from
        // nothing but the path and range under test.
        SampleClip::Format f = MakeAudioClipFormat(info, good, kDecompressOnLoad);
        f.resource.m_Source = c.path.c_str();
        f.resource.m_Offset = c.offset;
        f.resource.m_Size = c.size;
        clip->SetFormat(f);
        // Opened after the clip is set up, so only messages from CheckResource are counted.
        LogCapture log;
        VelkaStr resolved;
        EXPECT_EQ(clip->CheckResource(&resolved), c.error == nullptr);
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        // Has to be an ASSERT: errors[0] is read below and does not exist if nothing was logged.
        ASSERT_EQ(errors.size(), c.error == nullptr ? 0u : 1u);
        // rfind(range, 0) == 0 is a test for a prefix, as the range message goes on after this
        // text. The folder message is compared whole, with the path as the clip stored it.
        // Accepted paths are compared by file identity, because a relative or linked path may be
        // resolved to a different spelling of the same file.
        if (c.error == range)
            EXPECT_EQ(errors[0].rfind(range, 0), 0u) << errors[0];
        else if (c.error != nullptr)
            EXPECT_EQ(errors[0], "The resource file " + c.path + " of AudioClip Damaged lies outside the data folder: it is not read.");
        else
            EXPECT_TRUE(fs::equivalent(resolved.c_str(), writer.Path()) ||
                        fs::equivalent(resolved.c_str(), folder.PathOf("streamed/clips.resS")))
                << resolved.c_str();
    }
}

TEST_F(AudioClipTest, QueueNeedsALegacyRecordAndFeedsTheMovieReadCallback)
{
    // No CreateLegacyData call here, so this clip has no queue and the four calls below must fail
    // with one error each.
    AudioClip* stored = Make();
    const char data[4] = {1, 2, 3, 4};
    {
        LogCapture log;
        EXPECT_FALSE(stored->QueueAudioData(data, 4));
        char out[4];
        EXPECT_FALSE(stored->GetQueuedAudioData(out, 4));
        stored->ClearQueue();
        EXPECT_EQ(stored->GetMoviePlayback(), nullptr);
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        ASSERT_EQ(errors.size(), 4u);
        for (const std::string& e : errors)
            EXPECT_EQ(e.rfind("Trying to call ", 0), 0u) << e;
        // The errors are in call order: 0 is the push, 1 the read, 2 ClearQueue and 3
        // GetMoviePlayback.
        EXPECT_NE(errors[0].find("AudioClip::QueueAudioData"), std::string::npos);
        EXPECT_NE(errors[2].find("on non-legacy AudioClip!"), std::string::npos);
        EXPECT_NE(errors[3].find("AudioClip::GetMoviePlayback"), std::string::npos);
    }

    AudioClip* movie = Make();
    movie->CreateLegacyData();
    std::vector<uint8_t> block(40000, 3);
    // The first 40000 bytes fit and the second do not. The size afterwards is still 40000, so a
    // push that does not fit is refused whole and leaves no part behind.
    EXPECT_TRUE(movie->QueueAudioData(block.data(), 40000));
    EXPECT_FALSE(movie->QueueAudioData(block.data(), 40000));
    EXPECT_EQ(movie->GetLegacyData()->queue.Size(), 40000u);

    // The movie stream's read callback takes whole requests only.
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    system->setLoopbackTimeSource(nullptr, nullptr);
    ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = sizeof(exinfo);
    exinfo.length = 4096 * 4;
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = 44100;
    exinfo.format = FMOD_SOUND_FORMAT_PCM16;
    // The sound gets a callback that does nothing, so reads made by the stream itself cannot drain
    // the movie's queue. The test calls AudioClip::pcmread by hand and can count on the sizes it
    // checks.
    exinfo.pcmreadcallback = [](FMOD_SOUND*, void*, unsigned) { return FMOD_OK; };
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_2D, &exinfo, &sound), FMOD_OK);
    std::vector<uint8_t> out(50000, 0);
    // No user data is set yet, so the callback has no clip to read from.
    EXPECT_EQ(AudioClip::pcmread(reinterpret_cast<FMOD_SOUND*>(sound), out.data(), 4096), FMOD_ERR_FILE_NOTFOUND);
    sound->setUserData(movie);
    // 50000 bytes are asked for and 40000 are queued: the request is put off, the queue keeps its
    // size and the buffer stays zero. The next request, for 30000, is met in full and leaves
    // 10000.
    EXPECT_EQ(AudioClip::pcmread(reinterpret_cast<FMOD_SOUND*>(sound), out.data(), 50000), FMOD_ERR_NOTREADY);
    EXPECT_EQ(movie->GetLegacyData()->queue.Size(), 40000u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(AudioClip::pcmread(reinterpret_cast<FMOD_SOUND*>(sound), out.data(), 30000), FMOD_OK);
    EXPECT_EQ(out[29999], 3);
    EXPECT_EQ(movie->GetLegacyData()->queue.Size(), 10000u);
    // Now the sound points at the clip without a legacy record, so the read must fail and log
    // once.
    sound->setUserData(stored);
    {
        LogCapture log;
        EXPECT_NE(AudioClip::pcmread(reinterpret_cast<FMOD_SOUND*>(sound), out.data(), 16), FMOD_OK);
        EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
    }
    sound->release();
    system->release();
}

TEST_F(AudioClipTest, DownloadBindingTypesTheClipOrRefusesIt)
{
    // With given 0 the type comes from the extension of the URL; a non-zero value sets it, which
    // is how the URL without an extension becomes a WAV. The same .xm is refused as a stream and
    // taken otherwise. The type column is read only where ok is true.
    const struct
    {
        const char* url;
        bool stream;
        int given;
        bool ok;
        int type;
    } cases[] = {
        {"http://host/a.ogg", true, 0, true, kAudioTypeOggVorbis},
        {"http://host/a.MP3", false, 0, false, 0},
        {"http://host/a.xm", true, 0, false, 0},
        {"http://host/a.xm", false, 0, true, kAudioTypeXM},
        {"http://host/a", false, 0, false, 0},
        {"http://host/a", false, kAudioTypeWAV, true, kAudioTypeWAV},
    };
    // Binding tries to make the sound, which asks for the (absent) sound manager on the main thread.
    const auto savedMainThread = Thread::mainThreadId;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        AudioClip* clip = Make();
        // Create leaves one reference with the test. A successful InitStream adds the clip's own,
        // making 2; a refusal must leave it at 1 and the download without a clip.
        InProcessWWW* download = InProcessWWW::Create(c.url, 0);
        LogCapture log;
        EXPECT_EQ(clip->InitStream(download, nullptr, c.stream, true, c.given), c.ok);
        EXPECT_EQ(download->GetRefCount(), c.ok ? 2 : 1);
        EXPECT_EQ(download->GetAudioClip(), c.ok ? clip : nullptr);
        EXPECT_EQ(log.Messages(LogType_Error).size(), c.ok ? 0u : 1u);
        // The legacy record is there even after a refusal; externalSource tells whether a download
        // was bound.
        ASSERT_NE(clip->GetLegacyData(), nullptr);
        const AudioClip::LegacyData& legacy = *clip->GetLegacyData();
        EXPECT_EQ(legacy.externalSource, c.ok);
        if (c.ok)
        {
            EXPECT_EQ(legacy.audioType, c.type);
            EXPECT_EQ(legacy.stream, c.stream);
            EXPECT_TRUE(legacy.compressed);
            EXPECT_EQ(legacy.download, download);
            EXPECT_EQ(legacy.readiness, 3);
        }
        // The clip lets go of the download when it goes.
        DestroySingleObject(clip);
        EXPECT_EQ(download->GetRefCount(), 1);
        EXPECT_EQ(download->GetAudioClip(), nullptr);
        // Gives up the test's own reference, the last one after the clip has dropped its own.
        download->Release();
    }
    Thread::mainThreadId = savedMainThread;
}

TEST_F(AudioClipTest, QueueIsFedAndDrainedFromTwoThreadsAtOnce)
{
    // The movie pushes on one thread while the stream's read callback pulls on
    // another; every byte arrives once and in order.
    AudioClip* clip = Make();
    clip->CreateLegacyData();
    // 2000 blocks of 256 make 512000 bytes. The test above shows the queue cannot hold 80000, so
    // the producer cannot finish until the reader has drained it many times over.
    constexpr int kBlocks = 2000;
    constexpr unsigned kBlock = 256;
    std::thread producer([clip] {
        std::vector<uint8_t> block(kBlock);
        // b moves on only after a push succeeds, so a refused block is built again and retried
        // under the same number.
        for (int b = 0; b < kBlocks;)
        {
            // Byte i of block b is b + i modulo 256: block 3 starts 3, 4, 5. If a block were lost
            // or doubled, the bytes would be off by one against what the reader expects.
            for (unsigned i = 0; i < kBlock; ++i)
                block[i] = uint8_t(b + int(i));
            if (clip->QueueAudioData(block.data(), kBlock))
                ++b;
            else
                std::this_thread::yield();
        }
    });
    std::vector<uint8_t> got(kBlock);
    int mismatches = 0;
    for (int b = 0; b < kBlocks;)
    {
        // A false result means that no whole block was waiting, so got is compared only after a
        // successful read.
        if (!clip->GetQueuedAudioData(got.data(), kBlock))
        {
            std::this_thread::yield();
            continue;
        }
        // Counted instead of checked one by one, so a fault gives one failure and not thousands,
        // and the loop still drains the queue for the producer to end.
        for (unsigned i = 0; i < kBlock; ++i)
            mismatches += got[i] != uint8_t(b + int(i));
        ++b;
    }
    // Joined before any check, so the queue size is read when nobody is pushing.
    producer.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(clip->GetLegacyData()->queue.Size(), 0u);
}
} // namespace
