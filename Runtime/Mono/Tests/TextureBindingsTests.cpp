// The texture classes on the real runtime: created by scripts, configured
// through their properties and the class-wide limits, applied, loaded from
// image bytes, with the creation failures scripts see. Each test runs in a
// process of its own, where the texture classes are the object model's.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <png.h>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Fixtures/ImageFileWriter.h"
#include "Runtime/Textures/Screenshot.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/Texture3D.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Drives managed probe methods through MonoTestRuntime and checks the outcome from three sides:
// the text a probe returns, the native objects behind the instance IDs in that text, and the lines
// a recording graphics device logged. Probes join their answers with '|', Split takes them apart,
// TextureOf turns an ID into a native pointer and LinesOf picks the device lines of one texture.
// The caps, the installed device and the object model belong to the whole process, so a test first
// enters its own process and then calls StartTextureScripting. This device adds the sparse texture
// calls to the recording.
class TileRecordingDevice : public RecordingGfxDevice
{
public:
    // Answers with a fixed tile of 64x32, so the numbers that follow are known in advance: a
    // 256x256 texture has 4 by 8 tiles, and one tile of four bytes a texel takes 64 * 32 * 4 =
    // 8192 bytes. The script later reads the same size back as "64x32".
    SparseTextureInfo* CreateSparseTexture(SparseTextureInfo* out, TextureID texture, TextureFormat format, int width, int height,
                                           int mipCount, TextureColorSpace colorSpace) override
    {
        Logf("CreateSparseTexture %u %dx%d format=%d mips=%d space=%d", texture, width, height, int(format), mipCount, int(colorSpace));
        out->tileWidth = 64;
        out->tileHeight = 32;
        return out;
    }
    // Logs just the first byte of the tile, which is enough to tell uploads apart when a tile is
    // filled with one value. A null data pointer is logged as -1, a number no byte can give.
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize, int) override
    {
        Logf("UploadSparseTextureTile %u %d,%d mip=%d first=%d bytes=%d", texture, tileX, tileY, mip, data ? data[0] : -1, dataSize);
    }
};

// Cuts at '|' and keeps empty parts in the middle, but a trailing '|' adds no empty last part:
// "a||b" gives three parts, "a|" gives one, and an empty text gives none. Callers therefore assert
// the part count before they index.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, '|');)
        parts.push_back(part);
    return parts;
}

// rfind with position 0 can match only at the start of the line, so this is a starts-with test.
// Callers end the prefix with a space after the texture ID; without it, texture 1 would also pick
// up the lines of texture 12.
std::vector<std::string> LinesOf(const RecordingGfxDevice& device, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : device.Lines())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

// The object model with the texture classes, the recording device and the runtime.
bool StartTextureScripting(RecordingGfxDevice& device)
{
    // The caps are globals that hold for the whole process and are set before any texture exists.
    // A test that changes them later, as the sparse test does, changes them for the creations that
    // follow.
    gGraphicsCaps.npotTextures = 2;
    gGraphicsCaps.maxTextureSize = 4096;
    gGraphicsCaps.has3DTexture = true;
    // The engine keeps a pointer to the test's local device, so that variable has to live as long
    // as textures may still reach it.
    SetGfxDevice(&device);
    // Texture is registered besides its derived classes, because the tests also look objects up by
    // the class ID of the base.
    StartObjectModel(
        {&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Cubemap, &RegisterClass_Texture3D, &RegisterClass_SparseTexture});
    Object::CallInitializeClass();
    return MonoTestRuntime::Start();
}

// The class check stands in for a dynamic_cast: the static_cast relies on classID alone, so T and
// classID must name the same class. An unknown ID or an object of another class gives null.
// std::stoi throws when the text does not begin with a number, so an error message in place of an
// ID ends the test there.
template<class T>
T* TextureOf(const std::string& instanceID, int classID)
{
    Object* object = Object::IDToPointer(std::stoi(instanceID));
    return object != nullptr && object->IsDerivedFrom(classID) ? static_cast<T*>(object) : nullptr;
}
} // namespace

TEST(TextureBindings, ScriptsCreateConfigureAndApplyTextures)
{
    // The text repeats this test's own suite and name, so a rename has to change both.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TextureBindings.ScriptsCreateConfigureAndApplyTextures");
    RecordingGfxDevice device;
    ASSERT_TRUE(StartTextureScripting(device));

    const std::vector<std::string> seen = Split(MonoTestRuntime::CallStaticString("TextureProbe", "CreateConfigureAndApply", nullptr));
    ASSERT_EQ(seen.size(), 8u);
    // The first part is an instance ID, which the test does not know beforehand, so only the seven
    // parts after it are compared.
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()), (std::vector<std::string>{"8x4", "4", "1", "0", "1", "3", "0.5"}));
    Texture2D* t = TextureOf<Texture2D>(seen[0], CLASS_ID(Texture2D));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetStoredColorSpace(), kTexColorSpaceLinear);
    EXPECT_FALSE(t->HasMipMap());
    // Made no longer readable by Apply: uploaded, then the copy is gone.
    EXPECT_FALSE(t->IsReadable());
    EXPECT_EQ(t->GetSharedTextureData(), nullptr);
    const std::string id = std::to_string(t->GetTextureID());
    // More than one parameter line may have been logged while the script set the properties. The
    // last one describes the final state, and the check for emptiness protects the call of back().
    const std::vector<std::string> params = LinesOf(device, "SetTextureParams " + id + " ");
    ASSERT_FALSE(params.empty());
    // Point filtering sends anisotropy 1 whatever the level.
    EXPECT_EQ(params.back(), "SetTextureParams " + id + " dim=2 filter=0 wrap=1 aniso=1 bias=0.5 mips=false space=0");
    // With the readable copy gone, the recorded upload is the remaining evidence that the pixels
    // reached the device.
    EXPECT_FALSE(LinesOf(device, "UploadTexture2D " + id + " ").empty());

    // One answer covers two objects: part 0 is the cubemap's instance ID and part 3 the volume's,
    // so both can be looked up natively below.
    const std::vector<std::string> cube = Split(MonoTestRuntime::CallStaticString("TextureProbe", "CubemapAndVolume", nullptr));
    ASSERT_EQ(cube.size(), 6u);
    // The upload clamps a cubemap's wrap mode.
    EXPECT_EQ(cube[1], "4");
    EXPECT_EQ(cube[2], "1");
    EXPECT_EQ(cube[4], "8");
    EXPECT_EQ(cube[5], "4x2");
    Cubemap* cubemap = TextureOf<Cubemap>(cube[0], CLASS_ID(Cubemap));
    ASSERT_NE(cubemap, nullptr);
    EXPECT_EQ(cubemap->GetStoredColorSpace(), kTexColorSpaceSRGB);
    // The count is exact, so an extra upload of this cubemap fails the test just as a missing one
    // does.
    EXPECT_EQ(LinesOf(device, "UploadTextureCube " + std::to_string(cubemap->GetTextureID()) + " ").size(), 2u);
    Texture3D* volume = TextureOf<Texture3D>(cube[3], CLASS_ID(Texture3D));
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(volume->IsUploaded());

    // The script sets and reads the values back as "2|1"; the native getters below must give the
    // same 2 and 1, which shows that both sides work on one state.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("TextureProbe", "ClassWideSettings", nullptr), "2|1");
    EXPECT_EQ(Texture::GetAnisoLimit(), 2);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 1);
    // GetAnisoLimits fills both by reference. Starting from 0 makes sure that the 2 and the 8 come
    // from the call.
    int minimum = 0, maximum = 0;
    TextureSettings::GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 2);
    EXPECT_EQ(maximum, 8);
    FinishNewTestProcess();
}

TEST(TextureBindings, CreationFailuresImagesAndSparseTiles)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TextureBindings.CreationFailuresImagesAndSparseTiles");
    TileRecordingDevice device;
    ASSERT_TRUE(StartTextureScripting(device));

    // Off for the last of the creation failures, which needs the sparse refusal; it is switched on
    // again further down, before the probe makes a real sparse texture.
    gGraphicsCaps.hasSparseTextures = 0;
    {
        LogCapture log;
        const std::string invalid = "Failed to create texture because of invalid parameters.";
        EXPECT_EQ(Split(MonoTestRuntime::CallStaticString("TextureProbe", "CreationFailures", nullptr)),
                  (std::vector<std::string>{invalid, invalid, invalid, invalid,
                                            "Failed to create sparse texture because of invalid parameters."}));
        // Four of the exceptions carry the same text, so the reason for a refusal shows only in
        // the log. Both lists have five entries, and the order is part of what is compared.
        EXPECT_EQ(log.Messages(LogType_Error),
                  (std::vector<std::string>{"Texture has out of range width / height", "Texture has out of range width / height",
                                            "Texture has non-power of two size", "Invalid texture format for Texture3D",
                                            "Sparse textures are not supported"}));
    }
    // The failed objects are gone.
    ObjectArray<Object*> left;
    // This has to run before LoadImage: no creation has succeeded in this process so far, so the
    // expected number of textures is zero and none has to be left out of the count.
    Object::FindObjectsOfType(CLASS_ID(Texture), left);
    EXPECT_TRUE(left.empty());

    // Created only when start-up left none, so an existing file system is kept.
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    TemporaryFolder folder;
    PNGFixture png;
    png.width = 3;
    png.height = 5;
    png.colorType = PNG_COLOR_TYPE_RGB;
    // 3 * 5 pixels of three bytes make 45 bytes, all 40. With one value everywhere, the check of
    // the loaded pixels does not depend on the order of rows or colour channels.
    png.rows.assign(3 * 5 * 3, 40);
    const std::vector<uint8_t> file = WritePNGFixture(png);
    const std::string path = folder.PathOf("picture.png");
    ASSERT_TRUE(WriteBytesToFile(file.data(), file.size(), path.c_str()));
    void* pathArgument[] = {scripting_string_new(path.c_str())};
    {
        LogCapture log;
        const std::vector<std::string> loaded = Split(MonoTestRuntime::CallStaticString("TextureProbe", "LoadImage", pathArgument));
        // Five results and then the texture's instance ID, which is left out of the comparison
        // below and used for the lookup.
        ASSERT_EQ(loaded.size(), 6u);
        // Bytes that do not decode answer false and leave the 8 x 8 fallback picture.
        EXPECT_EQ(std::vector<std::string>(loaded.begin(), loaded.end() - 1),
                  (std::vector<std::string>{"True", "3x5", "5", "False", "8x8"}));
        // Two loads but one error: the picture that decodes must not complain, the bytes that do
        // not decode must.
        EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
        Texture2D* t = TextureOf<Texture2D>(loaded[5], CLASS_ID(Texture2D));
        ASSERT_NE(t, nullptr);
        // Byte 1 is a colour channel whether the stored texel begins with alpha or with red, so it
        // reads 40 in either layout.
        EXPECT_EQ(t->GetImageData()[1], 40);
        EXPECT_FALSE(LinesOf(device, "UploadTexture2D " + std::to_string(t->GetTextureID()) + " ").empty());
    }

    gGraphicsCaps.hasSparseTextures = 1;
    // The format has to be marked as supported as well; it is the one that the creation line below
    // shows as format=4.
    gGraphicsCaps.supportsTextureFormat[kTexFormatRGBA32] = true;
    const std::vector<std::string> sparse = Split(MonoTestRuntime::CallStaticString("TextureProbe", "SparseTiles", nullptr));
    ASSERT_EQ(sparse.size(), 3u);
    EXPECT_EQ(sparse[1], "True");
    EXPECT_EQ(sparse[2], "64x32");
    SparseTexture* s = TextureOf<SparseTexture>(sparse[0], CLASS_ID(SparseTexture));
    ASSERT_NE(s, nullptr);
    const std::string id = std::to_string(s->GetTextureID());
    EXPECT_EQ(LinesOf(device, "CreateSparseTexture " + id + " "),
              std::vector<std::string>{"CreateSparseTexture " + id + " 256x256 format=4 mips=1 space=0"});
    const std::string bytes = std::to_string(64 * 32 * 4);
    // Compared in call order: tile 1,0 filled with 7, tile 0,1 filled with 9, then tile 1,0 once
    // more without data, which the device logs as first=-1 and bytes=0.
    EXPECT_EQ(LinesOf(device, "UploadSparseTextureTile " + id + " "),
              (std::vector<std::string>{"UploadSparseTextureTile " + id + " 1,0 mip=0 first=7 bytes=" + bytes,
                                        "UploadSparseTextureTile " + id + " 0,1 mip=0 first=9 bytes=" + bytes,
                                        "UploadSparseTextureTile " + id + " 1,0 mip=0 first=-1 bytes=0"}));
    FinishNewTestProcess();
}

// The name reaches the request whole: a NUL in it refuses the capture where
// the engine's conversion alone would have cut the name there.
TEST(TextureBindings, AScreenshotNameHoldingANulIsRefused)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TextureBindings.AScreenshotNameHoldingANulIsRefused");
    RecordingGfxDevice device;
    ASSERT_TRUE(StartTextureScripting(device));
    // ASCII, ASCII past the fast conversion's length, and the runtime's own conversion.
    const std::string longName(300, 'a');
    for (const std::string& before : {std::string("shot"), longName, std::string("sh\xc3\xb6t")})
    {
        SCOPED_TRACE(before);
        LogCapture log;
        // A C string cannot carry a NUL, so only the part before it is passed and the probe adds
        // the NUL on the managed side.
        void* argument[] = {scripting_string_new(before.c_str())};
        MonoTestRuntime::CallStaticString("TextureProbe", "CaptureScreenshotWithNul", argument);
        // The refusal must show in two places: no capture is left pending, and the log quotes the
        // name up to the NUL in the same UTF-8 bytes that were passed in.
        EXPECT_FALSE(IsScreenshotPending());
        EXPECT_EQ(log.Messages(LogType_Error),
                  std::vector<std::string>{"Failed to store screen shot \"" + before + "\": the name holds a NUL character"});
    }
    FinishNewTestProcess();
}

TEST(TextureBindings, PixelsRawDataAndEncodingWithTheirChecks)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TextureBindings.PixelsRawDataAndEncodingWithTheirChecks");
    RecordingGfxDevice device;
    ASSERT_TRUE(StartTextureScripting(device));
    {
        LogCapture log;
        // Rows: GetPixels32 of 16 texels; SetPixel read back; a 15-element
        // 4x4 block refused (as 32-bit and as float colours); a 2x2 block written; level 1 of a texture
        // without mips refused; blocks beyond an array's size give null;
        // raw data of 4x4 RGBA; a short raw load raises; a full one loads;
        // the PNG signature; JPEG quality held to 0..100.
        EXPECT_EQ(Split(MonoTestRuntime::CallStaticString("TexturePixelProbe", "Pixels", nullptr)),
                  (std::vector<std::string>{"16,5,10", "1,0", "7", "block", "null", "null,null,4", "64",
                                            "VelkaException:LoadRawTextureData: not enough data provided (will result in overread).", "0",
                                            "137,PNG", "True,True,False"}));
        // The upper bound in the level messages is the level count, so level 1 of a texture with
        // one level is already refused. The oversized blocks that give null and the short raw load
        // that raises add nothing to this list.
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"SetPixels32 failed: array of size 15 cannot contain 4x4 area",
                                                                         "Array size must be at least width*height",
                                                                         "SetPixels32 failed: invalid miplevel, must be between 0 and 1",
                                                                         "GetPixels32 failed: invalid miplevel, must be between 0 and 1"}));
    }
    {
        LogCapture log;
        // 64 >> 3 = 8 texels a side, 64 >> 5 = 2 raised to the block's 4;
        // level 7 is past the seven levels.
        EXPECT_EQ(MonoTestRuntime::CallStaticString("TexturePixelProbe", "Blocks", nullptr), "7|64|16|16|null");
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"GetPixels32 failed: invalid miplevel, must be between 0 and 7"});
    }
    {
        LogCapture log;
        const std::string sealed =
            "VelkaException:Texture 'Sealed' is not readable, the texture memory can not be accessed from scripts. You "
            "can make the texture readable in the Texture Import Settings.";
        const std::string cube =
            "VelkaException:Texture 'SealedCube' is not readable, the texture memory can not be accessed from scripts. "
            "You can make the texture readable in the Texture Import Settings.";
        // The answers come in probe order: 14 refused calls on the texture, 4 that go through
        // without an exception, then 3 refused calls on the cubemap. A call added to the probe
        // shifts the ones behind it, so the counts here have to follow.
        std::vector<std::string> expected(14, sealed);
        expected.insert(expected.end(), 4, "none"); // raw data, Compress, Resize with a format, LoadImage
        expected.insert(expected.end(), 3, cube);
        EXPECT_EQ(Split(MonoTestRuntime::CallStaticString("TexturePixelProbe", "Unreadable", nullptr)), expected);
    }
    {
        LogCapture log;
        // A level's side is at least 1, past the chain too (the engine then
        // refuses the level and the array stays as made).
        EXPECT_EQ(MonoTestRuntime::CallStaticString("TexturePixelProbe", "CubesAndVolumes", nullptr), "2,4,1,1|1|1|16,2,1|9,0.02745098");
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Invalid mip level", "Invalid mip level"}));
    }
    EXPECT_EQ(MonoTestRuntime::CallStaticString("TexturePixelProbe", "Destroyed", nullptr),
              "NullReferenceException|NullReferenceException");
    FinishNewTestProcess();
}

TEST(TextureBindings, ReadPixelsTruncatesItsRectangleAndHonoursTheScreenReadRule)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TextureBindings.ReadPixelsTruncatesItsRectangleAndHonoursTheScreenReadRule");
    RecordingGfxDevice device;
    ASSERT_TRUE(StartTextureScripting(device));
    MonoObject* wrapper = MonoTestRuntime::CallStatic("TextureProbe", "NewReadableTexture", nullptr);
    ASSERT_NE(wrapper, nullptr);
    void* arguments[] = {wrapper};
    // Both reads run inside one device frame on the same texture, so the static flag changed
    // between them is the only difference.
    device.BeginFrame();
    EXPECT_EQ(MonoTestRuntime::CallStaticString("TexturePixelProbe", "ReadScreen", arguments), "none");
    // The device is given whole pixels: origin 0,1 and size 2 by 2, copied to 0,0 of the texture.
    EXPECT_EQ(LinesOf(device, "ReadbackImage "), std::vector<std::string>{"ReadbackImage 0 1 2 2 to 0,0"});
    // A static of the class, so it holds for every texture in the process. It is not put back, as
    // the process ends with this test.
    Texture2D::s_ScreenReadAllowed = false;
    EXPECT_EQ(MonoTestRuntime::CallStaticString("TexturePixelProbe", "ReadScreen", arguments),
              "SecurityException:Reading from the screen is not allowed when you have used a downloaded texture without proper "
              "crossdomain.xml authorization");
    // Still the one line of the first read: the exception is raised before the device is asked for
    // anything.
    EXPECT_EQ(LinesOf(device, "ReadbackImage ").size(), 1u);
    device.EndFrame();
    FinishNewTestProcess();
}
