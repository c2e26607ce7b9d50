// Movie textures playing movies the fixture writer encodes: decoded frames
// against the pattern, sizes, timing on the wall clock, looping, the end of
// the data, damaged headers and the image-size checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include "Runtime/Video/Tests/MovieTestSupport.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Points descriptor 2 at a temporary file for the scope.
class StderrCapture
{
public:
    StderrCapture()
    {
        // Text still buffered belongs to the real stderr, so it is flushed before the descriptor
        // is redirected.
        std::fflush(stderr);
        m_File = std::tmpfile();
        // The duplicate keeps the original target of descriptor 2 open; without it there would be
        // nothing to restore.
        m_Saved = dup(2);
        dup2(fileno(m_File), 2);
    }
    ~StderrCapture()
    {
        Finish();
        std::fclose(m_File);
    }
    // Restores descriptor 2 and returns what was written meanwhile. The work is done once: m_Saved
    // becomes -1, so a later call, such as the destructor's, just returns the same text.
    std::string Finish()
    {
        if (m_Saved >= 0)
        {
            // Flushed while descriptor 2 still points at the file, otherwise buffered text would
            // go to the restored stderr and be missing from the result.
            std::fflush(stderr);
            dup2(m_Saved, 2);
            close(m_Saved);
            m_Saved = -1;
            // The duplicated descriptor shares its file position with m_File, so after the writes
            // it stands at the end and must go back before reading.
            std::rewind(m_File);
            char buffer[512];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof(buffer), m_File)) > 0)
                m_Text.append(buffer, n);
        }
        return m_Text;
    }

private:
    std::FILE* m_File = nullptr;
    int m_Saved = -1;
    std::string m_Text;
};

// The movie's Ogg pages, each as its bytes.
std::vector<std::vector<uint8_t>> SplitPages(const std::vector<uint8_t>& movie)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // libogg owns this buffer; the bytes are copied in and ogg_sync_wrote then tells it how many
    // are valid.
    char* buffer = ogg_sync_buffer(&sync, long(movie.size()));
    std::memcpy(buffer, movie.data(), movie.size());
    ogg_sync_wrote(&sync, long(movie.size()));
    std::vector<std::vector<uint8_t>> pages;
    ogg_page page;
    // The result is 1 for a page, 0 when more data is needed and negative when bytes had to be
    // skipped, so splitting ends at the first gap as well as at the end.
    while (ogg_sync_pageout(&sync, &page) > 0)
    {
        // The page points into the sync state's own buffer, so header and body are copied out
        // before the next call and before ogg_sync_clear frees it.
        std::vector<uint8_t> bytes(page.header, page.header + page.header_len);
        bytes.insert(bytes.end(), page.body, page.body + page.body_len);
        pages.push_back(bytes);
    }
    ogg_sync_clear(&sync);
    return pages;
}

// The page with its body byte at changed to value, its checksum made good again.
std::vector<uint8_t> DamagedPage(std::vector<uint8_t> bytes, size_t at, uint8_t value)
{
    ogg_page page;
    // An Ogg page header is 27 fixed bytes plus a segment table whose length is in byte 26; with
    // one segment the body starts at 28.
    const size_t header = 27 + bytes[26];
    page.header = bytes.data();
    page.header_len = long(header);
    page.body = bytes.data() + header;
    page.body_len = long(bytes.size() - header);
    // The offset counts from the start of the body, not of the page, and must lie inside the body.
    // The page was passed by value, so the caller's copy stays as it was.
    page.body[at] = value;
    // libogg drops a page whose checksum does not match, so without this the damage would never
    // reach the codec.
    ogg_page_checksum_set(&page);
    return bytes;
}

// Takes pointers so that a test can leave out, replace or reorder pages without copying them
// first; the pages need to live only until the call returns.
std::vector<uint8_t> Join(std::initializer_list<const std::vector<uint8_t>*> pages)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>* page : pages)
        out.insert(out.end(), page->begin(), page->end());
    return out;
}

MovieFixtureOptions VideoOnly(int w, int h, int frames = 8)
{
    MovieFixtureOptions o;
    o.width = w;
    o.height = h;
    o.frames = frames;
    o.audio = false;
    return o;
}

// The pictures of a one-stream Theora movie as libtheora's own decoder
// gives them, converted to RGB here with studio-range BT.601 (the matrix
// of the player's tables), top row first.
std::vector<std::vector<MovieFixtureRGB>> IndependentDecode(const std::vector<uint8_t>& movie)
{
    std::vector<std::vector<MovieFixtureRGB>> frames;
    th_info info;
    th_comment comment;
    th_info_init(&info);
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    ogg_stream_state stream;
    bool streamOpen = false;
    for (const std::vector<uint8_t>& bytes : SplitPages(movie))
    {
        ogg_page page;
        const size_t header = 27 + bytes[26];
        page.header = const_cast<unsigned char*>(bytes.data());
        page.header_len = long(header);
        page.body = const_cast<unsigned char*>(bytes.data()) + header;
        page.body_len = long(bytes.size() - header);
        if (!streamOpen)
        {
            // A stream state is bound to one serial number, taken here from the first page. This
            // is why the movie may hold only one stream.
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            streamOpen = true;
        }
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) > 0)
        {
            // The header reader answers 0 at the first picture packet, which is then decoded.
            if (decoder == nullptr &&
                (th_decode_headerin(&info, &comment, &setup, &packet) != 0 || (decoder = th_decode_alloc(&info, setup)) == nullptr))
                continue;
            // Anything but 0 gives no new picture: errors are negative, and an empty packet that
            // repeats the last frame returns a positive code. The result therefore has one entry
            // for each newly decoded picture.
            if (th_decode_packetin(decoder, &packet, nullptr) != 0)
                continue;
            th_ycbcr_buffer planes;
            th_decode_ycbcr_out(decoder, planes);
            // The chroma layout is read off the plane sizes: 4:2:0 gives shifts 1 and 1, 4:2:2
            // gives 1 and 0, and 4:4:4 gives 0 and 0.
            const int shiftX = planes[1].width < planes[0].width ? 1 : 0;
            const int shiftY = planes[1].height < planes[0].height ? 1 : 0;
            std::vector<MovieFixtureRGB> picture;
            // The planes hold the whole coded frame, which can be larger than the picture, so the
            // loops cover only the picture rectangle. Coordinates stay relative to the frame
            // because the chroma position depends on them.
            for (int y = int(info.pic_y); y < int(info.pic_y + info.pic_height); ++y)
                for (int x = int(info.pic_x); x < int(info.pic_x + info.pic_width); ++x)
                {
                    // Maps the studio range to the full one: 16 becomes 0 and 235 becomes 1.164383
                    // * 219, which is 255.
                    const double Y = 1.164383 * (planes[0].data[y * planes[0].stride + x] - 16);
                    // With both shifts at 1, pixel (9, 17) takes the chroma sample in column 4 of
                    // row 8. The same index serves both chroma planes, which therefore must share
                    // one stride.
                    const int chroma = (y >> shiftY) * planes[1].stride + (x >> shiftX);
                    const double U = planes[1].data[chroma] - 128.0;
                    const double V = planes[2].data[chroma] - 128.0;
                    auto clamp = [](double value) { return int(std::lround(std::clamp(value, 0.0, 255.0))); };
                    picture.push_back({clamp(Y + 1.596027 * V), clamp(Y - 0.391762 * U - 0.812968 * V), clamp(Y + 2.017232 * U)});
                }
            frames.push_back(picture);
        }
    }
    // The stream state is uninitialised until the first page has been seen, so a movie without
    // pages must not reach ogg_stream_clear.
    if (streamOpen)
        ogg_stream_clear(&stream);
    if (decoder != nullptr)
        th_decode_free(decoder);
    // The decoder does not take over the setup data, so it is freed separately; libtheora accepts
    // null here when no setup header was read.
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    return frames;
}

using MovieTextureTest = MovieTest;

TEST_F(MovieTextureTest, EveryFrameMatchesThePatternInOrder)
{
    struct Case
    {
        int w, h, x, y;
    };
    // The picture sits at the frame's corner, then is offset in x only, in y only and in both; the
    // last two sizes are odd, which brings in the checks of the last column and the spare row.
    const Case cases[] = {{64, 48, 0, 0},   {48, 32, 16, 0}, {48, 32, 0, 16}, {40, 24, 8, 8},
                          {32, 32, 16, 16}, {37, 23, 0, 0},  {35, 17, 8, 0}};
    for (const Case& c : cases)
    {
        MovieFixtureOptions o = VideoOnly(c.w, c.h);
        o.pictureX = c.x;
        o.pictureY = c.y;
        MovieTexture* t = Make(EncodeFixtureMovie(o));
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + "+" + std::to_string(c.x) + "+" + std::to_string(c.y);
        // Asserted rather than expected, since the pixel checks below index the buffer by these
        // dimensions.
        ASSERT_EQ(t->GetDataWidth(), c.w) << what;
        ASSERT_EQ(t->GetDataHeight(), c.h) << what;
        Start(*t);
        std::vector<int> shown;
        // Eight frames need 0.32 s, or about 32 updates of 10 ms. The limit of 200 only keeps a
        // movie that never ends from hanging the test.
        for (int i = 0; i < 200 && t->GetMoviePlayback().IsPlaying(); ++i)
        {
            const int frame = Step(*t, 0.01);
            if (frame < 0)
                continue;
            shown.push_back(frame);
            std::string first;
            EXPECT_EQ(WrongPixels(*t, frame, first), 0) << what << " frame " << frame << ": first " << first;
            if ((c.w & 1) != 0)
            {
                // In the buffer's byte order this value is alpha 255 with all colours 0, that is,
                // opaque black. WrongPixels leaves this column out, so it is checked only here.
                for (int y = 0; y < c.h; ++y)
                    EXPECT_EQ(Pixel(*t, c.w - 1, y), 0x000000FFu) << what << ": the odd last column keeps its initial value";
            }
            if ((c.h & 1) != 0)
            {
                // The spare row in front of the image takes the row below the picture.
                const uint32_t* spare = t->GetImageBuffer() - c.w;
                const MovieFixtureRGB got = RGB(spare[0]);
                // Rows run bottom-up, so the memory just before the image belongs to the row
                // beneath the last one. For a height of 23 it is compared with the pattern's row
                // 22.
                const MovieFixtureRGB want = MovieFixturePixel(0, c.h - 1, frame);
                EXPECT_NEAR(got.r, want.r, kTolerance) << what;
                EXPECT_NEAR(got.g, want.g, kTolerance) << what;
            }
        }
        // Comparing the whole list catches a skipped, repeated or misplaced frame, which the pixel
        // checks alone would accept because they use whatever number was shown.
        EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7})) << what;
        EXPECT_FALSE(t->GetMoviePlayback().IsPlaying()) << what << ": the end of the data stops playback";
        EXPECT_FALSE(t->IsPlaying()) << what;
        // Each update drives every video texture in the list, so a finished case is removed before
        // the next movie starts.
        DestroySingleObject(t);
    }
}

// Each chroma layout is converted with its own subsampling: every frame
// shown matches libtheora's decode of the same file converted independently,
// and the pattern it was encoded from.
TEST_F(MovieTextureTest, EveryPixelFormatMatchesAnIndependentDecode)
{
    struct Case
    {
        int format;
        const char* name;
        int w, h, x, y;
    };
    const Case cases[] = {{TH_PF_420, "4:2:0", 48, 32, 0, 0},  {TH_PF_422, "4:2:2", 48, 32, 0, 0},  {TH_PF_444, "4:4:4", 48, 32, 0, 0},
                          {TH_PF_420, "4:2:0", 37, 23, 8, 16}, {TH_PF_422, "4:2:2", 37, 23, 8, 16}, {TH_PF_444, "4:4:4", 35, 17, 16, 8}};
    // The player's integer tables and the exact matrix differ by rounding only.
    constexpr int kConversionTolerance = 3;
    for (const Case& c : cases)
    {
        const std::string what = std::string(c.name) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) + "+" + std::to_string(c.x) +
                                 "+" + std::to_string(c.y);
        MovieFixtureOptions o = VideoOnly(c.w, c.h, 4);
        o.pixelFormat = c.format;
        o.pictureX = c.x;
        o.pictureY = c.y;
        const std::vector<uint8_t> movie = EncodeFixtureMovie(o);
        const std::vector<std::vector<MovieFixtureRGB>> expected = IndependentDecode(movie);
        // The shown frames index into this list, so all four pictures must be there before playing
        // begins.
        ASSERT_EQ(expected.size(), 4u) << what;
        MovieTexture* t = Make(movie);
        ASSERT_EQ(t->GetDataWidth(), c.w) << what;
        Start(*t);
        std::vector<int> shown;
        for (int i = 0; i < 200 && t->GetMoviePlayback().IsPlaying(); ++i)
        {
            const int frame = Step(*t, 0.01);
            if (frame < 0)
                continue;
            shown.push_back(frame);
            // The frame number is read from a grey level and can be wrong: a grey of 255 gives
            // (255 - 40 + 6) / 12 = 18, far beyond the four pictures.
            ASSERT_LT(size_t(frame), expected.size()) << what;
            int wrong = 0, worst = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < (c.w & ~1); ++x) // an odd last column keeps its initial value
                {
                    const MovieFixtureRGB got = RGB(Pixel(*t, x, y));
                    // The independent pictures are stored top row first, while Pixel turns the
                    // bottom-up buffer over, so the same x and y name the same place in both.
                    const MovieFixtureRGB want = expected[size_t(frame)][size_t(y) * c.w + x];
                    // A pixel is judged by its worst channel and counts once, however many
                    // channels are off.
                    const int off = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
                    worst = std::max(worst, off);
                    wrong += off > kConversionTolerance ? 1 : 0;
                }
            EXPECT_EQ(wrong, 0) << what << " frame " << frame << ": off by up to " << worst;
            std::string first;
            // Both decodes read the same file, so a mistake made while encoding would agree with
            // itself above and shows only against the pattern, with its wider tolerance.
            EXPECT_EQ(WrongPixels(*t, frame, first), 0) << what << " frame " << frame << ": first " << first;
        }
        EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3})) << what;
        DestroySingleObject(t);
    }
}

TEST_F(MovieTextureTest, ALoopingMovieStartsAgainAtFrameZeroWithoutPlay)
{
    MovieTexture* t = Make(EncodeFixtureMovie(VideoOnly(32, 32, 4)), true);
    Start(*t);
    std::vector<int> shown;
    // Ten frames cover two full passes and the start of a third, so the wrap is seen twice. They
    // take about 0.4 s of the 3 s allowed.
    for (int i = 0; i < 300 && shown.size() < 10; ++i)
    {
        const int frame = Step(*t, 0.01);
        if (frame >= 0)
            shown.push_back(frame);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));
    EXPECT_TRUE(t->IsPlaying());
    DestroySingleObject(t);
}

TEST_F(MovieTextureTest, AWallClockStallResumesOneTenthOfASecondLater)
{
    MovieTexture* t = Make(EncodeFixtureMovie(VideoOnly(32, 32, 20)));
    Start(*t);
    // Start leaves the movie at 0.005 s, so 10 ms updates reach 0.045 s for frame 0, which is due
    // at 0.04 s. The 5 ms offset keeps updates away from the exact due times.
    EXPECT_EQ(NextFrame(*t), 0);
    EXPECT_EQ(NextFrame(*t), 1); // at movie time 0.085
    // Half a second passes at once: the movie moves on by 0.1 s only (to
    // 0.185), so frames 2 and 3 are late, decoded and passed over, and
    // frame 4 (due at 0.2) comes two updates later, not frame 14.
    EXPECT_EQ(Step(*t, 0.5), -1);
    EXPECT_EQ(Step(*t, 0.01), -1);
    EXPECT_EQ(Step(*t, 0.01), 4);
    // Frame 5 is due at 0.24 s and follows at 0.245 s: after the stall the movie is back at its
    // normal pace.
    EXPECT_EQ(NextFrame(*t), 5);
    DestroySingleObject(t);
}

TEST_F(MovieTextureTest, PauseKeepsThePlaceAndStopStartsOver)
{
    MovieTexture* t = Make(EncodeFixtureMovie(VideoOnly(32, 32, 10)));
    Start(*t);
    EXPECT_EQ(NextFrame(*t), 0);
    EXPECT_EQ(NextFrame(*t), 1);
    t->Pause();
    EXPECT_FALSE(t->IsPlaying());
    // The clock moves on during the pause but nothing is uploaded, and the next frame after Play
    // is still 2.
    EXPECT_EQ(Step(*t, 0.01), -1);
    t->Play();
    EXPECT_EQ(NextFrame(*t), 2);
    t->Stop();
    EXPECT_FALSE(t->IsPlaying());
    // Start itself expects no frame from its first two updates, which holds again only if stopping
    // has also reset the movie's time.
    Start(*t);
    EXPECT_EQ(NextFrame(*t), 0);
    DestroySingleObject(t);
}

TEST_F(MovieTextureTest, DurationComesFromTheStreamComments)
{
    struct Case
    {
        const char* video;
        const char* audio;
        bool withAudio;
        float expected;
    };
    // A movie given as a block of memory gets no estimate: without a comment in either stream the
    // duration is -1.
    const Case cases[] = {
        {"12.5", nullptr, false, 12.5f},
        {nullptr, nullptr, false, -1.0f},
        {nullptr, nullptr, true, -1.0f},
        {"3", "7.25", true, 7.25f}, // the sound's comment wins
    };
    for (const Case& c : cases)
    {
        MovieFixtureOptions o = VideoOnly(16, 16, 2);
        o.duration = c.video;
        o.audioDuration = c.audio;
        o.audio = c.withAudio;
        MovieTexture* t = Make(EncodeFixtureMovie(o));
        EXPECT_FLOAT_EQ(t->GetDuration(), c.expected) << (c.video ? c.video : "-") << " " << (c.audio ? c.audio : "-");
        DestroySingleObject(t);
    }
}

TEST_F(MovieTextureTest, AMovieWithSoundOnlyHasAnEmptyImageAndNoFrames)
{
    MovieFixtureOptions o;
    // With no picture size the fixture holds sound only, as the two stream checks below confirm.
    o.width = o.height = 0;
    LogCapture log;
    MovieTexture* t = Make(EncodeFixtureMovie(o));
    EXPECT_TRUE(t->GetMoviePlayback().IsVorbisActive());
    EXPECT_FALSE(t->GetMoviePlayback().IsTheoraActive());
    EXPECT_EQ(t->GetDataWidth(), 0);
    EXPECT_EQ(t->GetDataHeight(), 0);
    t->Play();
    EXPECT_TRUE(t->IsPlaying());
    // The updates cover 0.8 s, many frame times for a video, so a picture uploaded by mistake
    // would be noticed.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Step(*t, 0.04), -1);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{});
    DestroySingleObject(t);
}

TEST_F(MovieTextureTest, BrokenMoviesAreRefusedWithTheirMessages)
{
    MovieFixtureOptions o = VideoOnly(32, 32, 2);
    o.audio = true;
    // Pages: the Theora and Vorbis first headers, then the rest of each
    // stream's headers, then the data.
    const std::vector<std::vector<uint8_t>> pages = SplitPages(EncodeFixtureMovie(o));
    // The cases below use pages 0 to 4.
    ASSERT_GT(pages.size(), 4u);
    // The second header packets start with 0x81 / 0x03 and the codec's name.
    const std::vector<uint8_t> theoraComment = DamagedPage(pages[2], 3, 'X');
    const std::vector<uint8_t> vorbisComment = DamagedPage(pages[3], 3, 'X');
    const std::vector<uint8_t> badTheora = Join({&pages[0], &pages[1], &theoraComment, &pages[3], &pages[4]});
    const std::vector<uint8_t> badVorbis = Join({&pages[0], &pages[1], &pages[2], &vorbisComment, &pages[4]});
    // The identification header declares 65536 x 65536 pixels (frame size in
    // macroblocks at 10, picture size at 14, big-endian).
    std::vector<uint8_t> huge = pages[0];
    // Bytes 10 to 13 give 0x1000 = 4096 macroblocks of 16 pixels each way, and bytes 14 to 19 give
    // 0x010000 = 65536 twice. The frame grows with the picture because libtheora refuses a picture
    // larger than its frame.
    for (const auto& [at, value] : std::vector<std::pair<size_t, uint8_t>>{
             {10, 0x10}, {11, 0x00}, {12, 0x10}, {13, 0x00}, {14, 0x01}, {15, 0}, {16, 0}, {17, 0x01}, {18, 0}, {19, 0}})
        huge = DamagedPage(huge, at, value);
    const std::vector<uint8_t> tooLarge = Join({&huge, &pages[1], &pages[2], &pages[3], &pages[4]});
    // The Theora headers are missing: the data ends before they complete.
    const std::vector<uint8_t> cut = Join({&pages[0], &pages[1], &pages[3]});
    const std::vector<uint8_t> noise(5000, 0x5A);
    // An Ogg stream of no codec the player reads: the first header's name
    // ("\x80theora") spoilt.
    const std::vector<std::vector<uint8_t>> videoPages = SplitPages(EncodeFixtureMovie(VideoOnly(32, 32, 2)));
    const std::vector<uint8_t> unknownFirst = DamagedPage(videoPages[0], 1, 'X');
    // All other pages stay as encoded, so the movie is still well-formed Ogg and fails only for
    // want of a known codec.
    std::vector<uint8_t> unknown = unknownFirst;
    for (size_t i = 1; i < videoPages.size(); ++i)
        unknown.insert(unknown.end(), videoPages[i].begin(), videoPages[i].end());
    const auto unplayable = [](const std::vector<uint8_t>& data) {
        return "The movie data of MovieTexture 'movie' holds no Theora or Vorbis stream that can be read (" + std::to_string(data.size()) +
               " bytes): it is damaged or not an Ogg movie, so the movie does not play.";
    };

    // The log errors and the standard error text must match exactly, while the console text only
    // has to be contained in the output. Null data means that no movie is set at all.
    struct Case
    {
        const char* what;
        const std::vector<uint8_t>* data;
        std::vector<std::string> errors;
        const char* console;
        const char* standardError;
    };
    const Case cases[] = {
        {"no data", nullptr, {"LoadMoveData got NULL!"}, "", ""},
        {"noise", &noise, {unplayable(noise)}, "", ""},
        {"another codec", &unknown, {unplayable(unknown)}, "", ""},
        {"damaged Theora header", &badTheora, {}, "Error parsing Theora stream headers; corrupt stream?\n", ""},
        {"damaged Vorbis header", &badVorbis, {}, "Error parsing Vorbis stream headers; corrupt stream?\n", ""},
        {"too large", &tooLarge, {"integer overflow in multiplication"}, "", ""},
        {"cut short", &cut, {}, "", "End of file while searching for codec headers.\n"},
    };
    for (const Case& c : cases)
    {
        // Built by hand instead of with Make, because the name must be set for the message and the
        // captures must be in place before AwakeFromLoad parses the data.
        MovieTexture* t = static_cast<MovieTexture*>(Object::Produce(CLASS_ID(MovieTexture), 0, kMemBaseObject, kObjectCreationLocked));
        t->SetName("movie");
        if (c.data != nullptr)
            t->SetMovieData(c.data->data(), c.data->size());
        LogCapture log;
        ConsoleCapture console;
        StderrCapture standardError;
        t->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Both captures end before the first check, so that the failure messages of the checks are
        // not swallowed by them.
        const std::string err = standardError.Finish();
        const std::string out = console.Finish();
        EXPECT_EQ(log.Messages(LogType_Error), c.errors) << c.what;
        EXPECT_NE(out.find(c.console), std::string::npos) << c.what << ": " << out;
        // An empty string is found in any output, so the check above proves nothing for these
        // cases; this one makes sure that no header error was printed.
        if (c.console[0] == 0)
        {
            EXPECT_EQ(out.find("corrupt stream"), std::string::npos) << c.what << ": " << out;
        }
        EXPECT_EQ(err, c.standardError) << c.what;
        EXPECT_FALSE(t->GetMoviePlayback().IsAnyStreamActive()) << c.what;
        t->Play();
        EXPECT_FALSE(t->IsReadyToPlay()) << c.what;
        EXPECT_FALSE(t->IsPlaying()) << c.what;
        EXPECT_EQ(t->GetImageBuffer(), nullptr) << c.what;
        // Asked again, the same bytes are not reported again.
        const auto unplayableCount = [](const std::vector<std::string>& messages) {
            return std::count_if(messages.begin(), messages.end(),
                                 [](const std::string& m) { return m.find("holds no Theora or Vorbis stream") != std::string::npos; });
        };
        // Play and IsReadyToPlay have asked for the movie again by now. Only this one message is
        // counted, so the check says nothing about whether others repeat.
        EXPECT_EQ(unplayableCount(log.Messages(LogType_Error)), unplayableCount(c.errors)) << c.what;
        DestroySingleObject(t);
    }
}

TEST_F(MovieTextureTest, DamagedFramesLeaveTheLastPictureAndPlaybackGoesOn)
{
    const std::vector<std::vector<uint8_t>> pages = SplitPages(EncodeFixtureMovie(VideoOnly(32, 32, 6)));
    // The loop below takes page i for frame i - 2, which holds only with two header pages and a
    // page for each frame.
    ASSERT_EQ(pages.size(), 2u + 6u); // the headers, then one page a frame
    std::vector<uint8_t> movie;
    for (size_t i = 0; i < pages.size(); ++i)
    {
        // The noise starts at body byte 1, because the first bit of byte 0 marks the packet as a
        // picture and not a header. Values wrap to a byte: offset 7 gives 7 * 37 = 259, stored as
        // 3.
        std::vector<uint8_t> page = pages[i];
        // Frames 2 and 3 are filled with noise (their checksums made good).
        if (i == 4 || i == 5)
            for (size_t at = 1; at < page.size() - 27 - page[26]; at += 3)
                page = DamagedPage(page, at, uint8_t(at * 37));
        movie.insert(movie.end(), page.begin(), page.end());
    }
    MovieTexture* t = Make(movie);
    Start(*t);
    EXPECT_EQ(NextFrame(*t), 0);
    EXPECT_EQ(NextFrame(*t), 1);
    // Frame numbers are not checked from here on, since they are read from the picture and noise
    // may have changed it.
    for (int i = 0; i < 100 && t->GetMoviePlayback().IsPlaying(); ++i)
        Step(*t, 0.01);
    EXPECT_FALSE(t->GetMoviePlayback().IsPlaying()) << "the movie still ends";
    // 0xFF is the buffer's initial pixel value, so this shows that the image still holds a picture
    // and was not reset.
    EXPECT_NE(std::vector<uint32_t>(t->GetImageBuffer(), t->GetImageBuffer() + 32 * 32), std::vector<uint32_t>(32 * 32, 0xFFu));
    DestroySingleObject(t);
}

TEST_F(MovieTextureTest, ImageSizesWhoseBytesOverflowAreRefused)
{
    struct Case
    {
        int w, h;
        const char* error; // null: accepted
    };
    // INT_MAX rows leave no room for the extra row in front of the image. 65536 x 65536 is 2^32
    // pixels, too many for an int, and 32768 x 32768 is 2^30 pixels but 2^32 bytes at four bytes
    // each. An empty image is accepted and still gets a buffer.
    const Case cases[] = {
        {0, 0, nullptr},
        {1, INT_MAX, "integer overflow in addition"},
        {65536, 65536, "integer overflow in multiplication"},
        {32768, 32768, "integer overflow in multiplication"}, // the pixels fit, their bytes do not
        {16, 16, nullptr},
    };
    for (const Case& c : cases)
    {
        MovieTexture* t = static_cast<MovieTexture*>(Object::Produce(CLASS_ID(MovieTexture), 0, kMemBaseObject, kObjectCreationLocked));
        LogCapture log;
        t->InitVideoMemory(c.w, c.h);
        const std::vector<std::string> expected = c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{};
        EXPECT_EQ(log.Messages(LogType_Error), expected) << c.w << "x" << c.h;
        EXPECT_EQ(t->GetImageBuffer() != nullptr, c.error == nullptr) << c.w << "x" << c.h;
        // The device keeps its lines from earlier cases, so only growth during this upload counts.
        const size_t before = m_Device.Lines().size();
        t->UploadTextureData();
        EXPECT_EQ(m_Device.Lines().size() > before, c.error == nullptr) << c.w << "x" << c.h << ": uploads only with a buffer";
        DestroySingleObject(t);
    }
}

TEST_F(MovieTextureTest, TheBufferFormatIsARGBInEitherColourSpace)
{
    MovieTexture* t = Make(EncodeFixtureMovie(VideoOnly(16, 16, 1)));
    EXPECT_EQ(t->GetBufferTextureFormat(kTexColorSpaceLinear), kTexFormatARGB32);
    EXPECT_EQ(t->GetBufferTextureFormat(kTexColorSpaceSRGB), kTexFormatARGB32);
    DestroySingleObject(t);
}

TEST_F(MovieTextureTest, TheVideoTextureListDrivesEveryTexture)
{
    // Counts are compared with the number at the start, so the test does not depend on the list
    // being empty.
    const int before = BaseVideoTexture::CountVideoTextures();
    MovieTexture* a = Make(EncodeFixtureMovie(VideoOnly(16, 16, 6)));
    MovieTexture* b = Make(EncodeFixtureMovie(VideoOnly(16, 16, 6)));
    EXPECT_EQ(BaseVideoTexture::CountVideoTextures(), before + 2);
    // The updates inside Start drive both textures, so playing the second one first lets the two
    // movies begin on the same update and show frame 0 together.
    b->Play();
    Start(*a);
    EXPECT_EQ(NextFrame(*a), 0);
    EXPECT_TRUE(b->DidUpdateThisFrame());
    BaseVideoTexture::PauseVideoTextures();
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_FALSE(b->IsPlaying());
    // Ten updates are 0.1 s, longer than the 0.04 s between frames, so a movie that was still
    // running would have shown one.
    EXPECT_EQ(NextFrame(*a, 10), -1);
    EXPECT_FALSE(b->DidUpdateThisFrame());
    BaseVideoTexture::StopVideoTextures();
    Start(*a);
    // After the pause alone the next frame would be 1; frame 0 shows that stopping reset the
    // place.
    EXPECT_EQ(NextFrame(*a), 0) << "stopping rewinds";
    DestroySingleObject(a);
    EXPECT_EQ(BaseVideoTexture::CountVideoTextures(), before + 1);
    DestroySingleObject(b);
    EXPECT_EQ(BaseVideoTexture::CountVideoTextures(), before);
}
} // namespace
