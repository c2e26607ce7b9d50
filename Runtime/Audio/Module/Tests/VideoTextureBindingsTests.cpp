// VelkaEngine.MovieTexture and VelkaEngine.WebCamTexture on the real
// runtime: a script plays, pauses, loops and stops a movie; lists scripted
// capture devices, opens one and reads its frames back three ways, with the
// reads a stopped texture refuses; and, with no camera at all, what it is
// told. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "External/DirectShow/TestSupport/ScriptedCaptureSource.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Audio/Module/AudioModule.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Loading/UserAuthorizationManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Video/Fixtures/MovieFixtures.h"
#include "Runtime/Video/MovieTexture.h"
#include "Runtime/Video/WebCamTexture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// Exercises the movie and webcam script calls from managed code: the static methods of a probe
// class, VideoTextureProbe, do the work and answer with strings whose fields are joined by '|',
// which the tests compare whole or cut up with Split. StartVideoScripting brings up the object
// model, the runtime and the internal calls, and has to finish before a test touches a texture.
// The camera tests then install a ScriptedCaptureSource, and the log is captured after that, so
// error counts cover the script's part alone. State is process-wide and FinishNewTestProcess comes
// last.
std::vector<std::string> Split(const std::string& text, char separator = '|')
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    // Empty fields between separators are kept but a trailing one is not: "a||b" gives three
    // parts, "a|" gives one and empty text gives none.
    for (std::string part; std::getline(stream, part, separator);)
        parts.push_back(part);
    return parts;
}

int Count(const std::vector<std::string>& messages, const std::string& text)
{
    int count = 0;
    for (const std::string& message : messages)
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// The video classes, a recording device, the runtime and the audio module's calls.
void StartVideoScripting(RecordingGfxDevice& device)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    gGraphicsCaps.npotTextures = 2;
    // The device is passed by address, so the caller's object has to outlive every use of it; the
    // tests hold it as a local for their whole run.
    SetGfxDevice(&device);
    StartObjectModel({&RegisterClass_Texture, &RegisterClass_BaseVideoTexture, &RegisterClass_MovieTexture, &RegisterClass_WebCamTexture});
    Object::CallInitializeClass();
    // The user has let the game use the webcam.
    GetUserAuthorizationManager().ResetForTests(kUserAuthorizationWebCam);
    // A failed ASSERT returns from this helper only, so each caller checks HasFatalFailure before
    // going on with a runtime that may not have started.
    ASSERT_TRUE(MonoTestRuntime::Start());
    // The function must be set before InvokeRegisterICalls runs, or the audio module's calls would
    // not be registered and the probe could not reach them.
    SetModuleRegistrationFunction(kModuleAudio, &RegisterModule_Audio);
    ModuleManager::Get().InvokeRegisterICalls();
}

// A pixel the script read, as "r,g,b,a" bytes.
struct Rgba
{
    // A byte is never -1, so a pixel that could not be parsed cannot pass for one that was read.
    int r = -1, g = -1, b = -1, a = -1;
};
Rgba ParseRgba(const std::string& text)
{
    const std::vector<std::string> parts = Split(text, ',');
    if (parts.size() != 4)
        return {};
    return {std::stoi(parts[0]), std::stoi(parts[1]), std::stoi(parts[2]), std::stoi(parts[3])};
}

// The scripted device's pixel (x, y) of frame n as the texture shows it:
// red n, green 5y, blue 7x + n, opaque.
void ExpectPatternPixel(const Rgba& pixel, int x, int y, const char* what)
{
    // The frame number is taken from red, so the test need not know which frame arrived, and red
    // itself goes unchecked. Pixel (5, 3) must then have green 15 and blue 35 + n, cut to a byte.
    const int n = pixel.r;
    EXPECT_EQ(pixel.g, (y * 5) & 255) << what;
    EXPECT_EQ(pixel.b, (x * 7 + n) & 255) << what;
    EXPECT_EQ(pixel.a, 255) << what;
}

TEST(VideoTextureBindings, AScriptPlaysPausesLoopsAndStopsAMovie)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("VideoTextureBindings.AScriptPlaysPausesLoopsAndStopsAMovie");
    RecordingGfxDevice device;
    StartVideoScripting(device);
    if (HasFatalFailure())
        return;
    MovieFixtureOptions options;
    options.audio = false;
    options.duration = "0.32";
    const std::vector<uint8_t> movie = EncodeFixtureMovie(options);
    auto* texture = static_cast<MovieTexture*>(Object::Produce(CLASS_ID(MovieTexture), 0, kMemBaseObject, kObjectCreationLocked));
    texture->SetMovieData(movie.data(), movie.size());
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "MovieTexture");
    ASSERT_NE(klass, nullptr);
    MonoObject* wrapper = scripting_object_new(klass);
    // The handle keeps the collector from taking the wrapper while only native code holds it; it
    // is freed after the last call that passes it.
    const uint32_t handle = scripting_gchandle_new(wrapper);
    Scripting::ConnectScriptingWrapperToObject(wrapper, texture);

    LogCapture log;
    void* arguments[] = {wrapper};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("VideoTextureProbe", "Movie", arguments),
              "True|0.32|False|False|True|True,True|False|True");
    EXPECT_TRUE(texture->IsPlaying());
    EXPECT_TRUE(texture->GetLoop()) << "the script's loop reaches the playback";
    EXPECT_EQ(MonoTestRuntime::CallStaticString("VideoTextureProbe", "StopMovie", arguments), "False");
    EXPECT_FALSE(texture->IsPlaying());
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    scripting_gchandle_free(handle);
    FinishNewTestProcess();
}

CaptureCapability Fixed(int w, int h)
{
    CaptureCapability c;
    // Equal bounds make this a single size. The intervals are in DirectShow's 100 ns units: 166666
    // is about 60 frames a second and 1000000 is 10.
    c.minWidth = c.maxWidth = w;
    c.minHeight = c.maxHeight = h;
    c.minFrameInterval = 166666;
    c.maxFrameInterval = 1000000;
    return c;
}

TEST(VideoTextureBindings, AScriptOpensAScriptedCameraAndReadsItsFrames)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("VideoTextureBindings.AScriptOpensAScriptedCameraAndReadsItsFrames");
    RecordingGfxDevice device;
    StartVideoScripting(device);
    if (HasFatalFailure())
        return;
    ScriptedCaptureSource source({{"Cam", {Fixed(320, 240), Fixed(1280, 720)}}, {"Cam", {Fixed(320, 240), Fixed(1280, 720)}}});
    // source is a local, so it is taken out again with SetCaptureSource(nullptr) before the test
    // ends.
    SetCaptureSource(&source);

    LogCapture log;
    // Two devices of one name; 640 x 480 asked of 320 x 240 and 1280 x 720 opens the nearer.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("VideoTextureProbe", "WebCamOpen", nullptr),
              "Cam+,Cam 1+|Cam 1|640x480@30|False|0,0,0,0,4,0,0,0,0|True|320x240|0|False");
    // GetPixel, GetPixels and GetPixels32 share the check that logs this, once for each refused
    // read.
    EXPECT_EQ(Count(log.Messages(LogType_Error), "Cannot get pixels when webcam is not running"), 3);
    EXPECT_EQ(source.lastFormat.width, 320);
    // 30 frames a second is 10000000 / 30 = 333333, inside the 166666 to 1000000 that Fixed
    // allows.
    EXPECT_EQ(source.lastFormat.frameInterval, 333333);
    // New frames reach the texture through UpdateVideoTextures, so each try runs it before asking
    // the script. The ASSERT keeps the reads below from running without a frame.
    ASSERT_TRUE(WaitUntil([] {
        BaseVideoTexture::UpdateVideoTextures();
        return MonoTestRuntime::CallStaticString("VideoTextureProbe", "WebCamUpdated", nullptr) == "True";
    }));

    const std::vector<std::string> read = Split(MonoTestRuntime::CallStaticString("VideoTextureProbe", "WebCamRead", nullptr));
    ASSERT_EQ(read.size(), 14u);
    const Rgba pixel = ParseRgba(read[0]);
    ExpectPatternPixel(pixel, 5, 3, "GetPixel");
    const Rgba fromBlock = ParseRgba(read[1]), fromFrame = ParseRgba(read[2]), fromOwnArray = ParseRgba(read[8]);
    for (const Rgba& same : {fromBlock, fromFrame, fromOwnArray})
        EXPECT_TRUE(same.r == pixel.r && same.g == pixel.g && same.b == pixel.b && same.a == pixel.a)
            << "the block, the frame and the given array show the same pixel";
    EXPECT_EQ(read[3], "76800");
    EXPECT_EQ(read[4], "6");
    // PixelAt clamps to the frame, so the nearest pixel is (319, 0): green 0 and blue 2233 + n,
    // which is 185 + n cut to a byte.
    const Rgba edge = ParseRgba(read[5]);
    EXPECT_EQ(edge.r, pixel.r) << "one frame";
    ExpectPatternPixel(edge, 319, 0, "a read beside the frame reads its edge");
    EXPECT_EQ(read[6], read[5]);
    EXPECT_EQ(read[7], "True") << "GetPixels32 fills the array it is given";
    EXPECT_EQ(read[9], "True") << "a wrong-length array";
    // The product is 2^32, which 32 bits would turn into 0; GetPixels counts in 64 bits and
    // answers null.
    EXPECT_EQ(read[10], "True") << "65536 x 65536 overflows";
    EXPECT_EQ(read[11], "0");
    EXPECT_EQ(read[12], "False") << "paused";
    EXPECT_EQ(read[13], "False") << "stopped";
    EXPECT_EQ(Count(log.Messages(LogType_Error), "Input color array length needs to match width * height, but 7 != 320 * 240"), 1);
    // The three refused reads and the one wrong length: the oversized block and the reads past the
    // edge log nothing.
    EXPECT_EQ(log.Messages(LogType_Error).size(), 4u);
    SetCaptureSource(nullptr);
    FinishNewTestProcess();
}

TEST(VideoTextureBindings, WithoutACameraTheListIsEmptyAndPlaySaysSoOnce)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("VideoTextureBindings.WithoutACameraTheListIsEmptyAndPlaySaysSoOnce");
    RecordingGfxDevice device;
    StartVideoScripting(device);
    if (HasFatalFailure())
        return;
    ScriptedCaptureSource none({});
    SetCaptureSource(&none);

    LogCapture log;
    EXPECT_EQ(MonoTestRuntime::CallStaticString("VideoTextureProbe", "NoCamera", nullptr), "0|no camera available.|False");
    // A texture left without a camera is updated several times here, so a message repeated on each
    // frame would raise the count past one.
    for (int frame = 0; frame < 5; ++frame)
        BaseVideoTexture::UpdateVideoTextures();
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("No available webcams are found. Either there is no webcam connected, or they are all in use by other "
                             "applications (like Skype)."),
              std::string::npos);
    SetCaptureSource(nullptr);
    FinishNewTestProcess();
}
// A device provider is a plain function without arguments, so what it made and how often it ran go
// out through these globals.
WebCamTexture* gProvided = nullptr;
int gProvidedCount = 0;
WebCamTexture* ProvideTexture()
{
    ++gProvidedCount;
    // Handed over as produced: WebCamTexture_Internal_Create resets, connects and awakens it like
    // one it makes itself.
    gProvided = static_cast<WebCamTexture*>(Object::Produce(CLASS_ID(WebCamTexture), 0, kMemBaseObject, kObjectCreationLocked));
    return gProvided;
}

MonoObject* WrapperOf(Object& object, const char* className)
{
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
    // Null when the engine image lacks the class. The wrapper is not rooted, so the caller takes a
    // GC handle to keep it.
    return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
}

TEST(VideoTextureBindings, ProvidersStoppedReadsAndDestroyedTextures)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("VideoTextureBindings.ProvidersStoppedReadsAndDestroyedTextures");
    RecordingGfxDevice device;
    StartVideoScripting(device);
    if (HasFatalFailure())
        return;
    ScriptedCaptureSource none({});
    SetCaptureSource(&none);
    WebCamTexture::SetDeviceProvider("Virtual Cam", &ProvideTexture);

    LogCapture log;
    EXPECT_EQ(MonoTestRuntime::CallStaticString("VideoTextureProbe", "Provided", nullptr), "Virtual Cam|64x48@15");
    EXPECT_EQ(gProvidedCount, 1);
    ASSERT_NE(gProvided, nullptr);
    EXPECT_NE(gProvided->GetCachedScriptingObject(), nullptr) << "the script's object is bound to the provider's texture";
    EXPECT_EQ(gProvided->GetRequestedWidth(), 64);
    EXPECT_EQ(gProvided->GetRequestedFPS(), 15.0f);
    WebCamTexture::SetDeviceProvider("Virtual Cam", nullptr);
    EXPECT_EQ(WebCamTexture::FindDeviceProvider("Virtual Cam"), nullptr);

    // 256 is 16 x 16. GetPixels32 sizes its array from the data size before it checks that the
    // texture runs, so a stopped read still gets one.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("VideoTextureProbe", "StoppedReads", nullptr), "256|16x16|0,0,0,0|6|0,0,0,0|0,0,0,0");
    EXPECT_EQ(Count(log.Messages(LogType_Error), "Cannot get pixels when webcam is not running"), 3);
    EXPECT_EQ(log.Messages(LogType_Error).size(), 3u);

    // Wrappers whose textures were destroyed.
    auto* movie = static_cast<MovieTexture*>(Object::Produce(CLASS_ID(MovieTexture), 0, kMemBaseObject, kObjectCreationLocked));
    auto* camera = static_cast<WebCamTexture*>(Object::Produce(CLASS_ID(WebCamTexture), 0, kMemBaseObject, kObjectCreationLocked));
    MonoObject* movieWrapper = WrapperOf(*movie, "MovieTexture");
    MonoObject* cameraWrapper = WrapperOf(*camera, "WebCamTexture");
    ASSERT_NE(movieWrapper, nullptr);
    ASSERT_NE(cameraWrapper, nullptr);
    const uint32_t handles[] = {scripting_gchandle_new(movieWrapper), scripting_gchandle_new(cameraWrapper)};
    // Destroying the textures leaves the wrappers alive with nothing behind them, which is the
    // state GetNativeOrRaise answers with an exception.
    DestroySingleObject(movie);
    DestroySingleObject(camera);
    void* movieArguments[] = {movieWrapper};
    void* cameraArguments[] = {cameraWrapper};
    const std::string nullTexture = "NullReferenceException|NullReferenceException|NullReferenceException|NullReferenceException";
    EXPECT_EQ(MonoTestRuntime::CallStaticString("VideoTextureProbe", "DestroyedMovie", movieArguments), nullTexture);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("VideoTextureProbe", "DestroyedWebCam", cameraArguments), nullTexture);
    for (uint32_t handle : handles)
        scripting_gchandle_free(handle);
    SetCaptureSource(nullptr);
    FinishNewTestProcess();
}
} // namespace
