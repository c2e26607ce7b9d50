/*
 * Takes a screenshot from request to PNG file in three steps that depend on their order.
 * RequestScreenshot checks the name and fills the s_Pending variables; UpdateCaptureScreenshot
 * reads the frame back and moves those values with the image into a heap job; WriteScreenshot, on
 * s_Writer, hands the job to StoreScreenshot, which decides whether the target may be written and
 * then writes it. The request judges a name by its text, while links are resolved at the save,
 * against the folders on disk. The pending variables have no lock, so the writer works from its
 * job alone.
 */
#include "Runtime/Textures/Screenshot.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/ApplicationPaths.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Bounds the cost of a request: a factor n renders the cameras n x n times, so 16 already means
// 256 renders.
constexpr int kMaxSuperSize = 16;

ScreenshotHooks s_Hooks;

// The pending request (main thread); the folder a relative name was
// resolved in, null for an absolute one.
char* s_PendingPath = nullptr;
char* s_PendingFolder = nullptr;
int s_PendingSuperSize = 0;

// One writer, reused for every capture.
Thread s_Writer;

// Built by UpdateCaptureScreenshot and deleted, image included, by WriteScreenshot. An empty
// folder turns the confinement check in StoreScreenshot off.
struct ScreenshotJob
{
    VelkaStr path;
    VelkaStr folder;
    VelkaStr dataFolder;
    Image* image;
};

void LogStoreFailure(const char* path, const VelkaStr& reason)
{
    ErrorString(("Failed to store screen shot \"" + VelkaStr(path) + "\": " + reason).c_str());
}

void* WriteScreenshot(void* userData)
{
    ScreenshotJob* job = static_cast<ScreenshotJob*>(userData);
    // Same size, new format: the capture is RGBA32, and the alpha channel is dropped here, off the
    // main thread.
    job->image->ResizeImage(job->image->GetWidth(), job->image->GetHeight(), kTexFormatRGB24, 0);
    VelkaStr reason;
    if (!StoreScreenshot(*job->image, job->path.c_str(), job->folder.c_str(), job->dataFolder.c_str(), reason))
        LogStoreFailure(job->path.c_str(), reason);
    VELKA_DELETE(job->image, kMemNewDelete);
    VELKA_DELETE(job, kMemDefault);
    return nullptr;
}

char* HeapCopy(const VelkaStr& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Both pointers go back to null because a non-null path is what marks a request as pending, and a
// second call must not free the blocks again.
void FreePendingPath()
{
    std::free(s_PendingPath);
    std::free(s_PendingFolder);
    s_PendingPath = nullptr;
    s_PendingFolder = nullptr;
}

bool ScreenRect(int& width, int& height)
{
    const GfxDeviceHooks& hooks = PeekGfxDeviceHooks();
    width = height = 0;
    return hooks.screenSize != nullptr && hooks.screenSize(width, height) && width > 0 && height > 0;
}

Image* NewImage(int width, int height) { return VELKA_NEW(Image, kMemNewDelete)(width, height, kTexFormatRGBA32); }

bool ReadBackBuffer(Image& image)
{
    return image.HasPixels() && GetGfxDevice().CaptureScreenshot(0, 0, image.GetWidth(), image.GetHeight(), image.GetImageData());
}

// Keyed by instance ID, not by pointer: the tile renders run player-loop callbacks, which may
// destroy a texture before its bias is put back.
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
    // n = 2 gives -1 - 1 = -2 and n = 4 gives -2 - 1 = -3. Each tile is still rendered at screen
    // size and would choose its mips for that size, not for the n times larger result.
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
        // The texture may have been destroyed during the tile renders; then there is nothing to
        // restore.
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
        // Each tile starts again from the projection the camera's settings give, so the offsets do
        // not add up from tile to tile.
        if (!s_Hooks.resetCameraProjection(camera.instanceID, projection, rect, orthographic))
            continue;
        // Clip space is 2 units wide, so a pixel is 2 / rect.width. With n = 2 and a width of 800,
        // column 0 gives -0.5 / 400 = -0.00125, half a pixel, and column 1 gives 0.
        const float dx = (float(column) / float(n) - 0.5f) / (rect.width * 0.5f);
        const float dy = (float(row) / float(n) - 0.5f) / (rect.height * 0.5f);
        if (orthographic)
        {
            // Elements 12 and 13 are the matrix's translation, and w is 1, so the picture moves by
            // -dx and -dy.
            projection[12] -= dx;
            projection[13] -= dy;
        }
        else
        {
            // Elements 8 and 9 are multiplied by view z and the result is divided by w = -z, so
            // adding here also moves the picture by -dx and -dy, at any depth.
            projection[8] += dx;
            projection[9] += dy;
        }
        s_Hooks.setCameraProjection(camera.instanceID, projection);
    }
}

// Tile pixel (px, py) goes to result pixel (px n + column, py n + row).
void InterleaveTile(const Image& tile, Image& result, int column, int row, int n)
{
    // With n = 2, column 1 and row 0, tile pixel (3, 5) lands on (7, 10). The n x n calls together
    // fill each result pixel once. Both images must have 4-byte pixels, as one uint32_t is moved
    // per pixel.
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
    // 1920 x 1080 at n = 4 takes 132,710,400 bytes, so the allocation is checked before any camera
    // or texture setting is changed.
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
            // The order within a tile matters: the jitter is set before the render, and the back
            // buffer is read before the next tile draws over it.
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

// The relative name's components with "." dropped and ".." taken back; false
// when a ".." would climb above the folder the name is relative to.
bool NormalizeRelativeName(const char* name, size_t length, VelkaStr& out)
{
    out.clear();
    // "a/./b/../c.png" grows to a, then a/b, goes back to a and ends as a/c.png. "a/../../c.png"
    // fails at the second "..", when out is empty. Links are not seen here; StoreScreenshot
    // resolves them.
    for (size_t start = 0; start <= length;)
    {
        size_t end = start;
        while (end < length && name[end] != '/')
            ++end;
        const std::string_view part(name + start, end - start);
        if (part == "..")
        {
            if (out.empty())
                return false;
            const size_t slash = out.rfind('/');
            out.erase(slash == VelkaStr::npos ? 0 : slash);
        }
        else if (!part.empty() && part != ".")
        {
            if (!out.empty())
                out += '/';
            out.append(part);
        }
        start = end + 1;
    }
    return true;
}

// The path with every link resolved; empty (errno set) when it cannot be.
VelkaStr RealPathOf(const char* path)
{
    char resolved[PATH_MAX];
    return ::realpath(path, resolved) != nullptr ? VelkaStr(resolved) : VelkaStr();
}

// True when path is folder or lies below it; rest is what follows folder's "/".
bool IsWithinFolder(const VelkaStr& path, const VelkaStr& folder, VelkaStr& rest)
{
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0)
        return false;
    if (path.size() == folder.size())
    {
        rest.clear();
        return true;
    }
    // The root already ends in its slash, so rest starts at 1 there; for folder "/data" and path
    // "/data/shots" it starts at 6.
    const size_t from = folder == "/" ? folder.size() : folder.size() + 1;
    // A shared prefix is not enough: "/data/app2" starts with "/data/app" but lies beside it, not
    // below.
    if (folder != "/" && path[folder.size()] != '/')
        return false;
    rest = path.substr(from);
    return true;
}

// The folder opened one component at a time, none of them followed as a
// link: realFolder has none, so a component swapped for one since fails here.
int OpenFolderWithoutLinks(const VelkaStr& realFolder)
{
    // O_PATH gives a descriptor that can serve as the base for openat, fstatat and renameat
    // without read permission on the folder. For the root itself the loop does not run and this
    // descriptor is returned.
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (size_t start = 1; fd >= 0 && start < realFolder.size();)
    {
        size_t end = realFolder.find('/', start);
        if (end == VelkaStr::npos)
            end = realFolder.size();
        const VelkaStr part = realFolder.substr(start, end - start);
        const int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // close may change errno, and the caller's message is to name the openat error.
        const int error = errno;
        ::close(fd);
        fd = next;
        errno = error;
        start = end + 1;
    }
    return fd;
}

// A file that cannot be opened or has fewer than eight bytes counts as no picture. Bytes after the
// signature are not examined.
bool HoldsPNGPicture(int folder, const char* name)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // O_NONBLOCK keeps the open from hanging if the name has become a pipe since the caller looked
    // at its type.
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    uint8_t start[8] = {};
    const bool png = ::read(fd, start, sizeof(start)) == ssize_t(sizeof(start)) && std::memcmp(start, kSignature, sizeof(start)) == 0;
    ::close(fd);
    return png;
}

// The folders of the data folder that hold what the player runs and loads.
bool IsPlayersOwnFolder(const VelkaStr& insideData)
{
    const VelkaStr first = insideData.substr(0, insideData.find('/'));
    return first == "Managed" || first == "Mono" || first == "Plugins" || first == "Resources";
}

// write may take less than asked: if it takes 4096 of 10000 bytes, the next call starts 4096
// further on with 5904 left. A call interrupted by a signal is repeated.
bool WriteAll(int fd, const uint8_t* bytes, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// A new file of a random name in the folder, made for us alone.
int MakeTemporaryFile(int folder, char (&name)[24])
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // O_EXCL makes openat fail on a name already in use, and just that error leads to another
    // attempt. After 100 taken names the result is -1 with errno still EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        uint8_t random[6] = {};
        if (::getrandom(random, sizeof(random), 0) != ssize_t(sizeof(random)))
            return -1;
        // The prefix fills indexes 0 to 11, the random characters 12 to 17 and the terminator 18,
        // within the 24 bytes.
        std::snprintf(name, sizeof(name), ".screenshot-");
        for (size_t i = 0; i < sizeof(random); ++i)
            name[12 + i] = kLetters[random[i] % (sizeof(kLetters) - 1)];
        name[18] = 0;
        const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Reads errno, so it must run before another call changes it, or after the saved value has been
// put back.
VelkaStr ErrnoText(const char* what) { return VelkaStr(what) + " (" + std::strerror(errno) + ")"; }

} // namespace

const ScreenshotHooks& GetScreenshotHooks() { return s_Hooks; }
void SetScreenshotHooks(const ScreenshotHooks& hooks) { s_Hooks = hooks; }

void RequestScreenshot(const char* fileName, int superSize)
{
    RequestScreenshot(fileName, fileName != nullptr ? std::strlen(fileName) : 0, superSize);
}

void RequestScreenshot(const char* fileName, size_t length, int superSize)
{
    // Dropped before the checks, so that a refused name does not leave the earlier request to be
    // captured instead.
    FreePendingPath();
    const char* name = fileName != nullptr ? fileName : "";
    if (std::memchr(name, 0, length) != nullptr)
    {
        // Cut at the NUL, the name would be another file's.
        LogStoreFailure(name, "the name holds a NUL character");
        return;
    }
    const VelkaStr given(name, length);
    VelkaStr absolute;
    VelkaStr folder;
    if (!given.empty() && given[0] == '/')
        absolute = PathToAbsolutePath(given.c_str());
    else
    {
        // A relative name stays inside the folder the player works in.
        FileSystem* fileSystem = GetFileSystem();
        folder = fileSystem != nullptr ? fileSystem->GetCurrentDirectory() : VelkaStr();
        if (folder.empty())
            folder = RealPathOf(".");
        VelkaStr inside;
        if (!NormalizeRelativeName(given.c_str(), given.size(), inside))
        {
            LogStoreFailure(given.c_str(), "the name leads out of the folder " + folder);
            return;
        }
        // Normalizing drops a trailing slash ("shots/" becomes "shots"), so the name as given is
        // looked at too.
        if (inside.empty() || given.back() == '/')
        {
            LogStoreFailure(given.c_str(), "the name has no file name");
            return;
        }
        absolute = AppendPathName(folder, inside);
    }
    s_PendingPath = HeapCopy(absolute);
    s_PendingFolder = folder.empty() ? nullptr : HeapCopy(folder);
    s_PendingSuperSize = superSize < 0 ? 0 : (superSize > kMaxSuperSize ? kMaxSuperSize : superSize);
}

bool IsScreenshotPending() { return s_PendingPath != nullptr; }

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
        // The data path is asked for here, on the main thread, and travels in the job with the
        // strings, as FreePendingPath releases the pending buffers below.
        ScreenshotJob* job = VELKA_NEW(ScreenshotJob, kMemDefault){
            VelkaStr(s_PendingPath), VelkaStr(s_PendingFolder != nullptr ? s_PendingFolder : ""), GetDataPath(), image};
        // Run reuses the one Thread object, so a save still in progress holds up the main thread
        // here until it is done.
        s_Writer.WaitForExit(true);
        s_Writer.Run(&WriteScreenshot, job);
    }
    else
        ErrorString("Failed to capture screen shot");
    // Reached after a failed capture too, so the request is not tried again in the next frame.
    FreePendingPath();
}

void WaitForScreenshotWriter() { s_Writer.WaitForExit(true); }

bool StoreScreenshot(const Image& rgb24, const char* path, const char* confineTo, const char* dataFolder, VelkaStr& reason)
{
    const VelkaStr leaf = FindLastPathComponent(path);
    if (leaf.empty() || leaf == "." || leaf == "..")
    {
        reason = "the name has no file name";
        return false;
    }
    // The folder alone is resolved, as the file need not exist yet. A missing folder is not
    // created; it ends the save here.
    const VelkaStr realFolder = RealPathOf(FolderOf(path).c_str());
    if (realFolder.empty())
    {
        reason = ErrnoText("its folder cannot be reached");
        return false;
    }
    VelkaStr rest;
    if (confineTo != nullptr && confineTo[0] != 0)
    {
        // Both sides are resolved before they are compared, so a link inside the folder that
        // points elsewhere shows up as a path outside it.
        const VelkaStr realConfine = RealPathOf(confineTo);
        if (realConfine.empty() || !IsWithinFolder(realFolder, realConfine, rest))
        {
            reason = "a link leads it out of the folder " + VelkaStr(confineTo);
            return false;
        }
    }
    // Everything below works in the folder as checked.
    const int folder = OpenFolderWithoutLinks(realFolder);
    if (folder < 0)
    {
        reason = ErrnoText("its folder cannot be opened");
        return false;
    }
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{folder};
    // The player's own files stay as they are: inside the data folder a
    // screenshot makes a new file or replaces an earlier picture (a PNG file),
    // never anything in the folders of code and resources.
    const VelkaStr realData = dataFolder != nullptr && dataFolder[0] != 0 ? RealPathOf(dataFolder) : VelkaStr();
    VelkaStr insideData;
    struct stat existing;
    if (IsWithinFolder(realFolder, realData, insideData))
    {
        if (IsPlayersOwnFolder(insideData))
        {
            reason = "the data folder's " + insideData.substr(0, insideData.find('/')) + " folder holds the player's own files";
            return false;
        }
        // The entry itself is judged: a link is not a regular file and is refused, wherever it
        // points.
        if (::fstatat(folder, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
            (!S_ISREG(existing.st_mode) || !HoldsPNGPicture(folder, leaf.c_str())))
        {
            reason = "it would replace a file of the data folder that is no PNG picture";
            return false;
        }
    }
    // Only a regular file (or nothing) may be replaced: never a folder, a
    // device, a socket or whatever a link leads to.
    if (::fstatat(folder, leaf.c_str(), &existing, 0) == 0 && !S_ISREG(existing.st_mode))
    {
        reason = S_ISDIR(existing.st_mode) ? "it is a folder" : "it is not a regular file";
        return false;
    }
    dynamic_array<uint8_t> png(kMemTempAlloc);
    if (!EncodeImageToPNG(rgb24, png))
    {
        reason = "the picture could not be encoded";
        return false;
    }
    // Readers never see a half-written file: write beside it, then rename.
    char temporary[24];
    const int fd = MakeTemporaryFile(folder, temporary);
    if (fd < 0)
    {
        reason = ErrnoText("no file can be made in its folder");
        return false;
    }
    // The mode passed to openat is reduced by the process's umask; fchmod sets it to exactly 0644.
    bool written = ::fchmod(fd, 0644) == 0 && WriteAll(fd, png.data(), png.size());
    int error = written ? 0 : errno;
    // close can report a delayed write error, so the rename waits for it. When an earlier step has
    // failed, that first error is the one kept.
    if (::close(fd) != 0 && written)
    {
        written = false;
        error = errno;
    }
    // Both names lie in one folder, hence in one file system, which lets the rename replace the
    // target in a single step.
    if (written && ::renameat(folder, temporary, folder, leaf.c_str()) != 0)
    {
        written = false;
        error = errno;
    }
    if (!written)
    {
        ::unlinkat(folder, temporary, 0);
        errno = error;
        reason = ErrnoText("the file could not be written");
        return false;
    }
    return true;
}
