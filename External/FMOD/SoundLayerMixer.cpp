// The sound layer's system: start-up and shutdown, the mixer thread, the mix
// of channels, groups, DSP units and reverb zones, and the capture file.
// See SoundLayer.h for what is real and what is only recorded.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "External/FMOD/SoundLayerInternal.h"
#include "External/Win32/RegularFile.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace FMOD
{
namespace
{
// Runs the whole life of the mix: Init opens a loopback device that renders on request, Render
// pulls blocks from it, and Close takes everything down. With an output device, a mixer thread
// renders blocks, writes them to the capture file and queues them for playback; without one, no
// thread is started. Groups with DSP units get loopback devices of their own, whose blocks are
// added into the mix above. The Apply methods turn a channel's settings into OpenAL source state.
// The mix lock guards the shared channel, group and zone lists, and OpenAL calls need the owning
// context current.
void PutLe32(FILE* file, uint32_t value)
{
    // Shifting instead of copying the integer gives the same file on any byte order: 48000 is
    // written as 80 BB 00 00.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    fwrite(bytes, 1, 4, file);
}

// Called twice per capture: with 0 frames to reserve the header's 44 bytes, then at the end with
// the real count. A frame takes 8 bytes, so 48000 frames give a data size of 384000 and a RIFF
// size of 384036.
void WriteCaptureHeader(FILE* file, int rate, uint64_t frames)
{
    const uint32_t dataBytes = uint32_t(std::min<uint64_t>(frames * kOutputChannels * 4, 0xFFFFFFF0u));
    fseek(file, 0, SEEK_SET);
    fwrite("RIFF", 1, 4, file);
    PutLe32(file, 36 + dataBytes);
    fwrite("WAVEfmt ", 1, 8, file);
    PutLe32(file, 16);
    const uint8_t tag[4] = {3, 0, kOutputChannels, 0};
    fwrite(tag, 1, 4, file);
    PutLe32(file, uint32_t(rate));
    PutLe32(file, uint32_t(rate * kOutputChannels * 4));
    // Two little-endian 16-bit fields: 8 bytes per frame and 32 bits per sample.
    const uint8_t align[4] = {kOutputChannels * 4, 0, 32, 0};
    fwrite(align, 1, 4, file);
    fwrite("data", 1, 4, file);
    PutLe32(file, dataBytes);
    // Leaves the file position after the header or the samples, so that the next write appends.
    fseek(file, 0, SEEK_END);
}
} // namespace

// Builds the mix in dependency order: device, context, pan table, optional output, capture, master
// group, and finally the threads that use them. A failure before the context exists leaves the
// system uninitialized, so Init can be called again.
FMOD_RESULT SystemI::Init(int channelCount)
{
    if (initialized)
        return FMOD_ERR_INITIALIZED;
    if (channelCount < 0 || sampleRate < 8000 || sampleRate > 192000)
        return FMOD_ERR_INVALID_PARAM;
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    // Without the loopback extension nothing can be mixed, not even silently, so this is fatal,
    // unlike a missing output device further down.
    if (openLoopback == nullptr || renderSamples == nullptr)
        return FMOD_ERR_OUTPUT_INIT;
    mixDevice = openLoopback(nullptr);
    if (mixDevice == nullptr)
        return FMOD_ERR_OUTPUT_INIT;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 sampleRate,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_MONO_SOURCES,
                                 std::max(softwareChannels, 1),
                                 ALC_STEREO_SOURCES,
                                 std::max(softwareChannels, 1),
                                 0};
    // Kept for MakeSubMix: a sub-mix must have the same rate and sample layout as the main mix for
    // their blocks to be added sample by sample.
    std::copy(std::begin(attributes), std::end(attributes), contextAttributes);
    mixContext = alcCreateContext(mixDevice, attributes);
    if (mixContext == nullptr)
    {
        alcCloseDevice(mixDevice);
        mixDevice = nullptr;
        return FMOD_ERR_OUTPUT_FORMAT;
    }
    // The OpenAL calls below act on the current context. The scope stays until Init returns; the
    // output scope further down nests inside it.
    ContextScope scope(mixContext);
    alDistanceModel(AL_NONE); // the engine's rolloff callback decides distance gain
    alDopplerFactor(dopplerScale);
    alSpeedOfSound(kSpeedOfSound * distanceFactor);
    // Must come before any channel exists, since it renders the mix device itself and other
    // sources would spoil the measurement. The frames it uses up are not counted, as the clock is
    // set to 0 afterwards.
    Calibrate();
    dspClock = 0;
    maxChannels = channelCount;

    loopback = true;
    if (output != FMOD_OUTPUTTYPE_NOSOUND)
    {
        outputDevice = alcOpenDevice(nullptr);
        if (outputDevice != nullptr)
            outputContext = alcCreateContext(outputDevice, nullptr);
        // Covers both a device that did not open and one that refused a context. Init goes on with
        // loopback still true, so the game runs without audible output.
        if (outputContext == nullptr)
        {
            if (outputDevice != nullptr)
                alcCloseDevice(outputDevice);
            outputDevice = nullptr;
            LogString("No sound output device could be opened: audio is mixed into the loopback device, paced by the frame time.");
        }
        else
        {
            loopback = false;
            ContextScope outputScope(outputContext);
            alGenSources(1, &outputSource);
            // At least two buffers, so one can play while another is refilled.
            outputBuffers.resize(size_t(std::max(dspBufferCount, 2)));
            alGenBuffers(ALsizei(outputBuffers.size()), outputBuffers.data());
        }
    }
    if (const char* path = getenv("VELKA_AUDIO_CAPTURE"); path != nullptr && *path != '\0')
        OpenCapture(path);
    lastTime = timeSource != nullptr ? timeSource(timeUser) : 0.0;
    pendingFrames = 0.0;
    master = new ChannelGroupI();
    master->system = this;
    master->name = "master";
    groups.push_back(master);
    // Close leaves this set, so it has to be cleared before a new worker starts on a second Init.
    openStop = false;
    openThread = std::thread([this] { OpenWorker(); });
    initialized = true;
    if (!loopback)
    {
        // Last, once the groups and the capture file are in place: the thread mixes from its first block on.
        mixerRunning = true;
        mixerThread = std::thread([this] { MixerLoop(); });
    }
    return FMOD_OK;
}

// Plays a constant signal of 1.0 from 181 directions, one degree apart, and reads back what
// reaches each side. As the input is 1.0, the output sample is the gain itself. ApplyGain searches
// this table to get its own pan law.
void SystemI::Calibrate()
{
    // The buffer is as long as the render below and has the mix rate, so the signal neither ends
    // early nor needs resampling before the sample at frame 200 is read.
    std::vector<float> ones(256, 1.0f);
    std::vector<float> out(256 * kOutputChannels);
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, ones.data(), ALsizei(ones.size() * sizeof(float)), sampleRate);
    for (int k = 0; k < PanTable::kSteps; ++k)
    {
        // Step 0 is -90 degrees, at (-1, 0, 0) on the left; step 90 is straight ahead at (0, 0,
        // -1); step 180 is on the right.
        const float angle = float(k - 90) * kPi / 180.0f;
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, ALint(buffer));
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
        alSourcePlay(source);
        renderSamples(mixDevice, out.data(), 256);
        pan.left[k] = out[200 * kOutputChannels];
        pan.right[k] = out[200 * kOutputChannels + 1];
        // Removed before the next step, so that each direction is measured alone.
        alDeleteSources(1, &source);
    }
    alDeleteBuffers(1, &buffer);
}

// Stops the threads first, then frees sources, buffers, sub-mixes, contexts and groups, in that
// order, because each depends on what follows it. Does nothing on a system that is not running.
// Channels are closed without EndChannel, so their end callbacks are not called.
void SystemI::Close()
{
    if (!initialized)
        return;
    for (Recording& recording : recordings)
        if (recording.capture != nullptr)
            alcCaptureCloseDevice(recording.capture);
    recordings.clear();
    {
        // Setting the flag under the queue's mutex keeps the worker from missing the wake-up
        // between testing the flag and going to sleep.
        std::lock_guard<std::mutex> lock(openMutex);
        openStop = true;
    }
    openWake.notify_all();
    openThread.join();
    if (mixerThread.joinable())
    {
        mixerRunning = false;
        // Joined before the mix lock is taken: Render needs that lock, so joining while holding it
        // could wait forever.
        mixerThread.join();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(mixMutex);
        ContextScope scope(mixContext);
        for (ChannelI* channel : live)
        {
            if (channel->source != 0)
            {
                // A source belongs to the context it was made on, which for a channel in a sub-mix
                // is not the main one.
                ContextScope own(ContextOf(*channel));
                alDeleteSources(1, &channel->source);
            }
            channel->source = 0;
            channel->alive = false;
        }
        // With the list empty, DropSubMix below has no channels left to move back to a main mix
        // that is about to go.
        live.clear();
        for (ReverbI* zone : reverbs)
            zone->system = nullptr; // it outlives the mix as a record
        reverbs.clear();
        // Comes after the sources are gone, because OpenAL refuses to delete a buffer that a
        // source still uses.
        for (SoundI* sound : sounds)
        {
            if (sound->buffer != 0)
                alDeleteBuffers(1, &sound->buffer);
            sound->buffer = 0;
        }
        for (ChannelGroupI* group : groups)
        {
            // DSP units outlive the groups deleted below. Clearing the link lets a later
            // DSP::remove or release skip the dead group.
            for (DSPI* dsp : group->dsps)
                dsp->attachedTo = nullptr;
            group->dsps.clear();
            DropSubMix(*group);
        }
    }
    if (outputContext != nullptr)
    {
        {
            ContextScope scope(outputContext);
            alDeleteSources(1, &outputSource);
            alDeleteBuffers(ALsizei(outputBuffers.size()), outputBuffers.data());
            outputBuffers.clear();
        }
        alcDestroyContext(outputContext);
        alcCloseDevice(outputDevice);
        outputContext = nullptr;
        outputDevice = nullptr;
    }
    // ContextScope cannot restore the previous context where the thread-context functions are
    // missing, so ours may still be current, and a current context must not be destroyed.
    if (alcGetCurrentContext() == mixContext)
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(mixContext);
    alcCloseDevice(mixDevice);
    mixContext = nullptr;
    mixDevice = nullptr;
    // The mixer thread has ended by now, so the frame count that goes into the header is final.
    if (capture != nullptr)
        CloseCapture();
    for (ChannelGroupI* group : groups)
        delete group;
    // The master is in this list as well and has just been deleted with the rest; its own pointer
    // is only cleared.
    groups.clear();
    master = nullptr;
    initialized = false;
}

// Body of the mixer thread. It fills and queues every output buffer before playback starts, then
// refills each one as the device finishes with it. The capture receives the very blocks that are
// queued, in the same order.
void SystemI::MixerLoop()
{
    std::vector<float> block(size_t(dspBufferLength) * kOutputChannels);
    {
        ContextScope scope(outputContext);
        for (ALuint buffer : outputBuffers)
        {
            Render(block.data(), dspBufferLength);
            WriteCapture(block.data(), dspBufferLength);
            // Render makes the mix context current. Where contexts cannot be set per thread it
            // stays so, and without this line the upload would go to the wrong context.
            ContextScope back(outputContext);
            alBufferData(buffer, AL_FORMAT_STEREO_FLOAT32, block.data(), ALsizei(block.size() * sizeof(float)), sampleRate);
            alSourceQueueBuffers(outputSource, 1, &buffer);
        }
        alSourcePlay(outputSource);
    }
    while (mixerRunning)
    {
        ContextScope scope(outputContext);
        ALint processed = 0, state = 0;
        alGetSourcei(outputSource, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0)
        {
            ALuint buffer = 0;
            // Hands back the oldest finished buffer, which is refilled and put at the end of the
            // queue.
            alSourceUnqueueBuffers(outputSource, 1, &buffer);
            Render(block.data(), dspBufferLength);
            WriteCapture(block.data(), dspBufferLength);
            ContextScope back(outputContext);
            alBufferData(buffer, AL_FORMAT_STEREO_FLOAT32, block.data(), ALsizei(block.size() * sizeof(float)), sampleRate);
            alSourceQueueBuffers(outputSource, 1, &buffer);
        }
        alGetSourcei(outputSource, AL_SOURCE_STATE, &state);
        // A source stops by itself when its queue runs dry after a late refill, and queuing more
        // does not restart it.
        if (state != AL_PLAYING)
            alSourcePlay(outputSource);
        // Sleeps for a quarter of a block: 1024 frames at 48000 Hz last about 21.3 ms, so the
        // queue is checked about every 5.3 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(int64_t(dspBufferLength) * 250000 / sampleRate));
    }
}

// Entry point that takes the lock and the context which RenderLocked expects to be in place
// already.
void SystemI::Render(float* out, unsigned int frames)
{
    std::lock_guard<std::recursive_mutex> lock(mixMutex);
    ContextScope scope(mixContext);
    RenderLocked(out, frames);
}

// Renders in pieces that end wherever a channel's DSP-clock delay falls, so starts, stops and
// pauses land on the exact frame. With a clock of 0, 1024 frames and a start delay of 300, it
// mixes 300 frames, starts the channel, then mixes 724. The caller must hold the mix lock and have
// the mix context current.
void SystemI::RenderLocked(float* out, unsigned int frames)
{
    unsigned int done = 0;
    while (done < frames)
    {
        const uint64_t now = dspClock.load(std::memory_order_relaxed);
        uint64_t next = now + std::min<uint64_t>(frames - done, dspBufferLength);
        // Only channels waiting on a DSP-clock delay change state inside the mix.
        for (ChannelI* channel : live)
        {
            if (!channel->HasClockDelay())
                continue;
            ApplyRunState(*channel);
            const uint64_t start = channel->Delay(FMOD_DELAYTYPE_DSPCLOCK_START);
            const uint64_t end = channel->Delay(FMOD_DELAYTYPE_DSPCLOCK_END);
            const uint64_t pauseAt = channel->Delay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE);
            // An unset delay is 0 and never exceeds the clock, so it drops out here together with
            // delays already past.
            for (uint64_t at : {start, end, pauseAt})
                if (at > now && at < next)
                    next = at;
        }
        const unsigned int count = unsigned(next - now);
        float* block = out + size_t(done) * kOutputChannels;
        // Streams are fed before each piece, so their queues hold data when the device pulls from
        // them.
        for (ChannelI* channel : live)
            if (channel->sound->Streamed())
                FeedStream(*channel);
        // This call overwrites the block, so it must run first. Sub-mixes and zones then add to
        // it, and the master's units process the finished sum.
        renderSamples(mixDevice, block, ALCsizei(count));
        MixSubMixes(master, block, count);
        MixReverbZones(block, count);
        RunDSPs(master->dsps, block, count);
        // Advances after the piece is mixed, so the next pass sees the delay that ended this piece
        // as reached.
        dspClock.store(next, std::memory_order_release);
        done += count;
    }
    // A delay that falls exactly on the end of the request has no further piece to act in. Without
    // this pass, it would wait for the next render.
    for (ChannelI* channel : live)
        if (channel->HasClockDelay())
            ApplyRunState(*channel);
}

void SystemI::MixReverbZones(float* block, unsigned int count)
{
    if (reverbs.empty())
        return;
    // All zones take their input from this copy, made before the first one writes, so no zone
    // reverberates another's output.
    zoneInput.assign(block, block + size_t(count) * kOutputChannels);
    for (ReverbI* zone : reverbs)
    {
        // Inactive zones and zones out of reach still run, so a tail rings on as a listener walks out.
        const float weight =
            zone->active ? soundeffects::ZoneWeight(listenerPos, zone->position, zone->minDistance, zone->maxDistance) : 0.0f;
        zone->reverb->Process(zoneInput.data(), block, count, weight);
    }
}

// Passes the block through the units in list order, each one's output being the next one's input.
// The two scratch vectors belong to the system and are shared by all groups, so this relies on the
// mix lock.
void SystemI::RunDSPs(std::vector<DSPI*>& dsps, float* block, unsigned int count)
{
    bool copied = false;
    const size_t values = size_t(count) * kOutputChannels;
    for (DSPI* dsp : dsps)
    {
        if (dsp->bypass.load(std::memory_order_relaxed) || !dsp->active.load(std::memory_order_relaxed) || dsp->description.read == nullptr)
            continue;
        // The copy waits for the first unit that really runs; if all are skipped, the block is
        // left untouched.
        if (!copied)
        {
            scratchIn.assign(block, block + values);
            copied = true;
        }
        scratchOut.resize(values);
        dsp->state.plugindata = dsp->userData;
        dsp->description.read(&dsp->state, scratchIn.data(), scratchOut.data(), count, kOutputChannels, kOutputChannels);
        // With wet and dry both at 0.5, a processed 0.2 and an input of 0.6 give 0.1 + 0.3 = 0.4.
        // Without a dry path the unit's output is used in full.
        if (dsp->dry != nullptr)
        {
            const float wet = dsp->connection.mix.load(std::memory_order_relaxed), dry = dsp->dry->mix.load(std::memory_order_relaxed);
            for (size_t i = 0; i < values; ++i)
                scratchOut[i] = scratchOut[i] * wet + scratchIn[i] * dry;
        }
        // Turns this output into the next unit's input without copying, and leaves the last result
        // in scratchIn.
        scratchIn.swap(scratchOut);
    }
    if (copied)
        std::copy(scratchIn.begin(), scratchIn.begin() + ptrdiff_t(values), block);
}

// Renders every sub-mix below `group` (children first), runs its DSP units
// and adds the result into the nearest mix above it.
void SystemI::MixSubMixes(ChannelGroupI* group, float* parentBlock, unsigned int count)
{
    for (ChannelGroupI* child : group->children)
    {
        // A group without a sub-mix has its channels in the mix above already, but sub-mixes may
        // lie deeper, and those add straight into the same parent block.
        if (child->submix == nullptr)
        {
            MixSubMixes(child, parentBlock, count);
            continue;
        }
        SubMix& mix = *child->submix;
        mix.block.resize(size_t(count) * kOutputChannels);
        // Rendered even if the group is switched off below, because rendering is what moves its
        // sources forward; they keep time while silent.
        renderSamples(mix.device, mix.block.data(), ALCsizei(count));
        MixSubMixes(child, mix.block.data(), count);
        if (child->head != nullptr && !child->head->active.load(std::memory_order_relaxed))
            continue; // switched off: its units do not run and nothing reaches the parent
        RunDSPs(child->dsps, mix.block.data(), count);
        for (size_t i = 0; i < mix.block.size(); ++i)
            parentBlock[i] += mix.block[i];
    }
}

// Finds the mix a group's channels belong on: its own sub-mix, else that of the nearest group
// above. Null stands for the main mix.
SubMix* SystemI::TargetMix(ChannelGroupI* group) const
{
    for (; group != nullptr; group = group->parent)
        if (group->submix != nullptr)
            return group->submix.get();
    return nullptr;
}

// Returns null for a device no group uses any more; its buffers went with it when it closed.
ALCcontext* SystemI::ContextOfDevice(ALCdevice* device) const
{
    for (const ChannelGroupI* group : groups)
        if (group->submix != nullptr && group->submix->device == device)
            return group->submix->context;
    return nullptr;
}

void SystemI::DropExtraBuffers(SoundI& sound)
{
    for (const auto& [device, buffer] : sound.extraBuffers)
    {
        if (ALCcontext* context = ContextOfDevice(device))
        {
            ContextScope scope(context);
            alDeleteBuffers(1, &buffer); // refused while a source plays it; the device frees it when it closes
        }
    }
    sound.extraBuffers.clear();
}

// Returns the sound's buffer for the given mix. OpenAL buffers belong to one device, so the first
// use on a sub-mix uploads a copy, and extraBuffers remembers it for later calls.
ALuint SystemI::BufferOn(SoundI& sound, SubMix* mix)
{
    if (mix == nullptr)
        return sound.buffer;
    for (const auto& [device, buffer] : sound.extraBuffers)
        if (device == mix->device)
            return buffer;
    // A copy of the sound's samples on the sub-mix device.
    const DecodedSound& pcm = sound.pcm;
    std::vector<float> converted;
    const void* data = nullptr;
    size_t size = 0;
    const ALenum alFormat = OpenALSamples(pcm, converted, data, size);
    ContextScope scope(mix->context);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // Copies the samples, so the temporary conversion can be dropped on return.
    alBufferData(buffer, alFormat, data, ALsizei(size), pcm.rate);
    sound.extraBuffers.emplace_back(mix->device, buffer);
    return buffer;
}

// Moves a channel's source to the mix its group now belongs to, keeping its
// place in the sound and its state.
void SystemI::Rehome(ChannelI& channel)
{
    SubMix* target = TargetMix(channel.group);
    // Already in the right place, or no source to move.
    if (target == channel.mix || channel.source == 0)
        return;
    ALint offset = 0, state = 0;
    {
        // Position and state must be read, and the old source deleted, on the old context.
        // ContextOf follows channel.mix, which therefore changes only after this block.
        ContextScope old(ContextOf(channel));
        alGetSourcei(channel.source, AL_SAMPLE_OFFSET, &offset);
        alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
        if (channel.started && state == AL_STOPPED && !channel.sound->Streamed())
            return; // it has ended; the next update ends it
        // Taken while the source and its queued blocks still exist; the next step drops them.
        if (channel.sound->Streamed())
            offset = ALint(StreamPosition(channel));
        DropStream(channel);
        alDeleteSources(1, &channel.source);
        channel.source = 0;
    }
    const bool streamed = channel.sound->Streamed();
    const ALuint buffer = streamed ? 0 : BufferOn(*channel.sound, target);
    // From here on ContextOf gives the new mix, so the scope below and the Apply calls work on the
    // new source.
    channel.mix = target;
    ContextScope scope(ContextOf(channel));
    alGenSources(1, &channel.source);
    if (streamed)
        StartStream(channel, uint64_t(offset)); // the queued blocks stayed on the old device; new ones are made
    else
        alSourcei(channel.source, AL_BUFFER, ALint(buffer));
    alSourcei(channel.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(channel.source, AL_ROLLOFF_FACTOR, 0.0f);
    // The OpenAL default caps gain at 1, but ApplyGain can ask for more when it makes up for the
    // measured pan gains.
    alSourcef(channel.source, AL_MAX_GAIN, 16.0f);
    // A streamed source must not loop, as that would repeat the queued blocks in place of the
    // stream.
    alSourcei(channel.source, AL_LOOPING, !streamed && (channel.mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) ? AL_TRUE : AL_FALSE);
    if (channel.sound->pcm.channels > 1)
        alSourcei(channel.source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    if (!streamed)
        alSourcei(channel.source, AL_SAMPLE_OFFSET, offset);
    channel.started = false;
    // Gain and pitch are set before the run state, so the source does not start with default
    // values. The run state then plays it or leaves it waiting, according to pauses and delays.
    ApplyGain(channel);
    ApplyPitch(channel);
    ApplyRunState(channel);
}

void SystemI::RehomeAll()
{
    for (ChannelI* channel : live)
        Rehome(*channel);
}

// Opens a loopback device for a group, or keeps the one it has. It moves no channels: they stay on
// their old mix until Rehome or RehomeAll runs.
FMOD_RESULT SystemI::MakeSubMix(ChannelGroupI& group)
{
    if (group.submix != nullptr)
        return FMOD_OK;
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto mix = std::make_unique<SubMix>();
    mix->device = openLoopback != nullptr ? openLoopback(nullptr) : nullptr;
    if (mix->device == nullptr)
        return FMOD_ERR_OUTPUT_INIT;
    mix->context = alcCreateContext(mix->device, contextAttributes);
    if (mix->context == nullptr)
    {
        alcCloseDevice(mix->device);
        return FMOD_ERR_OUTPUT_FORMAT;
    }
    {
        ContextScope scope(mix->context);
        // Repeats the settings Init gives the main context, so a channel sounds the same after it
        // moves.
        alDistanceModel(AL_NONE);
        alDopplerFactor(dopplerScale);
        alSpeedOfSound(kSpeedOfSound * distanceFactor);
    }
    // Assigned only once both device and context exist, so TargetMix cannot pick a half-opened
    // mix.
    group.submix = std::move(mix);
    return FMOD_OK;
}

// Takes the channels off a group's sub-mix first, then closes it.
void SystemI::DropSubMix(ChannelGroupI& group)
{
    if (group.submix == nullptr)
        return;
    // Taking the mix out of the group makes TargetMix look further up, which is what sends the
    // channels away. The local pointer keeps the old context valid while Rehome reads from it.
    std::unique_ptr<SubMix> mix = std::move(group.submix);
    for (ChannelI* channel : live)
        if (channel->mix == mix.get())
            Rehome(*channel);
    for (ChannelI* channel : live)
    {
        // What remains here are channels Rehome left alone because their sound had already ended.
        if (channel->mix != mix.get())
            continue;
        // One that ended on the sub-mix ends at the next update.
        ContextScope scope(mix->context);
        alDeleteSources(1, &channel->source);
        channel->source = 0;
        channel->mix = nullptr;
        // With no source left, the started flag marks the channel as one that has played.
        channel->started = true;
    }
    // The buffers go with the device, but their records must be removed: a device opened later
    // could have the same address, and BufferOn would return a dead buffer for it. Sounds with
    // subsounds have the subsounds' records cleaned instead.
    for (SoundI* sound : sounds)
        for (SoundI* one : sound->subsounds.empty() ? std::vector<SoundI*>{sound} : sound->subsounds)
            one->extraBuffers.erase(std::remove_if(one->extraBuffers.begin(), one->extraBuffers.end(),
                                                   [&](const std::pair<ALCdevice*, ALuint>& entry) { return entry.first == mix->device; }),
                                    one->extraBuffers.end());
    alcDestroyContext(mix->context);
    alcCloseDevice(mix->device);
}

// The capture file is the user's, named from outside: a pipe or a device
// in its place would hold the start or take the sound without a word, and a
// link would have its target replaced. The log says once where the sound
// went, or why it went nowhere.
void SystemI::OpenCapture(const char* path)
{
    capturePath = path;
    capturedFrames = 0;
    captureError = 0;
    struct stat info;
    int error = 0;
    const int fd = win32::CreateRegularFileForWriting(path, 0644, info, error);
    FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr)
    {
        if (fd >= 0)
        {
            // Saved before the close below, which can overwrite errno.
            error = errno;
            ::close(fd);
        }
        std::string reason;
        if (error == ENOTSUP)
            reason = std::string("it is ") + win32::SpecialFileKind(info.st_mode) + ", not a regular file";
        else if (error == EISDIR)
            reason = "it is a folder";
        else if (error == ELOOP)
            reason = "it is a link";
        else
            reason = std::string("it cannot be written (") + strerror(error) + ")";
        ErrorString(("The sound is not captured to '" + capturePath + "': " + reason + ".").c_str());
        return;
    }
    capture = file;
    // A placeholder with a length of 0; CloseCapture writes the real length over it.
    WriteCaptureHeader(capture, sampleRate, 0);
}

// Finishes the header, closes the file and logs one message on the outcome. The first error seen
// is the one reported, so a failed write is not hidden by later errors that follow from it.
// Requires an open capture.
void SystemI::CloseCapture()
{
    WriteCaptureHeader(capture, sampleRate, capturedFrames);
    int error = captureError;
    if (fflush(capture) != 0 && error == 0)
        error = errno;
    // Catches failed header writes, whose results WriteCaptureHeader does not check.
    if (ferror(capture) && error == 0)
        error = EIO;
    // The close stands first in the condition so that it runs even when an error is already known.
    if (fclose(capture) != 0 && error == 0)
        error = errno;
    capture = nullptr;
    char message[PATH_MAX + 256];
    if (error == 0)
    {
        std::snprintf(message, sizeof(message), "The sound was captured to '%s': %llu frames of 32-bit float stereo at %d Hz.",
                      capturePath.c_str(), (unsigned long long)capturedFrames, sampleRate);
        LogString(message);
    }
    else
    {
        std::snprintf(message, sizeof(message), "The sound captured to '%s' is incomplete: it could not be written (%s).",
                      capturePath.c_str(), strerror(error));
        ErrorString(message);
    }
}

void SystemI::WriteCapture(const float* data, unsigned int frames)
{
    if (capture == nullptr)
        return;
    const size_t count = size_t(frames) * kOutputChannels;
    // A short write with errno at 0 is recorded as EIO, because a captureError of 0 means success.
    if (fwrite(data, sizeof(float), count, capture) != count && captureError == 0)
        captureError = errno != 0 ? errno : EIO;
    capturedFrames += frames;
}

// Plays, pauses or stops the source to match the channel's pause flag, its groups' pause flags and
// its clock delays. It compares with the current source state first, so repeated calls are
// harmless, which matters because RenderLocked calls it for every piece.
void SystemI::ApplyRunState(ChannelI& channel)
{
    if (!channel.alive || channel.source == 0)
        return;
    ContextScope scope(ContextOf(channel));
    const uint64_t now = dspClock.load(std::memory_order_relaxed);
    const uint64_t start = channel.Delay(FMOD_DELAYTYPE_DSPCLOCK_START);
    const uint64_t end = channel.Delay(FMOD_DELAYTYPE_DSPCLOCK_END);
    const uint64_t pauseAt = channel.Delay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE);
    if (pauseAt != 0 && now >= pauseAt)
    {
        channel.paused = true;
        // The pause delay is cleared once it has fired; otherwise the channel would be paused
        // again right after being resumed.
        channel.delayHi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = channel.delayLo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = 0;
    }
    ALint state = 0;
    alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
    // The end delay overrides everything below, so a channel past its end is not started even if
    // its start delay has also passed.
    if (end != 0 && now >= end)
    {
        if (state != AL_STOPPED)
            alSourceStop(channel.source);
        channel.started = true; // ends at the next update
        channel.stopped = true;
        return;
    }
    const bool run = !channel.paused && !GroupPaused(channel.group) && now >= start;
    // A started source in the stopped state has played to its end and must not be played again
    // from the beginning. A paused one resumes where it was.
    if (run && state != AL_PLAYING && !(channel.started && state == AL_STOPPED))
    {
        alSourcePlay(channel.source);
        channel.started = true;
    }
    else if (!run && state == AL_PLAYING)
        alSourcePause(channel.source);
}

// Computes a channel's final gain, pan and Doppler speed, and sets them on the source. Distance
// and direction are worked out here, and OpenAL just gets a unit vector relative to the listener,
// so its own distance model plays no part.
void SystemI::ApplyGain(ChannelI& channel)
{
    if (channel.source == 0)
        return;
    ContextScope scope(ContextOf(channel));
    float gain = channel.mute ? 0.0f : channel.volume * GroupGain(channel.group);
    const bool is3D = (channel.mode & FMOD_3D) != 0;
    // Blends between 2D and 3D: at 0 the channel uses its own pan and no distance gain, at 1 the
    // position decides both.
    const float level = is3D ? std::clamp(channel.panLevel, 0.0f, 1.0f) : 0.0f;
    float panning = std::clamp(channel.pan, -1.0f, 1.0f);
    float radialSpeed = 0.0f; // towards the listener is negative
    if (level > 0.0f)
    {
        // The engine's distance gain, and the side the source lies on in the listener's frame.
        const FMOD_VECTOR d{channel.position.x - listenerPos.x, channel.position.y - listenerPos.y, channel.position.z - listenerPos.z};
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        float distanceGain = 1.0f;
        if (rolloffCallback != nullptr)
            distanceGain = rolloffCallback(reinterpret_cast<FMOD_CHANNEL*>(static_cast<Channel*>(&channel)), distance);
        else if (distance > channel.minDistance)
            distanceGain = channel.minDistance / std::min(distance, channel.maxDistance);
        // At a level of 0.5 a distance gain of 0.25 becomes 1 + 0.5 * (0.25 - 1) = 0.625.
        gain *= 1.0f + level * (distanceGain - 1.0f);
        const FMOD_VECTOR& f = listenerForward;
        const FMOD_VECTOR& u = listenerUp;
        // Up cross forward is the listener's right in this left-handed frame: up (0, 1, 0) and
        // forward (0, 0, 1) give (1, 0, 0).
        const FMOD_VECTOR r{u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
        float side = 0.0f;
        // A source at the listener's own position has no direction; it stays centred without
        // Doppler, and the divisions by distance are avoided.
        if (distance > 1e-6f)
        {
            side = (d.x * r.x + d.y * r.y + d.z * r.z) / distance;
            const FMOD_VECTOR v{channel.velocity.x - listenerVel.x, channel.velocity.y - listenerVel.y, channel.velocity.z - listenerVel.z};
            radialSpeed = (v.x * d.x + v.y * d.y + v.z * d.z) / distance * channel.dopplerLevel * level;
        }
        // Spread widens the source towards both sides: its side narrows.
        side *= 1.0f - std::clamp(channel.spread, 0.0f, 360.0f) / 360.0f;
        panning += level * (std::clamp(side, -1.0f, 1.0f) - panning);
    }
    FMOD_VECTOR direction{0.0f, 0.0f, -1.0f};
    // Sounds with more channels keep the straight-ahead direction, so pan and side do not move
    // them.
    if (channel.sound->pcm.channels == 1)
    {
        // Constant-power panning, realised through the measured table: the
        // direction whose left/right ratio is the wanted one, and the gain
        // that brings the louder side to its wanted level.
        const float wantLeft = std::cos((panning + 1.0f) * kPi / 4.0f), wantRight = std::sin((panning + 1.0f) * kPi / 4.0f);
        // The share that goes to the right: 0 for hard left, 0.5 for the centre, where both sides
        // want about 0.707, and 1 for hard right.
        const float wantRatio = wantRight / (wantLeft + wantRight);
        float angle = 0.0f, gotLeft = 1.0f, gotRight = 1.0f;
        for (int k = 0; k + 1 < PanTable::kSteps; ++k)
        {
            const float r0 = pan.right[k] / std::max(pan.left[k] + pan.right[k], 1e-9f);
            const float r1 = pan.right[k + 1] / std::max(pan.left[k + 1] + pan.right[k + 1], 1e-9f);
            // The last segment is accepted whatever its range, so a ratio just outside the
            // measured values still gets a direction.
            if ((wantRatio >= r0 && wantRatio <= r1) || k + 2 == PanTable::kSteps)
            {
                // How far the wanted ratio lies between the two measured steps. If they are equal
                // it is 0, which avoids a division by zero.
                const float t = r1 > r0 ? std::clamp((wantRatio - r0) / (r1 - r0), 0.0f, 1.0f) : 0.0f;
                angle = (float(k - 90) + t) * kPi / 180.0f;
                gotLeft = pan.left[k] + t * (pan.left[k + 1] - pan.left[k]);
                gotRight = pan.right[k] + t * (pan.right[k + 1] - pan.right[k]);
                break;
            }
        }
        // Scaling by the louder side avoids dividing by a gain near zero when the sound is panned
        // hard to the other side.
        gain *= gotLeft > gotRight ? wantLeft / std::max(gotLeft, 1e-9f) : wantRight / std::max(gotRight, 1e-9f);
        direction = {std::sin(angle), 0.0f, -std::cos(angle)};
    }
    alSource3f(channel.source, AL_POSITION, direction.x, direction.y, direction.z);
    // OpenAL shifts by the velocity along the source's direction.
    alSource3f(channel.source, AL_VELOCITY, direction.x * radialSpeed, direction.y * radialSpeed, direction.z * radialSpeed);
    // OpenAL rejects a negative gain, which a callback or volume could produce.
    alSourcef(channel.source, AL_GAIN, std::max(gain, 0.0f));
}

void SystemI::ApplyPitch(ChannelI& channel)
{
    if (channel.source == 0)
        return;
    ContextScope scope(ContextOf(channel));
    const float base = float(std::max(channel.sound->pcm.rate, 1));
    // A sound recorded at 24000 Hz and played at 48000 Hz gets a pitch of 2, times the groups'
    // pitches. The floor is there because OpenAL does not accept a pitch of 0 or less.
    alSourcef(channel.source, AL_PITCH, std::max(channel.frequency / base * GroupPitch(channel.group), 0.0001f));
}

// Ends a channel once: a second call finds it no longer alive and returns before the callback. It
// removes the channel from the live list, so it must not be called from a loop that iterates over
// that list directly.
void SystemI::EndChannel(ChannelI& channel)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mixMutex);
        if (!channel.alive)
            return;
        channel.alive = false;
        live.erase(std::remove(live.begin(), live.end(), &channel), live.end());
        if (channel.source != 0)
        {
            ContextScope scope(ContextOf(channel));
            alSourceStop(channel.source);
            DropStream(channel);
            alDeleteSources(1, &channel.source);
            channel.source = 0;
        }
    }
    // Made outside the locked block, after the source is gone, so the user's code sees a channel
    // that has fully ended.
    if (channel.callback != nullptr)
        channel.callback(reinterpret_cast<FMOD_CHANNEL*>(static_cast<Channel*>(&channel)), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
}

// Group volume, mute, pitch and pause are inherited, so a change to one affects the channels of
// every group below it. This walks up from each live channel and reapplies its state if the given
// group is on the way. It takes no lock itself, so the caller must hold the mix lock.
void SystemI::RefreshGroupTree(ChannelGroupI* group)
{
    for (ChannelI* channel : live)
    {
        for (ChannelGroupI* g = channel->group; g != nullptr; g = g->parent)
        {
            if (g == group)
            {
                ApplyGain(*channel);
                ApplyPitch(*channel);
                ApplyRunState(*channel);
                break;
            }
        }
    }
}
} // namespace FMOD
