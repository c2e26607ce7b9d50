/*
 * Builds small Ogg movies in memory and wraps them in MovieTexture objects for serialized-file
 * fixtures. EncodeFixtureMovie sets up the encoders, writes the stream headers straight to the
 * output, then lets ProduceVideo and ProduceAudio collect timed pages, which it sorts by time and
 * appends. The picture comes from MovieFixturePixel, so a reader of the movie can work out the
 * colour to expect at a given place and frame. AddMovieTextureFixture takes the finished bytes and
 * does no encoding itself.
 */
#include "Runtime/Video/Fixtures/MovieFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Video/MovieTexture.h"

namespace
{
// One finished Ogg page waiting to be interleaved. It owns its bytes, because an ogg_page only
// points into the stream's buffers, which later calls on the stream reuse.
struct TimedPage
{
    double time;
    int order; // video before audio at equal times, each in its own order
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> PageBytes(const ogg_page& page)
{
    std::vector<uint8_t> bytes(page.header, page.header + page.header_len);
    bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    return bytes;
}

void Append(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// Flushing forces out pages that are not full yet, so what is queued next starts on a page of its
// own.
void FlushInto(ogg_stream_state& stream, std::vector<uint8_t>& out)
{
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) > 0)
        Append(out, page);
}

// Studio-range BT.601, the inverse of the player's tables.
uint8_t ToY(const MovieFixtureRGB& c) { return uint8_t(std::lround(16.0 + (65.738 * c.r + 129.057 * c.g + 25.064 * c.b) / 256.0)); }
// The weights sum to zero, so grey gives the neutral 128; full blue (0, 0, 255) gives 128 + 112 =
// 240.
uint8_t ToU(const MovieFixtureRGB& c) { return uint8_t(std::lround(128.0 + (-37.945 * c.r - 74.494 * c.g + 112.439 * c.b) / 256.0)); }
// The same holds here: grey gives 128, and full red gives 240.
uint8_t ToV(const MovieFixtureRGB& c) { return uint8_t(std::lround(128.0 + (112.439 * c.r - 94.154 * c.g - 18.285 * c.b) / 256.0)); }

void ProduceVideo(const MovieFixtureOptions& o, th_enc_ctx* encoder, const th_info& info, ogg_stream_state& stream,
                  std::vector<TimedPage>& pages)
{
    const int fw = int(info.frame_width), fh = int(info.frame_height);
    // Chroma planes halved across for 4:2:0 and 4:2:2, down for 4:2:0.
    const int shiftX = info.pixel_fmt == TH_PF_444 ? 0 : 1;
    const int shiftY = info.pixel_fmt == TH_PF_420 ? 1 : 0;
    // The coded size is a multiple of 16, so the halves are exact: 64 x 48 in 4:2:0 has chroma
    // planes of 32 x 24.
    const int cw = fw >> shiftX, ch = fh >> shiftY;
    std::vector<uint8_t> y(size_t(fw) * fh), u(size_t(cw) * ch), v(size_t(cw) * ch);
    for (int n = 0; n < o.frames; ++n)
    {
        for (int row = 0; row < fh; ++row)
            for (int col = 0; col < fw; ++col)
            {
                // Coded pixels outside the picture repeat its nearest edge, which keeps a hard
                // border from bleeding into the picture through compression. With pictureX 8 and
                // width 64, column 3 takes picture column 0 and column 79 takes 63.
                const int px = std::clamp(col - o.pictureX, 0, o.width - 1);
                const int py = std::clamp(row - o.pictureY, 0, o.height - 1);
                const MovieFixtureRGB c = MovieFixturePixel(px, py, n);
                y[size_t(row) * fw + col] = ToY(c);
                // Chroma is taken from the top left pixel of its block, not averaged. In 4:2:0
                // both masks are 1, so only even rows and columns pass; in 4:4:4 both are 0 and
                // each pixel passes.
                if ((row & ((1 << shiftY) - 1)) == 0 && (col & ((1 << shiftX) - 1)) == 0)
                {
                    u[size_t(row >> shiftY) * cw + (col >> shiftX)] = ToU(c);
                    v[size_t(row >> shiftY) * cw + (col >> shiftX)] = ToV(c);
                }
            }
        th_ycbcr_buffer buffer;
        buffer[0] = {fw, fh, fw, y.data()};
        buffer[1] = {cw, ch, cw, u.data()};
        buffer[2] = {cw, ch, cw, v.data()};
        th_encode_ycbcr_in(encoder, buffer);
        ogg_packet packet;
        // The flag on the last frame makes the encoder mark its packet as the end of the stream.
        while (th_encode_packetout(encoder, n == o.frames - 1 ? 1 : 0, &packet) > 0)
            ogg_stream_packetin(&stream, &packet);
        ogg_page page;
        // Flushing after each frame keeps two frames off the same page, so audio pages can be
        // placed between them.
        while (ogg_stream_flush(&stream, &page) > 0)
            pages.push_back({th_granule_time(encoder, ogg_page_granulepos(&page)), int(pages.size()), PageBytes(page)});
    }
}

void ProduceAudio(const MovieFixtureOptions& o, vorbis_dsp_state& dsp, vorbis_block& block, ogg_stream_state& stream,
                  std::vector<TimedPage>& pages)
{
    // With the defaults the sound lasts 8 / 25 = 0.32 s, which is 7056 samples at 22050 Hz. An
    // audioSeconds of 0 is taken as given and yields a stream without samples.
    const float seconds = o.audioSeconds >= 0.0f ? o.audioSeconds : o.width > 0 ? float(o.frames) / float(o.framesPerSecond) : 0.5f;
    const long total = std::lround(double(seconds) * o.audioRate);
    // Added to the audio pages' order so that it stays above the video's, which counts up from 0.
    const int base = 1 << 20;
    // Moves what the encoder has ready through analysis and bitrate management into the stream.
    // Only pages that have filled up are taken here; the rest waits for the flush at the end.
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&stream, &page) > 0)
                    pages.push_back({vorbis_granule_time(&dsp, ogg_page_granulepos(&page)), base + int(pages.size()), PageBytes(page)});
            }
        }
    };
    for (long at = 0; at < total;)
    {
        // 7056 samples go in as six chunks of 1024 and a last one of 912.
        const int count = int(std::min<long>(1024, total - at));
        float** buffer = vorbis_analysis_buffer(&dsp, count);
        for (int i = 0; i < count; ++i)
        {
            // The phase comes from the position in the whole stream, so the tone runs on without a
            // click where chunks meet.
            const float sample = 0.5f * std::sin(2.0f * 3.14159265f * kMovieFixtureToneHz * float(at + i) / float(o.audioRate));
            for (int c = 0; c < o.audioChannels; ++c)
                buffer[c][i] = sample;
        }
        vorbis_analysis_wrote(&dsp, count);
        at += count;
        drain();
    }
    // Writing zero samples tells the encoder that the sound has ended; the drain after it collects
    // the remaining blocks, the last of them marked as the end of the stream.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) > 0)
        pages.push_back({vorbis_granule_time(&dsp, ogg_page_granulepos(&page)), base + int(pages.size()), PageBytes(page)});
}
} // namespace

MovieFixtureRGB MovieFixturePixel(int x, int y, int frame)
{
    if (y < 16)
    {
        // Frame 3 gives 40 + 36 = 76 and frame 15 gives 220; from frame 16 on the levels repeat.
        const int grey = 40 + 12 * (frame % 16);
        return {grey, grey, grey};
    }
    static const MovieFixtureRGB kBars[4] = {{200, 60, 60}, {60, 200, 60}, {60, 60, 200}, {200, 200, 60}};
    // The bar at x = 20 in frame 2 has index (1 + 2) % 4 = 3, the colour that x = 36 had one frame
    // earlier, so the bars move left.
    return kBars[(x / 16 + frame) % 4];
}

std::vector<uint8_t> EncodeFixtureMovie(const MovieFixtureOptions& o)
{
    std::vector<uint8_t> out;
    const bool video = o.width > 0 && o.height > 0;
    std::vector<TimedPage> pages;

    // The info and comment are set up even without video, because they are cleared at the end in
    // either case.
    th_info info;
    th_info_init(&info);
    th_enc_ctx* encoder = nullptr;
    th_comment theoraComment;
    th_comment_init(&theoraComment);
    ogg_stream_state videoStream;
    if (video)
    {
        // Theora codes whole blocks of 16 pixels, so the size is rounded up: 64 + 8 + 15 = 87
        // becomes 80, while 48 stays 48.
        info.frame_width = uint32_t(o.width + o.pictureX + 15) & ~15u;
        info.frame_height = uint32_t(o.height + o.pictureY + 15) & ~15u;
        info.pic_width = uint32_t(o.width);
        info.pic_height = uint32_t(o.height);
        info.pic_x = uint32_t(o.pictureX);
        info.pic_y = uint32_t(o.pictureY);
        info.fps_numerator = uint32_t(o.framesPerSecond);
        info.fps_denominator = 1;
        info.aspect_numerator = 1;
        info.aspect_denominator = 1;
        info.colorspace = TH_CS_UNSPECIFIED;
        info.pixel_fmt = th_pixel_fmt(o.pixelFormat);
        // A target bitrate of zero hands control to the quality setting, and 63 is the top of its
        // range.
        info.target_bitrate = 0;
        info.quality = 63;
        encoder = th_encode_alloc(&info);
        // A keyframe interval of 1 makes each frame decodable without the ones before it.
        int keyframes = 1;
        th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &keyframes, sizeof(keyframes));
        if (o.duration != nullptr)
            th_comment_add_tag(&theoraComment, const_cast<char*>("DURATION"), const_cast<char*>(o.duration));
        // Must differ from the audio stream's serial number, by which a reader tells the two
        // streams' pages apart.
        ogg_stream_init(&videoStream, 0x7E0);
    }

    vorbis_info vorbisInfo;
    vorbis_comment vorbisComment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state audioStream;
    ogg_packet headers[3];
    if (o.audio)
    {
        vorbis_info_init(&vorbisInfo);
        vorbis_encode_init_vbr(&vorbisInfo, o.audioChannels, o.audioRate, 0.6f);
        vorbis_comment_init(&vorbisComment);
        const char* audioDuration = o.audioDuration != nullptr ? o.audioDuration : (video ? nullptr : o.duration);
        if (audioDuration != nullptr)
            vorbis_comment_add_tag(&vorbisComment, "DURATION", audioDuration);
        vorbis_analysis_init(&dsp, &vorbisInfo);
        vorbis_block_init(&dsp, &block);
        // The header packets point into memory owned by dsp, which therefore has to live until
        // they are queued below.
        vorbis_analysis_headerout(&dsp, &vorbisComment, &headers[0], &headers[1], &headers[2]);
        ogg_stream_init(&audioStream, 0xA0D);
    }

    // Each stream's first header alone on its beginning page, then the rest.
    ogg_packet packet;
    // Both first headers go out before any other page: MoviePlayback::ParseHeaders stops looking
    // for streams at the first page that does not begin one.
    if (video)
    {
        th_encode_flushheader(encoder, &theoraComment, &packet);
        ogg_stream_packetin(&videoStream, &packet);
        FlushInto(videoStream, out);
    }
    if (o.audio)
    {
        ogg_stream_packetin(&audioStream, &headers[0]);
        FlushInto(audioStream, out);
    }
    if (video)
    {
        // The remaining headers come one per call, until the encoder returns 0.
        while (th_encode_flushheader(encoder, &theoraComment, &packet) > 0)
            ogg_stream_packetin(&videoStream, &packet);
        FlushInto(videoStream, out);
    }
    if (o.audio)
    {
        ogg_stream_packetin(&audioStream, &headers[1]);
        ogg_stream_packetin(&audioStream, &headers[2]);
        FlushInto(audioStream, out);
    }

    if (video)
        ProduceVideo(o, encoder, info, videoStream, pages);
    if (o.audio)
        ProduceAudio(o, dsp, block, audioStream, pages);
    // Equal times fall back to the order number, which rises within a stream, so pages of equal
    // time keep their sequence.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const TimedPage& a, const TimedPage& b) { return a.time != b.time ? a.time < b.time : a.order < b.order; });
    for (const TimedPage& page : pages)
        out.insert(out.end(), page.bytes.begin(), page.bytes.end());

    if (video)
    {
        ogg_stream_clear(&videoStream);
        th_encode_free(encoder);
    }
    th_comment_clear(&theoraComment);
    th_info_clear(&info);
    if (o.audio)
    {
        ogg_stream_clear(&audioStream);
        // Block and dsp state go before vorbisInfo, which they refer to.
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&vorbisComment);
        vorbis_info_clear(&vorbisInfo);
    }
    return out;
}

void AddMovieTextureFixture(SerializedFileDescription& description, SInt64 localID, const char* name, const std::vector<uint8_t>& movie,
                            bool loop, int audioClip, int colorSpace)
{
    MovieTexture* texture =
        static_cast<MovieTexture*>(Object::Produce(CLASS_ID(MovieTexture), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    texture->SetName(name);
    texture->SetMovieData(movie.data(), movie.size());
    texture->SetLoop(loop);
    texture->SetMovieAudioClip(PPtr<AudioClip>(audioClip));
    texture->SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(colorSpace));
    AddObjectToDescription(description, *texture, localID);
    // The object is needed only to fill the description and is destroyed before returning.
    DeleteObjectUnlocked(texture);
}
