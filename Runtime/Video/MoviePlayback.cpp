/*
 * Demuxes and decodes an Ogg movie held in memory or still downloading, and feeds its pictures to
 * a BaseVideoTexture's image buffer and its sound to an AudioClip. Loading reads pages until both
 * codecs have their headers; after that TryUpdate calls Update, which moves bytes from ReadData
 * through the sync layer and QueuePage into the stream states and on to the decoders. GetMovieTime
 * is the clock that decides which frame is due, following the sound when that plays. There is no
 * seeking: Rewind loads the same bytes again. InitYUVTables must have run before the first frame
 * is converted.
 */
#include "Runtime/Video/MoviePlayback.h"

#include <limits>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectMessageName.h"
#include "Runtime/Video/BaseVideoTexture.h"

namespace
{
// Without a time manager these clock functions return 0, so time stands still.
double ManagerRealtime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRealtime() : 0.0;
}
double ManagerFrameTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}
int ManagerCaptureFramerate()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCaptureFramerate() : 0;
}

constexpr double kClockRounding = 1e-9;

const MoviePlayback::Clock kManagerClock{&ManagerRealtime, &ManagerFrameTime, &ManagerCaptureFramerate};
// Never null: SetClockForTests puts the manager's clock back when given null. A clock set there is
// kept by pointer and must outlive its use.
const MoviePlayback::Clock* gClock = &kManagerClock;

// Contributions of each possible byte in 8-bit fixed point, so a pixel costs only lookups,
// additions and clamps.
int gRedFromV[256];
int gGreenFromV[256];
int gGreenFromU[256];
int gBlueFromU[256];
int gLuma[256];
// Indices -384..639 (offset by 384): below 0 gives 0, above 255 gives 255.
uint8_t gClamp[1024];

// No range check is needed for values made from the tables: luma runs from -19 to 278 and blue's
// share from -258 to 256, so the widest sums are -277 and 534. Changed coefficients must still
// keep within -384..639.
inline uint8_t Clamp(int value) { return gClamp[value + 384]; }

// Keeps the low byte, the alpha, and writes red, green and blue into the bytes above it. With
// neutral chroma of 128 the shares are all 0, so Y 16 gives black and Y 235 gives a grey of 254.
inline uint32_t ConvertPixel(uint32_t old, int y, int redV, int greenUV, int blueU)
{
    const int luma = gLuma[y];
    return (old & 0xFFu) | uint32_t(Clamp(luma + redV)) << 8 | uint32_t(Clamp(luma - greenUV)) << 16 | uint32_t(Clamp(luma + blueU)) << 24;
}
} // namespace

void MoviePlayback::SetClockForTests(const Clock* clock) { gClock = clock != nullptr ? clock : &kManagerClock; }

void MoviePlayback::InitYUVTables()
{
    for (int i = 0; i < 256; ++i)
    {
        // The shift rounds down for negative values too. Each chroma offset is 128 times its
        // factor less a rounding half, here 409 * 128 - 128 = 52224, so byte 128 gives 128 >> 8 =
        // 0.
        gRedFromV[i] = (409 * i - 52224) >> 8;
        gGreenFromV[i] = (208 * i - 26496) >> 8;
        gGreenFromU[i] = (100 * i - 12672) >> 8;
        gBlueFromU[i] = (516 * i - 65920) >> 8;
        gLuma[i] = (298 * i - 4768) >> 8;
    }
    for (int i = -384; i < 640; ++i)
        gClamp[i + 384] = uint8_t(std::clamp(i, 0, 255));
}

// Returns false for a layout it does not know, which makes ConvertYUVFrame refuse the frame.
bool MoviePlayback::ChromaShifts(int pixelFormat, int& shiftX, int& shiftY)
{
    switch (pixelFormat)
    {
    case OC_PF_420: shiftX = shiftY = 1; return true;
    case OC_PF_422: shiftX = 1, shiftY = 0; return true;
    case OC_PF_444: shiftX = shiftY = 0; return true;
    default: shiftX = shiftY = 0; return false;
    }
}

// Writes the w x h picture found at (x0, y0) in the decoded planes into image, turned bottom-up.
// The caller must provide w spare pixels in front of image, which an odd height writes to. Returns
// false, with nothing written, when the picture or the chroma planes do not fit.
bool MoviePlayback::ConvertYUVFrame(const yuv_buffer& frame, int pixelFormat, int w, int h, int x0, int y0, uint32_t* image)
{
    // The chroma sizes are rounded up in the test below: a luma plane 65 wide with halved chroma
    // needs (65 + 1) >> 1 = 33 columns.
    int shiftX = 0, shiftY = 0;
    // The chroma planes must be as large as the layout says, or the rows and
    // columns read below would run past them.
    if (!ChromaShifts(pixelFormat, shiftX, shiftY) || w < 0 || h < 0 || x0 < 0 || y0 < 0 || x0 + w > frame.y_width ||
        y0 + h > frame.y_height || frame.uv_width < (frame.y_width + (1 << shiftX) - 1) >> shiftX ||
        frame.uv_height < (frame.y_height + (1 << shiftY) - 1) >> shiftY)
        return false;
    for (int r = 0; r < h; r += 2)
    {
        // Video row 0 is the last buffer row; with an odd height the second
        // row of the last pair is the spare row in front of the image. A
        // source row past the plane repeats the plane's last row.
        uint32_t* out0 = image + ptrdiff_t(h - 1 - r) * w;
        uint32_t* out1 = out0 - w;
        const int source0 = y0 + r;
        const int source1 = std::min(y0 + r + 1, frame.y_height - 1);
        const unsigned char* luma0 = frame.y + ptrdiff_t(source0) * frame.y_stride + x0;
        const unsigned char* luma1 = frame.y + ptrdiff_t(source1) * frame.y_stride + x0;
        // Each row of the pair looks up its own chroma row, because an odd y0 splits pairs: with
        // 4:2:0, rows 6 and 7 share chroma row 3, but rows 7 and 8 use 3 and 4.
        const ptrdiff_t chromaRow0 = ptrdiff_t(source0 >> shiftY) * frame.uv_stride;
        const ptrdiff_t chromaRow1 = ptrdiff_t(source1 >> shiftY) * frame.uv_stride;
        for (int c = 0; c + 1 < w; c += 2)
        {
            for (int k = 0; k < 2; ++k)
            {
                const int column = (x0 + c + k) >> shiftX;
                const int U0 = frame.u[chromaRow0 + column], V0 = frame.v[chromaRow0 + column];
                const int U1 = frame.u[chromaRow1 + column], V1 = frame.v[chromaRow1 + column];
                out0[c + k] = ConvertPixel(out0[c + k], luma0[c + k], gRedFromV[V0], gGreenFromU[U0] + gGreenFromV[V0], gBlueFromU[U0]);
                out1[c + k] = ConvertPixel(out1[c + k], luma1[c + k], gRedFromV[V1], gGreenFromU[U1] + gGreenFromV[V1], gBlueFromU[U1]);
            }
        }
    }
    return true;
}

MoviePlayback::MoviePlayback()
{
    ogg_sync_init(&m_OggSync);
    std::memset(&m_OggPage, 0, sizeof(m_OggPage));
    m_AudioBuffer = static_cast<int16_t*>(VELKA_MALLOC_ALIGNED(kMemAudioData, kAudioBufferSize, 16));
}

MoviePlayback::~MoviePlayback()
{
    // The decoders go first, while the object is whole; the clip then has to forget this player,
    // which InitWithMovie handed to it.
    Cleanup();
    if (m_AudioClip != nullptr)
        m_AudioClip->ClearMovie(this);
    VELKA_FREE(kMemAudioData, m_AudioBuffer);
    ogg_sync_clear(&m_OggSync);
}

// Copies the next chunk into the sync layer and returns its size. Zero means that no bytes are
// left, that there is no data, or that the layer could not get memory.
int MoviePlayback::ReadData()
{
    const int bytes = std::min(kReadChunk, m_DataSize - m_ReadPosition);
    if (bytes <= 0 || m_Data == nullptr)
        return 0;
    char* buffer = ogg_sync_buffer(&m_OggSync, kReadChunk);
    if (buffer == nullptr)
        return 0;
    // The sync layer gets its own copy, so pages and packets do not point into m_Data, which may
    // move while a download grows.
    std::memcpy(buffer, m_Data + m_ReadPosition, size_t(bytes));
    ogg_sync_wrote(&m_OggSync, bytes);
    m_ReadPosition += bytes;
    return bytes;
}

// The page is offered to both streams; libogg refuses one whose serial number is not the stream's
// own, so it lands only where it belongs.
void MoviePlayback::QueuePage()
{
    if (m_TheoraFound)
        ogg_stream_pagein(&m_TheoraStream, &m_OggPage);
    if (m_VorbisFound)
        ogg_stream_pagein(&m_VorbisStream, &m_OggPage);
}

// Finds the first Theora and the first Vorbis stream from the pages that begin streams. Such pages
// come before all others in an Ogg file, so the first different page ends the search; it already
// holds data and is queued, not dropped. Returns false when the data ends first or a beginning
// page is malformed.
bool MoviePlayback::ParseHeaders()
{
    for (;;)
    {
        if (ReadData() == 0)
            return false;
        while (ogg_sync_pageout(&m_OggSync, &m_OggPage) > 0)
        {
            if (!ogg_page_bos(&m_OggPage))
            {
                QueuePage();
                return true;
            }
            // The codec is not known until the first packet is read, so the page goes into a trial
            // stream.
            ogg_stream_state test;
            if (ogg_stream_init(&test, ogg_page_serialno(&m_OggPage)) != 0)
                return false;
            ogg_packet packet;
            if (ogg_stream_pagein(&test, &m_OggPage) != 0 || ogg_stream_packetout(&test, &packet) != 1)
            {
                ogg_stream_clear(&test);
                return false;
            }
            if (!m_TheoraFound && theora_decode_header(&m_TheoraInfo, &m_TheoraComment, &packet) >= 0)
            {
                // The copied state takes over the buffers that test points to, so test must not be
                // cleared on this path. The same goes for Vorbis below; a stream of another codec
                // is cleared and ignored.
                std::memcpy(&m_TheoraStream, &test, sizeof(test));
                m_TheoraFound = true;
                m_TheoraHeaders = 1;
            }
            else if (!m_VorbisFound && vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) >= 0)
            {
                std::memcpy(&m_VorbisStream, &test, sizeof(test));
                m_VorbisFound = true;
                m_VorbisHeaders = 1;
            }
            else
            {
                ogg_stream_clear(&test);
            }
        }
    }
}

// Frees the decoders and streams of the current load. m_Loaded guards structures that
// LoadMovieData has not initialised and makes a second call harmless. m_Data, its size and the
// play and loop flags stay, which lets Rewind load the same bytes again.
void MoviePlayback::Cleanup()
{
    if (!m_Loaded)
        return;
    // Decoder states refer to their info structures, so they are cleared first and the infos last.
    if (m_VorbisActive)
    {
        vorbis_block_clear(&m_VorbisBlock);
        vorbis_dsp_clear(&m_VorbisState);
    }
    if (m_VorbisFound)
        ogg_stream_clear(&m_VorbisStream);
    if (m_TheoraActive)
        theora_clear(&m_TheoraState);
    if (m_TheoraFound)
        ogg_stream_clear(&m_TheoraStream);
    vorbis_comment_clear(&m_VorbisComment);
    vorbis_info_clear(&m_VorbisInfo);
    theora_comment_clear(&m_TheoraComment);
    theora_info_clear(&m_TheoraInfo);
    m_Loaded = m_VorbisActive = m_VorbisFound = m_TheoraActive = m_TheoraFound = false;
    m_TheoraHeaders = m_VorbisHeaders = 0;
}

void MoviePlayback::ReportUnplayableData()
{
    // A download still arriving may hold the rest of its headers later; the
    // same bytes asked again (each readiness query loads anew) are not
    // reported twice.
    if (m_Stream && !m_Stream->IsDone())
        return;
    // LoadMovieData forgets the reported bytes once a stream works, so a later failure with them
    // is reported again.
    if (m_Data == m_ReportedData && m_DataSize == m_ReportedSize)
        return;
    m_ReportedData = m_Data;
    m_ReportedSize = m_DataSize;
    const VelkaStr movie = m_Texture != nullptr ? DescribeObjectForMessage(*m_Texture) : VelkaStr("a movie without a texture");
    ErrorStringObject(Format("The movie data of %s holds no Theora or Vorbis stream that can be read (%d bytes): it is damaged or "
                             "not an Ogg movie, so the movie does not play.",
                             movie.c_str(), m_DataSize)
                          .c_str(),
                      m_Texture != nullptr ? m_Texture->GetInstanceID() : 0);
}

// Replaces the current movie by the one in data, which is not copied and must stay valid while the
// movie plays. On a failure in the headers the decoders and streams are freed again before it
// returns false.
bool MoviePlayback::LoadMovieData(const uint8_t* data, int size)
{
    Cleanup();
    if (data == nullptr)
        VELKA_ERROR_RETURN("LoadMoveData got NULL!", false);
    // Bytes left in the sync layer by an earlier load would run into these.
    ogg_sync_reset(&m_OggSync);
    theora_info_init(&m_TheoraInfo);
    theora_comment_init(&m_TheoraComment);
    vorbis_info_init(&m_VorbisInfo);
    vorbis_comment_init(&m_VorbisComment);
    m_Data = data;
    m_DataSize = std::max(size, 0);
    m_ReadPosition = 0;
    m_Loaded = true;
    // Stays -1 unless a DURATION comment below starts with a number.
    m_Duration = -1.0f;

    if (!ParseHeaders())
    {
        ReportUnplayableData();
        Cleanup();
        return false;
    }
    // Each codec has three header packets, the first of which ParseHeaders has read. Both streams
    // are worked through in turn, since their pages may be interleaved.
    while ((m_TheoraFound && m_TheoraHeaders < 3) || (m_VorbisFound && m_VorbisHeaders < 3))
    {
        while (m_TheoraFound && m_TheoraHeaders < 3)
        {
            ogg_packet packet;
            const int r = ogg_stream_packetout(&m_TheoraStream, &packet);
            // Zero means the packet is not complete yet, and more pages are fetched below.
            if (r == 0)
                break;
            // A gap is fatal here, as no decoder can be set up without its headers; Update merely
            // skips gaps in the frames.
            if (r < 0 || theora_decode_header(&m_TheoraInfo, &m_TheoraComment, &packet) != 0)
            {
                printf_console("Error parsing Theora stream headers; corrupt stream?\n");
                Cleanup();
                return false;
            }
            ++m_TheoraHeaders;
        }
        while (m_VorbisFound && m_VorbisHeaders < 3)
        {
            ogg_packet packet;
            const int r = ogg_stream_packetout(&m_VorbisStream, &packet);
            if (r == 0)
                break;
            if (r < 0 || vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) != 0)
            {
                printf_console("Error parsing Vorbis stream headers; corrupt stream?\n");
                Cleanup();
                return false;
            }
            ++m_VorbisHeaders;
        }
        // Tested before reading on, so a movie whose headers finish exactly at the end of the data
        // is not taken for a truncated one.
        if ((!m_TheoraFound || m_TheoraHeaders >= 3) && (!m_VorbisFound || m_VorbisHeaders >= 3))
            break;
        // Pages already buffered are used up before another chunk is read.
        if (ogg_sync_pageout(&m_OggSync, &m_OggPage) > 0)
            QueuePage();
        else if (ReadData() == 0)
        {
            std::fputs("End of file while searching for codec headers.\n", stderr);
            Cleanup();
            return false;
        }
    }

    // Pages the header search read past stay in the sync layer otherwise, and
    // a movie read whole by then would end before they are decoded.
    while (ogg_sync_pageout(&m_OggSync, &m_OggPage) > 0)
        QueuePage();

    // A frame whose pixels or image bytes do not fit 32 bits is refused
    // before the decoder allocates its planes for it.
    if (m_TheoraFound)
    {
        // Computed in 64 bits, so the products cannot wrap: 32768 x 32768 pixels at 4 bytes come
        // to 4294967296, one more than fits, and are refused. The image's figure includes the
        // spare row.
        const uint64_t coded = uint64_t(m_TheoraInfo.width) * uint64_t(m_TheoraInfo.height);
        const uint64_t image = uint64_t(m_TheoraInfo.frame_width) * (uint64_t(m_TheoraInfo.frame_height) + 1u) * 4u;
        if (coded * 4u > UINT32_MAX || image > UINT32_MAX)
        {
            ErrorString("integer overflow in multiplication");
            Cleanup();
            return false;
        }
    }
    if (m_TheoraFound && theora_decode_init(&m_TheoraState, &m_TheoraInfo) == 0)
    {
        if (const char* duration = theora_comment_query(&m_TheoraComment, const_cast<char*>("DURATION"), 0))
            std::sscanf(duration, "%f", &m_Duration);
        m_TheoraActive = true;
    }
    if (m_VorbisFound && vorbis_synthesis_init(&m_VorbisState, &m_VorbisInfo) == 0)
    {
        vorbis_block_init(&m_VorbisState, &m_VorbisBlock);
        // Read after the Theora comment, so when both streams carry a duration the audio's wins.
        if (const char* duration = vorbis_comment_query(&m_VorbisComment, "DURATION", 0))
            std::sscanf(duration, "%f", &m_Duration);
        m_VorbisActive = true;
    }

    if (!IsAnyStreamActive())
        ReportUnplayableData();
    else
        m_ReportedData = nullptr, m_ReportedSize = -1;

    // Playback starts from nothing: m_Started is false until Update has something to show or play,
    // and a granule of -1 means that no sound has been decoded.
    m_Started = m_VideoFrameReady = m_AudioReady = false;
    m_AudioFill = 0;
    m_AudioGranule = -1;
    m_VideoFrameTime = 0.0;
    m_EndOfData = false;
    m_LastTime = 0.0;
    m_AudioDecodeOffset = 0.0;

    // With a live channel the clip has to be set up again for the new stream, and the load then
    // succeeds only if the clip is ready.
    if (m_AudioClip != nullptr && m_Channel.IsValid())
    {
        m_AudioClip->InitWithMovie(this);
        return m_AudioClip->IsReadyToPlay();
    }
    return true;
}

// The visible picture's size, not the padded size of the coded frame; 0 without an active video
// stream.
int MoviePlayback::GetMovieWidth() const { return m_TheoraActive ? int(m_TheoraInfo.frame_width) : 0; }
int MoviePlayback::GetMovieHeight() const { return m_TheoraActive ? int(m_TheoraInfo.frame_height) : 0; }
int MoviePlayback::GetMovieAudioChannelCount() const { return m_VorbisActive ? m_VorbisInfo.channels : 0; }
int MoviePlayback::GetMovieAudioRate() const { return m_VorbisActive ? int(m_VorbisInfo.rate) : 0; }

int MoviePlayback::GetMovieBitrate() const
{
    int bitrate = 0;
    // A stream coded for quality may state no bitrate, and 500000 stands in for it.
    if (m_TheoraActive)
        bitrate += m_TheoraInfo.target_bitrate != 0 ? m_TheoraInfo.target_bitrate : 500000;
    // The nominal rate is preferred, then the upper limit; a stream that states neither adds
    // nothing.
    if (m_VorbisActive)
    {
        if (m_VorbisInfo.bitrate_nominal > 0)
            bitrate += int(m_VorbisInfo.bitrate_nominal);
        else if (m_VorbisInfo.bitrate_upper > 0)
            bitrate += int(m_VorbisInfo.bitrate_upper);
    }
    return bitrate;
}

// Seconds into the movie. The call also changes state: it remembers the time it returns, and
// without audio it may move m_StartTime.
double MoviePlayback::GetMovieTime(bool useAudio)
{
    // Neither clock runs before playback starts.
    if (!m_Started)
        return 0.0;
    if (m_VorbisActive && useAudio)
    {
        // Time played is the sound decoded so far, plus the time since its last decoding, less
        // what is still waiting to be heard. At 22050 Hz mono, a granule of 22050 is 1 s; asked
        // 0.1 s after that decoding, the clock shows 1.1 s less the delay, which is a second for
        // every 44100 bytes of play-out. Before any decoding the granule is -1 and counts as 0.
        const double rate = double(m_VorbisInfo.rate);
        const double played = rate > 0.0 ? std::max(0.0, double(m_AudioGranule) / rate) : 0.0;
        const double delay = rate > 0.0 ? double(kAudioPlayOutBytes) / (double(m_VorbisInfo.channels) * rate * 2.0) : 0.0;
        m_LastTime = (gClock->realtime() - m_StartTime - m_AudioDecodeOffset) + played - delay;
        return m_LastTime;
    }
    // While frames are captured at a fixed rate the movie follows game time, so that it advances
    // by the captured frame and not by how long that took to render.
    const double now = gClock->captureFramerate() > 0 ? gClock->frameTime() : gClock->realtime();
    double t = now - m_StartTime;
    // Once the start has been moved, now - start can come back a rounding
    // error below the last time; that is no step back and must not move the
    // clock on by another 0.1 s.
    if (t > m_LastTime + 0.1 || t < m_LastTime - kClockRounding)
    {
        // After a stall or a jump back the clock advances by 0.1 s only, and the start moves to
        // match. With a last time of 2.0 and t = 5.0 the start moves on by 2.9, so now - start is
        // 2.1, the value returned.
        m_StartTime += t - m_LastTime - 0.1;
        t = m_LastTime + 0.1;
    }
    m_LastTime = t;
    return t;
}

bool MoviePlayback::AudioPlaying() const { return m_AudioClip != nullptr && m_Channel.IsValid() && m_Channel->isPlaying(); }

// Fills the audio block with 16-bit interleaved samples until it is full or the queued packets run
// out. While the sound is not playing nothing is decoded and the packets stay queued.
void MoviePlayback::DecodeAudio(bool audioPlaying)
{
    // At least 1, because the divisions below must not see a zero channel count.
    const int channels = std::max(m_VorbisInfo.channels, 1);
    while (m_VorbisActive && audioPlaying && !m_AudioReady)
    {
        float** pcm = nullptr;
        const int n = vorbis_synthesis_pcmout(&m_VorbisState, &pcm);
        if (n <= 0)
        {
            ogg_packet packet;
            const int r = ogg_stream_packetout(&m_VorbisStream, &packet);
            if (r == 0)
                break;
            // Gaps and packets that fail to decode are passed over, and the loop goes on with the
            // next one.
            if (r > 0 && vorbis_synthesis(&m_VorbisBlock, &packet) == 0)
                vorbis_synthesis_blockin(&m_VorbisState, &m_VorbisBlock);
            continue;
        }
        // Bytes to samples to whole frames: 10 bytes left in stereo take 10 / 2 / 2 = 2 frames.
        // The 2 bytes remaining cannot hold another frame of 4, so the block counts as full.
        const int count = std::min(n, (kAudioBufferSize - m_AudioFill) / 2 / channels);
        int16_t* out = m_AudioBuffer + m_AudioFill / 2;
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
            {
                // The decoder can overshoot 1.0: a sample of 1.2 scales to 39320 and is clamped to
                // 32767 instead of wrapping to a negative value.
                const float scaled = pcm[c][i] * 32767.0f;
                *out++ = int16_t(std::clamp(int(std::floor(scaled + 0.5f)), -32768, 32767));
            }
        // Only the samples that fitted are consumed; the others are returned again when the next
        // block is filled.
        vorbis_synthesis_read(&m_VorbisState, count);
        m_AudioFill += count * channels * 2;
        // A block that cannot take one more whole frame is full (channel
        // counts that do not divide the block never reach its exact size).
        m_AudioReady = kAudioBufferSize - m_AudioFill < channels * 2;
        // The decoder's position lies after all n samples, so those not taken are subtracted:
        // position 5000 with 1000 of 1024 taken gives 4976. While the position is unknown the
        // count is carried on by hand.
        m_AudioGranule = m_VorbisState.granulepos >= 0 ? m_VorbisState.granulepos - (n - count) : m_AudioGranule + count;
        // Marks when this sound was decoded, from which GetMovieTime counts on.
        m_AudioDecodeOffset = gClock->realtime() - m_StartTime;
    }
}

// Runs passes of decoding, reading and output until a frame is shown, both streams are filled
// ahead, the data ends or a pass achieves nothing. Returns true only when a new frame came due.
bool MoviePlayback::Update()
{
    if (!IsAnyStreamActive())
        return false;
    // Asked once, so that the passes of one call agree on which clock and which streams count.
    const bool audioPlaying = AudioPlaying();
    bool newFrame = false;
    for (;;)
    {
        // Remembered for the test at the end of the pass, which stops a loop that makes no
        // progress.
        const int positionBefore = m_ReadPosition;
        const int fillBefore = m_AudioFill;
        const bool startedBefore = m_Started;
        bool decodedVideo = false;

        DecodeAudio(audioPlaying);
        // Late frames are decoded, since later ones build on them, but not kept. With the clock at
        // 0.50 s, frames timed 0.40, 0.44 and 0.48 are passed over and 0.52 becomes the waiting
        // frame. Before playback starts the clock is 0.
        while (m_TheoraActive && !m_VideoFrameReady)
        {
            ogg_packet packet;
            const int r = ogg_stream_packetout(&m_TheoraStream, &packet);
            if (r == 0)
                break;
            if (r < 0)
                continue; // a hole in the data: go on with the next packet
            decodedVideo = true;
            const int result = theora_decode_packetin(&m_TheoraState, &packet);
            m_VideoFrameTime = theora_granule_time(&m_TheoraState, m_TheoraState.granulepos);
            if (result == 0 && GetMovieTime(audioPlaying) <= m_VideoFrameTime)
                m_VideoFrameReady = true;
        }

        bool readMore = false;
        if (!m_VideoFrameReady)
        {
            // Nothing is left to decode or read. A full audio block still has to be handed over,
            // so it holds off the end. For a download this is only the end of the bytes so far,
            // which TryUpdate sorts out.
            if (!(m_AudioReady && audioPlaying) && m_ReadPosition >= m_DataSize)
            {
                m_EndOfData = true;
                return false;
            }
            readMore = m_TheoraActive || (m_VorbisActive && audioPlaying && !m_AudioReady);
        }
        else
        {
            // With a frame waiting, only the sound can need more data.
            readMore = m_VorbisActive && audioPlaying && !m_AudioReady;
        }
        if (readMore)
        {
            ReadData();
            while (ogg_sync_pageout(&m_OggSync, &m_OggPage) > 0)
            {
                QueuePage();
                // New pages mean that the movie goes on after all, as when a download has
                // delivered more.
                m_EndOfData = false;
            }
        }

        if (m_Started)
        {
            // audioPlaying implies a clip. If the clip does not take the block, it stays full and
            // is offered again on a later pass.
            if (m_VorbisActive && audioPlaying && m_AudioReady && m_AudioClip->QueueAudioData(m_AudioBuffer, kAudioBufferSize))
            {
                m_AudioFill = 0;
                m_AudioReady = false;
            }
            // A decoded frame waits until its own time has come, so video decoded ahead is not
            // shown early.
            if (m_VideoFrameReady && GetMovieTime(audioPlaying) >= m_VideoFrameTime)
            {
                yuv_buffer frame;
                uint32_t* image = m_Texture != nullptr ? m_Texture->GetImageBuffer() : nullptr;
                const int w = GetMovieWidth();
                const int h = GetMovieHeight();
                const int x0 = int(m_TheoraInfo.offset_x);
                const int y0 = int(m_TheoraInfo.offset_y);
                // Pixels are written only when the texture has exactly the movie's size, as its
                // buffer was allocated for its own. The frame is used up in either case, so the
                // movie keeps running.
                if (image != nullptr && theora_decode_YUVout(&m_TheoraState, &frame) == 0 && m_Texture->GetDataWidth() == w &&
                    m_Texture->GetDataHeight() == h)
                    ConvertYUVFrame(frame, int(m_TheoraInfo.pixelformat), w, h, x0, y0, image);
                newFrame = true;
                m_VideoFrameReady = false;
            }
            const bool waitsForAudio = m_VorbisActive && audioPlaying && !m_AudioReady;
            const bool waitsForVideo = m_TheoraActive && !m_VideoFrameReady;
            if (!waitsForAudio && !waitsForVideo)
                return newFrame;
        }
        else if (((!m_TheoraActive || m_VideoFrameReady) && (!m_VorbisActive || !audioPlaying || m_AudioReady)) ||
                 m_ReadPosition >= m_DataSize)
        {
            // The clock starts only when the first frame and, if sound plays, the first audio
            // block are ready, or when the data has run out; time spent on preparing them is not
            // counted.
            m_StartTime = gClock->realtime();
            m_Started = true;
        }
        if (newFrame)
            return true;
        // A pass that read, decoded and started nothing would repeat for
        // ever (data used up while a frame waits for its time).
        if (m_ReadPosition == positionBefore && m_AudioFill == fillBefore && m_Started == startedBefore && !decodedVideo && !m_AudioReady)
            return false;
    }
}

// The download's bytes so far; its lock is held.
void MoviePlayback::TakeDownloadBytes()
{
    // Fetched anew under each lock, because the buffer may have moved or grown since.
    // m_ReadPosition is an offset and stays valid. Sizes beyond the int range are cut to it.
    m_Data = m_Stream->PeekData();
    m_DataSize = int(std::min<size_t>(m_Stream->PeekSize(), size_t(std::numeric_limits<int>::max())));
}

// Holds a reference to the download and loads what has arrived. False for null, which also drops
// the earlier download, and while too few bytes for the headers are there.
bool MoviePlayback::LoadMovieData(WWW* download)
{
    if (download != m_Stream.Get())
        m_Stream = WWWRef(download);
    if (download == nullptr)
        return false;
    // Held through the load below, which reads straight from the download's buffer.
    WWWLock lock(download);
    if (download->PeekSize() < size_t(kDownloadHeaderBytes))
        return false;
    TakeDownloadBytes();
    return LoadMovieData(m_Data, m_DataSize);
}

// Advances a playing movie. True means that the texture's image buffer may hold a new picture for
// the caller to upload.
bool MoviePlayback::TryUpdate()
{
    if (!IsAnyStreamActive() || !m_Playing)
        return false;
    WWW* stream = m_Stream.Get();
    if (stream != nullptr)
    {
        // Update reads from the download's buffer, so the lock spans it. It is released before the
        // end is handled, since Rewind takes the lock itself.
        stream->LockBuffer();
        TakeDownloadBytes();
    }
    const bool result = Update() && m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr;
    bool finished = m_EndOfData;
    if (stream != nullptr)
    {
        stream->UnlockBuffer();
        // Running out of bytes ends the movie only once the download is complete; until then the
        // next call tries again.
        finished = finished && stream->IsDone();
    }
    if (finished)
    {
        if (m_Loop)
        {
            Rewind();
        }
        else
        {
            // The movie stays at its end. The channel is only paused and kept, unlike in Stop, and
            // sound still queued is dropped.
            m_Playing = false;
            if (m_Channel.IsValid())
            {
                m_Channel->SetPaused(true);
                if (m_AudioClip != nullptr)
                    m_AudioClip->ClearQueue();
            }
        }
    }
    return result;
}

// Goes back to the start by loading the same bytes again, headers included, as the decoders cannot
// step back.
void MoviePlayback::Rewind()
{
    Cleanup();
    ogg_sync_reset(&m_OggSync);
    {
        WWWLock lock(m_Stream.Get());
        if (m_Stream)
            TakeDownloadBytes();
        // For a movie in memory m_Data is still the pointer given to the first load.
        LoadMovieData(m_Data, m_DataSize);
    }
    m_StartTime = gClock->frameTime();
}

void MoviePlayback::Play()
{
    m_Playing = true;
    if (m_AudioClip != nullptr && m_Channel.IsValid())
        m_Channel->SetPaused(false);
}

void MoviePlayback::Pause()
{
    m_Playing = false;
    if (m_Channel.IsValid())
        m_Channel->SetPaused(true);
}

// The channel is released before the rewind, so the load finds none and leaves the clip alone.
// Until SetAudioChannel provides another, the movie runs on the silent clock.
void MoviePlayback::Stop()
{
    m_Playing = false;
    if (m_Channel.IsValid())
    {
        m_Channel->Stop();
        m_Channel.Release();
    }
    if (m_AudioClip != nullptr)
        m_AudioClip->ClearQueue();
    Rewind();
}

void MoviePlayback::SetLoop(bool loop)
{
    // Kept even without a channel: TryUpdate reads it at the end of the movie, and SetAudioChannel
    // passes it to a channel that comes later.
    m_Loop = loop;
    if (m_Channel.IsValid())
        m_Channel->SetLoop(loop);
}

void MoviePlayback::SetAudioChannel(const SoundChannel& channel)
{
    m_Channel = channel;
    if (m_Channel.IsValid())
        m_Channel->SetLoop(m_Loop);
}
