// Movies read from a download: nothing is parsed before 16384 bytes have
// come, the movie plays what has arrived and reads on as more comes (fed
// from another thread), it stops only once the download is done too, and
// its duration is estimated once from the download's size and the streams'
// bitrate unless a "DURATION" comment gives it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Download/WWW.h"
#include "Runtime/Video/Tests/MovieTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

namespace
{
double gDownloadNow = 0.0;
double DownloadClock() { return gDownloadNow; }

class MovieDownloadTest : public MovieTest
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        SetGfxDevice(&m_Device);
        m_SavedMainThread = Thread::mainThreadId;
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // No audio manager: the movie's clip exists but makes no sound.
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_BaseVideoTexture, &RegisterClass_MovieTexture, &RegisterClass_SampleClip,
                          &RegisterClass_AudioClip});
        Object::CallInitializeClass();
        TestMovieClock::now = 0.0;
        MoviePlayback::SetClockForTests(TestMovieClock::Get());
        gDownloadNow = 0.0;
    }
    void TearDown() override
    {
        MoviePlayback::SetClockForTests(nullptr);
        ResetObjectModel();
        Texture::CleanupClass();
        Thread::mainThreadId = m_SavedMainThread;
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    static MovieTexture* FromDownload(WWW* download)
    {
        MovieTexture* t = static_cast<MovieTexture*>(Object::Produce(CLASS_ID(MovieTexture), 0, kMemBaseObject, kObjectCreationLocked));
        t->Reset();
        t->SetMovieSource(download);
        return t;
    }
    static void FeedOnAnotherThread(InProcessWWW* download, const std::vector<uint8_t>& bytes, size_t from, size_t to, bool finish)
    {
        std::thread feeder([&] {
            for (size_t at = from; at < to; at += 1000)
                download->Feed(bytes.data() + at, std::min<size_t>(1000, to - at));
            if (finish)
                download->Finish();
        });
        feeder.join();
    }

    int m_SavedMainThread = 0;
};

MovieFixtureOptions LongVideo(int frames)
{
    MovieFixtureOptions o;
    o.width = 640; // big enough that half of it is several header sizes
    o.height = 480;
    o.frames = frames;
    o.audio = false;
    return o;
}

TEST_F(MovieDownloadTest, AMoviePlaysWhatHasArrivedAndReadsOnAsMoreComes)
{
    const int kFrames = 16; // the picture codes frame numbers up to 15
    const std::vector<uint8_t> movie = EncodeFixtureMovie(LongVideo(kFrames));
    ASSERT_GT(movie.size(), size_t(4 * MoviePlayback::kDownloadHeaderBytes));
    InProcessWWW* download = InProcessWWW::Create("http://host/movie.ogv", movie.size(), &DownloadClock);
    MovieTexture* t = FromDownload(download);
    EXPECT_EQ(download->GetRefCount(), 2); // the creator's and the texture's; the playback's once it reads
    AudioClip* clip = t->GetMovieAudioClip();
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->GetLegacyData(), nullptr);
    EXPECT_EQ(clip->GetMovie(), nullptr); // no audio manager: the clip keeps its neutral answers

    // Too little to parse: nothing plays.
    FeedOnAnotherThread(download, movie, 0, MoviePlayback::kDownloadHeaderBytes - 1, false);
    EXPECT_FALSE(t->IsReadyToPlay());
    EXPECT_EQ(download->GetRefCount(), 3);
    t->Play();
    EXPECT_FALSE(t->IsPlaying());

    // Half of it: the headers parse and the picture is sized.
    FeedOnAnotherThread(download, movie, MoviePlayback::kDownloadHeaderBytes - 1, movie.size() / 2, false);
    gDownloadNow = 1000.0; // so slow that the rest takes far longer than the movie
    EXPECT_FALSE(t->IsReadyToPlay());
    EXPECT_EQ(t->GetDataWidth(), 640);
    EXPECT_EQ(t->GetDataHeight(), 480);
    gDownloadNow = 1e-4; // and now fast enough
    EXPECT_TRUE(t->IsReadyToPlay());

    Start(*t);
    std::vector<int> shown;
    for (int i = 0; i < 400 && !t->GetMoviePlayback().IsEndOfData(); ++i)
        if (const int frame = Step(*t, 0.01); frame >= 0)
            shown.push_back(frame);
    ASSERT_TRUE(t->GetMoviePlayback().IsEndOfData());
    ASSERT_GE(shown.size(), 2u);
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], int(i)) << "the arrived part plays in order";
    EXPECT_LT(shown.back(), kFrames - 1);
    EXPECT_TRUE(t->IsPlaying()) << "the end of what has arrived is not the end of the movie";

    // The rest comes while the movie plays on.
    std::thread feeder([&] {
        for (size_t at = movie.size() / 2; at < movie.size(); at += 500)
        {
            download->Feed(movie.data() + at, std::min<size_t>(500, movie.size() - at));
            std::this_thread::yield();
        }
        download->Finish();
    });
    // Until the movie has ended, with a deadline so that a fault fails instead of hanging.
    EXPECT_TRUE(WaitUntil([&] {
        if (const int frame = Step(*t, 0.01); frame >= 0)
            shown.push_back(frame);
        std::this_thread::yield(); // let the feeder take the download's lock
        return !t->IsPlaying() && download->IsDone();
    }));
    feeder.join();
    EXPECT_FALSE(t->IsPlaying()) << "the end of the finished download stops playback";
    EXPECT_GT(shown.size(), 2u);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_GT(shown[i], shown[i - 1]);

    DestroySingleObject(t);
    EXPECT_EQ(download->GetRefCount(), 1);
    download->Release();
}

TEST_F(MovieDownloadTest, TheDurationOfADownloadIsEstimatedOnceUnlessItsCommentGivesIt)
{
    const struct
    {
        const char* comment;
        bool estimated;
    } cases[] = {{nullptr, true}, {"12.5", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.comment != nullptr ? c.comment : "none");
        MovieFixtureOptions o = LongVideo(16);
        o.duration = c.comment;
        const std::vector<uint8_t> movie = EncodeFixtureMovie(o);
        InProcessWWW* download = InProcessWWW::Create("http://host/movie.ogv", movie.size(), &DownloadClock);
        MovieTexture* t = FromDownload(download);
        gDownloadNow = 0.0;
        download->Feed(movie.data(), movie.size() / 2);
        gDownloadNow = 1.0;
        t->IsReadyToPlay();
        const float first = t->GetDuration();
        const int bitrate = t->GetMoviePlayback().GetMovieBitrate();
        ASSERT_GT(bitrate, 0);
        if (c.estimated)
        {
            const double size = double(uint64_t(double(movie.size() / 2) / double(download->GetProgress())));
            EXPECT_NEAR(first, size / (double(bitrate) * 0.125), 1e-3);
        }
        else
            EXPECT_FLOAT_EQ(first, 12.5f);
        // Half has come in gDownloadNow seconds, so the rest takes about as
        // long: ready once that is less than 1.1 times the duration.
        gDownloadNow = 1.2 * first;
        EXPECT_FALSE(t->IsReadyToPlay());
        gDownloadNow = 1.0 * first;
        EXPECT_TRUE(t->IsReadyToPlay());
        download->Feed(movie.data() + movie.size() / 2, movie.size() / 4);
        t->IsReadyToPlay();
        EXPECT_EQ(t->GetDuration(), first) << "estimated once";
        DestroySingleObject(t);
        download->Release();
    }
}

TEST_F(MovieDownloadTest, BrokenDownloadsAndNoDownload)
{
    // Bytes that are no movie: refused once there are enough to try.
    InProcessWWW* download = InProcessWWW::Create("http://host/movie.ogv", 0);
    const std::vector<uint8_t> junk(MoviePlayback::kDownloadHeaderBytes * 2, 0x5A);
    download->Feed(junk.data(), junk.size());
    MovieTexture* t = FromDownload(download);
    {
        LogCapture log;
        EXPECT_FALSE(t->IsReadyToPlay());
        t->Play();
        EXPECT_FALSE(t->IsPlaying());
    }
    DestroySingleObject(t);
    EXPECT_EQ(download->GetRefCount(), 1);
    download->Release();

    MovieTexture* none = FromDownload(nullptr);
    EXPECT_EQ(none->GetMovieAudioClip(), nullptr);
    EXPECT_EQ(none->GetMovieSource(), nullptr);
    DestroySingleObject(none);
}
} // namespace
