#pragma once
// A game that plays a movie on a quad: the movie texture (an Ogg Theora
// movie of the fixture writer's moving bars, kFrames frames at
// kFramesPerSecond, no sound) on a quad that covers the whole screen, drawn
// by an unlit shader, and the "MoviePlayer" script, which runs game time at
// the movie's frame rate, plays the movie and saves the screen at player
// frames kFirstShot and kSecondShot, then quits. The script also asks for the
// webcams and plays a webcam texture on the first one
// ("MoviePlayer: webcams <count>").
// Threading: one writer per process at a time. The movie texture classes
// must be registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace MovieGame
{
inline constexpr int kWidth = 64;
inline constexpr int kHeight = 48;
inline constexpr int kFrames = 16;
inline constexpr int kFramesPerSecond = 25;
inline constexpr int kFirstShot = 3;
inline constexpr int kSecondShot = 6;
// Written into the data folder, where the player works.
inline constexpr const char* kFirstPicture = "MovieFirst.png";
inline constexpr const char* kSecondPicture = "MovieSecond.png";
} // namespace MovieGame

std::vector<int64_t> MovieGameScriptIDs();
void AddMovieGame(SceneFileFixture& fixture);
