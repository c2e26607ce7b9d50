/*
 * Builds audio files in memory, byte by byte or through the LAME and Vorbis encoders, and returns
 * each as a byte vector. PCM input is interleaved float, one sample per channel in each frame,
 * with full scale at -1 to 1. The container writers append fields front to back through the small
 * Put helpers, so every size and offset is worked out before the data it describes. The two
 * encoders return an empty vector when the library refuses the settings. The functions share no
 * state.
 */
#include "External/FMOD/Fixtures/AudioFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

namespace
{
// Low byte first: 0x1234 in 2 bytes becomes 34 12. Higher bytes are dropped, which lets a negative
// sample cast to uint32_t be stored at any width up to 4.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void PutBe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

// Full scale is asymmetric, so the result is clamped again after scaling. With 16 bits, 0.5 gives
// 16384, -1.0 gives -32768, and 1.0 scales to 32768 and is held at 32767.
int32_t Quantise(float value, int bits)
{
    const double scale = std::ldexp(1.0, bits - 1);
    const double scaled = std::round(double(std::clamp(value, -1.0f, 1.0f)) * scale);
    return int32_t(std::clamp(scaled, -scale, scale - 1.0));
}

// The 80-bit extended form of an integer rate.
void PutExtended(std::vector<uint8_t>& out, int rate)
{
    int exponent = 0;
    uint64_t mantissa = uint64_t(rate);
    while (!(mantissa & (1ull << 63)))
    {
        mantissa <<= 1;
        ++exponent;
    }
    // The format keeps the leading 1 explicitly and biases the exponent by 16383. For 44100
    // (0xAC44) the loop shifts 48 times, giving exponent 16383 + 15 = 16398 and a mantissa
    // starting AC 44.
    PutBe(out, uint32_t(16383 + 63 - exponent), 2);
    PutBe(out, uint32_t(mantissa >> 32), 4);
    PutBe(out, uint32_t(mantissa), 4);
}
} // namespace

// Every channel gets the same value. The phase comes from the frame index rather than a running
// sum, so rounding errors do not build up over long signals.
std::vector<float> MakeSine(uint32_t frames, int channels, int rate, double frequency, double amplitude)
{
    std::vector<float> out(size_t(frames) * size_t(channels));
    for (uint32_t i = 0; i < frames; ++i)
    {
        const float value = float(amplitude * std::sin(2.0 * M_PI * frequency * double(i) / double(rate)));
        for (int c = 0; c < channels; ++c)
            out[size_t(i) * size_t(channels) + size_t(c)] = value;
    }
    return out;
}

// Float output always writes 4 bytes per sample, so kAudioFixtureFloat needs bits to be 32 for the
// sizes in the headers to match.
std::vector<uint8_t> WriteWAVFile(const std::vector<float>& samples, int channels, int rate, int bits, AudioFixtureSampleKind kind)
{
    const int width = bits / 8;
    const uint32_t dataBytes = uint32_t(samples.size()) * uint32_t(width);
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for the form type, 24 for the fmt chunk and 8
    // for the data header make 36. Chunks are padded to even length, and the pad byte counts here
    // but not in the data size. Three 8-bit mono samples give a RIFF size of 40, a data size of 3
    // and a 48-byte file.
    PutLe(out, 36 + dataBytes + (dataBytes & 1), 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLe(out, 16, 4);
    PutLe(out, kind == kAudioFixtureFloat ? 3 : 1, 2);
    PutLe(out, uint32_t(channels), 2);
    PutLe(out, uint32_t(rate), 4);
    PutLe(out, uint32_t(rate * channels * width), 4);
    PutLe(out, uint32_t(channels * width), 2);
    PutLe(out, uint32_t(bits), 2);
    PutTag(out, "data");
    PutLe(out, dataBytes, 4);
    for (float value : samples)
    {
        if (kind == kAudioFixtureFloat)
        {
            uint32_t raw;
            std::memcpy(&raw, &value, 4);
            PutLe(out, raw, 4);
        }
        else if (bits == 8)
            out.push_back(uint8_t(Quantise(value, 8) + 128));
        else
            PutLe(out, uint32_t(Quantise(value, bits)), width);
    }
    if (dataBytes & 1)
        out.push_back(0);
    return out;
}

// Big-endian throughout, and 8-bit samples stay signed here. The sample count must be a multiple
// of channels, because COMM stores whole frames while the sound data holds every sample.
std::vector<uint8_t> WriteAIFFFile(const std::vector<float>& samples, int channels, int rate, int bits)
{
    const int width = bits / 8;
    const uint32_t frames = uint32_t(samples.size() / size_t(channels));
    const uint32_t soundBytes = uint32_t(samples.size()) * uint32_t(width);
    std::vector<uint8_t> out;
    PutTag(out, "FORM");
    // Form type 4, COMM chunk 8 + 18, then 16 for the SSND header with its offset and block size
    // fields, both zero below.
    PutBe(out, 4 + 26 + 16 + soundBytes, 4);
    PutTag(out, "AIFF");
    PutTag(out, "COMM");
    PutBe(out, 18, 4);
    PutBe(out, uint32_t(channels), 2);
    PutBe(out, frames, 4);
    PutBe(out, uint32_t(bits), 2);
    PutExtended(out, rate);
    PutTag(out, "SSND");
    PutBe(out, 8 + soundBytes, 4);
    PutBe(out, 0, 4);
    PutBe(out, 0, 4);
    for (float value : samples)
        PutBe(out, uint32_t(Quantise(value, bits)), width);
    return out;
}

std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& samples, int channels, int rate, float quality, int serial)
{
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0)
    {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    auto emit = [&](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    // Flushing forces the three header packets out now, so that audio data starts on a fresh page
    // as Ogg Vorbis requires.
    while (ogg_stream_flush(&os, &page) != 0)
        emit(page);
    const size_t frames = samples.size() / size_t(channels);
    size_t at = 0;
    bool finished = false;
    while (!finished)
    {
        // Feeds at most 4096 frames a pass. 10000 frames go in as 4096, 4096 and 1808, then a pass
        // with count 0 tells the encoder that the input has ended, which makes it mark the last
        // packet.
        const size_t count = std::min<size_t>(4096, frames - at);
        if (count == 0)
            vorbis_analysis_wrote(&vd, 0);
        else
        {
            float** buffer = vorbis_analysis_buffer(&vd, int(count));
            for (size_t i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(at + i) * size_t(channels) + size_t(c)];
            vorbis_analysis_wrote(&vd, int(count));
            at += count;
        }
        // One write can complete several blocks or none, so each stage is drained before more
        // input goes in: blocks, then packets, then full pages.
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1)
            {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0)
                {
                    emit(page);
                    if (ogg_page_eos(&page))
                        finished = true;
                }
            }
        }
        // The end has been signalled once, so the loop must stop here even if no end-of-stream
        // page was seen.
        if (count == 0)
            finished = true;
    }
    while (ogg_stream_flush(&os, &page) != 0)
        emit(page);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    // The info goes last because the encoder state set up from it refers to it.
    vorbis_info_clear(&vi);
    return out;
}

std::vector<uint8_t> EncodeMP3(const std::vector<float>& samples, int channels, int rate, bool infoFrame)
{
    std::vector<uint8_t> out;
    lame_global_flags* lame = lame_init();
    if (lame == nullptr)
        return out;
    lame_set_num_channels(lame, channels);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, 320);
    lame_set_scale(lame, 1.0f);
    lame_set_quality(lame, 2);
    lame_set_bWriteVbrTag(lame, infoFrame ? 1 : 0);
    if (lame_init_params(lame) < 0)
    {
        lame_close(lame);
        return out;
    }
    const size_t frames = samples.size() / size_t(channels);
    std::vector<float> left(frames), right(frames);
    for (size_t i = 0; i < frames; ++i)
    {
        left[i] = samples[i * size_t(channels)];
        // For mono, channels - 1 is 0, so both sides read the same sample.
        right[i] = samples[i * size_t(channels) + size_t(channels - 1)];
    }
    // LAME's worst case is 1.25 bytes per frame plus 7200; the rest is headroom. The block is
    // reused for the flush and the info frame, so its contents are copied out after each call.
    std::vector<uint8_t> block(frames * 5 / 4 + 7200 + 16384);
    const int written = lame_encode_buffer_ieee_float(lame, left.data(), right.data(), int(frames), block.data(), int(block.size()));
    if (written > 0)
        out.insert(out.end(), block.data(), block.data() + written);
    const int flushed = lame_encode_flush(lame, block.data(), int(block.size()));
    if (flushed > 0)
        out.insert(out.end(), block.data(), block.data() + flushed);
    if (infoFrame)
    {
        // The encoder left room for it as the first frame.
        const size_t tag = lame_get_lametag_frame(lame, block.data(), block.size());
        if (tag > 0 && tag <= out.size())
            std::copy(block.data(), block.data() + tag, out.begin());
    }
    lame_close(lame);
    return out;
}

std::vector<uint8_t> WriteSoundBankFile(const std::vector<std::pair<SoundBankCodec, std::vector<uint8_t>>>& subsounds)
{
    std::vector<uint8_t> out;
    PutLe(out, kSoundBankMagic, 4);
    PutLe(out, uint32_t(subsounds.size()), 4);
    // Offsets count from the start of the file, and the first subsound begins right after the
    // entry table. If it holds 100 bytes, the second entry's offset is 100 higher. The data loop
    // must keep the same order as the table.
    uint32_t offset = uint32_t(kSoundBankHeaderSize + subsounds.size() * kSoundBankEntrySize);
    for (const auto& [codec, bytes] : subsounds)
    {
        PutLe(out, offset, 4);
        PutLe(out, uint32_t(bytes.size()), 4);
        PutLe(out, codec, 4);
        offset += uint32_t(bytes.size());
    }
    for (const auto& entry : subsounds)
        out.insert(out.end(), entry.second.begin(), entry.second.end());
    return out;
}

// Writes a four-channel module with one pattern and one looping sample. The parts before the
// pattern take 20 + 31 x 30 + 2 + 128 + 4 = 1084 bytes and the pattern 1024, so sample data starts
// at byte 2108. The row count is held to 1 to 64.
std::vector<uint8_t> WriteTrackerModule(int rows)
{
    rows = std::clamp(rows, 1, 64);
    const int cycles = 8;
    const int sampleBytes = kTrackerSampleCycle * cycles;
    std::vector<uint8_t> out(20, 0);
    const char title[] = "velka tone";
    std::memcpy(out.data(), title, sizeof(title) - 1);
    for (int i = 0; i < 31; ++i)
    {
        std::vector<uint8_t> header(30, 0);
        if (i == 0)
        {
            header[22] = uint8_t((sampleBytes / 2) >> 8); // length in words
            header[23] = uint8_t(sampleBytes / 2);
            header[25] = 64;                              // volume; finetune 0
            header[28] = uint8_t((sampleBytes / 2) >> 8); // loop from 0 over the whole sample
            header[29] = uint8_t(sampleBytes / 2);
        }
        else
            header[29] = 1; // an empty sample's loop length is one word
        out.insert(out.end(), header.begin(), header.end());
    }
    out.push_back(1);                // song length
    out.push_back(127);              // restart position
    out.resize(out.size() + 128, 0); // order table: pattern 0
    PutTag(out, "M.K.");
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    // Cells are stored row by row, 4 bytes per channel: row 2, channel 1 is at (2 x 4 + 1) x 4 =
    // 36.
    auto note = [&](int row, int channel) { return pattern.data() + (size_t(row) * 4 + size_t(channel)) * 4; };
    uint8_t* first = note(0, 0);
    first[0] = uint8_t(kTrackerPeriod >> 8); // sample 1: high nibble 0
    first[1] = uint8_t(kTrackerPeriod);
    first[2] = 0x10; // sample 1's low nibble, no effect
    // The break sits in channel 1 so that with a single row it does not overwrite the note in
    // channel 0. A full 64-row pattern ends by itself.
    if (rows < 64)
        note(rows - 1, 1)[2] = 0x0D; // pattern break after the last row
    out.insert(out.end(), pattern.begin(), pattern.end());
    // Signed 8-bit data with a peak of 100. It holds whole cycles, so the loop joins without a
    // jump.
    for (int i = 0; i < sampleBytes; ++i)
        out.push_back(uint8_t(int8_t(std::lround(100.0 * std::sin(2.0 * M_PI * double(i) / kTrackerSampleCycle)))));
    return out;
}
