/*
 * Turns sound files into PCM in two ways: DecodeSoundFile decodes a whole file held in memory into
 * a DecodedSound, and OpenSoundStream gives a SoundStream that decodes piece by piece from a
 * SoundStreamSource. Both choose their decoder through DetectSoundType, which goes by signature
 * bytes. A source hides whether its bytes come from memory, stdio or user callbacks, and its Read
 * reports FMOD_ERR_NOTREADY for bytes that have not arrived; the streams pass that on so the
 * caller can try again. The decoder libraries reach a source through small read, seek and tell
 * callbacks that share its one position, so code that moves the position in between must put it
 * back. Sound banks are read as a table of entries, from memory or from a source.
 */
#include "External/FMOD/SoundDecoders.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include "External/Win32/RegularFile.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Decoded data of the compressed codecs may not outgrow this many frames
// (an hour at 48 kHz): a damaged length field cannot make us allocate more.
const uint64_t kMaxDecodedFrames = 3600ull * 48000ull;

// Put together byte by byte, so the pointer needs no alignment and the host's byte order does not
// matter. The casts come before the shifts because a byte of 0x80 or more shifted by 24 as a plain
// int would reach the sign bit.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// A range that runs past the end counts as no match, so callers can ask about far offsets (1080
// for a MOD) in a file of a few bytes. The tag's terminating zero is not compared.
bool HasTag(const uint8_t* data, size_t size, size_t at, const char* tag)
{
    const size_t n = std::strlen(tag);
    return size >= at + n && std::memcmp(data + at, tag, n) == 0;
}

// Float is accepted at 32 bits alone; a 64-bit float or a 12-bit integer gives NONE, which
// FinishPcm and OpenPcmStream turn into FMOD_ERR_FORMAT.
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
    // The top bit of the first byte is the sign; the other 15 bits hold the exponent with a bias
    // of 16383. For 44100 the stored exponent is 16398, so this gives 15.
    const int exponent = ((p[0] & 0x7F) << 8 | p[1]) - 16383;
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | p[2 + i];
    // Negative values and values below 1 are refused, and an exponent up to 30 keeps the result
    // within a positive int. It also keeps the shift below between 33 and 63.
    if ((p[0] & 0x80) || exponent < 0 || exponent > 30)
        return 0;
    // The mantissa has its leading one at bit 63, so the shift leaves the integer part and drops
    // the fraction. For 44100 the mantissa starts with 0xAC44 and the shift is 63 - 15 = 48, which
    // leaves 0xAC44 = 44100.
    return int(mantissa >> (63 - exponent));
}

// The common end of ReadWAV and ReadAIFF: checks the layout, copies the samples out of the file
// and brings them to little-endian order with unsigned 8-bit values. The caller must have checked
// that `bytes` bytes can be read at `samples`.
FMOD_RESULT FinishPcm(DecodedSound& out, FMOD_SOUND_TYPE type, int channels, int bits, bool isFloat, int rate, const uint8_t* samples,
                      size_t bytes, bool bigEndian)
{
    const FMOD_SOUND_FORMAT format = PcmFormatOfBits(bits, isFloat);
    // Must come before the division by frameBytes, which a channel count of 0 would make zero. It
    // also catches a 32-bit rate field that turned negative when it was cast to int.
    if (format == FMOD_SOUND_FORMAT_NONE || channels < 1 || channels > 8 || rate < 1000 || rate > 192000)
        return FMOD_ERR_FORMAT;
    const size_t frameBytes = size_t(channels) * size_t(bits / 8);
    out.type = type;
    out.format = format;
    out.channels = channels;
    out.bits = bits;
    out.rate = rate;
    // Rounded down, so a cut last frame is dropped: 10 bytes of 16-bit stereo give 2 frames and 8
    // copied bytes.
    out.frames = uint32_t(bytes / frameBytes);
    out.bytes.assign(samples, samples + size_t(out.frames) * frameBytes);
    const int width = bits / 8;
    if (bigEndian && width > 1)
    {
        // Reverses the bytes within each sample, not across the frame, so the channels stay in
        // their places. A 24-bit sample swaps its outer two bytes and keeps the middle one.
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

// The state behind the vorbisfile callbacks of DecodeVorbis. It does not own the bytes, and
// position stays between 0 and size because MemorySeek refuses targets outside that range;
// MemoryRead relies on this when it subtracts.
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
    // Whole items only, as fread does: with 10 bytes left and items of 4 bytes, 2 items are handed
    // out and the position moves by 8.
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
    // A target equal to the size is allowed, since vorbisfile seeks to the end to learn the
    // length. A refused seek leaves the position where it was.
    if (target < 0 || target > int64_t(file.size))
        return -1;
    file.position = size_t(target);
    return 0;
}

long MemoryTell(void* source) { return long(static_cast<MemoryFile*>(source)->position); }

// Vorbis orders its channels otherwise than WAV does (centre second); the
// layer's channels are in WAV's order, so kVorbisChannelOrder[n][d] is the
// Vorbis channel that becomes channel d of n + 1.
const int kVorbisChannelOrder[8][8] = {
    {0}, {0, 1}, {0, 2, 1}, {0, 1, 2, 3}, {0, 2, 1, 3, 4}, {0, 2, 1, 5, 3, 4}, {0, 2, 1, 6, 5, 3, 4}, {0, 2, 1, 7, 5, 6, 3, 4},
};

// Whether a link of a chain plays in the first link's layout: mono and
// stereo links convert to one another; another rate, or another count with
// more than two channels on either side, does not, and says why.
bool VorbisLinkFits(int channels, int rate, const vorbis_info& link, long index)
{
    // The rate is looked at first, so a link that differs in both is reported for its rate. Going
    // from 2 channels to 1 passes, from 2 to 6 is refused, and 6 to 6 passes because the counts
    // are equal. The index counts from 0 and is printed from 1.
    char message[200];
    if (link.rate != rate)
        std::snprintf(message, sizeof(message),
                      "The Ogg Vorbis chain changes its sample rate from %d Hz to %ld Hz at link %ld; only chains of one rate play.", rate,
                      link.rate, index + 1);
    else if (link.channels != channels && (link.channels > 2 || channels > 2))
        std::snprintf(message, sizeof(message),
                      "The Ogg Vorbis chain changes from %d to %d channels at link %ld; only mono and stereo links convert to one another.",
                      channels, link.channels, index + 1);
    else
        return true;
    ErrorString(message);
    return false;
}

// Every link of a file whose links are known (one that can seek). Read on
// from where it opened, vorbisfile skips a chain's second link; from a seek
// to the start it plays them all.
bool VorbisLinksFit(OggVorbis_File& vf)
{
    const vorbis_info* first = ov_info(&vf, 0);
    const long links = ov_streams(&vf);
    // Leaves the file at its first frame, which the reader built afterwards depends on. A chain
    // that cannot be rewound is refused without a message.
    if (links > 1 && ov_pcm_seek(&vf, 0) != 0)
        return false;
    for (long i = 1; i < links; ++i)
    {
        const vorbis_info* link = ov_info(&vf, int(i));
        if (link == nullptr || !VorbisLinkFits(first->channels, int(first->rate), *link, i))
            return false;
    }
    return true;
}

// A (possibly chained) Ogg Vorbis file read as 16-bit values in the first
// link's layout and the layer's channel order: a mono link fills both sides
// of a stereo layout, a stereo link is averaged into a mono one. vorbisfile
// hands out one link's frames at a time in that link's count, so what does
// not fit the caller's block waits for the next read.
class VorbisFrameReader
{
public:
    // Keeps a reference to the file, so the OggVorbis_File must stay open and in place for as long
    // as the reader is used. The channel count must lie between 1 and 8, because it indexes
    // kVorbisChannelOrder.
    VorbisFrameReader(OggVorbis_File& vf, int channels, int rate) : m_File(vf), m_Channels(channels), m_Rate(rate) {}

    // After a seek: nothing decoded before it is handed out.
    void Reset() { m_Waiting.clear(); }

    // Up to `frames` frames; 0 at the end, or vorbisfile's error (a link
    // that does not fit answers OV_EBADLINK).
    long Read(int16_t* out, uint32_t frames)
    {
        // New data is decoded only once the waiting frames are used up, so one call hands out
        // frames of one decode and may return fewer than asked; callers loop.
        if (m_Waiting.empty())
        {
            // At least 8 values, so that one whole frame of an eight-channel layout fits the block
            // even when a single frame is wanted; vorbisfile cannot return part of a frame. A
            // request for 3 mono frames may thus decode 8, hand out 3 and leave 5 waiting.
            const long got = Decode(std::max<uint32_t>(frames, 8));
            if (got <= 0)
                return got;
        }
        const size_t count = std::min<size_t>(frames, m_Waiting.size() / size_t(m_Channels));
        std::copy_n(m_Waiting.begin(), count * size_t(m_Channels), out);
        // For requests of 8 frames or more this empties the buffer, since Decode gives no more
        // than was asked; leftovers come from smaller requests.
        m_Waiting.erase(m_Waiting.begin(), m_Waiting.begin() + ptrdiff_t(count * size_t(m_Channels)));
        return long(count);
    }

private:
    // Fills m_Waiting with one block converted to the stream's layout and returns its frames. Zero
    // and negative results of ov_read pass through unchanged, so Read's caller can tell the end
    // from a hole or an error.
    long Decode(uint32_t frames)
    {
        // Sized for a mono link, so no link gives more than `frames`.
        m_Block.resize(std::min<size_t>(frames, 32768));
        int section = 0;
        // The flags ask for little-endian, two-byte, signed values. The length is in bytes, hence
        // twice the number of values.
        const long bytes = ov_read(&m_File, reinterpret_cast<char*>(m_Block.data()), int(m_Block.size() * 2), 0, 2, 1, &section);
        if (bytes <= 0)
            return bytes;
        // Index -1 means the link being decoded now. It is asked after ov_read, because that call
        // may have crossed into the next link.
        const vorbis_info* link = ov_info(&m_File, -1);
        if (link == nullptr)
            return OV_EBADLINK;
        // A new serial number marks a new link. m_Serial starts at -1 so that the first block
        // counts as link 1, and m_Links - 1 is then the index from 0 that VorbisLinkFits expects.
        if (m_File.current_serialno != m_Serial)
        {
            m_Serial = m_File.current_serialno;
            ++m_Links;
        }
        // Files that can seek had their links checked by VorbisLinksFit beforehand; for one read
        // as it arrives, this is where a link that does not fit is found. The same layout skips
        // the call.
        if ((link->channels != m_Channels || link->rate != m_Rate) && !VorbisLinkFits(m_Channels, m_Rate, *link, m_Links - 1))
            return OV_EBADLINK;
        // Divided by the link's own channel count, not the stream's: 8192 bytes are 2048 stereo
        // frames but 4096 mono ones.
        const long got = bytes / (2 * link->channels);
        const int* order = kVorbisChannelOrder[m_Channels - 1];
        m_Waiting.resize(size_t(got) * size_t(m_Channels));
        for (long i = 0; i < got; ++i)
        {
            // Input steps by the link's channels and output by the stream's. Where the counts
            // differ, VorbisLinkFits has left just mono and stereo, so the two other branches
            // cover the rest. The average is taken in int because two samples of 32767 add up to
            // 65534, beyond int16_t.
            const int16_t* in = m_Block.data() + size_t(i) * size_t(link->channels);
            int16_t* frame = m_Waiting.data() + size_t(i) * size_t(m_Channels);
            if (link->channels == m_Channels)
                for (int c = 0; c < m_Channels; ++c)
                    frame[c] = in[order[c]];
            else if (m_Channels == 2)
                frame[0] = frame[1] = in[0];
            else
                frame[0] = int16_t((int(in[0]) + int(in[1])) / 2);
        }
        return got;
    }

    OggVorbis_File& m_File;
    int m_Channels;
    int m_Rate;
    long m_Links = 0; // met so far: a file read as it arrives learns them as it goes
    long m_Serial = -1;
    std::vector<int16_t> m_Block;
    // Converted frames not yet handed out, interleaved with m_Channels values a frame; its size is
    // a multiple of m_Channels.
    std::vector<int16_t> m_Waiting;
};
} // namespace

// Gives 0 for a format that is not plain PCM, so a caller that divides by the result must check it
// first.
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

// The index counts single values, not frames: channel c of frame f is at f * channels + c. It is
// not checked against the size of sound.bytes, so the caller keeps it in range.
float SampleAsFloat(const DecodedSound& sound, size_t index)
{
    const uint8_t* p = sound.bytes.data() + index * size_t(BytesPerSample(sound.format));
    switch (sound.format)
    {
    // Unsigned with its middle at 128: 0 gives -1.0, 128 gives 0.0 and 255 gives about 0.992. The
    // integer formats share this range, from -1.0 to just under 1.0.
    case FMOD_SOUND_FORMAT_PCM8: return (float(p[0]) - 128.0f) / 128.0f;
    case FMOD_SOUND_FORMAT_PCM16: return float(int16_t(Le16(p))) / 32768.0f;
    // The three bytes go into the top of a 32-bit word and are shifted back down, which spreads
    // the sign bit. Bytes 00 00 80 become 0x80000000, then -8388608, and so -1.0.
    case FMOD_SOUND_FORMAT_PCM24:
        return float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) / 8388608.0f;
    // Divided as a double, since a float cannot hold 32 significant bits; rounding then happens
    // once, at the end.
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

// Goes by content alone, never by a file name. The order matters: strong signatures come first and
// MPEG's, a mere run of set bits, last. The data may be just the start of a file, and a signature
// that lies beyond it does not match.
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
    // A MOD has no mark at its start; its tag follows the song header at byte 1080, so at least
    // 1084 bytes are needed to recognise one.
    for (const char* tag : {"M.K.", "M!K!", "FLT4", "4CHN", "6CHN", "8CHN"})
        if (HasTag(data, size, 1080, tag))
            return FMOD_SOUND_TYPE_MOD;
    // Either an ID3v2 tag or a frame header: eleven set sync bits and layer bits that are not 00,
    // the reserved value. FF FB passes, since FB & E0 is E0 and FB & 06 is 02.
    if (HasTag(data, size, 0, "ID3") || (size >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0 && (data[1] & 0x06) != 0))
        return FMOD_SOUND_TYPE_MPEG;
    return FMOD_SOUND_TYPE_UNKNOWN;
}

// Checks the table against the file and lists its entries without touching the sounds themselves.
// When it fails, the list may hold the entries before the bad one, so it is meaningful only after
// FMOD_OK.
FMOD_RESULT ReadSoundBank(const uint8_t* data, size_t size, std::vector<SoundBankEntry>& entries)
{
    entries.clear();
    if (!IsSoundBank(data, size))
        return FMOD_ERR_FORMAT;
    if (size < kSoundBankHeaderSize)
        return FMOD_ERR_FILE_BAD;
    const uint32_t count = Le32(data + 4);
    // Dividing the room by the entry size avoids a product that could overflow, and it bounds the
    // reserve below by what the file can really hold.
    if (count == 0 || count > (size - kSoundBankHeaderSize) / kSoundBankEntrySize)
        return FMOD_ERR_FILE_BAD;
    const size_t tableEnd = kSoundBankHeaderSize + size_t(count) * kSoundBankEntrySize;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* e = data + kSoundBankHeaderSize + size_t(i) * kSoundBankEntrySize;
        SoundBankEntry entry{Le32(e), Le32(e + 4), SoundBankCodec(Le32(e + 8))};
        // A sound must start after the table and end within the file. Comparing the size with size
        // - offset, after the offset itself is known to fit, avoids the wrap that offset + size
        // could have in 32 bits.
        if (entry.offset < tableEnd || entry.offset > size || entry.size == 0 || entry.size > size - entry.offset)
            return FMOD_ERR_FILE_BAD;
        if (entry.codec < kSoundBankCodecWAV || entry.codec > kSoundBankCodecTracker)
            return FMOD_ERR_FORMAT;
        entries.push_back(entry);
    }
    return FMOD_OK;
}

// Walks the RIFF chunks and finishes at the first data chunk, so the format chunk has to come
// before it. Other chunks are skipped, and the RIFF header's own length field is not used.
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
        // The loop condition guarantees at + 8 <= size, so the subtraction cannot wrap. A chunk
        // that claims more than the file holds makes the file bad instead of being cut short.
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
            // The 16 bytes are the plain format fields: tag at 0, channels at 2, rate at 4 and
            // bits at 14.
            if (fmt == nullptr || fmtSize < 16)
                return FMOD_ERR_FILE_BAD;
            uint16_t tag = Le16(fmt);
            // The sub-format takes up 16 bytes from offset 24 and its first two repeat an ordinary
            // tag; 26 bytes are enough to read those. A shorter chunk keeps 0xFFFE and is refused
            // below.
            if (tag == 0xFFFE && fmtSize >= 26)
                tag = Le16(fmt + 24); // the extensible form's sub-format
            // 1 is integer PCM and 3 is IEEE float; compressed WAV codecs are not decoded.
            if (tag != 1 && tag != 3)
                return FMOD_ERR_FORMAT;
            return FinishPcm(out, FMOD_SOUND_TYPE_WAV, Le16(fmt + 2), Le16(fmt + 14), tag == 3, int(Le32(fmt + 4)), body, chunkSize, false);
        }
        // Chunks are padded to an even length that the size field leaves out: a chunk of 5 bytes
        // moves on by 8 + 5 + 1 = 14.
        at += 8 + size_t(chunkSize) + (chunkSize & 1);
    }
    return FMOD_ERR_FILE_BAD;
}

// Walks the file to its end before it decides, since COMM and SSND may come in either order; where
// one repeats, the last counts. OpenPcmStream keeps to the same rule for a whole file.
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
        // COMM holds channels (2 bytes), frames (4), bits (2) and the 80-bit rate (10), 18 in all;
        // AIFC adds the four-byte compression code. A shorter one is passed over as if it were
        // absent.
        if (std::memcmp(data + at, "COMM", 4) == 0 && chunkSize >= (compressed ? 22u : 18u))
            comm = data + at + 8;
        else if (std::memcmp(data + at, "SSND", 4) == 0 && chunkSize >= 8)
        {
            // SSND's body starts with an offset and a block size of four bytes each. The samples
            // therefore begin at chunk header 8 + 8 + offset, and the offset may use no more than
            // what follows those 8 bytes.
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
        // sowt is integer PCM with its bytes in little-endian order, so it is not swapped. The
        // fl32 kinds stay big-endian and need 32 bits in COMM to pass PcmFormatOfBits; NONE is
        // plain big-endian PCM.
        if (std::memcmp(comm + 18, "sowt", 4) == 0)
            bigEndian = false;
        else if (std::memcmp(comm + 18, "fl32", 4) == 0 || std::memcmp(comm + 18, "FL32", 4) == 0)
            isFloat = true;
        else if (std::memcmp(comm + 18, "NONE", 4) != 0)
            return FMOD_ERR_FORMAT;
    }
    // Bits are rounded up to whole bytes, so 12 bits count as 2 here and are refused later by
    // FinishPcm. The product is formed in 64 bits, because a large frame count times the frame
    // size would overflow 32.
    const size_t frameBytes = size_t(channels) * size_t((bits + 7) / 8);
    if (frameBytes == 0 || uint64_t(frames) * frameBytes > soundSize)
        return FMOD_ERR_FILE_BAD;
    return FinishPcm(out, FMOD_SOUND_TYPE_AIFF, channels, bits, isFloat, rate, sound, size_t(frames) * frameBytes, bigEndian);
}

// Decodes each link into one buffer sized from the total length, in the first link's layout. The
// exits after a successful open call ov_clear, which frees what vorbisfile holds.
FMOD_RESULT DecodeVorbis(const uint8_t* data, size_t size, DecodedSound& out)
{
    if (DetectSoundType(data, size) != FMOD_SOUND_TYPE_OGGVORBIS)
        return FMOD_ERR_FORMAT;
    MemoryFile file{data, size, 0};
    OggVorbis_File vf;
    // No close callback: the MemoryFile lives on this stack frame and the bytes belong to the
    // caller.
    const ov_callbacks callbacks = {MemoryRead, MemorySeek, nullptr, MemoryTell};
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0)
        return FMOD_ERR_FILE_BAD;
    const vorbis_info* info = ov_info(&vf, 0);
    // The total over all links, known because the file can seek. It is checked against
    // kMaxDecodedFrames before it sizes the buffer below.
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 8 || total < 0 || uint64_t(total) > kMaxDecodedFrames)
    {
        ov_clear(&vf);
        return FMOD_ERR_FILE_BAD;
    }
    if (!VorbisLinksFit(vf))
    {
        ov_clear(&vf);
        return FMOD_ERR_FORMAT;
    }
    out.type = FMOD_SOUND_TYPE_OGGVORBIS;
    out.format = FMOD_SOUND_FORMAT_PCM16;
    out.channels = info->channels;
    out.bits = 16;
    out.rate = int(info->rate);
    const size_t frameBytes = size_t(out.channels) * 2;
    out.bytes.resize(size_t(total) * frameBytes);
    uint64_t filled = 0;
    VorbisFrameReader reader(vf, out.channels, out.rate);
    while (filled < uint64_t(total))
    {
        const long got = reader.Read(reinterpret_cast<int16_t*>(out.bytes.data() + filled * frameBytes),
                                     uint32_t(std::min<uint64_t>(uint64_t(total) - filled, 65536)));
        // A hole is a gap in the data, not the end; vorbisfile goes on after it, so the loop asks
        // again.
        if (got == OV_HOLE)
            continue;
        if (got <= 0)
            break;
        filled += uint64_t(got);
    }
    ov_clear(&vf);
    out.frames = uint32_t(filled);
    // The total was a promise of the headers; a file that gives fewer frames is trimmed to what
    // was decoded. None at all counts as a bad file.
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
    // Clears the allowed output formats, then allows 16-bit mono and stereo at the library's
    // rates. The output therefore has two bytes a sample, as the frame arithmetic below assumes.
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
            // The first call normally answers MPG123_NEW_FORMAT, which sets rate and channels
            // before any samples are stored. In feed mode the data runs out with MPG123_NEED_MORE,
            // and that ends the loop.
            const int rc = mpg123_read(mh, block.data(), block.size(), &done);
            if (rc == MPG123_NEW_FORMAT)
            {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(mh, &rate, &channels, &encoding);
                // Samples of another channel count cannot share one interleaved buffer, so
                // decoding stops here and what came before is kept.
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
            // Looked at after the copy above, because the call that reports the end can still
            // deliver samples.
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

// Renders a module to 16-bit stereo at 44100 Hz through libopenmpt, 4096 frames at a time. Like
// DecodeMPEG it appends to out.bytes, so `out` must start empty.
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
    // Its default dither is random noise: the same module would decode to other samples each time.
    openmpt_module_ctl_set_integer(module, "dither", 0);
    const int rate = 44100;
    const double seconds = openmpt_module_get_duration_seconds(module);
    // One second more than the stated duration, as a stop for a module that would keep playing:
    // 2.5 seconds allow 110250 + 44100 = 154350 frames. The max keeps a negative duration from
    // being cast to an unsigned number.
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
        // Four bytes a frame: two channels of 16 bits.
        out.bytes.insert(out.bytes.end(), bytes, bytes + got * 4);
        frames += got;
    }
    openmpt_module_destroy(module);
    out.frames = uint32_t(frames);
    return frames > 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT DecodeSoundFile(const uint8_t* data, size_t size, DecodedSound& out)
{
    // The decoders rely on this reset: two of them append to out.bytes, and DecodeMPEG compares
    // against the channel count it finds.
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

// ---- Stream sources ----

std::unique_ptr<SoundStreamSource> SoundStreamSource::FromMemory(std::vector<uint8_t> bytes)
{
    std::unique_ptr<SoundStreamSource> source(new SoundStreamSource());
    source->m_Kind = kMemory;
    // The size has to be read before the vector is moved away on the next line.
    source->m_Size = bytes.size();
    source->m_Memory = std::move(bytes);
    source->m_Complete = 1;
    return source;
}

// Opens through the user's callbacks and limits the source to a window of the file. Seek and close
// may be null. On failure `out` is left alone and the local source's destructor closes what was
// opened.
FMOD_RESULT SoundStreamSource::FromCallbacks(const char* name, const Callbacks& callbacks, unsigned offset, unsigned length,
                                             std::unique_ptr<SoundStreamSource>& out)
{
    if (callbacks.open == nullptr || callbacks.read == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::unique_ptr<SoundStreamSource> source(new SoundStreamSource());
    source->m_Kind = kCallbacks;
    source->m_Callbacks = callbacks;
    source->m_HandleUser = callbacks.user;
    unsigned fileSize = 0;
    // m_HandleUser starts as callbacks.user and its address is passed in, so the callback may
    // replace it; later read, seek and close calls get the value left here.
    const FMOD_RESULT result = callbacks.open(name, 0, &fileSize, &source->m_Handle, &source->m_HandleUser);
    if (result != FMOD_OK)
    {
        // Otherwise the destructor would call close on a handle that open did not deliver.
        source->m_Callbacks.close = nullptr; // nothing was opened
        return result;
    }
    if (offset > fileSize)
        return FMOD_ERR_FILE_BAD;
    source->m_Offset = offset;
    // A length of 0 means up to the end of the file, and a longer one is cut: with 1000 bytes,
    // offset 200 and length 900, the source has 800. A size of 0 stands for unknown in the methods
    // below.
    source->m_Size = length != 0 ? std::min<uint64_t>(length, fileSize - offset) : fileSize - offset;
    // Without a seek callback the file is read from where it opened.
    source->m_FilePosition = 0;
    out = std::move(source);
    return FMOD_OK;
}

FMOD_RESULT SoundStreamSource::FromPath(const char* path, unsigned offset, unsigned length, std::unique_ptr<SoundStreamSource>& out)
{
    // Only a regular file: a pipe or a device named by stored data would hold
    // the open, and a check before an open by name could be raced.
    struct stat info;
    int error = 0;
    const int fd = win32::OpenRegularFile(path, O_RDONLY, 0, info, error);
    if (fd < 0)
        return error == ENOENT ? FMOD_ERR_FILE_NOTFOUND : FMOD_ERR_FILE_BAD;
    // Once fdopen succeeds the FILE owns the descriptor and fclose closes both; until then it has
    // to be closed by hand, as in the branch below.
    FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr)
    {
        ::close(fd);
        return FMOD_ERR_FILE_BAD;
    }
    std::unique_ptr<SoundStreamSource> source(new SoundStreamSource());
    source->m_Kind = kStdio;
    // Handed over before the size check, so an early return closes the file through the
    // destructor.
    source->m_File = file;
    // The size is where the end lies. The position left there does no harm, as Read seeks before
    // each stdio read.
    std::fseek(file, 0, SEEK_END);
    const long fileSize = std::ftell(file);
    if (fileSize < 0 || uint64_t(offset) > uint64_t(fileSize))
        return FMOD_ERR_FILE_BAD;
    source->m_Offset = offset;
    source->m_Size = length != 0 ? std::min<uint64_t>(length, uint64_t(fileSize) - offset) : uint64_t(fileSize) - offset;
    source->m_Complete = 1;
    out = std::move(source);
    return FMOD_OK;
}

SoundStreamSource::~SoundStreamSource()
{
    if (m_Kind == kCallbacks && m_Callbacks.close != nullptr)
        m_Callbacks.close(m_Handle, m_HandleUser);
    if (m_File != nullptr)
        std::fclose(m_File);
}

// Notes the position and touches no file; a failing callback seek therefore shows up in the next
// Read. The end itself is a valid position, and with an unknown size nothing is refused.
FMOD_RESULT SoundStreamSource::Seek(uint64_t position)
{
    if (m_Size != 0 && position > m_Size)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    m_Position = position;
    return FMOD_OK;
}

// Reads at m_Position and moves it by what came. FMOD_OK means the full `size` was delivered; a
// short read gives the reason, so callers must look at *got even when the result is an error. The
// results are also kept in m_Last, because decoder callbacks cannot pass an FMOD_RESULT through
// their library.
FMOD_RESULT SoundStreamSource::Read(void* out, unsigned size, unsigned* got)
{
    *got = 0;
    if (m_Size != 0 && m_Position >= m_Size)
        return m_Last = size == 0 ? FMOD_OK : FMOD_ERR_FILE_EOF;
    const unsigned want = m_Size != 0 ? unsigned(std::min<uint64_t>(size, m_Size - m_Position)) : size;
    FMOD_RESULT result = FMOD_OK;
    switch (m_Kind)
    {
    case kMemory:
        // Its size is known even when it is 0.
        *got = m_Position < m_Memory.size() ? unsigned(std::min<uint64_t>(want, m_Memory.size() - m_Position)) : 0;
        if (*got > 0)
            std::memcpy(out, m_Memory.data() + m_Position, *got);
        break;
    case kStdio:
        std::fseek(m_File, long(m_Offset + m_Position), SEEK_SET);
        *got = unsigned(std::fread(out, 1, want, m_File));
        break;
    case kCallbacks:
    {
        const uint64_t at = m_Offset + m_Position;
        // The callback file is sought only when it is not already where the next byte lies.
        // Reading straight on thus works without a seek callback, and a window with an offset is
        // reached by the first read.
        if (at != m_FilePosition)
        {
            if (m_Callbacks.seek == nullptr)
                return m_Last = FMOD_ERR_FILE_COULDNOTSEEK;
            result = m_Callbacks.seek(m_Handle, unsigned(at), m_HandleUser);
            if (result != FMOD_OK)
            {
                // After a failed seek the real position is unknown; this value matches no real
                // offset, so the next read seeks again.
                m_FilePosition = ~0ull;
                // A download not that far yet: its bytes are still to come.
                return m_Last = result == FMOD_ERR_FILE_COULDNOTSEEK && m_Complete != 1 ? FMOD_ERR_NOTREADY : result;
            }
            m_FilePosition = at;
        }
        unsigned done = 0;
        // A callback may deliver less than asked, so it is called until the block is full, it
        // reports something or it brings nothing. The min guards against a callback that claims
        // more than it was asked for.
        while (done < want)
        {
            unsigned chunk = 0;
            result = m_Callbacks.read(m_Handle, static_cast<uint8_t*>(out) + done, want - done, &chunk, m_HandleUser);
            done += std::min(chunk, want - done);
            if (result != FMOD_OK || chunk == 0)
                break;
        }
        m_FilePosition += done;
        *got = done;
        break;
    }
    }
    m_Position += *got;
    // Compared with `size`, not with the clipped `want`: at position 90 of 100 a request for 20
    // delivers 10 bytes together with FMOD_ERR_FILE_EOF.
    if (*got == size)
        return m_Last = FMOD_OK;
    // Not ready must stay apart from the end, or a stream would stop for good where a download has
    // merely paused.
    if (result == FMOD_ERR_NOTREADY)
        return m_Last = FMOD_ERR_NOTREADY;
    if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
        return m_Last = result;
    return m_Last = FMOD_ERR_FILE_EOF;
}

// Finds out whether the last byte can be read, and with that whether the rest is taken to be
// there. A yes is remembered; a no is asked again. With an unknown size the answer stays no. The
// probe restores the position but not m_Last, so look at the last result before calling this.
bool SoundStreamSource::Complete()
{
    // Asked again until it is: a download completes.
    if (m_Complete != 1)
    {
        m_Complete = 0;
        if (m_Size != 0)
        {
            const uint64_t back = m_Position;
            uint8_t last = 0;
            unsigned got = 0;
            m_Complete = 1; // for the probe's own seek
            m_Complete = Seek(m_Size - 1) == FMOD_OK && Read(&last, 1, &got) == FMOD_OK && got == 1 ? 1 : 0;
            m_Position = back;
        }
    }
    return m_Complete == 1;
}

// Reads from the start whatever the position was, and leaves the position behind the last byte
// read. When a read fails, `bytes` holds what arrived before it.
FMOD_RESULT SoundStreamSource::ReadAll(std::vector<uint8_t>& bytes)
{
    bytes.clear();
    m_Position = 0;
    std::vector<uint8_t> block(65536);
    for (;;)
    {
        unsigned got = 0;
        const FMOD_RESULT result = Read(block.data(), unsigned(block.size()), &got);
        bytes.insert(bytes.end(), block.data(), block.data() + got);
        // The normal end, since the last block is usually short; its bytes were added above. A
        // source with no bytes at all answers with the end-of-file error.
        if (result == FMOD_ERR_FILE_EOF)
            return bytes.empty() ? FMOD_ERR_FILE_EOF : FMOD_OK;
        if (result != FMOD_OK)
            return result;
        // When the size is a multiple of the block, the last read is full and answers FMOD_OK;
        // this ends the loop without another read.
        if (m_Size != 0 && bytes.size() >= m_Size)
            return FMOD_OK;
    }
}

namespace
{
// PCM WAV or AIFF: the header is read once; samples are read where they lie.
class PcmStream : public SoundStream
{
public:
    // dataOffset counts from the start of the source. The layout is not passed in: OpenPcmStream
    // fills it through Format() before the stream is handed out, and Read divides by the frame
    // size it gives.
    PcmStream(std::unique_ptr<SoundStreamSource> source, uint64_t dataOffset, bool bigEndian, bool signed8)
        : m_Source(std::move(source)), m_DataOffset(dataOffset), m_BigEndian(bigEndian), m_Signed8(signed8)
    {
    }
    DecodedSound& Format() { return m_Format; }

    FMOD_RESULT Read(uint8_t* out, uint32_t frames, uint32_t* got) override
    {
        *got = 0;
        const size_t frameBytes = size_t(m_Format.channels) * size_t(m_Format.bits / 8);
        const uint64_t left = m_Format.frames > m_Frame ? m_Format.frames - m_Frame : 0;
        const uint32_t want = uint32_t(std::min<uint64_t>(frames, left));
        if (want == 0)
            return FMOD_ERR_FILE_EOF;
        // Sought each time from the frame count, so it does not matter where the source was left.
        // If 10 bytes of 16-bit stereo arrive, 2 frames count and the next read starts again at
        // byte 8, not in the middle of a frame.
        m_Source->Seek(m_DataOffset + m_Frame * frameBytes);
        unsigned bytes = 0;
        const FMOD_RESULT result = m_Source->Read(out, unsigned(want * frameBytes), &bytes);
        *got = uint32_t(bytes / frameBytes);
        m_Frame += *got;
        // Converts the whole frames delivered, in the caller's buffer. Bytes of a cut frame behind
        // them stay as they were read and are not counted in *got.
        Convert(out, size_t(*got) * frameBytes);
        if (result == FMOD_ERR_NOTREADY)
            return FMOD_ERR_NOTREADY;
        if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
            return result;
        if (*got < want)
            return result == FMOD_ERR_FILE_EOF ? FMOD_ERR_FILE_EOF : FMOD_ERR_NOTREADY;
        // The last frames come together with FMOD_ERR_FILE_EOF when fewer were left than asked
        // for; a request that ends exactly at the last frame still gives FMOD_OK.
        return *got < frames ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }

    // Moving to the end itself is allowed. For a source still arriving, the frame's first byte is
    // read as a test, and m_Frame changes only if it is there, so a refused seek leaves playback
    // where it was.
    FMOD_RESULT Seek(uint64_t frame) override
    {
        if (frame > m_Format.frames)
            return FMOD_ERR_INVALID_PARAM;
        if (frame < m_Format.frames && !m_Source->Complete())
        {
            // A download: only where its bytes have arrived.
            uint8_t probe = 0;
            unsigned got = 0;
            const size_t frameBytes = size_t(m_Format.channels) * size_t(m_Format.bits / 8);
            m_Source->Seek(m_DataOffset + frame * frameBytes);
            const FMOD_RESULT result = m_Source->Read(&probe, 1, &got);
            if (got != 1)
                return result == FMOD_ERR_NOTREADY ? FMOD_ERR_NOTREADY : FMOD_ERR_INVALID_PARAM;
        }
        m_Frame = frame;
        return FMOD_OK;
    }

private:
    // The same two conversions FinishPcm makes on whole files; both must agree, or a sound would
    // differ between streaming and loading.
    void Convert(uint8_t* bytes, size_t size) const
    {
        const int width = m_Format.bits / 8;
        if (m_BigEndian && width > 1)
            for (size_t i = 0; i + width <= size; i += size_t(width))
                for (int a = 0, b = width - 1; a < b; ++a, --b)
                    std::swap(bytes[i + a], bytes[i + b]);
        if (m_Signed8 && width == 1)
            for (size_t i = 0; i < size; ++i)
                bytes[i] = uint8_t(bytes[i] ^ 0x80);
    }

    std::unique_ptr<SoundStreamSource> m_Source;
    uint64_t m_DataOffset;
    bool m_BigEndian;
    bool m_Signed8;
    uint64_t m_Frame = 0;
};

// Reads exactly `size` bytes at `at`; a short read answers why.
FMOD_RESULT ReadAt(SoundStreamSource& source, uint64_t at, uint8_t* out, unsigned size)
{
    // The seek fails when the target lies beyond the known size: a damaged file if it is whole,
    // otherwise something to try again later.
    if (source.Seek(at) != FMOD_OK)
        return source.Complete() ? FMOD_ERR_FILE_BAD : FMOD_ERR_NOTREADY;
    unsigned got = 0;
    const FMOD_RESULT result = source.Read(out, size, &got);
    if (got == size)
        return FMOD_OK;
    return result == FMOD_ERR_NOTREADY ? FMOD_ERR_NOTREADY : FMOD_ERR_FILE_BAD;
}

// Walks the chunks with small reads and builds a PcmStream over the samples. The source is moved
// from only at the very end, so after a failure the caller still has it and can try again.
FMOD_RESULT OpenPcmStream(std::unique_ptr<SoundStreamSource>& source, bool aiff, std::unique_ptr<SoundStream>& out)
{
    SoundStreamSource& file = *source;
    // Asked once, so the whole walk goes by one answer even if the download finishes meanwhile.
    const bool complete = file.Complete();
    const uint64_t size = file.Size();
    uint8_t head[12];
    FMOD_RESULT result = ReadAt(file, 0, head, 12);
    if (result != FMOD_OK)
        return result;
    const bool compressed = aiff && std::memcmp(head + 8, "AIFC", 4) == 0;
    // Zeroed so that fields beyond a short format chunk read as 0: an extensible WAV header of 16
    // bytes gets the sub-format 0 and is refused below. 40 bytes cover the extensible form.
    uint8_t fmt[40] = {};
    bool haveFmt = false;
    uint64_t dataOffset = 0, dataSize = 0;
    bool haveData = false;
    uint64_t at = 12;
    // A stream's header is read chunk by chunk; WAV's samples follow its
    // format and end the walk. AIFF's may come before its COMM chunk, and
    // the last of each counts, as in the whole reader: a whole file is
    // walked to its end, one still arriving only until both have come.
    for (;;)
    {
        if (!aiff && haveData)
            break;
        if (aiff && haveFmt && haveData && !complete)
            break;
        // No room for another chunk header. For an AIFF with both chunks found this is the normal
        // end; otherwise something needed is missing.
        if (size != 0 && at + 8 > size)
        {
            if (aiff && haveFmt && haveData)
                break;
            return FMOD_ERR_FILE_BAD;
        }
        uint8_t chunk[8];
        result = ReadAt(file, at, chunk, 8);
        if (result != FMOD_OK)
            return result;
        const uint32_t chunkSize = aiff ? Be32(chunk + 4) : Le32(chunk + 4);
        const bool isData = std::memcmp(chunk, aiff ? "SSND" : "data", 4) == 0;
        // Applied to a whole file only. The subtraction cannot wrap, as the check above made sure
        // that at + 8 fits in the size.
        if (complete && chunkSize > size - at - 8)
            return FMOD_ERR_FILE_BAD;
        const unsigned need = aiff ? (compressed ? 22u : 18u) : 16u;
        // A COMM that is too short is skipped, while a short WAV format chunk is an error, the
        // same choices as in ReadAIFF and ReadWAV.
        if (std::memcmp(chunk, aiff ? "COMM" : "fmt ", 4) == 0 && (aiff ? chunkSize >= need : true))
        {
            if (chunkSize < need)
                return FMOD_ERR_FILE_BAD;
            // Clears what an earlier format chunk left, so a shorter later one does not mix with
            // its fields.
            std::memset(fmt, 0, sizeof(fmt));
            result = ReadAt(file, at + 8, fmt, std::min<unsigned>(chunkSize, sizeof(fmt)));
            if (result != FMOD_OK)
                return result;
            haveFmt = true;
        }
        else if (isData && (!aiff || chunkSize >= 8))
        {
            if (!aiff && !haveFmt)
                return FMOD_ERR_FILE_BAD;
            dataOffset = at + 8;
            dataSize = chunkSize;
            if (aiff)
            {
                uint8_t ssnd[8];
                result = ReadAt(file, at + 8, ssnd, 8);
                if (result != FMOD_OK)
                    return result;
                const uint32_t offset = Be32(ssnd);
                if (offset > chunkSize - 8)
                    return FMOD_ERR_FILE_BAD;
                dataOffset = at + 16 + offset;
                dataSize = chunkSize - 8 - offset;
            }
            haveData = true;
        }
        // The sum is formed in 64 bits, so a chunk size near 4 GB cannot wrap round and send the
        // walk back.
        at += 8 + uint64_t(chunkSize) + (chunkSize & 1);
    }
    int channels = 0, bits = 0, rate = 0;
    bool isFloat = false, bigEndian = aiff;
    uint64_t frames = 0;
    if (aiff)
    {
        channels = Be16(fmt);
        bits = Be16(fmt + 6);
        rate = ExtendedToRate(fmt + 8);
        if (compressed)
        {
            if (std::memcmp(fmt + 18, "sowt", 4) == 0)
                bigEndian = false;
            else if (std::memcmp(fmt + 18, "fl32", 4) == 0 || std::memcmp(fmt + 18, "FL32", 4) == 0)
                isFloat = true;
            else if (std::memcmp(fmt + 18, "NONE", 4) != 0)
                return FMOD_ERR_FORMAT;
        }
        // AIFF states its frame count, which must fit the sound chunk; WAV states none, and its
        // count is worked out below from the data size.
        const size_t frameBytes = size_t(channels) * size_t((bits + 7) / 8);
        frames = Be32(fmt + 2);
        if (frameBytes == 0 || frames * frameBytes > dataSize)
            return FMOD_ERR_FILE_BAD;
    }
    else
    {
        uint16_t tag = Le16(fmt);
        if (tag == 0xFFFE)
            tag = Le16(fmt + 24);
        if (tag != 1 && tag != 3)
            return FMOD_ERR_FORMAT;
        isFloat = tag == 3;
        channels = Le16(fmt + 2);
        bits = Le16(fmt + 14);
        rate = int(Le32(fmt + 4));
    }
    const FMOD_SOUND_FORMAT format = PcmFormatOfBits(bits, isFloat);
    if (format == FMOD_SOUND_FORMAT_NONE || channels < 1 || channels > 8 || rate < 1000 || rate > 192000)
        return FMOD_ERR_FORMAT;
    const size_t frameBytes = size_t(channels) * size_t(bits / 8);
    // A download may carry a data size that its writer could not know yet. With 1000 bytes,
    // samples at 44 and a stated size of 0xFFFFFFFF, the data becomes 956 bytes.
    if (size != 0 && dataOffset + dataSize > size)
    {
        if (complete)
            return FMOD_ERR_FILE_BAD;
        dataSize = size - std::min(size, dataOffset); // a download: no more than it will bring
    }
    if (!aiff)
        frames = dataSize / frameBytes;
    // A stream without frames is refused, though ReadWAV accepts an empty data chunk. The upper
    // limit is that of the 32-bit frame count in the format.
    if (frames == 0 || frames > 0xFFFFFFFFu)
        return FMOD_ERR_FILE_BAD;
    auto stream = std::make_unique<PcmStream>(std::move(source), dataOffset, bigEndian, aiff && bits == 8);
    DecodedSound& f = stream->Format();
    f.type = aiff ? FMOD_SOUND_TYPE_AIFF : FMOD_SOUND_TYPE_WAV;
    f.format = format;
    f.channels = channels;
    f.bits = bits;
    f.rate = rate;
    f.frames = uint32_t(frames);
    out = std::move(stream);
    return FMOD_OK;
}

// Ogg Vorbis through vorbisfile over the source; the links of a chain play
// in the first link's layout. A download still arriving is opened as a file
// that cannot seek: its length is estimated from its size and bitrate, a
// seek reads it again from the start, and its links are checked as they come.
class VorbisStream : public SoundStream
{
public:
    // Merely takes the source; Open must succeed before the stream can be read. vorbisfile gets
    // `this` as its data source, so the object must stay at one address while the file is open.
    explicit VorbisStream(std::unique_ptr<SoundStreamSource> source) : m_Source(std::move(source)) {}
    ~VorbisStream() override
    {
        if (m_Open)
            ov_clear(&m_File);
    }

    // Also called by Seek to start over. The type and layout are set anew, but the length keeps
    // its first value, so the caller does not see it change during playback.
    FMOD_RESULT Open()
    {
        // The reader refers to m_File, which is about to be opened anew. If opening fails it stays
        // null, and Read then answers with an error.
        m_Reader.reset();
        m_Seekable = m_Source->Complete();
        // Measured once, before the first open, because it reads through the source from the
        // start; the seek to 0 that follows undoes this.
        if (!m_Seekable && m_Format.frames == 0)
            m_ArrivedFrames = ArrivedFrames();
        m_Source->Seek(0);
        // Without a seek callback vorbisfile treats the data as a plain stream and does not look
        // for its end, which a download could not show yet.
        ov_callbacks callbacks = {ReadBytes, m_Seekable ? SeekBytes : nullptr, nullptr, TellBytes};
        const int rc = ov_open_callbacks(this, &m_File, nullptr, 0, callbacks);
        if (rc != 0)
            return m_Source->LastResult() == FMOD_ERR_NOTREADY ? FMOD_ERR_NOTREADY : FMOD_ERR_FILE_BAD;
        m_Open = true;
        // The first link's layout is the stream's; later ones convert to it.
        const vorbis_info* info = ov_info(&m_File, m_Seekable ? 0 : -1);
        if (info == nullptr || info->channels < 1 || info->channels > 8 || info->rate < 1000 || info->rate > 192000)
            return FMOD_ERR_FILE_BAD;
        if (m_Format.channels != 0 && (m_Format.channels != info->channels || m_Format.rate != int(info->rate)))
            return FMOD_ERR_FILE_BAD; // reopened onto other data
        uint64_t frames = 0;
        if (m_Seekable)
        {
            const ogg_int64_t total = ov_pcm_total(&m_File, -1);
            if (total <= 0 || uint64_t(total) > kMaxDecodedFrames)
                return FMOD_ERR_FILE_BAD;
            if (!VorbisLinksFit(m_File))
                return FMOD_ERR_FORMAT;
            frames = uint64_t(total);
        }
        else if (m_ArrivedFrames.first > 0 && m_ArrivedFrames.second > 0)
        {
            // What has arrived, scaled to the whole download.
            const uint64_t bytes = std::max(m_Source->Size(), m_ArrivedFrames.second);
            // If 48000 frames lie in the first 100000 bytes and the whole has 1000000, the
            // estimate is 480000 frames. It is worked out in doubles, as the product could exceed
            // 64 bits.
            frames = uint64_t(double(m_ArrivedFrames.first) * double(bytes) / double(m_ArrivedFrames.second));
            frames = std::max<uint64_t>(1, std::min<uint64_t>(frames, kMaxDecodedFrames));
        }
        else
        {
            const long bitrate = info->bitrate_nominal > 0 ? info->bitrate_nominal : info->bitrate_upper > 0 ? info->bitrate_upper : 128000;
            const uint64_t bytes = m_Source->Size();
            // Bytes times 8 over the bitrate gives seconds: 1600000 bytes at 128000 bits a second
            // are 100 seconds, or 4410000 frames at 44100 Hz. An unknown size counts as one
            // second. The lower limit of 1 matters because a length of 0 means not yet set.
            frames = bytes != 0 ? bytes * 8 * uint64_t(info->rate) / uint64_t(bitrate) : uint64_t(info->rate);
            frames = std::max<uint64_t>(1, std::min<uint64_t>(frames, kMaxDecodedFrames));
        }
        m_Format.type = FMOD_SOUND_TYPE_OGGVORBIS;
        m_Format.format = FMOD_SOUND_FORMAT_PCM16;
        m_Format.channels = info->channels;
        m_Format.bits = 16;
        m_Format.rate = int(info->rate);
        if (m_Format.frames == 0)
            m_Format.frames = uint32_t(frames);
        m_Reader = std::make_unique<VorbisFrameReader>(m_File, m_Format.channels, m_Format.rate);
        return FMOD_OK;
    }

    // Gathers blocks until the request is full. On an error, a pause or the end, *got still tells
    // how many good frames came first.
    FMOD_RESULT Read(uint8_t* out, uint32_t frames, uint32_t* got) override
    {
        *got = 0;
        if (!m_Open || m_Reader == nullptr)
            return FMOD_ERR_FILE_BAD;
        const size_t frameBytes = size_t(m_Format.channels) * 2;
        uint32_t filled = 0;
        while (filled < frames)
        {
            const long n = m_Reader->Read(reinterpret_cast<int16_t*>(out + size_t(filled) * frameBytes), frames - filled);
            if (n == OV_HOLE)
                continue;
            if (n < 0)
            {
                *got = filled;
                return FMOD_ERR_FILE_BAD;
            }
            // vorbisfile reports 0 both at the end and when the source had nothing more yet; the
            // source's last result tells the two apart.
            if (n == 0)
            {
                *got = filled;
                return m_Source->LastResult() == FMOD_ERR_NOTREADY ? FMOD_ERR_NOTREADY : FMOD_ERR_FILE_EOF;
            }
            filled += uint32_t(n);
        }
        *got = filled;
        return FMOD_OK;
    }

    FMOD_RESULT Seek(uint64_t frame) override
    {
        if (m_Open && m_Seekable && m_Reader != nullptr)
        {
            // The waiting frames belong to the old position and would otherwise be played after
            // the jump.
            m_Reader->Reset();
            return ov_pcm_seek(&m_File, ogg_int64_t(frame)) == 0 ? FMOD_OK : FMOD_ERR_FILE_COULDNOTSEEK;
        }
        // Not seekable: from the start again, then decoded up to the frame.
        if (m_Open)
            ov_clear(&m_File);
        // Cleared before Open, so that a failed reopen does not make the destructor clear the file
        // a second time. Open asks Complete again: if the download has finished by now, later
        // seeks take the quick way above.
        m_Open = false;
        const FMOD_RESULT opened = Open();
        if (opened != FMOD_OK)
            return opened;
        // Decodes and throws away 4096 frames at a time: a seek to 10000 takes 4096, 4096 and
        // 1808. If the data runs out on the way the stream stays before the target, and the caller
        // has to seek again.
        std::vector<uint8_t> skip(4096 * size_t(m_Format.channels) * 2);
        while (frame > 0)
        {
            uint32_t got = 0;
            const FMOD_RESULT r = Read(skip.data(), uint32_t(std::min<uint64_t>(frame, 4096)), &got);
            frame -= got;
            // An end of data before the target means the frame lies beyond the stream, so the
            // position was invalid. Reaching the target exactly is a success whatever this read
            // reported.
            if (r != FMOD_OK && frame > 0)
                return r == FMOD_ERR_FILE_EOF ? FMOD_ERR_INVALID_PARAM : r;
        }
        return FMOD_OK;
    }

private:
    static size_t ReadBytes(void* ptr, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<VorbisStream*>(user);
        unsigned got = 0;
        const FMOD_RESULT result = self->m_Source->Read(ptr, unsigned(size * count), &got);
        // vorbisfile takes 0 with errno set as a failed read, not the end.
        if (got == 0 && result == FMOD_ERR_NOTREADY)
            errno = EAGAIN;
        return size != 0 ? got / size : 0;
    }
    static int SeekBytes(void* user, ogg_int64_t offset, int whence)
    {
        auto* self = static_cast<VorbisStream*>(user);
        const int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? int64_t(self->m_Source->Position())
                                                  : int64_t(self->m_Source->Size());
        const int64_t target = base + offset;
        if (target < 0)
            return -1;
        // Targets beyond the known size are refused by the source itself, so only the negative
        // ones need a check here.
        return self->m_Source->Seek(uint64_t(target)) == FMOD_OK ? 0 : -1;
    }
    static long TellBytes(void* user) { return long(static_cast<VorbisStream*>(user)->m_Source->Position()); }

    // The granule position of the last page that has arrived, and the bytes
    // read to find it (at most 4 MB).
    std::pair<uint64_t, uint64_t> ArrivedFrames()
    {
        std::vector<uint8_t> seen;
        std::vector<uint8_t> block(65536);
        m_Source->Seek(0);
        while (seen.size() < (4u << 20))
        {
            unsigned got = 0;
            const FMOD_RESULT result = m_Source->Read(block.data(), unsigned(block.size()), &got);
            seen.insert(seen.end(), block.data(), block.data() + got);
            if (result != FMOD_OK)
                break;
        }
        // Searched backwards, so the first match is the last page. The 14 bytes held back are the
        // part of a page header that reaches to the end of its granule field: four of tag, two
        // more, then eight of granule from offset 6.
        for (size_t i = seen.size() >= 14 ? seen.size() - 14 : 0; i-- > 0;)
        {
            if (std::memcmp(seen.data() + i, "OggS", 4) != 0)
                continue;
            const uint64_t granule = uint64_t(Le32(seen.data() + i + 6)) | uint64_t(Le32(seen.data() + i + 10)) << 32;
            // A granule of all ones marks a page on which no packet ends, and the header pages
            // have 0; neither tells a length, so the search goes on to an earlier page.
            if (granule != ~0ull && granule > 0)
                return {granule, i};
        }
        return {0, 0};
    }

    std::unique_ptr<SoundStreamSource> m_Source;
    std::pair<uint64_t, uint64_t> m_ArrivedFrames{0, 0};
    // Holds an open file only while m_Open is true; the destructor and Seek go by that flag before
    // they clear it.
    OggVorbis_File m_File{};
    std::unique_ptr<VorbisFrameReader> m_Reader;
    bool m_Open = false;
    bool m_Seekable = false;
};
// What the frame headers of an MPEG audio file tell: the samples of its
// frames (per channel), read from the headers alone with every frame's body
// skipped, and whether its first frame is a Xing/Info/VBRI frame, whose
// length the decoder takes instead. `samples` is 0 when the walk cannot
// tell (a free-format bitrate, a change of layer or rate, bytes that are no
// frame, other than an ID3v1 tag at the very end, where the decoder would
// look for further frames).
struct MpegFrameWalk
{
    uint64_t samples = 0;
    bool infoFrame = false;
};

// Reads a header, works out the frame's size from it and jumps to the next. It needs a source with
// a known size and leaves its position elsewhere, so a caller in the middle of decoding must
// restore it.
MpegFrameWalk WalkMpegFrames(SoundStreamSource& source)
{
    // Kilobits a second by version (MPEG 1 first, then 2 and 2.5 together), layer and the header's
    // index. Index 0 is free format and 15 is invalid; both are refused before the lookup, which
    // is why a row has 15 columns.
    static const uint16_t kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    // The rates of MPEG 1. MPEG 2 halves them and 2.5 quarters them, which the shift below does:
    // 44100, 22050, 11025.
    static const uint32_t kRates[3] = {44100, 48000, 32000};
    MpegFrameWalk walk;
    const uint64_t size = source.Size();
    uint64_t at = 0;
    uint8_t head[10];
    unsigned got = 0;
    // ID3v2 tags before the first frame (one after another, each maybe with a footer).
    while (source.Seek(at) == FMOD_OK && source.Read(head, 10, &got) == FMOD_OK && std::memcmp(head, "ID3", 3) == 0)
        at += 10 + (uint64_t(head[6] & 0x7F) << 21 | uint64_t(head[7] & 0x7F) << 14 | uint64_t(head[8] & 0x7F) << 7 | (head[9] & 0x7F)) +
              ((head[5] & 0x10) ? 10 : 0);
    // An ID3v2 size has seven bits in each of four bytes, without its own 10-byte header. Size
    // bytes 00 00 02 01 mean 2 * 128 + 1 = 257, so the loop above moves on by 267, or by 277 with
    // a footer.
    uint32_t firstKey = 0;
    uint64_t frames = 0, samplesPerFrame = 0;
    for (;;)
    {
        uint8_t h[4];
        if (at + 4 > size || source.Seek(at) != FMOD_OK || source.Read(h, 4, &got) != FMOD_OK)
            break; // the end
        // An ID3v1 tag after the last frame.
        if (std::memcmp(h, "TAG", 3) == 0 && size - at == 128)
            break;
        const int version = (h[1] >> 3) & 3;     // 0: 2.5, 2: 2, 3: 1
        const int layer = 4 - ((h[1] >> 1) & 3); // 1, 2, 3 (4: reserved)
        const int bitrateIndex = h[2] >> 4;
        const int rateIndex = (h[2] >> 2) & 3;
        // Anything that is no valid header gives an empty walk, not a count up to that point: the
        // decoder may find further frames behind the damage, so a partial count could be too low.
        if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || version == 1 || layer == 4 || bitrateIndex == 15 || rateIndex == 3)
            return MpegFrameWalk();
        if (bitrateIndex == 0)
            return MpegFrameWalk(); // free format: its frame size is not in its header
        // What stays the same from frame to frame: version, layer, rate, mono or not.
        const uint32_t key = uint32_t(h[1] & 0xFE) << 16 | uint32_t(h[2] & 0x0C) << 8 | ((h[3] & 0xC0) == 0xC0 ? 1u : 0u);
        if (frames == 0)
            firstKey = key;
        else if (key != firstKey)
            return MpegFrameWalk();
        const bool mpeg1 = version == 3;
        const uint64_t rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
        const uint64_t bitrate = uint64_t(kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex]) * 1000;
        const uint64_t padding = (h[2] >> 1) & 1;
        uint64_t frameBytes = 0;
        if (layer == 1)
        {
            frameBytes = (12 * bitrate / rate + padding) * 4;
            samplesPerFrame = 384;
        }
        else
        {
            const uint64_t factor = layer == 3 && !mpeg1 ? 72 : 144;
            // An MPEG 1 Layer III frame of 128 kbit/s at 44100 Hz has 144 * 128000 / 44100 = 417
            // bytes, or 418 with padding, for 1152 samples. With the bad indices refused, the size
            // is never 0 and the walk moves on with each frame.
            frameBytes = factor * bitrate / rate + padding;
            samplesPerFrame = layer == 3 && !mpeg1 ? 576 : 1152;
        }
        if (frames == 0 && layer == 3)
        {
            // The length header sits in the first frame: Xing's or Info after
            // the side information (and the header's check word), VBRI at 36.
            const bool mono = (h[3] & 0xC0) == 0xC0;
            // For MPEG 1 this is 4 + 32 = 36 in stereo and 21 in mono, two more when the
            // protection bit is 0 and a check word follows the header. The largest case, 38 + 4,
            // fits the 64 bytes read.
            const unsigned side = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17)) + ((h[1] & 1) ? 0 : 2);
            uint8_t body[64] = {};
            unsigned bodyGot = 0;
            source.Seek(at);
            source.Read(body, unsigned(std::min<uint64_t>(sizeof(body), frameBytes)), &bodyGot);
            walk.infoFrame =
                (side + 4 <= bodyGot && (std::memcmp(body + side, "Xing", 4) == 0 || std::memcmp(body + side, "Info", 4) == 0)) ||
                (40 <= bodyGot && std::memcmp(body + 36, "VBRI", 4) == 0);
            // Returns with samples still 0: the caller takes the length from the decoder, which
            // reads this frame as information and not as sound.
            if (walk.infoFrame)
                return walk;
        }
        if (at + frameBytes > size)
            break; // a frame cut short is not decoded
        ++frames;
        at += frameBytes;
        if (frames * samplesPerFrame > kMaxDecodedFrames)
            return MpegFrameWalk();
    }
    walk.samples = frames * samplesPerFrame;
    return walk;
}

// MP3 through libmpg123 reading the source itself (its reader replaced by
// ours), so it decodes frame by frame as it is read, trims the encoder's
// delay and padding and seeks to the sample. The length is the stream
// header's; a stream without one has its frames counted when it opens (a
// download still arriving keeps the estimate from its size).
class MpegStream : public SoundStream
{
public:
    explicit MpegStream(std::unique_ptr<SoundStreamSource> source) : m_Source(std::move(source)) {}
    ~MpegStream() override
    {
        if (m_Handle != nullptr)
            mpg123_delete(m_Handle);
    }
    // Gives the source back after a failed Open. The callbacks use m_Source without a check, so
    // afterwards the stream may only be destroyed.
    std::unique_ptr<SoundStreamSource> TakeSource() { return std::move(m_Source); }

    // Sets the decoder up over the source, then settles the length and rewinds. It is meant to be
    // called once on a new object, as it creates the handle; whatever fails, the destructor frees
    // it.
    FMOD_RESULT Open()
    {
        int error = MPG123_OK;
        m_Handle = mpg123_new(nullptr, &error);
        if (m_Handle == nullptr)
            return FMOD_ERR_MEMORY;
        mpg123_param(m_Handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        mpg123_format_none(m_Handle);
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format(m_Handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        m_Source->Seek(0);
        // The reader functions have to be in place before the handle is opened with them. The
        // missing cleanup function leaves the source to its unique_ptr.
        if (mpg123_replace_reader_handle(m_Handle, ReadBytes, SeekBytes, nullptr) != MPG123_OK ||
            mpg123_open_handle(m_Handle, this) != MPG123_OK)
            return FMOD_ERR_FILE_BAD;
        long rate = 0;
        int channels = 0, encoding = 0;
        // Makes the decoder read as far as the first frame, so this is where a download that has
        // not brought enough shows up. The last result is read before Complete below can overwrite
        // it.
        if (mpg123_getformat(m_Handle, &rate, &channels, &encoding) != MPG123_OK || channels < 1 || channels > 2)
            return m_Source->LastResult() == FMOD_ERR_NOTREADY ? FMOD_ERR_NOTREADY : FMOD_ERR_FILE_BAD;
        // Without a length header the decoder's length is an estimate from
        // the file's size: a file whose bytes are all there has its frames
        // counted from their headers instead (a scan by the decoder, which
        // reads every frame, where the headers cannot tell).
        off_t length = mpg123_length(m_Handle);
        if (m_Source->Complete())
        {
            // The decoder has read ahead and expects the source where it left it; the walk moves
            // it, so the position is kept and put back.
            const uint64_t position = m_Source->Position();
            const MpegFrameWalk walk = WalkMpegFrames(*m_Source);
            m_Source->Seek(position);
            // An info frame the decoder took (its encoder's delay read) gives the length.
            long delay = -1;
            if (!walk.infoFrame || mpg123_getstate(m_Handle, MPG123_ENC_DELAY, &delay, nullptr) != MPG123_OK)
                delay = -1;
            // A count from the headers comes first. With an info frame that the decoder has taken,
            // its own length stands, trimmed of delay and padding; in the remaining case
            // mpg123_scan reads through the stream.
            if (walk.samples > 0)
                length = off_t(walk.samples);
            else if (delay < 0 && mpg123_scan(m_Handle) == MPG123_OK)
                length = mpg123_length(m_Handle);
        }
        else if (length <= 0 && mpg123_scan(m_Handle) == MPG123_OK)
            length = mpg123_length(m_Handle);
        // Scanning or finding the format may have moved the decoder, so it goes back to the first
        // sample. The upper limit, 172800000 frames, also makes the cast to 32 bits below exact.
        if (length <= 0 || uint64_t(length) > kMaxDecodedFrames || mpg123_seek(m_Handle, 0, SEEK_SET) < 0)
            return FMOD_ERR_FILE_BAD;
        m_Format.type = FMOD_SOUND_TYPE_MPEG;
        m_Format.format = FMOD_SOUND_FORMAT_PCM16;
        m_Format.channels = channels;
        m_Format.bits = 16;
        m_Format.rate = int(rate);
        m_Format.frames = uint32_t(length);
        m_LengthExact = m_Source->Complete();
        m_Frame = 0;
        return FMOD_OK;
    }

    FMOD_RESULT Read(uint8_t* out, uint32_t frames, uint32_t* got) override
    {
        const size_t frameBytes = size_t(m_Format.channels) * 2;
        // A whole file's length is the stream's end even where the decoder
        // would find more (a length header that says less, frames its own
        // scan did not count): the channel plays and loops on that length.
        uint32_t ask = frames;
        // While the length is an estimate, the request is not clipped by it and the decoder
        // decides where the end is.
        if (m_LengthExact)
        {
            const uint64_t left = m_Format.frames > m_Frame ? m_Format.frames - m_Frame : 0;
            ask = uint32_t(std::min<uint64_t>(frames, left));
            if (ask == 0)
            {
                *got = 0;
                return FMOD_ERR_FILE_EOF;
            }
        }
        const size_t want = size_t(ask) * frameBytes;
        size_t filled = 0;
        FMOD_RESULT result = FMOD_OK;
        while (filled < want)
        {
            size_t done = 0;
            const int rc = mpg123_read(m_Handle, out + filled, want - filled, &done);
            filled += done;
            if (rc == MPG123_OK)
                continue;
            // A format report in mid-stream is harmless while the channel count stays the same.
            // With another count the samples would no longer fit the caller's frames, so the read
            // ends with an error.
            if (rc == MPG123_NEW_FORMAT)
            {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(m_Handle, &rate, &channels, &encoding);
                if (channels == m_Format.channels)
                    continue;
            }
            if (rc == MPG123_DONE)
                result = FMOD_ERR_FILE_EOF;
            else
                result = m_Source->LastResult() == FMOD_ERR_NOTREADY ? FMOD_ERR_NOTREADY : FMOD_ERR_FILE_BAD;
            break;
        }
        *got = uint32_t(filled / frameBytes);
        m_Frame += *got;
        // A request clipped to the length ends with FMOD_ERR_FILE_EOF even though its frames were
        // delivered, as PcmStream::Read does.
        if (result == FMOD_OK && ask < frames)
            result = FMOD_ERR_FILE_EOF;
        return result;
    }

    FMOD_RESULT Seek(uint64_t frame) override
    {
        if (frame > m_Format.frames)
            return FMOD_ERR_INVALID_PARAM;
        // m_Frame follows only after the decoder has moved, so a failed seek does not change how
        // many frames Read thinks are left.
        if (mpg123_seek(m_Handle, off_t(frame), SEEK_SET) < 0)
            return m_Source->LastResult() == FMOD_ERR_NOTREADY ? FMOD_ERR_NOTREADY : FMOD_ERR_FILE_COULDNOTSEEK;
        m_Frame = frame;
        return FMOD_OK;
    }

private:
    static ssize_t ReadBytes(void* user, void* out, size_t size)
    {
        auto* self = static_cast<MpegStream*>(user);
        unsigned got = 0;
        const FMOD_RESULT result = self->m_Source->Read(out, unsigned(std::min<size_t>(size, 1u << 30)), &got);
        // Returns -1 for a failure, because 0 would tell mpg123 that the file has ended. Bytes
        // that came before a failure are delivered first; the failure then shows on the next call.
        if (got == 0 && result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
        {
            errno = result == FMOD_ERR_NOTREADY ? EAGAIN : EIO;
            return -1;
        }
        return ssize_t(got);
    }
    static off_t SeekBytes(void* user, off_t offset, int whence)
    {
        auto* self = static_cast<MpegStream*>(user);
        SoundStreamSource& source = *self->m_Source;
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(source.Position()) : int64_t(source.Size());
        const int64_t target = base + int64_t(offset);
        if (target < 0 || source.Seek(uint64_t(target)) != FMOD_OK)
            return -1;
        // Answers with the new absolute position, as lseek does.
        return off_t(target);
    }

    std::unique_ptr<SoundStreamSource> m_Source;
    mpg123_handle* m_Handle = nullptr;
    uint64_t m_Frame = 0;       // where the next read starts
    bool m_LengthExact = false; // the file was whole when it opened
};
} // namespace

// Looks at the signature and builds the matching stream. The PCM path leaves `source` with the
// caller on failure and the MPEG path gives it back, but the Vorbis path has moved it into the
// stream, so it is null after a failed open. `out` is set on success only.
FMOD_RESULT OpenSoundStream(std::unique_ptr<SoundStreamSource>& source, std::unique_ptr<SoundStream>& out)
{
    if (source == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Enough of the start for every signature the layer knows.
    std::vector<uint8_t> head(1084);
    source->Seek(0);
    unsigned got = 0;
    const FMOD_RESULT read = source->Read(head.data(), unsigned(head.size()), &got);
    // A file shorter than the block ends early and a download may have brought only part of it;
    // neither stops the detection, which is told how many bytes really came.
    if (read != FMOD_OK && read != FMOD_ERR_FILE_EOF && read != FMOD_ERR_NOTREADY)
        return read;
    const FMOD_SOUND_TYPE type = DetectSoundType(head.data(), got);
    source->Seek(0);
    if (type == FMOD_SOUND_TYPE_WAV || type == FMOD_SOUND_TYPE_AIFF)
        return OpenPcmStream(source, type == FMOD_SOUND_TYPE_AIFF, out);
    if (type == FMOD_SOUND_TYPE_OGGVORBIS)
    {
        auto stream = std::make_unique<VorbisStream>(std::move(source));
        const FMOD_RESULT result = stream->Open();
        if (result != FMOD_OK)
            return result;
        out = std::move(stream);
        return FMOD_OK;
    }
    if (type == FMOD_SOUND_TYPE_MPEG)
    {
        // A stream whose length its decoder cannot tell is read whole instead.
        auto stream = std::make_unique<MpegStream>(std::move(source));
        const FMOD_RESULT result = stream->Open();
        if (result == FMOD_OK)
        {
            out = std::move(stream);
            return FMOD_OK;
        }
        source = stream->TakeSource();
        source->Seek(0);
        // Unsupported tells the caller to fall back to decoding the whole file, for which the
        // source was rewound; not ready is kept apart, since a later try may succeed.
        return result == FMOD_ERR_NOTREADY ? result : FMOD_ERR_UNSUPPORTED;
    }
    // WAV and AIFF need 12 bytes to be recognised. With fewer from a download the type is still
    // open, so the caller is asked to come back instead of being told the format is wrong.
    if (type == FMOD_SOUND_TYPE_UNKNOWN)
        return got < 12 && read == FMOD_ERR_NOTREADY ? FMOD_ERR_NOTREADY : FMOD_ERR_FORMAT;
    return FMOD_ERR_UNSUPPORTED;
}

// The counterpart of ReadSoundBank for a source: it reads the header and the table but none of the
// sounds, so it can answer before a download is complete.
FMOD_RESULT ReadSoundBankTable(SoundStreamSource& source, std::vector<SoundBankEntry>& entries)
{
    entries.clear();
    uint8_t header[kSoundBankHeaderSize];
    // The magic is read on its own first, so a file too short for the header but of another kind
    // gives a format error and not a bad-file one.
    const FMOD_RESULT read = ReadAt(source, 0, header, 4);
    if (read != FMOD_OK)
        return read == FMOD_ERR_NOTREADY ? read : FMOD_ERR_FORMAT;
    if (!IsSoundBank(header, 4))
        return FMOD_ERR_FORMAT;
    FMOD_RESULT result = ReadAt(source, 0, header, kSoundBankHeaderSize);
    if (result != FMOD_OK)
        return result;
    const uint64_t size = source.Size();
    const uint32_t count = Le32(header + 4);
    // Without a known size no more than a table that fits in 1 MB.
    const uint64_t room = size != 0 ? size : kSoundBankHeaderSize + (1u << 20);
    // The header was read in full, so a known size is at least kSoundBankHeaderSize and the
    // subtraction cannot wrap. The limit also bounds the table allocated below.
    if (count == 0 || count > (room - kSoundBankHeaderSize) / kSoundBankEntrySize)
        return FMOD_ERR_FILE_BAD;
    const size_t tableEnd = kSoundBankHeaderSize + size_t(count) * kSoundBankEntrySize;
    std::vector<uint8_t> table(size_t(count) * kSoundBankEntrySize);
    result = ReadAt(source, kSoundBankHeaderSize, table.data(), unsigned(table.size()));
    if (result != FMOD_OK)
        return result;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* e = table.data() + size_t(i) * kSoundBankEntrySize;
        SoundBankEntry entry{Le32(e), Le32(e + 4), SoundBankCodec(Le32(e + 8))};
        // Where the size is unknown the end of a sound cannot be checked here; a sound that
        // reaches too far shows up when it is read.
        if (entry.offset < tableEnd || entry.size == 0 || (size != 0 && (entry.offset > size || entry.size > size - entry.offset)))
            return FMOD_ERR_FILE_BAD;
        if (entry.codec < kSoundBankCodecWAV || entry.codec > kSoundBankCodecTracker)
            return FMOD_ERR_FORMAT;
        entries.push_back(entry);
    }
    return FMOD_OK;
}
