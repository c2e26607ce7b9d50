#include "Runtime/Textures/Screenshot.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/Texture.h"

namespace
{
constexpr int kMaxSuperSize = 16;

ScreenshotHooks s_Hooks;

// The pending request (main thread).
char* s_PendingPath = nullptr;
int s_PendingSuperSize = 0;

// One writer, reused for every capture.
Thread s_Writer;

struct ScreenshotJob
{
    VelkaStr path;
    Image* image;
};

void* WriteScreenshot(void* userData)
{
    ScreenshotJob* job = static_cast<ScreenshotJob*>(userData);
    job->image->ResizeImage(job->image->GetWidth(), job->image->GetHeight(), kTexFormatRGB24, 0);
    if (!StoreScreenshot(*job->image, job->path.c_str()))
        ErrorString("Failed to store screen shot");
    VELKA_DELETE(job->image, kMemNewDelete);
    VELKA_DELETE(job, kMemDefault);
    return nullptr;
}

void FreePendingPath()
{
    std::free(s_PendingPath);
    s_PendingPath = nullptr;
}

bool ScreenRect(int& width, int& height)
{
    const GfxDeviceHooks& hooks = PeekGfxDeviceHooks();
    width = height = 0;
    return hooks.screenSize != nullptr && hooks.screenSize(width, height) && width > 0 && height > 0;
}

Image* NewImage(int width, int height)
{
    return VELKA_NEW(Image, kMemNewDelete)(width, height, kTexFormatRGBA32);
}

bool ReadBackBuffer(Image& image)
{
    return image.HasPixels() && GetGfxDevice().CaptureScreenshot(0, 0, image.GetWidth(), image.GetHeight(), image.GetImageData());
}

struct TextureBias
{
    int instanceID;
    float mipBias;
};

// Sharper sampling for the larger picture: anisotropy 16 for every texture,
// and the 2D textures with mips biased by -log2(n) - 1.
void SharpenTextures(int n, dynamic_array<TextureBias>& saved, int& savedMinAniso, int& savedMaxAniso)
{
    TextureSettings::GetAnisoLimits(savedMinAniso, savedMaxAniso);
    TextureSettings::SetAnisoLimits(16, 16);
    const float bias = -std::log2(float(n)) - 1.0f;
    ObjectArray<Object*> textures;
    Object::FindObjectsOfType(CLASS_ID(Texture), textures);
    for (Object* object : textures)
    {
        Texture& texture = static_cast<Texture&>(*object);
        saved.push_back({texture.GetInstanceID(), texture.GetMipMapBias()});
        if (texture.HasMipMap() && texture.GetDimension() == kTexDim2D)
            texture.GetSettings().m_MipBias += bias;
        texture.ApplySettings();
    }
}

void RestoreTextures(const dynamic_array<TextureBias>& saved, int savedMinAniso, int savedMaxAniso)
{
    TextureSettings::SetAnisoLimits(savedMinAniso, savedMaxAniso);
    for (const TextureBias& entry : saved)
    {
        Texture* texture = dynamic_cast<Texture*>(Object::IDToPointer(entry.instanceID));
        if (texture == nullptr)
            continue;
        texture->GetSettings().m_MipBias = entry.mipBias;
        texture->ApplySettings();
    }
}

// Offsets each live camera's projection by the tile's sub-pixel position.
void JitterCameras(const dynamic_array<ScreenshotCamera>& cameras, int column, int row, int n)
{
    if (s_Hooks.resetCameraProjection == nullptr || s_Hooks.setCameraProjection == nullptr)
        return;
    for (const ScreenshotCamera& camera : cameras)
    {
        Matrix4x4f projection;
        RectT<float> rect;
        bool orthographic = false;
        if (!s_Hooks.resetCameraProjection(camera.instanceID, projection, rect, orthographic))
            continue;
        const float dx = (float(column) / float(n) - 0.5f) / (rect.width * 0.5f);
        const float dy = (float(row) / float(n) - 0.5f) / (rect.height * 0.5f);
        if (orthographic)
        {
            projection[12] -= dx;
            projection[13] -= dy;
        }
        else
        {
            projection[8] += dx;
            projection[9] += dy;
        }
        s_Hooks.setCameraProjection(camera.instanceID, projection);
    }
}

// Tile pixel (px, py) goes to result pixel (px n + column, py n + row).
void InterleaveTile(const Image& tile, Image& result, int column, int row, int n)
{
    for (int py = 0; py < tile.GetHeight(); ++py)
    {
        const uint32_t* source = reinterpret_cast<const uint32_t*>(tile.GetRowPtr(py));
        uint32_t* destination = reinterpret_cast<uint32_t*>(result.GetRowPtr(py * n + row));
        for (int px = 0; px < tile.GetWidth(); ++px)
            destination[px * n + column] = source[px];
    }
}

Image* CaptureSuperSampled(int width, int height, int n)
{
    Image* result = NewImage(width * n, height * n);
    if (!result->HasPixels())
    {
        VELKA_DELETE(result, kMemNewDelete);
        return nullptr;
    }
    Image tile(width, height, kTexFormatRGBA32);
    dynamic_array<ScreenshotCamera> cameras(kMemTempAlloc);
    if (s_Hooks.collectOnScreenCameras != nullptr)
        s_Hooks.collectOnScreenCameras(cameras);
    dynamic_array<TextureBias> textures(kMemTempAlloc);
    int minAniso = 1, maxAniso = 16;
    SharpenTextures(n, textures, minAniso, maxAniso);
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column)
        {
            JitterCameras(cameras, column, row, n);
            if (s_Hooks.renderCameras != nullptr)
                s_Hooks.renderCameras();
            // A failed tile keeps what the tile image held.
            ReadBackBuffer(tile);
            InterleaveTile(tile, *result, column, row, n);
        }
    RestoreTextures(textures, minAniso, maxAniso);
    if (s_Hooks.setCameraNormalizedViewport != nullptr)
        for (const ScreenshotCamera& camera : cameras)
            s_Hooks.setCameraNormalizedViewport(camera.instanceID, camera.normalizedViewport);
    return result;
}

VelkaStr FolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return VelkaStr(".");
    if (slash == path)
        return VelkaStr("/");
    return VelkaStr(path, size_t(slash - path));
}

} // namespace

const ScreenshotHooks& GetScreenshotHooks() { return s_Hooks; }
void SetScreenshotHooks(const ScreenshotHooks& hooks) { s_Hooks = hooks; }

void RequestScreenshot(const char* fileName, int superSize)
{
    const VelkaStr absolute = PathToAbsolutePath(fileName != nullptr ? fileName : "");
    FreePendingPath();
    s_PendingPath = static_cast<char*>(std::malloc(absolute.size() + 1));
    if (s_PendingPath != nullptr)
        std::memcpy(s_PendingPath, absolute.c_str(), absolute.size() + 1);
    s_PendingSuperSize = superSize < 0 ? 0 : (superSize > kMaxSuperSize ? kMaxSuperSize : superSize);
}

bool IsScreenshotPending()
{
    return s_PendingPath != nullptr;
}

Image* CaptureScreenshotImage(int superSize)
{
    int width, height;
    if (!ScreenRect(width, height))
        return nullptr;
    if (superSize >= 2)
        return CaptureSuperSampled(width, height, superSize);
    Image* image = NewImage(width, height);
    if (!ReadBackBuffer(*image))
    {
        VELKA_DELETE(image, kMemNewDelete);
        return nullptr;
    }
    return image;
}

void UpdateCaptureScreenshot()
{
    if (s_PendingPath == nullptr)
        return;
    if (Image* image = CaptureScreenshotImage(s_PendingSuperSize))
    {
        ScreenshotJob* job = VELKA_NEW(ScreenshotJob, kMemDefault){VelkaStr(s_PendingPath), image};
        s_Writer.WaitForExit(true);
        s_Writer.Run(&WriteScreenshot, job);
    }
    else
        ErrorString("Failed to capture screen shot");
    FreePendingPath();
}

void WaitForScreenshotWriter()
{
    s_Writer.WaitForExit(true);
}

bool StoreScreenshot(const Image& rgb24, const char* path)
{
    // Only a regular file (or nothing) may be replaced: never a folder, a
    // device, a socket or whatever a link leads to.
    struct stat existing;
    if (::stat(path, &existing) == 0 && !S_ISREG(existing.st_mode))
        return false;
    // Readers never see a half-written file: write beside it, then rename.
    VelkaStr temporary = FolderOf(path);
    temporary += "/.screenshot-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    const bool made = ::fchmod(fd, 0644) == 0;
    const bool closed = ::close(fd) == 0;
    if (!made || !closed || !SaveImageToPNGFile(rgb24, temporary.c_str()) || ::rename(temporary.c_str(), path) != 0)
    {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
