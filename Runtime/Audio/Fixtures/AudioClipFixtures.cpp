/*
 * Builds encoded sine payloads in memory, packs them into one resource file and fills clip formats
 * that point into it. Payload bytes go to Add, which returns the range that MakeAudioClipFormat
 * stores in the clip. They reach the disk only through Write, so that call has to come before a
 * clip reads them. The folder scope swaps a single files hook, which answers from a string kept at
 * file scope.
 */
#include "Runtime/Audio/Fixtures/AudioClipFixtures.h"

#include <fstream>

#include "External/FMOD/Fixtures/AudioFixtures.h"

namespace
{
const int kFixtureRate = 44100;
// FixtureDataFolder takes no arguments, so it can only find the folder through state at file
// scope. One string serves every scope object.
std::string s_DataFolder;
VelkaStr FixtureDataFolder() { return VelkaStr(s_DataFolder.c_str()); }
} // namespace

AudioClipPayloadInfo MakeAudioClipPayload(AudioClipPayload payload, uint32_t frames, int channels)
{
    AudioClipPayloadInfo info;
    info.channels = channels;
    info.frequency = kFixtureRate;
    // In seconds: the default 22050 frames at 44100 Hz give 0.5.
    info.length = float(frames) / float(kFixtureRate);
    const std::vector<float> sine = MakeSine(frames, channels, kFixtureRate, 440.0, 0.5);
    switch (payload)
    {
    case kAudioClipPayloadWAV8: info.bytes = WriteWAVFile(sine, channels, kFixtureRate, 8), info.bitsPerSample = 8; break;
    case kAudioClipPayloadWAV16: info.bytes = WriteWAVFile(sine, channels, kFixtureRate, 16), info.bitsPerSample = 16; break;
    case kAudioClipPayloadWAV24: info.bytes = WriteWAVFile(sine, channels, kFixtureRate, 24), info.bitsPerSample = 24; break;
    case kAudioClipPayloadWAV32: info.bytes = WriteWAVFile(sine, channels, kFixtureRate, 32), info.bitsPerSample = 32; break;
    case kAudioClipPayloadWAVFloat:
        info.bytes = WriteWAVFile(sine, channels, kFixtureRate, 32, kAudioFixtureFloat);
        info.bitsPerSample = 32;
        break;
    case kAudioClipPayloadAIFF: info.bytes = WriteAIFFFile(sine, channels, kFixtureRate, 16), info.bitsPerSample = 16; break;
    case kAudioClipPayloadOgg:
        info.bytes = EncodeOggVorbis(sine, channels, kFixtureRate);
        info.bitsPerSample = 16;
        info.compressionFormat = 1;
        break;
    case kAudioClipPayloadMP3:
        info.bytes = EncodeMP3(sine, channels, kFixtureRate);
        info.bitsPerSample = 16;
        info.compressionFormat = 2;
        break;
    // Shares its body with default, so kAudioClipPayloadCount or a value outside the enum also
    // yields a bank, not empty bytes.
    case kAudioClipPayloadBank:
    default:
    {
        info.bitsPerSample = 16;
        // All three subsounds have the same frame count, channels and rate, so the one length in
        // info holds for each. The pitches differ so that a decoded subsound can be told from its
        // neighbours.
        info.bytes = WriteSoundBankFile({
            {kSoundBankCodecWAV, WriteWAVFile(sine, channels, kFixtureRate, 16)},
            {kSoundBankCodecVorbis, EncodeOggVorbis(MakeSine(frames, channels, kFixtureRate, 880.0, 0.5), channels, kFixtureRate)},
            {kSoundBankCodecAIFF, WriteAIFFFile(MakeSine(frames, channels, kFixtureRate, 220.0, 0.5), channels, kFixtureRate, 16)},
        });
        break;
    }
    }
    return info;
}

StreamedResource AudioResourceFileWriter::Add(const std::vector<uint8_t>& bytes)
{
    // Payloads start 16-byte aligned, as resource files lay them out.
    while (m_Bytes.size() % 16 != 0)
        m_Bytes.push_back(0);
    StreamedResource resource;
    resource.m_Source = m_Path.c_str();
    // Read after the padding and before the insert. With 20 bytes held, padding brings the size to
    // 32 and the payload starts there.
    resource.m_Offset = m_Bytes.size();
    resource.m_Size = bytes.size();
    m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
    return resource;
}

bool AudioResourceFileWriter::Write() const
{
    std::ofstream out(m_Path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(m_Bytes.data()), std::streamsize(m_Bytes.size()));
    // A failed open leaves the stream in a failed state that write does not clear, so this test
    // reports it too.
    return bool(out);
}

SampleClip::Format MakeAudioClipFormat(const AudioClipPayloadInfo& info, const StreamedResource& resource, int loadType, bool preload,
                                       bool background, int subsound)
{
    SampleClip::Format format;
    format.loadType = loadType;
    format.channels = info.channels;
    format.frequency = info.frequency;
    format.bitsPerSample = info.bitsPerSample;
    format.length = info.length;
    format.subsoundIndex = subsound;
    format.preloadAudioData = preload;
    format.loadInBackground = background;
    format.resource = resource;
    format.compressionFormat = info.compressionFormat;
    return format;
}

AudioDataFolderScope::AudioDataFolderScope(const std::string& folder) : m_Saved(GetFilesHooks())
{
    s_DataFolder = folder;
    // Starts from the hooks in force, so only the data folder changes.
    FilesHooks hooks = m_Saved;
    hooks.dataFolder = &FixtureDataFolder;
    SetFilesHooks(hooks);
}

AudioDataFolderScope::~AudioDataFolderScope()
{
    // The hooks go back before the string is emptied, so no lookup through this scope's hook finds
    // an empty folder.
    SetFilesHooks(m_Saved);
    s_DataFolder.clear();
}
