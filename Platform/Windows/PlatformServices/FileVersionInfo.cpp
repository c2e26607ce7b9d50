#include "Platform/Windows/PlatformServices/FileVersionInfo.h"

#include <cstdio>
#include <cstring>

#include "External/Win32/Version.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"

FileVersionInfo::FileVersionInfo(const char16_t* fileName)
    : m_Block(nullptr)
    , m_FileVersion()
    , m_ProductVersion()
    , m_FileFlags(0)
    , m_FileOS(0)
    , m_FileType(0)
    , m_FileSubtype(0)
    , m_Valid(false)
    , m_FileName()
    , m_CompanyName()
    , m_ProductName()
    , m_FileDescription()
{
    if (fileName == nullptr || fileName[0] == 0)
        return;
    for (int i = 0; i < kMaxText - 1 && fileName[i]; ++i)
        m_FileName[i] = fileName[i];

    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(m_FileName, &handle);
    if (size == 0)
        return;
    m_Block = static_cast<unsigned char*>(VELKA_MALLOC_NULL(kMemUtility, size + 1));
    if (m_Block == nullptr)
        return;
    memset(m_Block, 0, size + 1);
    if (!GetFileVersionInfoW(m_FileName, handle, size, m_Block))
        return;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(m_Block, "\\", reinterpret_cast<LPVOID*>(&fixed), &length) || fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO))
        return;
    VS_FIXEDFILEINFO info;
    memcpy(&info, fixed, sizeof(info));
    m_FileVersion[0] = static_cast<uint16_t>(info.dwFileVersionMS >> 16);
    m_FileVersion[1] = static_cast<uint16_t>(info.dwFileVersionMS);
    m_FileVersion[2] = static_cast<uint16_t>(info.dwFileVersionLS >> 16);
    m_FileVersion[3] = static_cast<uint16_t>(info.dwFileVersionLS);
    m_ProductVersion[0] = static_cast<uint16_t>(info.dwProductVersionMS >> 16);
    m_ProductVersion[1] = static_cast<uint16_t>(info.dwProductVersionMS);
    m_ProductVersion[2] = static_cast<uint16_t>(info.dwProductVersionLS >> 16);
    m_ProductVersion[3] = static_cast<uint16_t>(info.dwProductVersionLS);
    m_FileFlags = info.dwFileFlags;
    m_FileOS = info.dwFileOS;
    m_FileType = info.dwFileType;
    m_FileSubtype = info.dwFileSubtype;

    ReadString("CompanyName", m_CompanyName);
    ReadString("FileDescription", m_FileDescription);
    ReadString("ProductName", m_ProductName);
    m_Valid = true;
}

FileVersionInfo::~FileVersionInfo() { VELKA_FREE(kMemUtility, m_Block); }

void FileVersionInfo::ReadString(const char* name, char* out)
{
    const uint16_t* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(m_Block, "\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(const_cast<uint16_t**>(&translation)), &length) ||
        translation == nullptr || length < 4)
        return;
    uint16_t pair[2];
    memcpy(pair, translation, sizeof(pair));
    char path[128];
    snprintf(path, sizeof(path), "\\StringFileInfo\\%04x%04x\\%s", pair[0], pair[1], name);
    const char* text = nullptr;
    if (!VerQueryValueA(m_Block, path, reinterpret_cast<LPVOID*>(const_cast<char**>(&text)), &length) || text == nullptr)
        return;
    strncpy(out, text, kMaxText - 1);
    out[kMaxText - 1] = 0;
}

void FileVersionInfo::GetFileVersion(uint16_t out[4]) const { memcpy(out, m_FileVersion, sizeof(m_FileVersion)); }

void FileVersionInfo::GetProductVersion(uint16_t out[4]) const { memcpy(out, m_ProductVersion, sizeof(m_ProductVersion)); }

int FileVersionInfo::CopyText(const char* text, char* buffer, int size) const
{
    if (buffer == nullptr || size <= 0)
        return 0;
    memset(buffer, 0, static_cast<size_t>(size));
    if (!m_Valid)
        return 0;
    strncpy(buffer, text, static_cast<size_t>(size - 1));
    return 1;
}

int FileVersionInfo::GetCompanyName(char* buffer, int size) const { return CopyText(m_CompanyName, buffer, size); }

int FileVersionInfo::GetProductName(char* buffer, int size) const { return CopyText(m_ProductName, buffer, size); }

int FileVersionInfo::GetFileDescription(char* buffer, int size) const { return CopyText(m_FileDescription, buffer, size); }
