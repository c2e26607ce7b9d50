#pragma once
// Ogg movies encoded here with libtheora's and libvorbis's encoders from a
// synthesised picture (bars 16 pixels wide moving 16 pixels a frame, with the
// frame number coded in the grey level of the top 16 rows) and a 440 Hz sine,
// and MovieTexture objects holding them for serialized-file fixtures.
// Main thread; never linked into the engine.
#include <cstdint>
#include <vector>

#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct MovieFixtureOptions
{
    int width = 64; // picture size; 0 x 0 writes no video stream
    int height = 48;
    int pictureX = 0; // the picture's place inside the coded frame
    int pictureY = 0;
    int frames = 8;
    int framesPerSecond = 25;
    int pixelFormat = 0; // th_pixel_fmt: TH_PF_420 (0), TH_PF_422 (2) or TH_PF_444 (3)
    bool audio = true;
    int audioRate = 22050;
    int audioChannels = 1;
    float audioSeconds = -1.0f;          // -1: as long as the video (0.5 s without video)
    const char* duration = nullptr;      // the "DURATION" comment of the video (or, without video, of the audio)
    const char* audioDuration = nullptr; // a "DURATION" comment of the audio stream
};

std::vector<uint8_t> EncodeFixtureMovie(const MovieFixtureOptions& options);

struct MovieFixtureRGB
{
    int r, g, b;
};
// The picture's colour at (x, y), y counted from the top, in frame n.
MovieFixtureRGB MovieFixturePixel(int x, int y, int frame);
inline constexpr float kMovieFixtureToneHz = 440.0f;

// A MovieTexture named name holding movie; audioClip is an instance ID
// (FixtureReference for one in a file) or 0. MovieTexture must be registered.
void AddMovieTextureFixture(SerializedFileDescription& description, SInt64 localID, const char* name, const std::vector<uint8_t>& movie,
                            bool loop, int audioClip, int colorSpace);
