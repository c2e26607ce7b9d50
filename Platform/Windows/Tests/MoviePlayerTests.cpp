// A script that plays a movie on a quad, as a user does: the real player in
// batch mode on a copy of the build's movie data folder draws on the
// software GL driver off screen; the "MoviePlayer" script runs game time at
// the movie's frame rate, plays the movie texture the quad shows over the
// whole screen, and saves the screen three frames apart. Each picture must
// be one frame of the movie (its frame number coded in the grey band at the
// top, the bars below moved on by that number), and the second a later
// frame than the first. The script also asks for webcams; where there are
// none (CI), it is told so once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Platform/Windows/Fixtures/MovieGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Runtime/Video/Fixtures/MovieFixtures.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace movieplayer
{
// The picture's colour at the centre of movie pixel (x, y), y from the top.
MovieFixtureRGB Sample(const DecodedPng& picture, int x, int y)
{
    const int px = int((x + 0.5) / MovieGame::kWidth * picture.width);
    const int py = int((y + 0.5) / MovieGame::kHeight * picture.height);
    const uint8_t* p = &picture.rgba[(size_t(py) * size_t(picture.width) + size_t(px)) * 4];
    return {p[0], p[1], p[2]};
}

bool Near(const MovieFixtureRGB& a, const MovieFixtureRGB& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The movie frame (modulo 16) the picture shows, or -1 when it is not a
// frame of the movie: the grey band gives the number, and every bar (and
// the band across its width) must then be that frame's.
int MovieFrameShown(const DecodedPng& picture)
{
    const MovieFixtureRGB band = Sample(picture, 8, 8);
    const int frame = int(std::lround((band.g - 40) / 12.0));
    if (frame < 0 || frame > 15)
        return -1;
    for (int bar = 0; bar < MovieGame::kWidth / 16; ++bar)
        for (int y : {4, 12})
            if (!Near(Sample(picture, bar * 16 + 8, y), MovieFixturePixel(bar * 16 + 8, y, frame), 6))
                return -1;
    for (int bar = 0; bar < MovieGame::kWidth / 16; ++bar)
        for (int y : {24, 40})
            if (!Near(Sample(picture, bar * 16 + 8, y), MovieFixturePixel(bar * 16 + 8, y, frame), 6))
                return -1;
    return frame;
}
} // namespace movieplayer

TEST(MoviePlayer, AScriptsMovieTexturePlaysFrameByFrameOnAQuad)
{
    using movieplayer::MovieFrameShown;
    TemporaryFolder folder{"velka-movie-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaMovie", VELKA_MOVIE_DATA_FOLDER, {"-batchmode"}, {{"LP_NUM_THREADS", "2"}},
                                 {MovieGame::kFirstPicture, MovieGame::kSecondPicture});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    // An asset movie without a "DURATION" comment does not know its length.
    EXPECT_NE(log.find("MoviePlayer: ready True loop False duration -1"), std::string::npos) << log;
    EXPECT_NE(log.find("MoviePlayer: playing True"), std::string::npos) << log;
    EXPECT_NE(log.find("MoviePlayer: still playing True"), std::string::npos) << log;

    const DecodedPng first = ReadPngFile(run.data + "/" + MovieGame::kFirstPicture);
    const DecodedPng second = ReadPngFile(run.data + "/" + MovieGame::kSecondPicture);
    ASSERT_TRUE(first.ok) << first.error << "\n" << log;
    ASSERT_TRUE(second.ok) << second.error << "\n" << log;
    ASSERT_GE(first.width, MovieGame::kWidth);
    ASSERT_GE(first.height, MovieGame::kHeight);
    ASSERT_EQ(second.width, first.width);
    const int a = MovieFrameShown(first), b = MovieFrameShown(second);
    EXPECT_GE(a, 0) << "picture: " << WriteTestImagePng("movie-first", first.width, first.height, first.rgba.data());
    EXPECT_GE(b, 0) << "picture: " << WriteTestImagePng("movie-second", second.width, second.height, second.rgba.data());
    // Three player frames at the movie's rate are three movie frames (so
    // the bars moved too), give or take the one a frame's rounding may land on.
    EXPECT_GE(b - a, MovieGame::kSecondShot - MovieGame::kFirstShot - 1) << a << " then " << b;
    EXPECT_LE(b - a, MovieGame::kSecondShot - MovieGame::kFirstShot + 1) << a << " then " << b;

    // Nobody can answer in batch mode: the webcam is granted at once, said once.
    EXPECT_NE(log.find("MoviePlayer: webcam authorized True"), std::string::npos) << log;
    const std::string granted = "User authorization requests are granted without asking in batch mode.";
    const size_t grantedAt = run.log.find(granted);
    EXPECT_NE(grantedAt, std::string::npos) << run.log;
    EXPECT_EQ(run.log.find(granted, grantedAt + 1), std::string::npos) << run.log;

    // No camera on this machine: the list is empty, the texture keeps no
    // name and Play says so once.
    const size_t at = log.find("MoviePlayer: webcams ");
    ASSERT_NE(at, std::string::npos) << log;
    if (log.compare(at, 23, "MoviePlayer: webcams 0\n") == 0)
    {
        const std::string message = "No available webcams are found. Either there is no webcam connected, or they are all in use by other "
                                    "applications (like Skype).";
        const size_t once = log.find(message);
        EXPECT_NE(once, std::string::npos) << log;
        // The log file and the console each carry it once.
        const std::string& logFile = run.log;
        EXPECT_EQ(logFile.find(message, logFile.find(message) + 1), std::string::npos) << logFile;
        EXPECT_NE(log.find("MoviePlayer: webcam \"no camera available.\" playing False"), std::string::npos) << log;
    }
}
