// Fuzzed Ogg data played by a movie texture: the header search, the codec
// headers, and every frame decoded and converted into the image buffer over
// a clock that advances 10 ms an update. Movies declaring more than 2^22
// pixels are only parsed (their image would be a large allocation per run).
// Built with VELKA_MOVIE_OGG_SEEDS it is instead the seed writer:
//   VelkaMovieOggSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Fuzz/SeedFiles.h"

#ifdef VELKA_MOVIE_OGG_SEEDS
#include <cstring>

#include <ogg/ogg.h>

#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Video/Fixtures/MovieFixtures.h"
#include "Runtime/Video/MovieTexture.h"

// The movie with its first page's identification header declaring a
// 65536 x 65536 frame (its checksum made good), which must be refused.
std::vector<uint8_t> WithHugeFrame(std::vector<uint8_t> movie)
{
    const size_t header = 27 + movie[26];
    size_t body = 0;
    for (size_t i = 0; i < movie[26]; ++i)
        body += movie[27 + i];
    uint8_t* id = movie.data() + header;
    const uint8_t sizes[] = {0x10, 0x00, 0x10, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00};
    std::memcpy(id + 10, sizes, sizeof(sizes));
    ogg_page page{movie.data(), long(header), id, long(body)};
    ogg_page_checksum_set(&page);
    return movie;
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    StartObjectModel({&RegisterClass_Texture, &RegisterClass_BaseVideoTexture, &RegisterClass_MovieTexture});
    MovieFixtureOptions video;
    video.width = 32;
    video.height = 16;
    video.frames = 3;
    video.audio = false;
    video.duration = "0.12";
    MovieFixtureOptions both = video;
    both.audio = true;
    both.audioChannels = 2;
    MovieFixtureOptions odd = video;
    odd.width = 17;
    odd.height = 9;
    odd.pictureX = 8;
    odd.pictureY = 2;
    MovieFixtureOptions sound;
    sound.width = sound.height = 0;
    sound.audioSeconds = 0.2f;
    bool ok = true;
    ok &= WriteSeedFile(argv[1], "video", EncodeFixtureMovie(video));
    ok &= WriteSeedFile(argv[1], "video-sound", EncodeFixtureMovie(both));
    ok &= WriteSeedFile(argv[1], "odd", EncodeFixtureMovie(odd));
    ok &= WriteSeedFile(argv[1], "sound", EncodeFixtureMovie(sound));
    ok &= WriteSeedFile(argv[1], "huge-frame", WithHugeFrame(EncodeFixtureMovie(video)));
    return ok ? 0 : 1;
}
#else
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Video/MovieTexture.h"

namespace
{
double gNow = 0.0;
double Now() { return gNow; }
int NoCapture() { return 0; }
const MoviePlayback::Clock kClock{&Now, &Now, &NoCapture};

void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    gGraphicsCaps.npotTextures = 2;
    StartObjectModel({&RegisterClass_Texture, &RegisterClass_BaseVideoTexture, &RegisterClass_MovieTexture});
    Object::CallInitializeClass();
    MoviePlayback::SetClockForTests(&kClock);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    {
        MoviePlayback probe;
        if (!probe.LoadMovieData(data, int(size)) || uint64_t(probe.GetMovieWidth()) * uint64_t(probe.GetMovieHeight()) > (1u << 22))
            return 0;
    }
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    MovieTexture* t = static_cast<MovieTexture*>(Object::Produce(CLASS_ID(MovieTexture), 0, kMemBaseObject, kObjectCreationLocked));
    t->SetMovieData(data, size);
    t->AwakeFromLoad(kDefaultAwakeFromLoad);
    t->SetLoop(true);
    t->Play();
    for (int i = 0; i < 64; ++i)
    {
        gNow += 0.01;
        BaseVideoTexture::UpdateVideoTextures();
    }
    DestroySingleObject(t);
    SetGfxDevice(nullptr);
    return 0;
}
#endif
