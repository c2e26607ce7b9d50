#include "External/FMOD/SoundDecoders.h"

#include <cmath>
#include <cstring>
#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

namespace
{
// Decoded data of the compressed codecs may not outgrow this many frames
// (an hour at 48 kHz): a damaged length field cannot make us allocate more.
const uint64_t kMaxDecodedFrames = 3600ull * 48000ull;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

bool HasTag(const uint8_t* data, size_t size, size_t at, const char* tag)
{
    const size_t n = std::strlen(tag);
    return size >= at + n && std::memcmp(data + at, tag, n) == 0;
}

FMOD_SOUND_FORMAT PcmFormatOfBits(int bits, bool isFloat)
{
    if (isFloat)
        return bits == 32 ? FMOD_SOUND_FORMAT_PCMFLOAT : FMOD_SOUND_FORMAT_NONE;
    switch (bits)
    {
    case 8: return FMOD_SOUND_FORMAT_PCM8;
    case 16: return FMOD_SOUND_FORMAT_PCM16;
    case 24: return FMOD_SOUND_FORMAT_PCM24;
    case 32: return FMOD_SOUND_FORMAT_PCM32;
    default: return FMOD_SOUND_FORMAT_NONE;
    }
}

// An 80-bit IEEE extended value (AIFF's sample rate) as an integer rate; 0 when out of range.
int ExtendedToRate(const uint8_t* p)
{
    const int exponent = ((p[0] & 0x7F) << 8 | p[1]) - 16383;
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | p[2 + i];
    if ((p[0] & 0x80) || exponent < 0 || exponent > 30)
        return 0;
    return int(mantissa >> (63 - exponent));
}

FMOD_RESULT FinishPcm(DecodedSound& out, FMOD_SOUND_TYPE type, int channels, int bits, bool isFloat, int rate, const uint8_t* samples,
                      size_t bytes, bool bigEndian)
{
    const FMOD_SOUND_FORMAT format = PcmFormatOfBits(bits, isFloat);
    if (format == FMOD_SOUND_FORMAT_NONE || channels < 1 || channels > 8 || rate < 1000 || rate > 192000)
        return FMOD_ERR_FORMAT;
    const size_t frameBytes = size_t(channels) * size_t(bits / 8);
    out.type = type;
    out.format = format;
    out.channels = channels;
    out.bits = bits;
    out.rate = rate;
    out.frames = uint32_t(bytes / frameBytes);
    out.bytes.assign(samples, samples + size_t(out.frames) * frameBytes);
    const int width = bits / 8;
    if (bigEndian && width > 1)
    {
        for (size_t i = 0; i + width <= out.bytes.size(); i += width)
            for (int a = 0, b = width - 1; a < b; ++a, --b)
                std::swap(out.bytes[i + a], out.bytes[i + b]);
    }
    if (type == FMOD_SOUND_TYPE_AIFF && bits == 8)
    {
        // AIFF's 8-bit samples are signed; the layer's 8-bit format is WAV's unsigned one.
        for (uint8_t& value : out.bytes)
            value = uint8_t(value ^ 0x80);
    }
    return FMOD_OK;
}

struct MemoryFile
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

size_t MemoryRead(void* ptr, size_t size, size_t count, void* source)
{
    MemoryFile& file = *static_cast<MemoryFile*>(source);
    if (size == 0)
        return 0;
    const size_t items = std::min(count, (file.size - file.position) / size);
    std::memcpy(ptr, file.data + file.position, items * size);
    file.position += items * size;
    return items;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence)
{
    MemoryFile& file = *static_cast<MemoryFile*>(source);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(file.position) : int64_t(file.size);
    const int64_t target = base + offset;
    if (target < 0 || target > int64_t(file.size))
        return -1;
    file.position = size_t(target);
    return 0;
}

long MemoryTell(void* source) { return long(static_cast<MemoryFile*>(source)->position); }
} // namespace

int BytesPerSample(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return 1;
    case FMOD_SOUND_FORMAT_PCM16: return 2;
    case FMOD_SOUND_FORMAT_PCM24: return 3;
    case FMOD_SOUND_FORMAT_PCM32:
    case FMOD_SOUND_FORMAT_PCMFLOAT: return 4;
    default: return 0;
    }
}

float SampleAsFloat(const DecodedSound& sound, size_t index)
{
    const uint8_t* p = sound.bytes.data() + index * size_t(BytesPerSample(sound.format));
    switch (sound.format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return (float(p[0]) - 128.0f) / 128.0f;
    case FMOD_SOUND_FORMAT_PCM16: return float(int16_t(Le16(p))) / 32768.0f;
    case FMOD_SOUND_FORMAT_PCM24:
        return float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) / 8388608.0f;
    case FMOD_SOUND_FORMAT_PCM32: return float(double(int32_t(Le32(p))) / 2147483648.0);
    case FMOD_SOUND_FORMAT_PCMFLOAT:
    {
        float value;
        std::memcpy(&value, p, 4);
        return value;
    }
    default: return 0.0f;
    }
}

bool IsSoundBank(const uint8_t* data, size_t size) { return size >= 4 && Le32(data) == kSoundBankMagic; }

FMOD_SOUND_TYPE DetectSoundType(const uint8_t* data, size_t size)
{
    if (IsSoundBank(data, size))
        return FMOD_SOUND_TYPE_FSB;
    if (HasTag(data, size, 0, "RIFF") && HasTag(data, size, 8, "WAVE"))
        return FMOD_SOUND_TYPE_WAV;
    if (HasTag(data, size, 0, "FORM") && (HasTag(data, size, 8, "AIFF") || HasTag(data, size, 8, "AIFC")))
        return FMOD_SOUND_TYPE_AIFF;
    if (HasTag(data, size, 0, "OggS"))
        return FMOD_SOUND_TYPE_OGGVORBIS;
    if (HasTag(data, size, 0, "IMPM"))
        return FMOD_SOUND_TYPE_IT;
    if (HasTag(data, size, 0, "Extended Module:"))
        return FMOD_SOUND_TYPE_XM;
    if (HasTag(data, size, 44, "SCRM"))
        return FMOD_SOUND_TYPE_S3M;
    for (const char* tag : {"M.K.", "M!K!", "FLT4", "4CHN", "6CHN", "8CHN"})
        if (HasTag(data, size, 1080, tag))
            return FMOD_SOUND_TYPE_MOD;
    if (HasTag(data, size, 0, "ID3") || (size >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0 && (data[1] & 0x06) != 0))
        return FMOD_SOUND_TYPE_MPEG;
    return FMOD_SOUND_TYPE_UNKNOWN;
}

FMOD_RESULT ReadSoundBank(const uint8_t* data, size_t size, std::vector<SoundBankEntry>& entries)
{
    entries.clear();
    if (!IsSoundBank(data, size))
        return FMOD_ERR_FORMAT;
    if (size < kSoundBankHeaderSize)
        return FMOD_ERR_FILE_BAD;
    const uint32_t count = Le32(data + 4);
    if (count == 0 || count > (size - kSoundBankHeaderSize) / kSoundBankEntrySize)
        return FMOD_ERR_FILE_BAD;
    const size_t tableEnd = kSoundBankHeaderSize + size_t(count) * kSoundBankEntrySize;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* e = data + kSoundBankHeaderSize + size_t(i) * kSoundBankEntrySize;
        SoundBankEntry entry{Le32(e), Le32(e + 4), SoundBankCodec(Le32(e + 8))};
        if (entry.offset < tableEnd || entry.offset > size || entry.size == 0 || entry.size > size - entry.offset)
            return FMOD_ERR_FILE_BAD;
        if (entry.codec < kSoundBankCodecWAV || entry.codec > kSoundBankCodecTracker)
            return FMOD_ERR_FORMAT;
        entries.push_back(entry);
    }
    return FMOD_OK;
}

FMOD_RESULT ReadWAV(const uint8_t* data, size_t size, DecodedSound& out)
{
    if (!HasTag(data, size, 0, "RIFF") || !HasTag(data, size, 8, "WAVE"))
        return FMOD_ERR_FORMAT;
    const uint8_t* fmt = nullptr;
    size_t fmtSize = 0;
    size_t at = 12;
    while (at + 8 <= size)
    {
        const uint32_t chunkSize = Le32(data + at + 4);
        if (chunkSize > size - at - 8)
            return FMOD_ERR_FILE_BAD;
        const uint8_t* body = data + at + 8;
        if (std::memcmp(data + at, "fmt ", 4) == 0)
        {
            fmt = body;
            fmtSize = chunkSize;
        }
        else if (std::memcmp(data + at, "data", 4) == 0)
        {
            if (fmt == nullptr || fmtSize < 16)
                return FMOD_ERR_FILE_BAD;
            uint16_t tag = Le16(fmt);
            if (tag == 0xFFFE && fmtSize >= 26)
                tag = Le16(fmt + 24); // the extensible form's sub-format
            if (tag != 1 && tag != 3)
                return FMOD_ERR_FORMAT;
            return FinishPcm(out, FMOD_SOUND_TYPE_WAV, Le16(fmt + 2), Le16(fmt + 14), tag == 3, int(Le32(fmt + 4)), body, chunkSize, false);
        }
        at += 8 + size_t(chunkSize) + (chunkSize & 1);
    }
    return FMOD_ERR_FILE_BAD;
}

FMOD_RESULT ReadAIFF(const uint8_t* data, size_t size, DecodedSound& out)
{
    if (!HasTag(data, size, 0, "FORM") || !(HasTag(data, size, 8, "AIFF") || HasTag(data, size, 8, "AIFC")))
        return FMOD_ERR_FORMAT;
    const bool compressed = HasTag(data, size, 8, "AIFC");
    const uint8_t* comm = nullptr;
    const uint8_t* sound = nullptr;
    size_t soundSize = 0;
    size_t at = 12;
    while (at + 8 <= size)
    {
        const uint32_t chunkSize = Be32(data + at + 4);
        if (chunkSize > size - at - 8)
            return FMOD_ERR_FILE_BAD;
        if (std::memcmp(data + at, "COMM", 4) == 0 && chunkSize >= (compressed ? 22u : 18u))
            comm = data + at + 8;
        else if (std::memcmp(data + at, "SSND", 4) == 0 && chunkSize >= 8)
        {
            const uint32_t offset = Be32(data + at + 8);
            if (offset > chunkSize - 8)
                return FMOD_ERR_FILE_BAD;
            sound = data + at + 16 + offset;
            soundSize = chunkSize - 8 - offset;
        }
        at += 8 + size_t(chunkSize) + (chunkSize & 1);
    }
    if (comm == nullptr || sound == nullptr)
        return FMOD_ERR_FILE_BAD;
    const int channels = Be16(comm);
    const uint32_t frames = Be32(comm + 2);
    const int bits = Be16(comm + 6);
    const int rate = ExtendedToRate(comm + 8);
    bool isFloat = false;
    bool bigEndian = true;
    if (compressed)
    {
        if (std::memcmp(comm + 18, "sowt", 4) == 0)
            bigEndian = false;
        else if (std::memcmp(comm + 18, "fl32", 4) == 0 || std::memcmp(comm + 18, "FL32", 4) == 0)
            isFloat = true;
        else if (std::memcmp(comm + 18, "NONE", 4) != 0)
            return FMOD_ERR_FORMAT;
    }
    const size_t frameBytes = size_t(channels) * size_t((bits + 7) / 8);
    if (frameBytes == 0 || uint64_t(frames) * frameBytes > soundSize)
        return FMOD_ERR_FILE_BAD;
    return FinishPcm(out, FMOD_SOUND_TYPE_AIFF, channels, bits, isFloat, rate, sound, size_t(frames) * frameBytes, bigEndian);
}

FMOD_RESULT DecodeVorbis(const uint8_t* data, size_t size, DecodedSound& out)
{
    if (DetectSoundType(data, size) != FMOD_SOUND_TYPE_OGGVORBIS)
        return FMOD_ERR_FORMAT;
    MemoryFile file{data, size, 0};
    OggVorbis_File vf;
    const ov_callbacks callbacks = {MemoryRead, MemorySeek, nullptr, MemoryTell};
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0)
        return FMOD_ERR_FILE_BAD;
    const vorbis_info* info = ov_info(&vf, -1);
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 8 || total < 0 || uint64_t(total) > kMaxDecodedFrames)
    {
        ov_clear(&vf);
        return FMOD_ERR_FILE_BAD;
    }
    out.type = FMOD_SOUND_TYPE_OGGVORBIS;
    out.format = FMOD_SOUND_FORMAT_PCM16;
    out.channels = info->channels;
    out.bits = 16;
    out.rate = int(info->rate);
    const size_t frameBytes = size_t(out.channels) * 2;
    out.bytes.resize(size_t(total) * frameBytes);
    size_t filled = 0;
    int section = 0;
    while (filled < out.bytes.size())
    {
        const long got = ov_read(&vf, reinterpret_cast<char*>(out.bytes.data() + filled),
                                 int(std::min<size_t>(out.bytes.size() - filled, 65536)), 0, 2, 1, &section);
        if (got == OV_HOLE)
            continue;
        if (got <= 0)
            break;
        filled += size_t(got);
    }
    ov_clear(&vf);
    out.frames = uint32_t(filled / frameBytes);
    out.bytes.resize(size_t(out.frames) * frameBytes);
    return out.frames > 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT DecodeMPEG(const uint8_t* data, size_t size, DecodedSound& out)
{
    if (DetectSoundType(data, size) != FMOD_SOUND_TYPE_MPEG)
        return FMOD_ERR_FORMAT;
    int error = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    if (mh == nullptr)
        return FMOD_ERR_MEMORY;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    FMOD_RESULT result = FMOD_ERR_FILE_BAD;
    if (mpg123_open_feed(mh) == MPG123_OK && mpg123_feed(mh, data, size) == MPG123_OK)
    {
        std::vector<uint8_t> block(65536);
        for (;;)
        {
            size_t done = 0;
            const int rc = mpg123_read(mh, block.data(), block.size(), &done);
            if (rc == MPG123_NEW_FORMAT)
            {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(mh, &rate, &channels, &encoding);
                if (out.channels != 0 && out.channels != channels)
                    break;
                out.rate = int(rate);
                out.channels = channels;
            }
            if (done > 0 && out.channels > 0)
            {
                if ((out.bytes.size() + done) / (size_t(out.channels) * 2) > kMaxDecodedFrames)
                    break;
                out.bytes.insert(out.bytes.end(), block.data(), block.data() + done);
            }
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
                break;
        }
        if (out.channels > 0 && !out.bytes.empty())
        {
            out.type = FMOD_SOUND_TYPE_MPEG;
            out.format = FMOD_SOUND_FORMAT_PCM16;
            out.bits = 16;
            out.frames = uint32_t(out.bytes.size() / (size_t(out.channels) * 2));
            out.bytes.resize(size_t(out.frames) * size_t(out.channels) * 2);
            result = FMOD_OK;
        }
    }
    mpg123_delete(mh);
    return result;
}

FMOD_RESULT DecodeTracker(const uint8_t* data, size_t size, DecodedSound& out)
{
    const FMOD_SOUND_TYPE type = DetectSoundType(data, size);
    if (type != FMOD_SOUND_TYPE_IT && type != FMOD_SOUND_TYPE_XM && type != FMOD_SOUND_TYPE_S3M && type != FMOD_SOUND_TYPE_MOD)
        return FMOD_ERR_FORMAT;
    int error = 0;
    openmpt_module* module =
        openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent, nullptr, nullptr, nullptr, &error, nullptr, nullptr);
    if (module == nullptr)
        return FMOD_ERR_FILE_BAD;
    const int rate = 44100;
    const double seconds = openmpt_module_get_duration_seconds(module);
    const uint64_t limit = std::min<uint64_t>(kMaxDecodedFrames, uint64_t(std::max(0.0, seconds) * rate) + rate);
    out.type = type;
    out.format = FMOD_SOUND_FORMAT_PCM16;
    out.channels = 2;
    out.bits = 16;
    out.rate = rate;
    std::vector<int16_t> block(2 * 4096);
    uint64_t frames = 0;
    while (frames < limit)
    {
        const size_t got =
            openmpt_module_read_interleaved_stereo(module, rate, size_t(std::min<uint64_t>(4096, limit - frames)), block.data());
        if (got == 0)
            break;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block.data());
        out.bytes.insert(out.bytes.end(), bytes, bytes + got * 4);
        frames += got;
    }
    openmpt_module_destroy(module);
    out.frames = uint32_t(frames);
    return frames > 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT DecodeSoundFile(const uint8_t* data, size_t size, DecodedSound& out)
{
    out = DecodedSound();
    switch (DetectSoundType(data, size))
    {
    case FMOD_SOUND_TYPE_WAV: return ReadWAV(data, size, out);
    case FMOD_SOUND_TYPE_AIFF: return ReadAIFF(data, size, out);
    case FMOD_SOUND_TYPE_OGGVORBIS: return DecodeVorbis(data, size, out);
    case FMOD_SOUND_TYPE_MPEG: return DecodeMPEG(data, size, out);
    case FMOD_SOUND_TYPE_IT:
    case FMOD_SOUND_TYPE_XM:
    case FMOD_SOUND_TYPE_S3M:
    case FMOD_SOUND_TYPE_MOD: return DecodeTracker(data, size, out);
    default: return FMOD_ERR_FORMAT;
    }
}
