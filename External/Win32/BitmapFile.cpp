// Bitmaps from BMP files: 24- and 32-bit uncompressed (BI_RGB, and BI_BITFIELDS
// with the usual masks read as BI_RGB), bottom-up or top-down, info headers
// of 40 bytes or more. Everything else, and any file whose header sizes pass
// its end, is refused: the reader never reads past the bytes it was given.
// The file lies in the data folder: only a regular file is read, so a pipe
// or a device in its place is no banner instead of a wait for ever.
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "External/Win32/Dialog.h"
#include "External/Win32/RegularFile.h"
#include "External/Win32/TextUnits.h"

namespace
{
struct BitmapObject
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, top-down
};

uint32_t ReadBmpU32(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }

uint16_t ReadBmpU16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

// Larger pictures are no banner.
constexpr int kBmpMaxSide = 16384;
} // namespace

HBITMAP Win32CreateBitmapFromBmp(const uint8_t* bytes, size_t size) noexcept
{
    if (bytes == nullptr || size < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return nullptr;
    const uint32_t pixelOffset = ReadBmpU32(bytes + 10);
    const uint32_t headerSize = ReadBmpU32(bytes + 14);
    if (headerSize < 40 || headerSize > size - 14)
        return nullptr;
    const int32_t width = int32_t(ReadBmpU32(bytes + 18));
    const int32_t rawHeight = int32_t(ReadBmpU32(bytes + 22));
    const uint16_t planes = ReadBmpU16(bytes + 26);
    const uint16_t bits = ReadBmpU16(bytes + 28);
    const uint32_t compression = ReadBmpU32(bytes + 30);
    if (planes != 1 || (bits != 24 && bits != 32) || (compression != 0 && !(compression == 3 && bits == 32)))
        return nullptr;
    if (width <= 0 || width > kBmpMaxSide || rawHeight == 0 || rawHeight == std::numeric_limits<int32_t>::min())
        return nullptr;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (height > kBmpMaxSide)
        return nullptr;
    const size_t stride = (size_t(width) * bits / 8 + 3) & ~size_t(3);
    if (pixelOffset < 14 + headerSize || pixelOffset > size || stride * size_t(height) > size - pixelOffset)
        return nullptr;
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->pixels.resize(size_t(width) * size_t(height));
    for (int32_t row = 0; row < height; ++row)
    {
        const uint8_t* source = bytes + pixelOffset + stride * size_t(topDown ? row : height - 1 - row);
        uint32_t* target = bitmap->pixels.data() + size_t(row) * size_t(width);
        for (int32_t x = 0; x < width; ++x)
        {
            const uint8_t* pixel = source + size_t(x) * (bits / 8);
            // The alpha of a 32-bit banner is not used: pictures are opaque.
            target[x] = 0xFF000000u | uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0];
        }
    }
    return reinterpret_cast<HBITMAP>(bitmap.release());
}

const uint32_t* Win32BitmapPixels(HBITMAP bitmap, int* width, int* height) noexcept
{
    if (bitmap == nullptr)
        return nullptr;
    const BitmapObject* object = reinterpret_cast<const BitmapObject*>(bitmap);
    if (width != nullptr)
        *width = object->width;
    if (height != nullptr)
        *height = object->height;
    return object->pixels.data();
}

HANDLE LoadImageW(HINSTANCE, LPCWSTR name, UINT type, int, int, UINT flags) noexcept
{
    if (name == nullptr || type != IMAGE_BITMAP || (flags & LR_LOADFROMFILE) == 0)
        return nullptr;
    const std::string path = win32::ToUTF8(std::u16string(name));
    struct stat info;
    int error = 0;
    const int file = win32::OpenRegularFile(path.c_str(), O_RDONLY, 0, info, error);
    if (file < 0)
        return nullptr;
    // A banner file larger than any picture the reader takes is refused unread.
    std::vector<uint8_t> bytes;
    bool ok = info.st_size > 0 && info.st_size <= off_t(64) * 1024 * 1024 + 1024;
    if (ok)
    {
        bytes.resize(static_cast<size_t>(info.st_size));
        ok = win32::ReadFileBytes(file, bytes.data(), bytes.size());
    }
    close(file);
    if (!ok)
        return nullptr;
    return Win32CreateBitmapFromBmp(bytes.data(), bytes.size());
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) noexcept
{
    if (object == nullptr || buffer == nullptr || size < int(sizeof(BITMAP)))
        return 0;
    const BitmapObject* bitmap = reinterpret_cast<const BitmapObject*>(object);
    BITMAP info = {};
    info.bmWidth = bitmap->width;
    info.bmHeight = bitmap->height;
    info.bmWidthBytes = bitmap->width * 4;
    info.bmPlanes = 1;
    info.bmBitsPixel = 32;
    std::memcpy(buffer, &info, sizeof(info));
    return int(sizeof(BITMAP));
}

BOOL DeleteObject(HGDIOBJ object) noexcept
{
    if (object == nullptr)
        return FALSE;
    delete reinterpret_cast<BitmapObject*>(object);
    return TRUE;
}
