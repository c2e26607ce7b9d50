#pragma once
// Win32 layer: version resources of Windows modules (PE images: DLLs, EXEs,
// managed assemblies) read from disk.
// Real: the PE headers (32- and 64-bit optional headers), section mapping,
// the resource tree (type 16, name 1, the first language), the version block
// (VS_VERSIONINFO with its fixed information, StringFileInfo and
// VarFileInfo), VerQueryValueA paths ("\", "\VarFileInfo\Translation",
// "\StringFileInfo\<lang><cp>\<name>", keys compared case-insensitively),
// texts handed back in the process's ANSI code page (UTF-8 here).
// Fake: a name without a folder is opened relative to the current folder (no
// library search path); paths in Windows form have their backslashes turned
// into "/"; any file that is no PE image (an ELF library, a text file)
// simply has no version resource.
//
// Threading: any thread; a block is the caller's. Errors: 0 or FALSE with the
// last error set. Bad offsets, sizes and lengths in a file give "no version
// resource", never a read outside the file or the block.
#include <cstddef>
#include <vector>

#include "External/Win32/WinTypes.h"

struct VS_FIXEDFILEINFO
{
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "the fixed information is a stored layout");

constexpr DWORD kVersionFixedSignature = 0xFEEF04BD;
// The largest version resource read (its length field is 16 bits).
constexpr size_t kVersionMaxResource = 0xFFFF;

// The size of the block GetFileVersionInfoW fills; 0 without a resource.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) noexcept;
// Fills data (size bytes; a smaller size than asked for keeps the fixed
// information readable but may lose the texts).
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data) noexcept;
// A pointer into the block and the value's length (bytes, or characters with
// the terminator for texts).
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) noexcept;

// The block for an image in memory, as GetFileVersionInfoW makes it from a
// file: ERROR_SUCCESS, or the reason there is none.
DWORD Win32VersionInfoFromImage(const void* image, size_t size, std::vector<unsigned char>& block) noexcept;
