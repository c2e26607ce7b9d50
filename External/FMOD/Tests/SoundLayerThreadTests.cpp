/*
 * Runs the sound layer from two threads at once and checks results that must hold whatever the
 * timing. The first test mixes 300 blocks on a thread of its own while the main thread starts,
 * moves and stops channels, then compares a counting DSP and the DSP clock with the exact frame
 * total. The second holds file reads back at a gate kept in static members, so that it can look at
 * sounds still loading before it lets the worker read. Both drive the mix themselves with
 * renderLoopback.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "External/FMOD/SoundLayer.h"
#include "External/FMOD/TestSupport/StdioSoundFiles.h"
#include "External/FMOD/Tests/SoundLayerTestHelpers.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace
{
const int kThreadRate = 48000;

std::atomic<uint64_t> s_TickFrames{0};

// Copies its input to its output unchanged, so the unit counts frames without altering the mix.
// Relaxed order is enough because only the total matters, and it is read after the mixer thread
// has been joined.
FMOD_RESULT CountTicks(FMOD_DSP_STATE*, float* in, float* out, unsigned length, int inchannels, int)
{
    std::copy(in, in + size_t(length) * size_t(inchannels), out);
    s_TickFrames.fetch_add(length, std::memory_order_relaxed);
    return FMOD_OK;
}

TEST(SoundLayerThreads, MixOnAnotherThreadWhileTheMainThreadChangesChannels)
{
    FMOD::System* system = StartLoopbackSystem(kThreadRate);
    ASSERT_NE(system, nullptr);
    s_TickFrames = 0;
    FMOD_DSP_DESCRIPTION description{};
    description.read = CountTicks;
    FMOD::DSP* tick = nullptr;
    ASSERT_EQ(system->createDSP(&description, &tick), FMOD_OK);
    ASSERT_EQ(system->addDSP(tick, nullptr), FMOD_OK);
    const std::vector<uint8_t> wav = WriteWAVFile(MakeSine(4800, 1, kThreadRate), 1, kThreadRate, 16);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(CreateFromMemory(system, wav, FMOD_LOOP_NORMAL | FMOD_3D, &sound), FMOD_OK);

    std::atomic<bool> mixing{true};
    // The mixer clears the flag after its last block, so the main loop goes on changing channels
    // while blocks are being mixed, 300 * 512 = 153600 frames in all.
    std::thread mixer([&] {
        std::vector<float> block(512 * 2);
        for (int i = 0; i < 300; ++i)
            system->renderLoopback(block.data(), 512);
        mixing = false;
    });
    uint64_t lastClock = 0;
    int changes = 0;
    std::vector<FMOD::Channel*> playing;
    while (mixing)
    {
        FMOD::Channel* channel = nullptr;
        // Starts paused, so that position and volume are set before the mix can hear the channel.
        const FMOD_RESULT played = system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
        EXPECT_EQ(played, FMOD_OK);
        if (played != FMOD_OK)
            break;
        const FMOD_VECTOR position{float(changes % 7), 0.0f, 2.0f};
        channel->set3DAttributes(&position, nullptr);
        channel->setVolume(0.25f);
        channel->setPaused(false);
        const uint64_t clock = DSPClock(system);
        EXPECT_GE(clock, lastClock);
        lastClock = clock;
        playing.push_back(channel);
        // The sound loops, so its channels do not end by themselves. The oldest is stopped once
        // nine are held, which leaves eight.
        if (playing.size() > 8)
        {
            EXPECT_EQ(playing.front()->stop(), FMOD_OK);
            playing.erase(playing.begin());
        }
        system->update();
        ++changes;
    }
    mixer.join();
    EXPECT_EQ(s_TickFrames.load(), 300u * 512u);
    EXPECT_EQ(DSPClock(system), 300u * 512u);
    tick->release();
    system->release();
}

// File callbacks whose reads wait at a gate the test opens.
struct GatedFiles
{
    static inline std::mutex mutex;
    static inline std::condition_variable opened;
    static inline bool gateOpen = false;
    static inline std::atomic<int> reads{0};
    static inline std::thread::id readerThread;

    static FMOD_RESULT Read(void* handle, void* buffer, unsigned size, unsigned* read, void*)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // A gate that is already open lets the read through without waiting. The count below rises
        // only after the wait, so a read held at the gate is not counted.
        opened.wait(lock, [] { return gateOpen; });
        readerThread = std::this_thread::get_id();
        ++reads;
        *read = unsigned(fread(buffer, 1, size, static_cast<FILE*>(handle)));
        return *read < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }
    // Changes the flag under the mutex, so that a reader between its test of the flag and its wait
    // cannot miss the change.
    static void SetGate(bool open)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            gateOpen = open;
        }
        opened.notify_all();
    }
};

TEST(SoundLayerThreads, NonBlockingOpensReadAndDecodeOnTheWorker)
{
    TemporaryFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder.PathOf("clips.bank");
    const std::vector<uint8_t> bank =
        WriteSoundBankFile({{kSoundBankCodecWAV, WriteWAVFile(MakeSine(4800, 1, kThreadRate), 1, kThreadRate, 16)},
                            {kSoundBankCodecAIFF, WriteAIFFFile(MakeSine(2400, 2, kThreadRate), 2, kThreadRate, 16)},
                            {kSoundBankCodecVorbis, EncodeOggVorbis(MakeSine(4800, 1, kThreadRate), 1, kThreadRate)}});
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bank.data(), 1, bank.size(), file);
    fclose(file);

    FMOD::System* system = StartLoopbackSystem(kThreadRate);
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->setFileSystem(OpenStdioSoundFile, CloseStdioSoundFile, GatedFiles::Read, SeekStdioSoundFile, nullptr, nullptr, -1),
              FMOD_OK);
    // The gate must be closed before the first createSound; otherwise the worker could finish
    // loading before the checks for the loading state.
    GatedFiles::SetGate(false);
    GatedFiles::reads = 0;

    FMOD::Sound* first = nullptr;
    FMOD::Sound* dropped = nullptr;
    ASSERT_EQ(system->createSound(path.c_str(), FMOD_NONBLOCKING | FMOD_CREATESAMPLE, nullptr, &first), FMOD_OK);
    ASSERT_EQ(system->createSound(path.c_str(), FMOD_NONBLOCKING | FMOD_CREATESAMPLE, nullptr, &dropped), FMOD_OK);
    // Starts at READY, so LOADING can only come from the call.
    FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
    ASSERT_EQ(first->getOpenState(&state, nullptr, nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(state, FMOD_OPENSTATE_LOADING);
    FMOD::Channel* channel = nullptr;
    FMOD::Sound* sub = nullptr;
    int count = -1;
    unsigned length = 0;
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, first, false, &channel), FMOD_ERR_NOTREADY);
    EXPECT_EQ(first->getNumSubSounds(&count), FMOD_ERR_NOTREADY);
    EXPECT_EQ(first->getSubSound(0, &sub), FMOD_ERR_NOTREADY);
    EXPECT_EQ(first->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_ERR_NOTREADY);
    EXPECT_EQ(GatedFiles::reads.load(), 0);

    // The second is released while queued behind the first, whose read waits.
    EXPECT_EQ(dropped->release(), FMOD_OK);
    GatedFiles::SetGate(true);
    // Ends on any state but LOADING, so a failed open is reported by the next check and not by a
    // timeout.
    ASSERT_TRUE(
        WaitUntil([&] { return first->getOpenState(&state, nullptr, nullptr, nullptr) == FMOD_OK && state != FMOD_OPENSTATE_LOADING; }));
    EXPECT_EQ(state, FMOD_OPENSTATE_READY);
    EXPECT_NE(GatedFiles::readerThread, std::this_thread::get_id());
    ASSERT_EQ(first->getNumSubSounds(&count), FMOD_OK);
    EXPECT_EQ(count, 3);
    // Index 2 is the Vorbis entry, the last of the three. Its level is measured from frame 600 on,
    // past the start of the sound.
    ASSERT_EQ(first->getSubSound(2, &sub), FMOD_OK);
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sub, false, &channel), FMOD_OK);
    std::vector<float> out(2400 * 2);
    ASSERT_EQ(system->renderLoopback(out.data(), 2400), FMOD_OK);
    EXPECT_GT(Measure(out.data(), 2, 0, 600, 2400, kThreadRate).rms, 0.1);
    ASSERT_EQ(first->release(), FMOD_OK);
    system->release();
}
} // namespace
