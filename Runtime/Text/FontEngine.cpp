/*
 * Opens font faces through FreeType, finds the one that has a wanted character, and renders single
 * glyphs to 8-bit coverage. InitializeFontEngine has to succeed first; until then no face is
 * opened and rasterising answers an empty glyph. A request enters at Font::RasterizeGlyph, goes
 * through the font's FontFaceCache to its own faces, the fallback fonts' loaded faces and then a
 * table of installed fonts that is built on first use. The library, its spare memory block, the
 * last size set and the font lists are file-wide state shared by all fonts. CleanupFontEngine ends
 * the library and its faces together, so a cache destroyed later skips closing them.
 */
#include "Runtime/Text/FontEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_SYSTEM_H

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "External/Win32/RegularFile.h"
#include "External/Win32/SystemDirectories.h"
#include "External/Win32/TextUnits.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/RegistryAccess.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"

namespace
{
FT_Library gFontLibrary = nullptr;
bool s_Started = false;
bool s_ConversionBitmapReady = false;
FT_Bitmap s_ConversionBitmap;
int s_SmoothingAnswer = -1; // -1 not asked yet
using OSFontTable = std::map<FontKey, OSFontLocation>;
OSFontTable* s_OSFonts = nullptr;
// FreeType keeps using this record for as long as the library lives, so it is freed after
// FT_Done_Library and not before.
FT_Memory s_Memory = nullptr;
// The face whose size the last unhinted rasterisation set, and that size: a
// run of glyphs of one size sets it once. Without hinting no glyph program
// runs, so setting the same size again changes nothing. Any other size change
// or closing of a face forgets it, so a freed face's address cannot match.
FT_Face s_SizedFace = nullptr;
// In 26.6 units (pixels times 64); it means something only while s_SizedFace is not null.
long s_SizedHeight = 0;

void ForgetSizedFace() { s_SizedFace = nullptr; }

void CloseFace(FT_Face face)
{
    ForgetSizedFace();
    FT_Done_Face(face);
}
std::vector<VelkaStr>* s_FallbackNames = nullptr;
std::vector<VelkaStr>* s_FontFolders = nullptr;

// Tests and tools run before any main thread is named; then no thread is wrong.
void AssertFontThread() { Assert(Thread::mainThreadId == Thread::ThreadID() || Thread::CurrentThreadIsMainThread()); }

// FreeType frees a glyph's bitmap and allocates the next one for every glyph
// it renders. Its blocks carry their capacity in a header, and the last
// small block freed is kept for the next request it holds, which spares the
// engine heap a free and an allocation a glyph. Small blocks are sized in
// powers of two, so that the next glyph's bitmap mostly fits the last one's.
constexpr size_t kFontBlockHeader = 16;
// A power of two itself, so rounding up a size within the limit cannot pass it. Larger blocks go
// straight back to the heap, which bounds what the spare holds on to.
constexpr size_t kSpareBlockLimit = 64 * 1024;
void* s_SpareBlock = nullptr;

// Rounds small sizes up to a power of two of at least 64 and leaves large ones exact: 100 gives
// 128, 65536 stays 65536, and 65537 stays 65537.
size_t FontBlockCapacity(size_t size)
{
    if (size > kSpareBlockLimit)
        return size;
    size_t capacity = 64;
    while (capacity < size)
        capacity <<= 1;
    return capacity;
}

// The header starts at the heap block's base and stores the usable capacity without the header
// itself. Its 16 bytes keep the pointer handed to FreeType on the 16-byte alignment of the base.
size_t& FontBlockSize(void* base) { return *static_cast<size_t*>(base); }

// Zero or negative sizes are served as one byte. A reused spare keeps the capacity in its header,
// even when the request is smaller, so a later free or realloc still sees its true size.
void* FontMemoryAlloc(FT_Memory, long size)
{
    const size_t wanted = size_t(size > 0 ? size : 1);
    if (s_SpareBlock != nullptr && FontBlockSize(s_SpareBlock) >= wanted)
    {
        void* base = s_SpareBlock;
        s_SpareBlock = nullptr;
        return static_cast<char*>(base) + kFontBlockHeader;
    }
    const size_t capacity = FontBlockCapacity(wanted);
    void* base = VELKA_MALLOC_ALIGNED(kMemFont, capacity + kFontBlockHeader, 16);
    if (base == nullptr)
        return nullptr;
    FontBlockSize(base) = capacity;
    return static_cast<char*>(base) + kFontBlockHeader;
}

void ReleaseSpareFontBlock()
{
    VELKA_FREE(kMemFont, s_SpareBlock);
    s_SpareBlock = nullptr;
}

// At most one spare is kept: a newly freed small block replaces the older one, which goes back to
// the heap.
void FontMemoryFree(FT_Memory, void* block)
{
    if (block == nullptr)
        return;
    void* base = static_cast<char*>(block) - kFontBlockHeader;
    if (FontBlockSize(base) <= kSpareBlockLimit)
    {
        ReleaseSpareFontBlock();
        s_SpareBlock = base;
        return;
    }
    VELKA_FREE(kMemFont, base);
}

// The old size FreeType passes is ignored because the header knows the capacity. Growing from 100
// to 120 bytes stays in the same 128-byte block, while growing to 200 moves to one of 256.
void* FontMemoryRealloc(FT_Memory memory, long, long newSize, void* block)
{
    if (block == nullptr)
        return FontMemoryAlloc(memory, newSize);
    const size_t wanted = size_t(newSize > 0 ? newSize : 1);
    void* base = static_cast<char*>(block) - kFontBlockHeader;
    if (FontBlockSize(base) >= wanted)
        return block;
    const size_t capacity = FontBlockCapacity(wanted);
    void* moved = VELKA_REALLOC_ALIGNED(kMemFont, base, capacity + kFontBlockHeader, 16);
    if (moved == nullptr)
        return nullptr;
    // The header moves along with the contents, so it still holds the old capacity until it is
    // rewritten here.
    FontBlockSize(moved) = capacity;
    return static_cast<char*>(moved) + kFontBlockHeader;
}

void CreateFontEngineLists()
{
    if (s_FallbackNames == nullptr)
        s_FallbackNames = VELKA_NEW(std::vector<VelkaStr>, kMemFont)();
    if (s_FontFolders == nullptr)
        s_FontFolders = VELKA_NEW(std::vector<VelkaStr>, kMemFont)();
}

int FaceStyleBits(FT_Face face)
{
    int style = 0;
    if (face->style_flags & FT_STYLE_FLAG_BOLD)
        style |= kStyleBold;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC)
        style |= kStyleItalic;
    return style;
}

// The style bits index the name table: bold is 1, italic is 2 and both together are 3. The range
// test has to come before the lookup.
bool IsCanonicalStyleName(const char* name, int style)
{
    static const char* const kNames[] = {"Regular", "Bold", "Italic", "Bold Italic"};
    // Some families (DejaVu) name their regular weight "Book"; without it a
    // lighter weight listed first would stand for the family.
    if (style == 0 && std::strcmp(name, "Book") == 0)
        return true;
    return style >= 0 && style < 4 && std::strcmp(name, kNames[style]) == 0;
}

// The first face found for a key stands until one with a canonical style name arrives, and a later
// canonical face replaces an earlier one. With Light, then Regular, under style 0, Regular ends up
// in the table. The style name is read from the open face, so the caller closes the face
// afterwards.
void AddOSFontFace(const OSFontLocation& location, const FontKey& key, const char* styleName)
{
    auto found = s_OSFonts->find(key);
    if (found == s_OSFonts->end())
    {
        s_OSFonts->emplace(key, location);
        return;
    }
    if (found->second.faceIndex == location.faceIndex && found->second.path == location.path)
        return;
    if (IsCanonicalStyleName(styleName, key.style))
        found->second = location;
}

// FreeType reads font files through a stream over a descriptor that the
// regular-file check opened: a named pipe or a device named like a font
// would otherwise hold FreeType's own open for ever. The stream record and
// the descriptor belong to the face; FreeType's close callback releases
// them when the face is done, and also when the open fails.
unsigned long ReadFontStream(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    if (count == 0)
        return offset <= stream->size ? 0 : 1; // a seek: non-zero is an error
    const int descriptor = int(stream->descriptor.value);
    unsigned long done = 0;
    while (done < count)
    {
        // pread takes its own offset, so nothing depends on the descriptor's position. An error or
        // the end of the file breaks the loop with a short count, which FreeType treats as a
        // failed read.
        const ssize_t got = pread(descriptor, buffer + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<unsigned long>(got);
    }
    return done;
}

// FreeType calls close on a stream the caller supplied but does not free its record, so the record
// is released here.
void CloseFontStream(FT_Stream stream)
{
    close(int(stream->descriptor.value));
    VELKA_FREE(kMemFont, stream);
}

// 0 with the face, else FreeType's error or -1 when the file was not opened
// (refusedMode then holds the st_mode of a file that is no regular file, 0
// for any other reason).
int OpenFontFileFace(const VelkaStr& path, long faceIndex, FT_Face& face, unsigned int& refusedMode)
{
    face = nullptr;
    refusedMode = 0;
    if (gFontLibrary == nullptr)
        return -1;
    struct stat info;
    int error = 0;
    const int descriptor = win32::OpenRegularFile(path.c_str(), O_RDONLY, 0, info, error);
    if (descriptor < 0)
    {
        if (error == ENOTSUP)
            refusedMode = unsigned(info.st_mode);
        return -1;
    }
    auto* stream = static_cast<FT_Stream>(VELKA_MALLOC_NULL(kMemFont, sizeof(FT_StreamRec)));
    if (stream == nullptr)
    {
        // Up to FT_Open_Face the descriptor belongs to this function, so this early return has to
        // close it by hand.
        close(descriptor);
        return -1;
    }
    std::memset(stream, 0, sizeof(FT_StreamRec));
    stream->size = static_cast<unsigned long>(info.st_size);
    stream->descriptor.value = descriptor;
    stream->read = &ReadFontStream;
    stream->close = &CloseFontStream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    // From this call on the stream is FreeType's, so a failure must not close the descriptor or
    // free the record again.
    const int result = FT_Open_Face(gFontLibrary, &args, faceIndex, &face);
    if (result != 0)
        face = nullptr;
    return result;
}

void AddFontFileFaces(const VelkaStr& path)
{
    // Starts at 1 so that face 0 is tried; the real count comes from the opened face. A collection
    // with three faces raises it to 3, and a file whose first face fails leaves it at 1 and ends
    // the loop.
    long faceCount = 1;
    for (long i = 0; i < faceCount; ++i)
    {
        FT_Face face = nullptr;
        unsigned int refusedMode = 0;
        if (OpenFontFileFace(path, i, face, refusedMode) != 0 || face == nullptr)
        {
            // A damaged file must not keep the rest of the folder out; say which.
            if (i == 0 && refusedMode != 0)
                WarningString(
                    ("Skipping the font file " + path + ": it is " + win32::SpecialFileKind(refusedMode) + ", not a regular file.")
                        .c_str());
            else if (i == 0)
                WarningString(("Skipping the font file " + path + ": it cannot be read as a font.").c_str());
            continue;
        }
        faceCount = face->num_faces;
        // Faces without a family name cannot be keyed, and bitmap-only faces cannot be scaled to a
        // requested size, so both are left out.
        if (face->family_name != nullptr && (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0)
        {
            FontKey key{VelkaStr(face->family_name), FaceStyleBits(face)};
            AddOSFontFace(OSFontLocation{path, int(i)}, key, face->style_name != nullptr ? face->style_name : "");
        }
        CloseFace(face);
    }
}

void ScanOSFonts()
{
    std::vector<VelkaStr> files;
    ListSystemFontFiles(files);
    for (const VelkaStr& file : files)
        AddFontFileFaces(file);
}

void EnsureOSFontTable()
{
    // A null table means not scanned yet, so the folders are read once. A table made while the
    // library is null stays empty until CleanupFontEngine or ForgetOSFontsForTests drops it.
    if (s_OSFonts != nullptr)
        return;
    s_OSFonts = VELKA_NEW(OSFontTable, kMemFont)();
    if (gFontLibrary != nullptr)
        ScanOSFonts();
}

// Glyph index 0 is FreeType's missing glyph and counts as not found. The index is written on
// failure too, so after a chain of tries it belongs to the last face asked.
bool FaceHasCharacter(FT_Face face, unsigned c, unsigned* index)
{
    const unsigned found = face != nullptr ? FT_Get_Char_Index(face, c) : 0;
    if (index != nullptr)
        *index = found;
    return found != 0;
}
} // namespace

void InitializeFontEngine()
{
    CreateFontEngineLists();
    FT_Memory memory = static_cast<FT_Memory>(VELKA_MALLOC_NULL(kMemFont, sizeof(FT_MemoryRec_)));
    int error = FT_Err_Out_Of_Memory;
    if (memory == nullptr)
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
    else
    {
        memory->user = nullptr;
        memory->alloc = &FontMemoryAlloc;
        memory->free = &FontMemoryFree;
        memory->realloc = &FontMemoryRealloc;
        error = FT_New_Library(memory, &gFontLibrary);
        if (error != 0)
        {
            VELKA_FREE(kMemFont, memory);
            gFontLibrary = nullptr;
        }
        else
        {
            s_Memory = memory;
            // FT_New_Library, unlike FT_Init_FreeType, creates a library without modules; without
            // this call it could neither open a font format nor render an outline.
            FT_Add_Default_Modules(gFontLibrary);
        }
    }
    if (error != 0)
        ErrorString("Could not initialize FreeType");
    s_Started = true;
}

// The order matters. The conversion bitmap's buffer came from the library's memory, so it goes
// while the library exists. Ending the library frees blocks through FontMemoryFree, which may park
// one as the spare, so the spare is released after that.
void CleanupFontEngine()
{
    ForgetSizedFace();
    if (s_ConversionBitmapReady && gFontLibrary != nullptr)
        FT_Bitmap_Done(gFontLibrary, &s_ConversionBitmap);
    s_ConversionBitmapReady = false;
    if (s_Started)
    {
        if (gFontLibrary != nullptr)
        {
            FT_Done_Library(gFontLibrary);
            VELKA_FREE(kMemFont, s_Memory);
            s_Memory = nullptr;
        }
        ReleaseSpareFontBlock();
        gFontLibrary = nullptr;
        s_Started = false;
    }
    VELKA_DELETE(s_OSFonts, kMemFont);
    s_OSFonts = nullptr;
    VELKA_DELETE(s_FallbackNames, kMemFont);
    s_FallbackNames = nullptr;
    VELKA_DELETE(s_FontFolders, kMemFont);
    s_FontFolders = nullptr;
    s_SmoothingAnswer = -1;
}

bool IsFontEngineStarted() { return s_Started && gFontLibrary != nullptr; }

// The result carries the render mode in bits 16 to 19, which RasterizeGlyph takes out again. Mode
// 3 follows the desktop's font smoothing setting, which is asked for once and kept until
// CleanupFontEngine or the test reset.
int GetFreeTypeLoadFlags(int renderingMode)
{
    switch (renderingMode)
    {
    case 0: return FT_LOAD_NO_HINTING;
    case 1: return FT_LOAD_DEFAULT;
    case 2: return FT_LOAD_TARGET_MONO;
    case 3:
        if (s_SmoothingAnswer < 0)
            s_SmoothingAnswer = RegistryGetString("Control Panel\\Desktop", "FontSmoothing", "2") == "2" ? 1 : 0;
        return s_SmoothingAnswer ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_MONO;
    default: ErrorString("Unknown font rendering mode."); return FT_LOAD_NO_HINTING;
    }
}

void ResetFontSmoothingAnswerForTests() { s_SmoothingAnswer = -1; }

// Filled when empty, in the order FindFaceForCharacter tries the families. The reference is good
// until CleanupFontEngine deletes the list.
const std::vector<VelkaStr>& GetFallbackFontNames()
{
    CreateFontEngineLists();
    if (s_FallbackNames->empty())
        for (const char* name :
             {"Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim", "MS Gothic", "LastResort"})
            s_FallbackNames->push_back(name);
    return *s_FallbackNames;
}

void ListSystemFontFiles(std::vector<VelkaStr>& files)
{
    CreateFontEngineLists();
    files.clear();
    s_FontFolders->clear();
    std::u16string buffer(260, u'\0');
    UINT length = GetWindowsDirectoryW(buffer.data(), UINT(buffer.size()));
    VelkaStr windows;
    if (length == 0)
        windows = "C:\\Windows";
    else
    {
        // On a buffer that is too small the call returns the size needed with the terminator, and
        // on success the length without it. If 300 is needed, the buffer grows to 300 and the
        // second call's 299 is accepted; anything else falls back to the default folder.
        if (length > buffer.size())
        {
            buffer.assign(length, u'\0');
            const UINT second = GetWindowsDirectoryW(buffer.data(), UINT(buffer.size()));
            length = second != 0 && second < buffer.size() ? second : 0;
        }
        windows = length != 0 ? VelkaStr(win32::ToUTF8(std::u16string_view(buffer.data(), length)).c_str()) : VelkaStr("C:\\Windows");
    }
    s_FontFolders->push_back(AppendPathNameWithBackslash(windows, "Fonts"));
    for (const VelkaStr& folder : *s_FontFolders)
    {
        // Debian keeps its fonts in sub-folders per package, so they are descended.
        FileEntryInfoArray entries;
        EnumerateDirectory(folder.c_str(), entries, true, 0);
        FilePathSet paths;
        for (const FileEntryInfo& entry : entries)
            if (!entry.isDirectory)
                paths.insert(VelkaStr(entry.path));
        // The order of the files matters, because AddOSFontFace lets the first face of a key stand
        // until a canonical one turns up.
        for (const VelkaStr& path : paths)
        {
            VelkaStr extension = GetPathNameExtension(path);
            // Lowers ASCII letters only, so the bytes of other UTF-8 characters stay as they are.
            for (char& ch : extension)
                if (ch >= 'A' && ch <= 'Z')
                    ch = char(ch + 32);
            if (extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "dfont")
                files.push_back(path);
        }
    }
}

// An empty path in the answer means the font is not installed; LoadOSFace tests for exactly that.
OSFontLocation FindOSFont(const FontKey& key)
{
    AssertFontThread();
    EnsureOSFontTable();
    auto found = s_OSFonts->find(key);
    return found != s_OSFonts->end() ? found->second : OSFontLocation{};
}

// Appends without clearing the list. A family Arial with style 3 becomes "Arial Bold Italic", a
// form FindFaceForCharacter can split back into family and style.
void GetOSInstalledFontNames(std::vector<VelkaStr>& names)
{
    EnsureOSFontTable();
    static const char* const kSuffixes[] = {"", " Bold", " Italic", " Bold Italic"};
    for (const auto& entry : *s_OSFonts)
        names.push_back(entry.first.family + kSuffixes[entry.first.style & 3]);
}

void ForgetOSFontsForTests()
{
    VELKA_DELETE(s_OSFonts, kMemFont);
    s_OSFonts = nullptr;
}

// ---------------------------------------------------------------------------
// Face caches

FontFaceCache::~FontFaceCache()
{
    // Null entries stand for files that would not open.
    for (auto& entry : m_Faces)
        if (entry.second != nullptr && gFontLibrary != nullptr)
            CloseFace(entry.second);
}

// True means the key is known, not that there is a face: a null face records a file that failed to
// open, and it spares GetFace another attempt.
bool FontFaceCache::Lookup(const FontKey& key, FT_Face& face) const
{
    auto found = m_Faces.find(key);
    if (found == m_Faces.end())
        return false;
    face = found->second;
    return true;
}

// Takes ownership of the face and closes a different one it replaces. The remembered first face is
// dropped beforehand, since it may be the one being closed.
void FontFaceCache::Insert(const FontKey& key, FT_Face face)
{
    m_FirstFace = nullptr;
    auto found = m_Faces.find(key);
    if (found != m_Faces.end())
    {
        if (found->second != nullptr && found->second != face)
            CloseFace(found->second);
        found->second = face;
        return;
    }
    m_Faces.emplace(key, face);
}

FT_Face FontFaceCache::LoadOSFace(const FontKey& key)
{
    const OSFontLocation location = FindOSFont(key);
    // A font that is not installed is not recorded, so the next request asks the fallbacks again
    // and can find a face they have loaded since.
    if (location.path.empty())
        return nullptr;
    FT_Face face = nullptr;
    unsigned int refusedMode = 0;
    if (OpenFontFileFace(location.path, location.faceIndex, face, refusedMode) != 0)
        face = nullptr;
    m_FirstFace = nullptr;
    m_Faces.emplace(key, face);
    return face;
}

// Fallback fonts are asked only for faces they already hold; nothing is loaded for them. A face
// found there stays owned by the fallback's cache and is not inserted here, otherwise two caches
// would close it.
FT_Face FontFaceCache::GetFace(const FontKey& key, const Font::FallbackFonts& fallbacks)
{
    AssertFontThread();
    FT_Face face = nullptr;
    if (Lookup(key, face))
        return face;
    for (const PPtr<Font>& reference : fallbacks)
        if (Font* fallback = reference)
            if (fallback->GetFaceCache() != nullptr && fallback->GetFaceCache()->Lookup(key, face))
                return face;
    return LoadOSFace(key);
}

FT_Face FontFaceCache::GetFaceWithCharacter(const FontKey& key, const Font::FallbackFonts& fallbacks, unsigned c, unsigned* index)
{
    FT_Face face = GetFace(key, fallbacks);
    if (FaceHasCharacter(face, c, index))
        return face;
    // When the styled face lacks the character, the family's regular face may stand in.
    // RasterizeGlyph compares the face's style with the requested one and slants or widens the
    // glyph to make up for it.
    if (key.style != 0)
    {
        face = GetFace(FontKey{key.family, 0}, fallbacks);
        if (FaceHasCharacter(face, c, index))
            return face;
    }
    return nullptr;
}

// Tries the listed names in order, then the built-in fallback families. The remembered first face
// avoids building a key and searching the map for each character; when it lacks the character, the
// full search still runs.
FT_Face FontFaceCache::FindFaceForCharacter(const Font::FontNames& names, const Font::FallbackFonts& fallbacks, int style, unsigned c,
                                            unsigned* index)
{
    // The first name's own face answers first whenever it has c.
    if (m_FirstFace != nullptr && !names.empty() && style == m_FirstStyle && names[0] == m_FirstFamily)
    {
        AssertFontThread();
        if (FaceHasCharacter(m_FirstFace, c, index))
            return m_FirstFace;
    }
    else if (!names.empty())
    {
        // Looks in this cache's own map alone, so the remembered pointer cannot be a fallback
        // font's face, whose closing this cache would not notice. It takes effect from the next
        // call on.
        auto found = m_Faces.find(FontKey{names[0], style});
        if (found != m_Faces.end() && found->second != nullptr)
        {
            m_FirstFamily = names[0];
            m_FirstStyle = style;
            m_FirstFace = found->second;
        }
    }
    for (const VelkaStr& name : names)
    {
        if (FT_Face face = GetFaceWithCharacter(FontKey{name, style}, fallbacks, c, index))
            return face;
        // A name may carry its style. "Arial Bold Italic" asked for with style 0 is first tried as
        // a family, then as Arial with style 3. The erased lengths 5 and 7 include the leading
        // space.
        VelkaStr cleaned = name;
        int cleanedStyle = style;
        if (size_t at = cleaned.find(" Bold"); at != VelkaStr::npos)
        {
            cleaned.erase(at, 5);
            cleanedStyle |= kStyleBold;
        }
        if (size_t at = cleaned.find(" Italic"); at != VelkaStr::npos)
        {
            cleaned.erase(at, 7);
            cleanedStyle |= kStyleItalic;
        }
        if (FT_Face face = GetFaceWithCharacter(FontKey{cleaned, cleanedStyle}, fallbacks, c, index))
            return face;
    }
    for (const VelkaStr& family : GetFallbackFontNames())
        if (FT_Face face = GetFaceWithCharacter(FontKey{family, style}, fallbacks, c, index))
            return face;
    return nullptr;
}

// The first name that yields a face decides; when none does, false is returned and both outputs
// stay untouched.
bool FontFaceCache::ComputeMetrics(const Font::FontNames& names, int pixelSize, const Font::FallbackFonts& fallbacks, float& ascent,
                                   float& lineSpacing)
{
    for (const VelkaStr& name : names)
    {
        FT_Face face = GetFace(FontKey{name, 0}, fallbacks);
        if (face == nullptr)
            continue;
        // The call below changes the face's size behind RasterizeGlyph's record, which would
        // otherwise skip setting it again.
        ForgetSizedFace();
        FT_Set_Pixel_Sizes(face, FT_UInt(pixelSize > 0 ? pixelSize : 0), 0);
        const double units = face->units_per_EM != 0 ? double(face->units_per_EM) : 1.0;
        const double ppem = double(face->size->metrics.y_ppem);
        // Scales font units to pixels: at 16 pixels and 2048 units per em, an ascender of 1536
        // gives 12 and a height of 2560 gives 20.
        ascent = float(ppem * double(face->ascender) / units);
        lineSpacing = float(ppem * double(face->height) / units);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The font's side

void Font::LoadFaces()
{
    AssertFontThread();
    if (m_FaceCache == nullptr)
        return;
    // The embedded data is opened once, while the cache is empty. FreeType reads from these bytes
    // without copying them, so m_FontData must not be changed or moved while the faces are open.
    if (!m_FontData.empty() && m_FaceCache->IsEmpty() && gFontLibrary != nullptr)
    {
        FT_Face face = nullptr;
        const auto* bytes = reinterpret_cast<const FT_Byte*>(m_FontData.data());
        if (FT_New_Memory_Face(gFontLibrary, bytes, FT_Long(m_FontData.size()), 0, &face) != 0 || face == nullptr)
            ErrorString("Failed to load font from memory");
        else
        {
            // FreeType frees what the face holds; the name goes in its own memory.
            VelkaStr family = face->family_name != nullptr ? VelkaStr(face->family_name) : VelkaStr("Unreadeable font name.");
            // The embedded family goes to the front so that searches reach its face before any
            // installed font; the test keeps it from being added twice.
            if (m_FontNames.empty() || m_FontNames[0] != family)
                m_FontNames.insert(m_FontNames.begin(), family);
            const int style = FaceStyleBits(face);
            m_FaceCache->Insert(FontKey{family, style}, face);
            // Embedded data that is bold or italic also answers for style 0, which regular
            // requests and ComputeMetrics ask for. It needs a second face object, because the
            // cache closes each entry separately.
            if (style != 0)
            {
                FT_Face regular = nullptr;
                if (FT_New_Memory_Face(gFontLibrary, bytes, FT_Long(m_FontData.size()), 0, &regular) == 0)
                    m_FaceCache->Insert(FontKey{family, 0}, regular);
            }
        }
    }
    // An ascent of zero means the metrics are not known yet. A stored ascent keeps the stored line
    // spacing as well, since both are computed together.
    if (m_Ascent == 0.0f)
    {
        if (!m_FaceCache->ComputeMetrics(m_FontNames, m_FontSize, m_FallbackFonts, m_Ascent, m_LineSpacing))
        {
            Font::FontNames fallbacks(GetFallbackFontNames().begin(), GetFallbackFontNames().end());
            m_FaceCache->ComputeMetrics(fallbacks, m_FontSize, m_FallbackFonts, m_Ascent, m_LineSpacing);
        }
    }
}

// A failure answers a glyph with no pixels and zero advance, while a blank such as a space has no
// pixels but keeps its advance. The ascent used for placing comes from LoadFaces, so that has to
// run first.
RasterizedGlyph Font::RasterizeGlyph(unsigned c, int size, int style)
{
    AssertFontThread();
    RasterizedGlyph glyph;
    if (gFontLibrary == nullptr || m_FaceCache == nullptr)
        return glyph;
    if (size == 0)
        size = m_FontSize;
    // The style becomes part of the cache key, so other bits would miss faces that are there.
    style &= kStyleBold | kStyleItalic;
    // The face is found by asking for c's index, which is kept for the load.
    unsigned index = 0;
    FT_Face face = m_FaceCache->FindFaceForCharacter(m_FontNames, m_FallbackFonts, style, c, &index);
    if (face == nullptr)
    {
        // The last resort is the built-in font's own cache and names. The search is skipped when
        // this font is the built-in one, as it would repeat the one above.
        const int id = GetBuiltinResourceManager().GetResourceInstanceID(CLASS_ID(Font), "Arial.ttf");
        Font* builtin = id != 0 ? static_cast<Font*>(PPtr<Font>(id)) : nullptr;
        if (builtin != nullptr && builtin != this && builtin->m_FaceCache != nullptr)
            face = builtin->m_FaceCache->FindFaceForCharacter(builtin->m_FontNames, builtin->m_FallbackFonts, style, c, &index);
    }
    if (face == nullptr)
        return glyph;

    const int faceStyle = FaceStyleBits(face);
    FT_Matrix matrix;
    // The matrix is in 16.16 fixed point and supplies just the styles the face lacks. 0x14000 is
    // 1.25, widening for bold; 0x4000 is 0.25, a slant that moves a point 8 pixels up by 2 to the
    // right.
    matrix.xx = (style & kStyleBold) && !(faceStyle & kStyleBold) ? 0x14000 : 0x10000;
    matrix.xy = (style & kStyleItalic) && !(faceStyle & kStyleItalic) ? 0x4000 : 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    // The transform stays on the face, and one face serves several styles, so it is set even when
    // it is the identity; otherwise a regular glyph could inherit the last one's slant.
    FT_Set_Transform(face, &matrix, nullptr);
    const FT_F26Dot6 height = FT_F26Dot6(double(size) * 64.0);
    const bool unhinted = m_FontRenderingMode == 0;
    if (face != s_SizedFace || height != s_SizedHeight || !unhinted)
    {
        ForgetSizedFace();
        // At 72 dpi a point is one pixel, so size 12 is passed as 768 and means 12 pixels per em.
        // If this fails, the size record stays cleared and the next call tries again.
        if (FT_Set_Char_Size(face, 0, height, 72, 72) != 0)
            return glyph;
        if (unhinted)
        {
            s_SizedFace = face;
            s_SizedHeight = long(height);
        }
    }
    if (index == 0)
        return glyph;
    const int flags = GetFreeTypeLoadFlags(m_FontRenderingMode);
    if (FT_Load_Glyph(face, index, flags) != 0)
        return glyph;
    FT_GlyphSlot slot = face->glyph;
    // The render mode has to match the load target: FT_LOAD_TARGET_MONO gives 2, one-bit
    // rendering, and the other flags used here give 0. Glyphs loaded from an embedded bitmap need
    // no rendering.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_Render_Mode((flags >> 16) & 15)) != 0)
        return glyph;
    FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!s_ConversionBitmapReady)
        {
            FT_Bitmap_Init(&s_ConversionBitmap);
            s_ConversionBitmapReady = true;
        }
        // Unpacks to one byte per pixel with rows padded to multiples of 4, so a glyph 5 pixels
        // wide gets a pitch of 8.
        if (FT_Bitmap_Convert(gFontLibrary, bitmap, &s_ConversionBitmap, 4) != 0)
            return glyph;
        bitmap = &s_ConversionBitmap;
        const int levels = bitmap->num_grays;
        // Converted pixels hold level numbers, not coverage. With two levels the factor is 255,
        // turning 0 and 1 into 0 and 255. Testing for more than one level avoids dividing by zero.
        if (levels != 256 && levels > 1)
        {
            const float f = float((1.0f / float(levels - 1)) * 255.0f);
            const size_t count = size_t(bitmap->rows) * size_t(std::abs(bitmap->pitch));
            for (size_t i = 0; i < count; ++i)
                bitmap->buffer[i] = uint8_t(int(float(bitmap->buffer[i]) * f));
        }
    }
    glyph.width = bitmap->width;
    glyph.rows = bitmap->rows;
    // The pitch can be larger than the width, so a reader has to step from row to row by it.
    glyph.pitch = unsigned(std::abs(bitmap->pitch));
    // The rectangle is measured from the top of the line with y pointing up, hence the negative
    // height. A bitmap top of 9, an ascent of 12 and 10 rows give y -3 and height -10.
    glyph.vert = Rectf(float(slot->bitmap_left), float(slot->bitmap_top) - m_Ascent, float(bitmap->width), -float(bitmap->rows));
    // Rounds 26.6 units to whole pixels, halves up: 480 is 7.5 and gives 8. FreeType's transform
    // does not touch these metrics, so synthetic bold keeps the regular advance.
    glyph.advance = float(std::floor(double(slot->metrics.horiAdvance) / 64.0 + 0.5));
    glyph.pixels = glyph.width * glyph.rows != 0 ? bitmap->buffer : nullptr;
    return glyph;
}
