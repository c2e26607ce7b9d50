// 100 frames of a 640 x 360 movie decoded and converted to ARGB: through a
// movie texture (Ogg reads, the decode loop, the table conversion into the
// image buffer), and, as the reference, libtheora's decoder fed the same
// packets with a plain per-pixel loop doing the same integer arithmetic.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <ogg/ogg.h>
#include <theora/theora.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Video/Fixtures/MovieFixtures.h"
#include "Runtime/Video/MovieTexture.h"

namespace
{
// Plays one generated movie through two decoders and counts the frames each converts, so that
// their times can be compared for equal work. The movie texture is driven by a fake clock that its
// benchmark advances by hand, so playback runs as fast as decoding allows. The reference walks the
// Ogg layers itself, from bytes to pages to packets to frames, and rebuilds its decoder in each
// iteration. Both get their bytes from Movie, which encodes once and keeps the result.
constexpr int kFrames = 100;
constexpr int kFps = 25;

// Encoded on the first call, which both benchmarks make before their loops, so encoding is not
// timed. The vector is static, so pointers into it hold for the whole run.
const std::vector<uint8_t>& Movie()
{
    static const std::vector<uint8_t> movie = [] {
        MovieFixtureOptions o;
        o.width = 640;
        o.height = 360;
        o.frames = kFrames;
        o.framesPerSecond = kFps;
        o.audio = false;
        return EncodeFixtureMovie(o);
    }();
    return movie;
}

// Runs on from one iteration to the next and is never set back, so playback never sees time go
// backwards.
double gNow = 0.0;
double Now() { return gNow; }
int NoCapture() { return 0; }
// Static, because its address is handed to MoviePlayback and must stay valid until the clock is
// reset at the end.
const MoviePlayback::Clock kClock{&Now, &Now, &NoCapture};

void BM_MovieTextureFrames(benchmark::State& state)
{
    gGraphicsCaps.npotTextures = 2;
    // Lives on the stack, so it must be unset as the global device before the function returns;
    // that is the last step below.
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    StartObjectModel({&RegisterClass_Texture, &RegisterClass_BaseVideoTexture, &RegisterClass_MovieTexture});
    Object::CallInitializeClass();
    MoviePlayback::SetClockForTests(&kClock);
    const std::vector<uint8_t>& movie = Movie();
    MovieTexture* t = static_cast<MovieTexture*>(Object::Produce(CLASS_ID(MovieTexture), 0, kMemBaseObject, kObjectCreationLocked));
    t->SetMovieData(movie.data(), movie.size());
    t->AwakeFromLoad(kDefaultAwakeFromLoad);
    int64_t converted = 0;
    for (auto _ : state)
    {
        // Stop before Play makes each iteration begin the movie anew rather than carry on from its
        // end.
        t->Stop();
        t->Play();
        // Two updates a frame: each frame is decoded before it falls due.
        for (int i = 0; i <= 2 * kFrames + 4 && t->GetMoviePlayback().IsPlaying(); ++i)
        {
            // Half a frame is 0.02 s. The 100 frames last 4 s, or 200 steps; the loop allows 205
            // and ends sooner once playback stops, so a stalled movie cannot hang the run.
            gNow += 0.5 / kFps;
            converted += t->GetMoviePlayback().TryUpdate() ? 1 : 0;
        }
    }
    // The total divided by the iterations. A figure below 100 means that some frames were not
    // converted, and the times are then not comparable.
    state.counters["frames"] = benchmark::Counter(double(converted), benchmark::Counter::kAvgIterations);
    // The texture goes first, while its class, the object model and the device still exist.
    DestroySingleObject(t);
    MoviePlayback::SetClockForTests(nullptr);
    ResetObjectModel();
    Texture::CleanupClass();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_MovieTextureFrames)->Unit(benchmark::kMillisecond);

// The reference: every packet of the stream decoded, every frame converted
// pixel by pixel with the same formulas computed in place.
inline uint8_t Clamp255(int v) { return uint8_t(std::clamp(v, 0, 255)); }

void BM_TheoraDecodeAndPlainConversion(benchmark::State& state)
{
    const std::vector<uint8_t>& movie = Movie();
    std::vector<uint32_t> image;
    int64_t converted = 0;
    for (auto _ : state)
    {
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        // The whole movie goes into libogg's own buffer in one piece, so the page loop never has
        // to fetch more. ogg_sync_wrote must be told the same size that was copied.
        char* buffer = ogg_sync_buffer(&sync, long(movie.size()));
        std::memcpy(buffer, movie.data(), movie.size());
        ogg_sync_wrote(&sync, long(movie.size()));
        ogg_stream_state stream;
        theora_info info;
        theora_comment comment;
        theora_state decoder;
        theora_info_init(&info);
        theora_comment_init(&comment);
        int headers = 0;
        bool streamReady = false;
        ogg_page page;
        ogg_packet packet;
        // Gives 0 when no whole page is left and a negative value when sync is lost; either ends
        // the loop.
        while (ogg_sync_pageout(&sync, &page) > 0)
        {
            if (!streamReady)
            {
                // The serial number comes from the first page. One stream state is enough because
                // the movie is made without audio.
                ogg_stream_init(&stream, ogg_page_serialno(&page));
                streamReady = true;
            }
            ogg_stream_pagein(&stream, &page);
            while (ogg_stream_packetout(&stream, &packet) > 0)
            {
                // A Theora stream opens with three header packets, and the decoder can be
                // initialised only once all three are read.
                if (headers < 3)
                {
                    theora_decode_header(&info, &comment, &packet);
                    if (++headers == 3)
                    {
                        theora_decode_init(&decoder, &info);
                        // One row more than the picture, filled with 0xFF in the low byte, which
                        // is alpha. For 640 x 360 that is 640 x 361 pixels.
                        image.assign(size_t(info.frame_width) * (info.frame_height + 1), 0x000000FFu);
                    }
                    continue;
                }
                if (theora_decode_packetin(&decoder, &packet) != 0)
                    continue;
                yuv_buffer yuv;
                // Fills in pointers to the decoder's own planes, so they are used before the next
                // packet is decoded.
                theora_decode_YUVout(&decoder, &yuv);
                const int w = int(info.frame_width), h = int(info.frame_height);
                for (int y = 0; y < h; ++y)
                {
                    // Rows are stored bottom up after the spare first row: y = 0 goes to offset
                    // 360 * 640 and y = 359 to offset 640.
                    uint32_t* out = image.data() + size_t(w) + size_t(h - 1 - y) * w;
                    // An odd width loses its last column: 641 would convert 640 pixels.
                    for (int x = 0; x < (w & ~1); ++x)
                    {
                        // Theora codes whole 16 x 16 blocks, so 360 rows are padded to 368 and the
                        // offsets locate the picture inside. Chroma has half the size both ways: x
                        // = 6 and x = 7 both read column 3.
                        const int Y = yuv.y[(info.offset_y + y) * yuv.y_stride + info.offset_x + x];
                        const int U = yuv.u[(info.offset_y / 2 + y / 2) * yuv.uv_stride + info.offset_x / 2 + x / 2];
                        const int V = yuv.v[(info.offset_y / 2 + y / 2) * yuv.uv_stride + info.offset_x / 2 + x / 2];
                        // Fixed point with 8 fraction bits. Y = 16 gives 0, Y = 235 gives 65262 >>
                        // 8 = 254, and Y = 255 gives 278, which the clamp cuts to 255. With U and
                        // V at 128 each chroma term is 128 >> 8 = 0, so the pixel is grey.
                        const int l = (298 * Y - 4768) >> 8;
                        const int r = Clamp255(l + ((409 * V - 52224) >> 8));
                        const int g = Clamp255(l - (((100 * U - 12672) >> 8) + ((208 * V - 26496) >> 8)));
                        const int b = Clamp255(l + ((516 * U - 65920) >> 8));
                        // Keeps the alpha byte from the fill and puts red, green and blue above
                        // it: grey 254 becomes 0xFEFEFEFF.
                        out[x] = (out[x] & 0xFFu) | uint32_t(r) << 8 | uint32_t(g) << 16 | uint32_t(b) << 24;
                    }
                }
                ++converted;
            }
        }
        benchmark::DoNotOptimize(image.data());
        theora_clear(&decoder);
        theora_comment_clear(&comment);
        theora_info_clear(&info);
        ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
    }
    state.counters["frames"] = benchmark::Counter(double(converted), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TheoraDecodeAndPlainConversion)->Unit(benchmark::kMillisecond);
} // namespace
