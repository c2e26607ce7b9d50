// The demo's tune as the player decodes it: each note at its frequency and
// level where the note table puts it, silence between the notes, and the
// stored clip that names the tune's bytes in the data folder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "External/FMOD/SoundDecoders.h"
#include "Platform/Windows/Fixtures/DemoTune.h"
#include "Platform/Windows/Tests/WavAnalysisTestSupport.h"
#include "Runtime/Audio/AudioClipRules.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
std::vector<float> DecodeMono(const uint8_t* data, size_t size, DecodedSound* sound)
{
    EXPECT_EQ(DecodeVorbis(data, size, *sound), FMOD_OK);
    std::vector<float> mono(sound->frames);
    for (size_t i = 0; i < mono.size() && sound->channels == 1; ++i)
        mono[i] = SampleAsFloat(*sound, i);
    return mono;
}

std::vector<double> NoteFrequencies()
{
    std::vector<double> out;
    for (const DemoTune::Note& note : DemoTune::kNotes)
        out.push_back(note.frequency);
    return out;
}
} // namespace

TEST(DemoTune, EachDecodedNoteSoundsAtItsFrequencyAndLevelWithSilenceBetween)
{
    using namespace DemoTune;
    DecodedSound sound;
    const std::vector<float> mono = DecodeMono(DemoTuneOgg().data(), DemoTuneOgg().size(), &sound);
    ASSERT_EQ(sound.channels, kChannels);
    ASSERT_EQ(sound.rate, kRate);
    ASSERT_EQ(sound.frames, kFrames);
    const double steady = kAmplitude / std::sqrt(2.0);
    for (const Note& note : kNotes)
    {
        SCOPED_TRACE(note.frequency);
        // A tenth of a second in the note's middle, clear of its fades.
        const size_t from = size_t((note.start + note.length / 2.0 - 0.05) * kRate), count = kRate / 10;
        EXPECT_EQ(wavtest::DominantFrequency(mono, from, count, kRate, NoteFrequencies()), note.frequency);
        EXPECT_NEAR(wavtest::PeakFrequency(mono, from, count, kRate, 400.0, 1200.0, 0.5), note.frequency, 1.0);
        EXPECT_NEAR(wavtest::Rms(mono, from, count), steady, steady * 0.05);
        // The fade: the note's first millisecond is far below its middle.
        EXPECT_LT(wavtest::Rms(mono, size_t(note.start * kRate), kRate / 1000), steady * 0.1);
        // The gap after the note.
        const size_t gap = size_t((note.start + note.length + 0.01) * kRate);
        EXPECT_LT(wavtest::Rms(mono, gap, kRate / 100), steady * 0.01);
    }
    // Each note starts with one onset, as the audio test counts them after a
    // first difference (5 ms windows, a fourfold rise): the fades rise in
    // one go and the encoder's noise in the gaps stays below the floor.
    const size_t window = kRate / 200;
    const std::vector<size_t> onsets = wavtest::Onsets(wavtest::Differenced(mono), window, 4.0, 0.002);
    ASSERT_EQ(onsets.size(), std::size(kNotes));
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR(double(onsets[i]) / kRate, kNotes[i].start, 2.0 * window / kRate) << i;
}

TEST(DemoTune, TheStoredClipNamesTheTuneWrittenIntoTheDataFolder)
{
    StartObjectModel({&RegisterClass_SampleClip, &RegisterClass_AudioClip});
    SerializedFileDescription description;
    AddDemoTuneClip(description, 42);
    ASSERT_EQ(description.objects.size(), 1u);
    EXPECT_EQ(description.objects[0].localID, 42);
    EXPECT_EQ(description.objects[0].classID, CLASS_ID(AudioClip));
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
    ReadFromBytes(*clip, description.objects[0].data);
    EXPECT_STREQ(clip->GetName(), DemoTune::kClipName);
    EXPECT_EQ(clip->GetLoadType(), kDecompressOnLoad);
    EXPECT_EQ(clip->GetChannelCount(), DemoTune::kChannels);
    EXPECT_EQ(clip->GetFrequency(), DemoTune::kRate);
    EXPECT_FLOAT_EQ(clip->GetLengthSeconds(), float(DemoTune::kLength));
    EXPECT_EQ(clip->GetCompressionFormat(), 1);
    EXPECT_TRUE(clip->GetPreloadAudioData());
    const StreamedResource resource = clip->GetResource();
    DestroySingleObject(clip);
    ResetObjectModel();
    EXPECT_STREQ(resource.m_Source.c_str(), DemoTune::kResourceFile);

    TemporaryFolder folder{"velka-demotune"};
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(WriteDemoTuneResource(folder.Path().string()));
    const std::string file = ReadFileOrMissing(folder.PathOf(DemoTune::kResourceFile));
    ASSERT_GE(file.size(), resource.m_Offset + resource.m_Size);
    DecodedSound sound;
    const std::vector<float> mono =
        DecodeMono(reinterpret_cast<const uint8_t*>(file.data()) + resource.m_Offset, size_t(resource.m_Size), &sound);
    EXPECT_EQ(sound.frames, DemoTune::kFrames);
    const DemoTune::Note& last = DemoTune::kNotes[std::size(DemoTune::kNotes) - 1];
    EXPECT_EQ(wavtest::DominantFrequency(mono, size_t((last.start + 0.1) * DemoTune::kRate), DemoTune::kRate / 10, DemoTune::kRate,
                                         NoteFrequencies()),
              last.frequency);
    EXPECT_FALSE(WriteDemoTuneResource(folder.PathOf("missing/folder")));
}
