#pragma once
// The version resource of a Windows module (a DLL, an executable, a managed
// assembly), read once at construction: its fixed file and product versions
// and three of its string entries (company, product, description) in the
// first language listed in its translation table. A file without a version
// resource (an ELF library, a missing file) gives an invalid object.
//
// Threading: one thread at a time per object. Errors: nothing is logged; an
// invalid object answers 0 for every version part and every name getter.
#include <cstdint>

class FileVersionInfo
{
public:
    static constexpr int kMaxText = 1040;

    explicit FileVersionInfo(const char16_t* fileName);
    ~FileVersionInfo();
    FileVersionInfo(const FileVersionInfo&) = delete;
    FileVersionInfo& operator=(const FileVersionInfo&) = delete;

    bool IsValid() const { return m_Valid; }
    // Major, minor, build, revision.
    void GetFileVersion(uint16_t out[4]) const;
    void GetProductVersion(uint16_t out[4]) const;
    uint32_t GetFileFlags() const { return m_FileFlags; }
    uint32_t GetFileOS() const { return m_FileOS; }
    uint32_t GetFileType() const { return m_FileType; }
    uint32_t GetFileSubtype() const { return m_FileSubtype; }
    const char16_t* GetFileName() const { return m_FileName; }

    // The buffer is zero-filled first; 0 when it is null or the object is
    // invalid, else the text cut to size - 1 bytes and 1.
    int GetCompanyName(char* buffer, int size) const;
    int GetProductName(char* buffer, int size) const;
    int GetFileDescription(char* buffer, int size) const;

private:
    int CopyText(const char* text, char* buffer, int size) const;
    void ReadString(const char* name, char* out);

    unsigned char* m_Block;
    uint16_t m_FileVersion[4];
    uint16_t m_ProductVersion[4];
    uint32_t m_FileFlags;
    uint32_t m_FileOS;
    uint32_t m_FileType;
    uint32_t m_FileSubtype;
    bool m_Valid;
    char16_t m_FileName[kMaxText];
    char m_CompanyName[kMaxText];
    char m_ProductName[kMaxText];
    char m_FileDescription[kMaxText];
};
