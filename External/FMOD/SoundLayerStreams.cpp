// The sound layer's loading, upload and streams: a sound's bytes from a file,
// memory or the user's callbacks, decoded and uploaded to OpenAL buffers, or
// streamed through queued buffers, and the non-blocking open queue.
// See SoundLayer.h for what is real and what is only recorded.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "External/FMOD/SoundLayerInternal.h"
#include "External/Win32/RegularFile.h"

namespace FMOD
{
namespace
{
uint32_t HeaderLe32(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }
uint32_t HeaderBe32(const uint8_t* at) { return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]); }

// Reads count bytes at `at` of the window into out; answers how many came.
using WindowReader = std::function<size_t(uint64_t at, uint8_t* out, size_t count)>;

// How many bytes of a window of `window` bytes the encoded data at its start
// says it holds, from its header: a WAV's RIFF chunk, an AIFF's FORM chunk,
// a bank's table and the subsounds it lists. The window when the format
// does not say (Ogg, MP3, tracker modules) or says nothing sound (a RIFF
// size of 0, written by a recorder that never came back to it). A bank
// whose table or subsounds reach past the window holds only its table: the
// bank reader then refuses it without the window being read.
uint64_t DeclaredLength(const uint8_t* head, size_t size, uint64_t window, const WindowReader& read)
{
    if (size < 12)
        return window;
    if ((std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0) && std::memcmp(head + 8, "WAVE", 4) == 0)
    {
        const uint32_t chunk = std::memcmp(head, "RIFF", 4) == 0 ? HeaderLe32(head + 4) : HeaderBe32(head + 4);
        return chunk < 4 ? window : std::min<uint64_t>(window, uint64_t(chunk) + 8 + (chunk & 1));
    }
    if (std::memcmp(head, "FORM", 4) == 0)
    {
        const uint32_t chunk = HeaderBe32(head + 4);
        return chunk < 4 ? window : std::min<uint64_t>(window, uint64_t(chunk) + 8 + (chunk & 1));
    }
    if (IsSoundBank(head, size))
    {
        const uint64_t tableEnd = kSoundBankHeaderSize + uint64_t(HeaderLe32(head + 4)) * kSoundBankEntrySize;
        if (tableEnd > window)
            return kSoundBankHeaderSize;
        uint64_t end = tableEnd;
        uint8_t entries[kSoundBankEntrySize * 256];
        for (uint64_t at = kSoundBankHeaderSize; at < tableEnd;)
        {
            const size_t count = size_t(std::min<uint64_t>(sizeof(entries), tableEnd - at));
            if (read(at, entries, count) != count)
                return tableEnd;
            for (size_t i = 0; i < count; i += kSoundBankEntrySize)
                end = std::max(end, uint64_t(HeaderLe32(entries + i)) + HeaderLe32(entries + i + 4));
            at += count;
        }
        return end > window ? tableEnd : end;
    }
    return window;
}

// The bytes of a window of `window` bytes: its header first, then no more
// than the format says it holds, so a damaged size in the stored data costs
// nothing beyond the sound itself.
void ReadDeclared(uint64_t window, const WindowReader& read, std::vector<uint8_t>& bytes)
{
    uint8_t head[12] = {};
    const size_t headSize = size_t(std::min<uint64_t>(window, sizeof(head)));
    const size_t got = read(0, head, headSize);
    const uint64_t length = got == headSize ? DeclaredLength(head, got, window, read) : got;
    bytes.resize(size_t(length));
    const size_t kept = std::min<size_t>(got, bytes.size());
    std::memcpy(bytes.data(), head, kept);
    const size_t rest = kept < bytes.size() ? read(kept, bytes.data() + kept, bytes.size() - kept) : 0;
    bytes.resize(kept + rest);
}
} // namespace

FMOD_RESULT SystemI::LoadBytes(const char* name, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo, std::vector<uint8_t>& bytes)
{
    const unsigned int offset = exinfo != nullptr ? exinfo->fileoffset : 0;
    const unsigned int length = exinfo != nullptr ? exinfo->length : 0;
    if (mode & FMOD_OPENMEMORY)
    {
        if (name == nullptr || length == 0)
            return FMOD_ERR_INVALID_PARAM;
        const uint8_t* data = reinterpret_cast<const uint8_t*>(name) + offset;
        ReadDeclared(
            length,
            [&](uint64_t at, uint8_t* out, size_t count) {
                const size_t served = at < length ? size_t(std::min<uint64_t>(count, length - at)) : 0;
                std::memcpy(out, data + at, served);
                return served;
            },
            bytes);
        return FMOD_OK;
    }
    if (name == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FMOD_FILE_OPENCALLBACK openFile = fileOpen;
    FMOD_FILE_CLOSECALLBACK closeFile = fileClose;
    FMOD_FILE_READCALLBACK readFile = fileRead;
    FMOD_FILE_SEEKCALLBACK seekFile = fileSeek;
    void* user = nullptr;
    if (exinfo != nullptr && exinfo->useropen != nullptr)
    {
        openFile = exinfo->useropen;
        closeFile = exinfo->userclose;
        readFile = exinfo->userread;
        seekFile = exinfo->userseek;
        user = exinfo->userdata;
    }
    if (openFile != nullptr && readFile != nullptr)
    {
        unsigned int fileSize = 0;
        void* handle = nullptr;
        void* handleUser = user;
        FMOD_RESULT result = openFile(name, 0, &fileSize, &handle, &handleUser);
        if (result != FMOD_OK)
            return result;
        if (offset > fileSize)
            result = FMOD_ERR_FILE_BAD;
        const unsigned int want =
            length != 0 ? std::min(length, fileSize - std::min(offset, fileSize)) : fileSize - std::min(offset, fileSize);
        if (result == FMOD_OK)
        {
            // Read in order where the file allows it; a file without a seek reads on from where it stands.
            uint64_t position = 0;
            bool first = true;
            FMOD_RESULT seekResult = FMOD_OK;
            const WindowReader read = [&](uint64_t at, uint8_t* out, size_t count) -> size_t {
                const bool seek = first ? offset != 0 && seekFile != nullptr : at != position;
                first = false;
                if (seek)
                {
                    const FMOD_RESULT sought =
                        seekFile != nullptr ? seekFile(handle, unsigned(offset + at), handleUser) : FMOD_ERR_FILE_COULDNOTSEEK;
                    if (sought != FMOD_OK)
                    {
                        if (seekResult == FMOD_OK)
                            seekResult = sought;
                        return 0;
                    }
                }
                size_t done = 0;
                while (done < count)
                {
                    unsigned int chunk = 0;
                    const FMOD_RESULT r = readFile(handle, out + done, unsigned(count - done), &chunk, handleUser);
                    done += std::min<size_t>(chunk, count - done);
                    if (r != FMOD_OK || chunk == 0)
                        break;
                }
                position = at + done;
                return done;
            };
            ReadDeclared(want, read, bytes);
            result = seekResult;
        }
        if (closeFile != nullptr)
            closeFile(handle, handleUser);
        return result;
    }
    // The name comes from stored data: only a regular file is read, and a
    // pipe or device in its place does not hold the open.
    struct stat info;
    int error = 0;
    const int fd = win32::OpenRegularFile(name, O_RDONLY, 0, info, error);
    if (fd < 0)
        return error == ENOENT ? FMOD_ERR_FILE_NOTFOUND : FMOD_ERR_FILE_BAD;
    FMOD_RESULT result = FMOD_OK;
    if (uint64_t(offset) > uint64_t(info.st_size))
        result = FMOD_ERR_FILE_BAD;
    else
    {
        const uint64_t available = uint64_t(info.st_size) - offset;
        ReadDeclared(
            length != 0 ? std::min<uint64_t>(length, available) : available,
            [&](uint64_t at, uint8_t* out, size_t count) {
                size_t done = 0;
                while (done < count)
                {
                    const ssize_t n = pread(fd, out + done, count - done, off_t(offset + at + done));
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        break;
                    done += size_t(n);
                }
                return done;
            },
            bytes);
    }
    ::close(fd);
    return result;
}

struct SpeakerGains
{
    float left, right;
};
constexpr float kMinus3dB = 0.70710678f;
constexpr SpeakerGains kFrontLeft{1.0f, 0.0f}, kFrontRight{0.0f, 1.0f}, kCentre{kMinus3dB, kMinus3dB};
constexpr SpeakerGains kSurroundLeft{kMinus3dB, 0.0f}, kSurroundRight{0.0f, kMinus3dB}, kLowFrequency{0.0f, 0.0f};
// Where each channel of a sound of 3 to 8 channels (WAV's order, whatever
// the codec) goes in the stereo mix.
constexpr SpeakerGains kStereoDownmix[6][8] = {
    {kFrontLeft, kFrontRight, kCentre},
    {kFrontLeft, kFrontRight, kSurroundLeft, kSurroundRight},
    {kFrontLeft, kFrontRight, kCentre, kSurroundLeft, kSurroundRight},
    {kFrontLeft, kFrontRight, kCentre, kLowFrequency, kSurroundLeft, kSurroundRight},
    {kFrontLeft, kFrontRight, kCentre, kLowFrequency, kCentre, kSurroundLeft, kSurroundRight},
    {kFrontLeft, kFrontRight, kCentre, kLowFrequency, kSurroundLeft, kSurroundRight, kSurroundLeft, kSurroundRight},
};

// The samples of `pcm` as an OpenAL buffer takes them: its own bytes where
// OpenAL reads them (mono and stereo of 8 and 16 bits, and of floats), else
// floats made in `converted`. The mix is stereo, and OpenAL has no format
// for three or five channels and would drop all but the front pair of the
// others, so more than two channels are mixed down to stereo here. AL_NONE
// for a count outside 1 to 8.
ALenum OpenALSamples(const DecodedSound& pcm, std::vector<float>& converted, const void*& data, size_t& size)
{
    if (pcm.channels < 1 || pcm.channels > 8)
        return AL_NONE;
    const bool mono = pcm.channels == 1;
    data = pcm.bytes.data();
    size = pcm.bytes.size();
    if (pcm.channels <= 2)
    {
        switch (pcm.format)
        {
        case FMOD_SOUND_FORMAT_PCM8: return mono ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
        case FMOD_SOUND_FORMAT_PCM16: return mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        case FMOD_SOUND_FORMAT_PCMFLOAT: return mono ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
        default: break;
        }
    }
    const size_t frames = pcm.frames;
    const size_t channels = size_t(pcm.channels);
    if (pcm.channels <= 2)
    {
        converted.resize(frames * channels);
        for (size_t i = 0; i < converted.size(); ++i)
            converted[i] = SampleAsFloat(pcm, i);
    }
    else
    {
        const SpeakerGains* gains = kStereoDownmix[pcm.channels - 3];
        converted.assign(frames * 2, 0.0f);
        for (size_t i = 0; i < frames; ++i)
        {
            float left = 0.0f, right = 0.0f;
            for (size_t c = 0; c < channels; ++c)
            {
                const float value = SampleAsFloat(pcm, i * channels + c);
                left += value * gains[c].left;
                right += value * gains[c].right;
            }
            converted[2 * i] = left;
            converted[2 * i + 1] = right;
        }
    }
    data = converted.data();
    size = converted.size() * sizeof(float);
    return mono ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
}

const int kStreamBlocks = 4;


// Fills one block of a stream: from an endless stream's read callback (a
// failing callback leaves silence), or decoded from its file, up to its end
// (a looping stream's next block starts again at its beginning). Answers
// the frames filled; 0 when nothing came (the end, or a download's bytes
// not arrived yet). Runs in the channel's context.
uint32_t SystemI::FillStreamBuffer(ChannelI& channel, ALuint buffer)
{
    SoundI& sound = *channel.sound;
    DecodedSound block;
    block.format = sound.decoder != nullptr ? sound.decoder->Format().format : sound.pcm.format;
    block.channels = sound.pcm.channels;
    block.rate = sound.pcm.rate;
    block.frames = sound.streamChunk;
    const uint8_t silence = block.format == FMOD_SOUND_FORMAT_PCM8 ? 0x80 : 0;
    const size_t frameBytes = size_t(block.channels) * size_t(BytesPerSample(block.format));
    block.bytes.assign(size_t(block.frames) * frameBytes, silence);
    uint64_t start = channel.streamNext;
    bool wrap = false;
    if (sound.decoder != nullptr)
    {
        uint32_t got = 0;
        FMOD_RESULT result = sound.decoder->Read(block.bytes.data(), block.frames, &got);
        const bool loop = (channel.mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) != 0;
        if (got == 0 && result == FMOD_ERR_FILE_EOF && loop && start != 0 && sound.decoder->Seek(0) == FMOD_OK)
        {
            start = 0;
            result = sound.decoder->Read(block.bytes.data(), block.frames, &got);
        }
        if (result == FMOD_ERR_FILE_EOF && got < block.frames)
        {
            if (loop && got > 0 && sound.decoder->Seek(0) == FMOD_OK)
                wrap = true; // the next block starts at 0
            else if (!loop)
                channel.streamEnded = true;
        }
        else if (result != FMOD_OK && result != FMOD_ERR_NOTREADY && got < block.frames)
            channel.streamEnded = true; // damaged further on: what there was plays out
        if (got == 0)
            return 0;
        block.frames = got;
        block.bytes.resize(size_t(got) * frameBytes);
    }
    else if (sound.streamRead(reinterpret_cast<FMOD_SOUND*>(static_cast<Sound*>(&sound)), block.bytes.data(),
                              unsigned(block.bytes.size())) != FMOD_OK)
        std::fill(block.bytes.begin(), block.bytes.end(), silence);
    alGetError();
    std::vector<float> converted;
    const void* data = nullptr;
    size_t size = 0;
    const ALenum alFormat = OpenALSamples(block, converted, data, size);
    alBufferData(buffer, alFormat, data, ALsizei(size), block.rate);
    channel.streamNext = wrap ? 0 : start + block.frames;
    if (alGetError() != AL_NO_ERROR)
        return 0;
    channel.streamQueue.push_back({buffer, start, block.frames});
    return block.frames;
}

// Makes a channel's blocks and queues the first ones from `frame` (a file
// stream; an endless one goes on from where it is).
FMOD_RESULT SystemI::StartStream(ChannelI& channel, uint64_t frame)
{
    ContextScope scope(ContextOf(channel));
    SoundI& sound = *channel.sound;
    if (sound.decoder != nullptr)
    {
        const FMOD_RESULT result = sound.decoder->Seek(frame);
        if (result != FMOD_OK)
            return result;
        sound.decoderOwner = &channel;
        channel.streamNext = frame;
        channel.streamEnded = false;
    }
    channel.stopped = false;
    channel.streamBuffers.assign(kStreamBlocks, 0);
    alGenBuffers(kStreamBlocks, channel.streamBuffers.data());
    channel.streamSpare = channel.streamBuffers;
    TopUpStream(channel);
    return FMOD_OK;
}

// Queues free blocks while the stream gives frames.
void SystemI::TopUpStream(ChannelI& channel)
{
    while (!channel.streamSpare.empty() && !channel.streamEnded)
    {
        const ALuint buffer = channel.streamSpare.back();
        if (FillStreamBuffer(channel, buffer) == 0)
            break;
        channel.streamSpare.pop_back();
        alSourceQueueBuffers(channel.source, 1, &buffer);
    }
}

// Refills the blocks the source has played with the stream's next ones,
// restarts a source that ran dry while it should be playing, and marks a
// file stream that has played out (the next update ends it).
void SystemI::FeedStream(ChannelI& channel)
{
    if (!channel.alive || channel.source == 0 || channel.stopped)
        return;
    ContextScope scope(ContextOf(channel));
    ALint processed = 0;
    alGetSourcei(channel.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !channel.streamQueue.empty())
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(channel.source, 1, &buffer);
        channel.streamQueue.pop_front();
        channel.streamSpare.push_back(buffer);
    }
    TopUpStream(channel);
    ALint state = 0;
    alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
    if (channel.streamEnded && channel.streamQueue.empty())
    {
        channel.stopped = true;
        return;
    }
    if (channel.started && state == AL_STOPPED && !channel.streamQueue.empty() && !channel.paused && !GroupPaused(channel.group) &&
        dspClock.load(std::memory_order_relaxed) >= channel.Delay(FMOD_DELAYTYPE_DSPCLOCK_START))
        alSourcePlay(channel.source);
}

void SystemI::DropStream(ChannelI& channel)
{
    if (channel.sound != nullptr && channel.sound->decoderOwner == &channel)
        channel.sound->decoderOwner = nullptr;
    if (channel.streamBuffers.empty())
        return;
    ContextScope scope(ContextOf(channel));
    alSourceStop(channel.source);
    alSourcei(channel.source, AL_BUFFER, 0); // unqueues every block
    alDeleteBuffers(ALsizei(channel.streamBuffers.size()), channel.streamBuffers.data());
    channel.streamBuffers.clear();
    channel.streamQueue.clear();
    channel.streamSpare.clear();
}

// The stream frame the channel plays: the queue's head block and the
// source's offset into the blocks still queued. Runs in its context.
uint64_t SystemI::StreamPosition(ChannelI& channel) const
{
    if (channel.streamQueue.empty())
        return channel.streamNext;
    ALint offset = 0, state = 0;
    alGetSourcei(channel.source, AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED && channel.started)
    {
        // Played to the end of what was queued (or starved).
        const ChannelI::StreamBlock& last = channel.streamQueue.back();
        return last.start + last.frames;
    }
    uint64_t left = uint64_t(std::max(offset, 0));
    for (const ChannelI::StreamBlock& block : channel.streamQueue)
    {
        if (left < block.frames)
            return block.start + left;
        left -= block.frames;
    }
    const ChannelI::StreamBlock& last = channel.streamQueue.back();
    return last.start + last.frames;
}

// A file stream: its decoder reads the file as the channel plays. Codecs
// without a reader of that kind (tracker modules) are read whole. A bank's
// subsounds each read their own part of the file.
FMOD_RESULT SystemI::OpenStream(SoundI& sound, const char* name, const FMOD_CREATESOUNDEXINFO* exinfo)
{
    const unsigned offset = exinfo != nullptr ? exinfo->fileoffset : 0;
    const unsigned length = exinfo != nullptr ? exinfo->length : 0;
    SoundStreamSource::Callbacks callbacks;
    callbacks.open = fileOpen;
    callbacks.close = fileClose;
    callbacks.read = fileRead;
    callbacks.seek = fileSeek;
    if (exinfo != nullptr && exinfo->useropen != nullptr)
    {
        callbacks.open = exinfo->useropen;
        callbacks.close = exinfo->userclose;
        callbacks.read = exinfo->userread;
        callbacks.seek = exinfo->userseek;
        callbacks.user = exinfo->userdata;
    }
    const bool memory = (sound.mode & FMOD_OPENMEMORY) != 0;
    if (!memory && name == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::vector<uint8_t> bytes = std::move(sound.encoded);
    sound.encoded.clear();
    // A window of the file (of the copy, for memory), from `at` for `size` bytes (0: to its end).
    auto open = [&](unsigned at, unsigned size, std::unique_ptr<SoundStreamSource>& out) -> FMOD_RESULT {
        if (memory)
        {
            if (at > bytes.size())
                return FMOD_ERR_FILE_BAD;
            const size_t end = size != 0 ? std::min<size_t>(bytes.size(), size_t(at) + size) : bytes.size();
            out = SoundStreamSource::FromMemory(std::vector<uint8_t>(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(end)));
            return FMOD_OK;
        }
        if (callbacks.open != nullptr && callbacks.read != nullptr)
            return SoundStreamSource::FromCallbacks(name, callbacks, offset + at, size, out);
        return SoundStreamSource::FromPath(name, offset + at, size, out);
    };
    std::unique_ptr<SoundStreamSource> source;
    FMOD_RESULT result = open(0, memory ? 0 : length, source);
    if (result != FMOD_OK)
        return result;
    std::vector<SoundBankEntry> entries;
    result = ReadSoundBankTable(*source, entries);
    if (result == FMOD_ERR_FORMAT)
        return OpenStreamOf(sound, source, exinfo);
    if (result != FMOD_OK)
        return result;
    source.reset();
    for (const SoundBankEntry& entry : entries)
    {
        auto sub = std::make_unique<SoundI>();
        sub->system = this;
        sub->parent = &sound;
        sub->mode = sound.mode & ~FMOD_NONBLOCKING;
        sub->name = sound.name;
        result = open(entry.offset, entry.size, source);
        if (result == FMOD_OK)
            result = OpenStreamOf(*sub, source, exinfo);
        const FMOD_SOUND_TYPE type = sub->pcm.type;
        const SoundBankCodec codec = entry.codec;
        const bool matches = (codec == kSoundBankCodecWAV && type == FMOD_SOUND_TYPE_WAV) ||
                             (codec == kSoundBankCodecAIFF && type == FMOD_SOUND_TYPE_AIFF) ||
                             (codec == kSoundBankCodecVorbis && type == FMOD_SOUND_TYPE_OGGVORBIS) ||
                             (codec == kSoundBankCodecMPEG && type == FMOD_SOUND_TYPE_MPEG) ||
                             (codec == kSoundBankCodecTracker && type != FMOD_SOUND_TYPE_UNKNOWN && type != FMOD_SOUND_TYPE_FSB);
        if (result == FMOD_OK && !matches)
            result = FMOD_ERR_FORMAT;
        if (result != FMOD_OK)
        {
            if (sub->buffer != 0)
                DropBuffer(*sub);
            for (SoundI* made : sound.subsounds)
            {
                DropBuffer(*made);
                delete made;
            }
            sound.subsounds.clear();
            return result;
        }
        sound.subsounds.push_back(sub.release());
    }
    sound.pcm = DecodedSound();
    sound.pcm.type = FMOD_SOUND_TYPE_FSB;
    return FMOD_OK;
}

// One encoded file of a stream: its decoder, or its samples read whole.
FMOD_RESULT SystemI::OpenStreamOf(SoundI& sound, std::unique_ptr<SoundStreamSource>& source, const FMOD_CREATESOUNDEXINFO* exinfo)
{
    std::unique_ptr<SoundStream> decoder;
    FMOD_RESULT result = OpenSoundStream(source, decoder);
    if (result == FMOD_ERR_UNSUPPORTED)
    {
        result = source->ReadAll(sound.encoded);
        return result == FMOD_OK ? Finish(sound) : result;
    }
    if (result != FMOD_OK)
        return result;
    const DecodedSound& info = decoder->Format();
    sound.pcm = DecodedSound();
    sound.pcm.type = info.type;
    sound.pcm.format = info.format;
    sound.pcm.channels = info.channels;
    sound.pcm.bits = info.bits;
    sound.pcm.rate = info.rate;
    sound.pcm.frames = info.frames;
    sound.reportedFormat = info.type == FMOD_SOUND_TYPE_OGGVORBIS ? FMOD_SOUND_FORMAT_VORBIS
                           : info.type == FMOD_SOUND_TYPE_MPEG    ? FMOD_SOUND_FORMAT_MPEG
                                                                  : info.format;
    sound.defaultFrequency = float(info.rate);
    const unsigned chunk = exinfo != nullptr && exinfo->decodebuffersize != 0 ? exinfo->decodebuffersize : 4096u;
    sound.streamChunk = std::min(chunk, 65536u);
    sound.decoder = std::move(decoder);
    return FMOD_OK;
}

// Deletes a sound's buffer on the mix device.
void SystemI::DropBuffer(SoundI& sound)
{
    if (sound.buffer == 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(mixMutex);
    ContextScope scope(mixContext);
    alDeleteBuffers(1, &sound.buffer);
    sound.buffer = 0;
}

FMOD_RESULT SystemI::Upload(SoundI& sound)
{
    const DecodedSound& pcm = sound.pcm;
    if (pcm.frames == 0)
        return FMOD_ERR_FILE_BAD;
    std::vector<float> converted;
    const void* data = nullptr;
    size_t size = 0;
    const ALenum alFormat = OpenALSamples(pcm, converted, data, size);
    if (alFormat == AL_NONE)
        return FMOD_ERR_FORMAT;
    std::lock_guard<std::recursive_mutex> lock(mixMutex);
    ContextScope scope(mixContext);
    ALuint buffer = 0;
    alGetError();
    alGenBuffers(1, &buffer);
    alBufferData(buffer, alFormat, data, ALsizei(size), pcm.rate);
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteBuffers(1, &buffer);
        return FMOD_ERR_FORMAT;
    }
    if (sound.buffer != 0)
        alDeleteBuffers(1, &sound.buffer); // refused while a channel plays it; that channel keeps the old data
    sound.buffer = buffer;
    DropExtraBuffers(sound);
    return FMOD_OK;
}

// Raw PCM bytes of the format, channels and rate the caller names.
FMOD_RESULT SystemI::FinishRaw(SoundI& sound, const FMOD_CREATESOUNDEXINFO& exinfo)
{
    const int sampleBytes = BytesPerSample(exinfo.format);
    if (exinfo.numchannels < 1 || exinfo.numchannels > 8 || exinfo.defaultfrequency <= 0 || sampleBytes == 0)
        return FMOD_ERR_INVALID_PARAM;
    DecodedSound& pcm = sound.pcm;
    pcm.type = FMOD_SOUND_TYPE_RAW;
    pcm.format = exinfo.format;
    pcm.channels = exinfo.numchannels;
    pcm.bits = sampleBytes * 8;
    pcm.rate = exinfo.defaultfrequency;
    const size_t frameBytes = size_t(pcm.channels) * size_t(sampleBytes);
    pcm.frames = uint32_t(std::min<size_t>(sound.encoded.size() / frameBytes, 0xFFFFFFFFu));
    pcm.bytes.assign(sound.encoded.begin(), sound.encoded.begin() + ptrdiff_t(size_t(pcm.frames) * frameBytes));
    sound.encoded.clear();
    sound.encoded.shrink_to_fit();
    sound.reportedFormat = pcm.format;
    sound.defaultFrequency = float(pcm.rate);
    return Upload(sound);
}

// Decodes the loaded bytes (or the bank's subsounds) and makes the buffers.
FMOD_RESULT SystemI::Finish(SoundI& sound)
{
    const uint8_t* data = sound.encoded.data();
    const size_t size = sound.encoded.size();
    FMOD_RESULT result = FMOD_OK;
    if (IsSoundBank(data, size))
    {
        std::vector<SoundBankEntry> entries;
        result = ReadSoundBank(data, size, entries);
        for (size_t i = 0; result == FMOD_OK && i < entries.size(); ++i)
        {
            auto* sub = new SoundI();
            sub->system = this;
            sub->parent = &sound;
            sub->mode = sound.mode & ~FMOD_NONBLOCKING;
            sub->name = sound.name;
            sub->encoded.assign(data + entries[i].offset, data + entries[i].offset + entries[i].size);
            const FMOD_SOUND_TYPE type = DetectSoundType(sub->encoded.data(), sub->encoded.size());
            const SoundBankCodec codec = entries[i].codec;
            const bool matches = (codec == kSoundBankCodecWAV && type == FMOD_SOUND_TYPE_WAV) ||
                                 (codec == kSoundBankCodecAIFF && type == FMOD_SOUND_TYPE_AIFF) ||
                                 (codec == kSoundBankCodecVorbis && type == FMOD_SOUND_TYPE_OGGVORBIS) ||
                                 (codec == kSoundBankCodecMPEG && type == FMOD_SOUND_TYPE_MPEG) ||
                                 (codec == kSoundBankCodecTracker && type != FMOD_SOUND_TYPE_UNKNOWN && type != FMOD_SOUND_TYPE_FSB);
            result = matches ? Finish(*sub) : FMOD_ERR_FORMAT;
            if (result != FMOD_OK)
                delete sub;
            else
                sound.subsounds.push_back(sub);
        }
        if (result == FMOD_OK)
        {
            sound.pcm = DecodedSound();
            sound.pcm.type = FMOD_SOUND_TYPE_FSB;
        }
        sound.encoded.clear();
        sound.encoded.shrink_to_fit();
        return result;
    }
    result = DecodeSoundFile(data, size, sound.pcm);
    if (result != FMOD_OK)
        return result;
    sound.encoded.clear();
    sound.encoded.shrink_to_fit();
    sound.reportedFormat = sound.pcm.format;
    const bool compressed = (sound.mode & (FMOD_CREATECOMPRESSEDSAMPLE | FMOD_CREATESTREAM)) != 0;
    if (compressed && sound.pcm.type == FMOD_SOUND_TYPE_OGGVORBIS)
        sound.reportedFormat = FMOD_SOUND_FORMAT_VORBIS;
    else if (compressed && sound.pcm.type == FMOD_SOUND_TYPE_MPEG)
        sound.reportedFormat = FMOD_SOUND_FORMAT_MPEG;
    sound.defaultFrequency = float(sound.pcm.rate);
    return Upload(sound);
}

void SystemI::OpenWorker()
{
    std::unique_lock<std::mutex> lock(openMutex);
    for (;;)
    {
        openWake.wait(lock, [this] { return openStop || !openQueue.empty(); });
        if (openStop)
            return;
        SoundI* sound = openQueue.front();
        openQueue.pop_front();
        opening = sound;
        lock.unlock();
        FMOD_RESULT result = FMOD_OK;
        if (IsFileStream(sound->mode))
            result = OpenStream(*sound, sound->name.c_str(), sound->hasOpenInfo ? &sound->openInfo : nullptr);
        else if (sound->encoded.empty())
        {
            result = LoadBytes(sound->name.c_str(), sound->mode, sound->hasOpenInfo ? &sound->openInfo : nullptr, sound->encoded);
            if (result == FMOD_OK && sound->encoded.empty())
                result = FMOD_ERR_FILE_EOF;
        }
        if (result == FMOD_OK && !IsFileStream(sound->mode))
            result = Finish(*sound);
        lock.lock();
        sound->openState.store(result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR, std::memory_order_release);
        opening = nullptr;
        openDone.notify_all();
    }
}

// Takes a sound out of the queue, or waits while the worker decodes it.
void SystemI::WaitOpen(SoundI* sound)
{
    std::unique_lock<std::mutex> lock(openMutex);
    openQueue.erase(std::remove(openQueue.begin(), openQueue.end(), sound), openQueue.end());
    openDone.wait(lock, [&] { return opening != sound; });
}
} // namespace FMOD
