/*
 * Synthesizes a short mono tune, encodes it once as Ogg Vorbis and stores it as a clip asset plus
 * a resource file. The clip's stored size and the written file both come from DemoTuneOgg, so they
 * agree whichever is made first.
 */
#include "Platform/Windows/Fixtures/DemoTune.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Audio/AudioClipRules.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

std::vector<float> SynthesizeDemoTune()
{
    using namespace DemoTune;
    std::vector<float> samples(kFrames, 0.0f);
    const double pi = std::acos(-1.0);
    for (const Note& note : kNotes)
    {
        const uint32_t first = uint32_t(std::lround(note.start * kRate));
        const uint32_t count = uint32_t(std::lround(note.length * kRate));
        // 0.02 s at 44100 Hz is 882 frames. The gain is 0 at a note's first and last frame, 0.5 at
        // frame 441 and 1 from frame 882 until the fade out.
        const double fadeFrames = kFade * kRate;
        // A note that runs past the end is cut at kFrames (88200). The last one starts at 70560
        // and has 15876 frames, so it ends at 86436 and fits.
        for (uint32_t i = 0; i < count && first + i < kFrames; ++i)
        {
            const double edge = std::min(double(i), double(count - 1 - i));
            const double gain = edge < fadeFrames ? 0.5 - 0.5 * std::cos(pi * edge / fadeFrames) : 1.0;
            samples[first + i] += float(kAmplitude * gain * std::sin(2.0 * pi * note.frequency * double(i) / kRate));
        }
    }
    return samples;
}

const std::vector<uint8_t>& DemoTuneOgg()
{
    static const std::vector<uint8_t> bytes = EncodeOggVorbis(SynthesizeDemoTune(), DemoTune::kChannels, DemoTune::kRate);
    return bytes;
}

SampleClip::Format DemoTuneClipFormat()
{
    SampleClip::Format format;
    format.loadType = kDecompressOnLoad;
    format.channels = DemoTune::kChannels;
    format.frequency = DemoTune::kRate;
    format.bitsPerSample = 16;
    format.length = float(DemoTune::kLength);
    format.preloadAudioData = true;
    format.resource.m_Source = DemoTune::kResourceFile;
    format.resource.m_Offset = 0;
    format.resource.m_Size = DemoTuneOgg().size();
    format.compressionFormat = 1; // Vorbis
    return format;
}

bool WriteDemoTuneResource(const std::string& dataFolder)
{
    const std::vector<uint8_t>& bytes = DemoTuneOgg();
    // The folder must already exist, since the stream creates just the file. When the open fails,
    // the write does nothing and the result is false.
    std::ofstream out(dataFolder + "/" + DemoTune::kResourceFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

void AddDemoTuneClip(SerializedFileDescription& description, int64_t localID)
{
    AudioClip* clip = ProduceObjectToWrite<AudioClip>(CLASS_ID(AudioClip));
    clip->SetName(DemoTune::kClipName);
    clip->SetFormat(DemoTuneClipFormat());
    AddObjectToDescription(description, *clip, localID);
    DeleteObjectUnlocked(clip);
}
