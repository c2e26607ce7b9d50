// The layer's 2D, cube and volume textures: a GL texture with Direct3D 9's
// byte layouts uploaded as they are (BGRA orders, 16-bit packings, DXT
// blocks), the channels a format lacks read through the texture swizzle as
// Direct3D 9 reads them; levels locked in system memory and uploaded whole
// on unlock. Sampler states go to one GL sampler object per unit.
// Render-target textures are colour attachments of the device's targets
// through GetSurfaceLevel/GetCubeMapSurface; "INTZ", "DF16" and D16 depth
// textures are depth attachments; shaders read "INTZ" and "DF16" as the
// depth in every channel and D16 as shadow maps are read, the coordinate's
// z compared with the depth (through the pixel stage's comparing variant).
// Not offered: sRGB reads (the state is kept), border colours.
#include <algorithm>
#include <cstring>

#include "External/D3D9/D3D9Internal.h"

namespace d3d9layer
{
namespace
{
// The S3TC formats come from an extension rather than core GL, so their tokens are defined here.
constexpr GLenum kS3TCDXT1 = 0x83F1, kS3TCDXT3 = 0x83F2, kS3TCDXT5 = 0x83F3;

// After the two formats come the upload format and type, the bytes per texel, or per 4x4 block
// when compressed, and the swizzle. L8, for instance, is stored in red alone and read as red, red,
// red, one, while A8 gives zero for colour and red as alpha. Compressed rows have 0 as upload
// format and type because glCompressedTexImage takes neither. TextureStorage keeps pointers into
// this table.
const TextureFormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {D3DFMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_X8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {D3DFMT_A2R10G10B10, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_A2B10G10R10, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, {GL_RED, GL_RED, GL_RED, GL_ONE}},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false, {GL_RED, GL_RED, GL_RED, GL_GREEN}},
    {D3DFMT_L16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2, false, {GL_RED, GL_RED, GL_RED, GL_ONE}},
    {D3DFMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, false, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}},
    {D3DFMT_A16B16G16R16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, {GL_RED, GL_ONE, GL_ONE, GL_ONE}},
    {D3DFMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, false, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, 4, false, {GL_RED, GL_ONE, GL_ONE, GL_ONE}},
    {D3DFMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, 8, false, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}},
    {D3DFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_DXT1, kS3TCDXT1, 0, 0, 8, true, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_DXT3, kS3TCDXT3, 0, 0, 16, true, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_DXT5, kS3TCDXT5, 0, 0, 16, true, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {kD3DFmtINTZ, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, {GL_RED, GL_RED, GL_RED, GL_RED}},
    {kD3DFmtDF16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false, {GL_RED, GL_RED, GL_RED, GL_RED}},
    {D3DFMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false, {GL_RED, GL_RED, GL_RED, GL_RED}},
};

// MakeTexture allows these formats only together with depth-stencil usage, and that usage only
// with these formats.
bool IsDepthTextureFormat(D3DFORMAT format) { return format == kD3DFmtINTZ || format == kD3DFmtDF16 || format == D3DFMT_D16; }

// Counts the levels down to 1x1x1 by halving the largest dimension, rounding down. 256x64 gives 9
// levels, and so does 300x200: 300, 150, 75, 37, 18, 9, 4, 2, 1.
UINT FullChain(UINT width, UINT height, UINT depth)
{
    UINT levels = 1;
    for (UINT size = std::max({width, height, depth}); size > 1; size >>= 1)
        ++levels;
    return levels;
}

// Uploads go through a unit no draw uses, so that the units' bindings stay
// as the draws left them.
constexpr GLenum kUploadUnit = GL_TEXTURE0 + Device::kTextureUnits;

// Lockable: anything but default-pool textures that are not dynamic.
bool Lockable(D3DPOOL pool, DWORD usage) { return pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC); }

// Joins the Direct3D interface with the GL storage. Every face and level has a buffer in system
// memory: Lock hands out a pointer into it and Unlock sends it to GL. The derived classes only
// translate their interface's arguments into a face, a level and a box.
template<typename Interface>
class TextureBase : public Resource<Interface>, public TextureObject
{
public:
    TextureBase(Device* device, D3DPOOL pool) : Resource<Interface>(device, pool) {}
    ~TextureBase() override
    {
        if (storage.texture != 0 && this->m_Device->MakeCurrent())
            glDeleteTextures(1, &storage.texture);
    }
    // Bindings are counted apart from the application's references. Device units and surfaces hold
    // them to keep the texture alive while they use it.
    void AddBinding() override { this->AddInternal(); }
    void ReleaseBinding() override { this->ReleaseInternal(); }

    // A render-target or depth texture's level as a surface.
    HRESULT SurfaceOf(UINT face, UINT level, IDirect3DSurface9** out)
    {
        // Each call makes a new surface with its own framebuffer object. The context is made
        // current last in the test below, so refused arguments cause no switch.
        if (out == nullptr)
            return D3DERR_INVALIDCALL;
        *out = nullptr;
        const bool depth = (storage.usage & D3DUSAGE_DEPTHSTENCIL) != 0;
        if (level >= storage.levels || face >= storage.faces || !(storage.usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
            !this->m_Device->MakeCurrent())
            return D3DERR_INVALIDCALL;
        auto* surface = new Surface(this->m_Device, depth ? Surface::kDepth : Surface::kColor, D3DPOOL_DEFAULT, storage.LevelWidth(level),
                                    storage.LevelHeight(level), storage.info->format, 1);
        // The cube face targets are consecutive values in the order of D3DCUBEMAP_FACES: face 2
        // gives GL_TEXTURE_CUBE_MAP_POSITIVE_Y.
        surface->textureTarget = storage.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : storage.target;
        surface->texture = storage.texture;
        surface->textureLevel = GLint(level);
        surface->hasStencil = storage.info->format == kD3DFmtINTZ;
        surface->container = this;
        // The surface borrows the texture's GL name, so it takes a binding on the texture to keep
        // that name from being deleted.
        AddBinding();
        glGenFramebuffers(1, &surface->framebuffer);
        // The attachment is made through the read binding, which leaves the draw framebuffer as it
        // is. The read binding ends at 0, not at its former value, so code that reads from a
        // framebuffer has to bind it again.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, surface->framebuffer);
        // "INTZ" has a stencil part and needs the combined attachment point; the other depth
        // formats have depth alone.
        const GLenum attachment = !depth ? GL_COLOR_ATTACHMENT0 : surface->hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, surface->textureTarget, surface->texture, surface->textureLevel);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        *out = surface;
        return D3D_OK;
    }
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override
    {
        return storage.target == GL_TEXTURE_CUBE_MAP ? D3DRTYPE_CUBETEXTURE
               : storage.target == GL_TEXTURE_3D     ? D3DRTYPE_VOLUMETEXTURE
                                                     : D3DRTYPE_TEXTURE;
    }
    DWORD STDMETHODCALLTYPE GetLevelCount() override { return storage.levels; }

    HRESULT Describe(UINT level, D3DSURFACE_DESC* desc)
    {
        // A refused call leaves desc untouched. On success the structure is cleared first, so the
        // multisample fields, which are not set here, read as 0.
        if (desc == nullptr || level >= storage.levels)
            return D3DERR_INVALIDCALL;
        *desc = {};
        desc->Format = storage.info->format;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Usage = storage.usage;
        desc->Pool = this->Pool();
        desc->Width = storage.LevelWidth(level);
        desc->Height = storage.LevelHeight(level);
        return D3D_OK;
    }

    // Gives out a pointer into the system memory copy and makes no GL call, so no context is
    // needed. The output arguments are written only after every check has passed. With whole set,
    // the box is ignored and the corner is expected to be 0, 0, 0.
    HRESULT Lock(UINT face, UINT level, INT& rowPitch, INT& slicePitch, void*& bits, UINT left, UINT top, UINT front, bool whole,
                 const UINT (&end)[3])
    {
        if (level >= storage.levels || face >= storage.faces || !Lockable(this->Pool(), storage.usage))
            return D3DERR_INVALIDCALL;
        // Faces follow one another with all their levels: in a cube of 9 levels, face 2, level 3
        // is entry 2 * 9 + 3 = 21. Unlock and Upload use the same formula.
        const UINT index = face * storage.levels + level;
        // A level can be locked once at a time, even for rectangles that do not overlap, because
        // the flag covers the whole level.
        if (storage.locked[index])
            return D3DERR_INVALIDCALL;
        const UINT width = storage.LevelWidth(level), height = storage.LevelHeight(level), depth = storage.LevelDepth(level);
        // Comparing each start with its end refuses empty and inverted boxes; comparing the ends
        // with the level's size keeps the pointer inside the buffer.
        if (!whole && (left >= end[0] || top >= end[1] || front >= end[2] || end[0] > width || end[1] > height || end[2] > depth))
            return D3DERR_INVALIDCALL;
        const UINT block = storage.info->compressed ? 4 : 1;
        // Compressed data can only be addressed by whole 4x4 blocks, so the corner must be a
        // multiple of 4. The far edges are not checked for this.
        if (!whole && (left % block != 0 || top % block != 0))
            return D3DERR_INVALIDCALL;
        rowPitch = INT(storage.RowPitch(level));
        slicePitch = INT(storage.RowPitch(level) * storage.Rows(level));
        // For a DXT1 level 64 texels wide, a row of blocks takes 16 * 8 = 128 bytes. Left 8, top 4
        // is then one row down and two blocks in: 128 + 2 * 8 = 144.
        const size_t offset =
            size_t(front) * size_t(slicePitch) + size_t(top / block) * size_t(rowPitch) + size_t(left / block) * storage.info->bytes;
        bits = storage.memory[index].data() + offset;
        storage.locked[index] = true;
        return D3D_OK;
    }

    HRESULT Unlock(UINT face, UINT level)
    {
        if (level >= storage.levels || face >= storage.faces)
            return D3DERR_INVALIDCALL;
        const UINT index = face * storage.levels + level;
        if (!storage.locked[index])
            return D3DERR_INVALIDCALL;
        // Cleared before the context is asked for, so a level does not stay locked if that fails.
        // The written data remains in system memory either way.
        storage.locked[index] = false;
        if (!this->m_Device->MakeCurrent())
            return D3DERR_INVALIDCALL;
        // The whole level is sent, however small the locked rectangle was.
        storage.Upload(face, level);
        return D3D_OK;
    }
};

// A rectangle as a box one slice deep; a negative or inverted one is
// refused by Lock as empty.
HRESULT LockRectOf(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                   HRESULT (*lock)(void*, UINT, UINT, INT&, INT&, void*&, UINT, UINT, UINT, bool, const UINT (&)[3]), void* self)
{
    // Takes the Lock method as a function pointer with an untyped object, so that 2D and cube
    // textures share this code although their base classes differ.
    if (locked == nullptr)
        return D3DERR_INVALIDCALL;
    UINT end[3] = {0, 0, 1};
    UINT left = 0, top = 0;
    if (rect != nullptr)
    {
        // Tested while the values are still signed: cast to UINT, a left of -1 would become
        // 4294967295.
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top)
            return D3DERR_INVALIDCALL;
        left = UINT(rect->left), top = UINT(rect->top);
        end[0] = UINT(rect->right), end[1] = UINT(rect->bottom);
    }
    INT slicePitch = 0;
    // A rectangle has no use for the slice pitch, so it is dropped. A null rect passes whole as
    // true, and the zeros in end are then not looked at.
    return lock(self, face, level, locked->Pitch, slicePitch, locked->pBits, left, top, 0, rect == nullptr, end);
}

// self must have been converted to void* from a T*, as the callers do with this. A base class
// pointer could hold another address, because the texture classes have more than one base.
template<typename T>
HRESULT LockThunk(void* self, UINT face, UINT level, INT& rowPitch, INT& slicePitch, void*& bits, UINT left, UINT top, UINT front,
                  bool whole, const UINT (&end)[3])
{
    return static_cast<T*>(self)->Lock(face, level, rowPitch, slicePitch, bits, left, top, front, whole, end);
}

class Texture2D final : public TextureBase<IDirect3DTexture9>
{
public:
    using TextureBase::TextureBase;
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return Describe(level, desc); }
    // The lock flags are not looked at, so a read-only lock is uploaded again on unlock like any
    // other.
    HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override
    {
        return LockRectOf(0, level, locked, rect, &LockThunk<Texture2D>, this);
    }
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) override { return Unlock(0, level); }
    HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override { return SurfaceOf(0, level, surface); }
};

class CubeTexture final : public TextureBase<IDirect3DCubeTexture9>
{
public:
    using TextureBase::TextureBase;
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return Describe(level, desc); }
    // The face is cast without a check here; Lock and Unlock refuse a value beyond the last face.
    HRESULT STDMETHODCALLTYPE LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override
    {
        return LockRectOf(UINT(face), level, locked, rect, &LockThunk<CubeTexture>, this);
    }
    HRESULT STDMETHODCALLTYPE UnlockRect(D3DCUBEMAP_FACES face, UINT level) override { return Unlock(UINT(face), level); }
    HRESULT STDMETHODCALLTYPE GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override
    {
        return SurfaceOf(UINT(face), level, surface);
    }
};

class VolumeTexture final : public TextureBase<IDirect3DVolumeTexture9>
{
public:
    using TextureBase::TextureBase;
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override
    {
        D3DSURFACE_DESC surface;
        // Describe checks the level and supplies all that a volume shares with a surface; the
        // depth is the one field to add.
        const HRESULT hr = Describe(level, &surface);
        if (FAILED(hr))
            return hr;
        *desc = {surface.Format, D3DRTYPE_VOLUME, surface.Usage, surface.Pool, surface.Width, surface.Height, storage.LevelDepth(level)};
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD) override
    {
        if (locked == nullptr)
            return D3DERR_INVALIDCALL;
        UINT end[3] = {0, 0, 0};
        UINT left = 0, top = 0, front = 0;
        if (box != nullptr)
        {
            // The box's fields are unsigned, so only empty and inverted boxes need refusing here.
            // Lock compares the far corner with the level's size.
            if (box->Right <= box->Left || box->Bottom <= box->Top || box->Back <= box->Front)
                return D3DERR_INVALIDCALL;
            left = box->Left, top = box->Top, front = box->Front;
            end[0] = box->Right, end[1] = box->Bottom, end[2] = box->Back;
        }
        return Lock(0, level, locked->RowPitch, locked->SlicePitch, locked->pBits, left, top, front, box == nullptr, end);
    }
    HRESULT STDMETHODCALLTYPE UnlockBox(UINT level) override { return Unlock(0, level); }
};
} // namespace

// The pointer leads into a static table, so it stays valid and can be stored. Null means that the
// format is not supported.
const TextureFormatInfo* FindTextureFormat(D3DFORMAT format)
{
    for (const TextureFormatInfo& info : kFormats)
        if (info.format == format)
            return &info;
    return nullptr;
}

// Compressed widths round up to whole blocks: 10 texels of DXT5 take 3 blocks, 48 bytes, and a
// level 2 texels wide still takes one block. Other formats have no padding, so 5 texels of R5G6B5
// take 10 bytes; Upload's unpack settings rely on this.
UINT TextureStorage::RowPitch(UINT level) const
{
    const UINT w = LevelWidth(level);
    return info->compressed ? std::max((w + 3) / 4, 1u) * info->bytes : w * info->bytes;
}

// For compressed formats this counts rows of blocks, not texels: a height of 10 gives 3. Buffer
// sizes and slice pitches are RowPitch times this value.
UINT TextureStorage::Rows(UINT level) const
{
    const UINT h = LevelHeight(level);
    return info->compressed ? std::max((h + 3) / 4, 1u) : h;
}

// The caller fills in target, info, usage, dimensions, levels and faces beforehand and has the
// context current. On failure the GL name stays in texture, for the owner's destructor to delete.
bool TextureStorage::Create()
{
    glGenTextures(1, &texture);
    glActiveTexture(kUploadUnit);
    glBindTexture(target, texture);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // Without this limit GL would expect a chain down to 1x1 and treat a texture with fewer levels
    // as incomplete when a mipmap filter is used.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, info->swizzle);
    // Errors left from earlier calls are cleared, so that the check at the end reports on the
    // uploads below.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    memory.resize(size_t(faces) * levels);
    locked.assign(size_t(faces) * levels, false);
    for (UINT face = 0; face < faces; ++face)
    {
        for (UINT level = 0; level < levels; ++level)
        {
            std::vector<uint8_t>& bytes = memory[face * levels + level];
            // The buffers start as zeros, so a new texture has defined contents in GL and in its
            // first lock alike.
            bytes.assign(size_t(RowPitch(level)) * Rows(level) * LevelDepth(level), 0);
            Upload(face, level);
        }
    }
    glActiveTexture(GL_TEXTURE0);
    return glGetError() == GL_NO_ERROR;
}

// Specifies the level anew from system memory, which serves both for Create and for Unlock. The
// context must be current. It uses the upload unit and leaves unit 0 active.
void TextureStorage::Upload(UINT face, UINT level)
{
    const std::vector<uint8_t>& bytes = memory[face * levels + level];
    const GLsizei w = GLsizei(LevelWidth(level)), h = GLsizei(LevelHeight(level)), d = GLsizei(LevelDepth(level));
    glActiveTexture(kUploadUnit);
    glBindTexture(target, texture);
    // Rows are packed without padding. GL's default alignment of 4 would misread a row of 10 bytes
    // as one of 12. A row length of 0 means the width of the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const GLenum faceTarget = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
    const GLint l = GLint(level);
    if (info->compressed)
    {
        // The compressed calls take the byte count, which must be exactly what GL computes from
        // the dimensions; RowPitch, Rows and LevelDepth produce that size in Create.
        if (target == GL_TEXTURE_3D)
            glCompressedTexImage3D(target, l, info->internalFormat, w, h, d, 0, GLsizei(bytes.size()), bytes.data());
        else
            glCompressedTexImage2D(faceTarget, l, info->internalFormat, w, h, 0, GLsizei(bytes.size()), bytes.data());
    }
    else if (target == GL_TEXTURE_3D)
        glTexImage3D(target, l, GLint(info->internalFormat), w, h, d, 0, info->glFormat, info->glType, bytes.data());
    else
        glTexImage2D(faceTarget, l, GLint(info->internalFormat), w, h, 0, info->glFormat, info->glType, bytes.data());
    if (level == 0 && (usage & D3DUSAGE_AUTOGENMIPMAP) && levels > 1)
        glGenerateMipmap(target);
    glActiveTexture(GL_TEXTURE0);
}

// Derives the lower levels from what GL holds in level 0, without uploading, so contents rendered
// into the texture are kept. It does nothing for textures without the usage flag, with a single
// level or without a GL name. The context must be current.
void TextureStorage::GenerateAutoMips()
{
    if (!(usage & D3DUSAGE_AUTOGENMIPMAP) || levels < 2 || texture == 0)
        return;
    glActiveTexture(kUploadUnit);
    glBindTexture(target, texture);
    glGenerateMipmap(target);
    glActiveTexture(GL_TEXTURE0);
}

namespace
{
// T is the concrete class and Interface the one returned. All arguments are checked before
// anything is allocated, and *out stays null unless the texture was created in full.
template<typename T, typename Interface>
HRESULT MakeTexture(Device* device, GLenum target, UINT width, UINT height, UINT depth, UINT faces, UINT levels, DWORD usage,
                    D3DFORMAT format, D3DPOOL pool, Interface** out)
{
    if (out == nullptr)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    const TextureFormatInfo* info = FindTextureFormat(format);
    // 8192 stands in when the adapter information holds no usable limit.
    const UINT maxSize = UINT(GetAdapterInfo().maxTextureSize > 0 ? GetAdapterInfo().maxTextureSize : 8192);
    if (info == nullptr || width == 0 || height == 0 || depth == 0 || width > maxSize || height > maxSize || depth > maxSize ||
        pool == D3DPOOL_SCRATCH || pool == D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    // Render targets and depth textures live in the default pool; depth
    // textures are of the depth formats only, and 2D.
    const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0, depthStencil = (usage & D3DUSAGE_DEPTHSTENCIL) != 0;
    if ((renderTarget || depthStencil) && (pool != D3DPOOL_DEFAULT || target == GL_TEXTURE_3D || (renderTarget && depthStencil)))
        return D3DERR_INVALIDCALL;
    if (renderTarget && (info->compressed || !IsRenderTargetFormat(format)))
        return D3DERR_INVALIDCALL;
    // Refuses both mismatches at once: D16 without depth-stencil usage, and A8R8G8B8 with it.
    if (depthStencil != IsDepthTextureFormat(format) || (depthStencil && target != GL_TEXTURE_2D))
        return D3DERR_INVALIDCALL;
    // Comes after the argument checks, so a bad argument reports D3DERR_INVALIDCALL even while the
    // device is lost.
    if (device->Lost())
        return D3DERR_DEVICELOST;
    const UINT chain = FullChain(width, height, depth);
    // 0 asks for the full chain, and a request beyond it is cut down: 20 levels for a 256x256
    // texture become 9. Automatic mipmaps take the full chain whatever was asked.
    if (levels == 0 || levels > chain || (usage & D3DUSAGE_AUTOGENMIPMAP))
        levels = chain;
    if (!device->MakeCurrent())
        return D3DERR_INVALIDCALL;
    auto* texture = new T(device, pool);
    TextureStorage& s = texture->storage;
    // Create computes its buffer sizes from these fields, so all of them must be set before it is
    // called.
    s.target = target, s.info = info, s.usage = usage;
    s.width = width, s.height = height, s.depth = depth, s.levels = levels, s.faces = faces;
    if (!s.Create())
    {
        // Giving up the reference destroys the object, and its destructor deletes the GL texture
        // that Create had generated.
        texture->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = texture;
    return D3D_OK;
}

// Mirror-once shares mirrored repeat, which matches it for coordinates between -1 and 1. Wrap and
// unknown values fall to plain repeat.
GLint AddressOf(DWORD mode)
{
    switch (mode)
    {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}
} // namespace

namespace
{
// Direct3D 9's defaults: wrap, point, no mips.
void DefaultSamplerStates(DWORD (&states)[14])
{
    // The array is indexed directly by D3DSAMPLERSTATETYPE. The wrap mode is not 0, so a 0 in
    // D3DSAMP_ADDRESSU marks a unit whose defaults have not been filled in yet; SetSamplerState
    // and BindTextures test for that.
    std::fill(std::begin(states), std::end(states), 0u);
    states[D3DSAMP_ADDRESSU] = states[D3DSAMP_ADDRESSV] = states[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    states[D3DSAMP_MAGFILTER] = states[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    states[D3DSAMP_MAXANISOTROPY] = 1;
}
} // namespace

HRESULT STDMETHODCALLTYPE Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DTexture9** texture, HANDLE*)
{
    return MakeTexture<Texture2D>(this, GL_TEXTURE_2D, width, height, 1, 1, levels, usage, format, pool, texture);
}

HRESULT STDMETHODCALLTYPE Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                    IDirect3DCubeTexture9** texture, HANDLE*)
{
    // A cube is square with six faces and a depth of 1; each face gets its own buffers and lock
    // flags.
    return MakeTexture<CubeTexture>(this, GL_TEXTURE_CUBE_MAP, edge, edge, 1, 6, levels, usage, format, pool, texture);
}

HRESULT STDMETHODCALLTYPE Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                                      D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE*)
{
    // Block-compressed volumes are refused here. An unknown format goes on to MakeTexture, which
    // refuses it.
    if (FindTextureFormat(format) != nullptr && FindTextureFormat(format)->compressed)
        return D3DERR_INVALIDCALL;
    return MakeTexture<VolumeTexture>(this, GL_TEXTURE_3D, width, height, depth, 1, levels, usage, format, pool, texture);
}

namespace
{
// Pixel samplers 0 to 15 keep their number and the four vertex samplers follow on 16 to 19, the
// units PrepareShaderDraw assigns. Any other value gives -1, which callers must check before
// indexing m_Units.
int UnitOf(DWORD stage)
{
    if (stage < 16)
        return int(stage);
    if (stage >= D3DVERTEXTEXTURESAMPLER0 && stage < D3DVERTEXTEXTURESAMPLER0 + 4)
        return 16 + int(stage - D3DVERTEXTEXTURESAMPLER0);
    return -1;
}
} // namespace

HRESULT STDMETHODCALLTYPE Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    // Recorded ahead of the checks, so calls that are refused or change nothing appear in the log
    // too.
    if (textureLog != nullptr)
        textureLog->emplace_back(stage, texture);
    const int unit = UnitOf(stage);
    if (unit < 0)
        return D3DERR_INVALIDCALL;
    // The interface and TextureObject are separate bases of the texture classes, so a dynamic_cast
    // is needed to get from one to the other. It gives null for an object that is not one of this
    // layer's textures.
    TextureObject* object = texture != nullptr ? dynamic_cast<TextureObject*>(texture) : nullptr;
    if (texture != nullptr && object == nullptr)
        return D3DERR_INVALIDCALL;
    Unit& u = m_Units[unit];
    if (u.texture == object)
        return D3D_OK;
    // The fixed-function stages read units 0 and 1 by their texture's kind;
    // read before the old texture's binding goes, which may take it.
    if (unit < 2 && (u.texture == nullptr || object == nullptr || u.texture->storage.target != object->storage.target))
        m_ProgramDirty = true;
    if (object != nullptr)
        object->AddBinding();
    // This may destroy the old texture, so nothing may read it afterwards.
    if (u.texture != nullptr)
        u.texture->ReleaseBinding();
    u.texture = object;
    // The GL binding waits until BindTextures, so several changes between two draws cost one bind.
    u.textureDirty = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    const int unit = UnitOf(sampler);
    // The range check also keeps type inside the states array. The values themselves are stored
    // unchecked and interpreted by BindTextures.
    if (unit < 0 || type < D3DSAMP_ADDRESSU || type > D3DSAMP_SRGBTEXTURE)
        return D3DERR_INVALIDCALL;
    Unit& u = m_Units[unit];
    // The defaults must be in place before the first write. Setting D3DSAMP_ADDRESSU first would
    // otherwise remove the 0 that marks them as missing, and the other states would stay 0.
    if (u.states[D3DSAMP_ADDRESSU] == 0)
        DefaultSamplerStates(u.states);
    if (u.states[type] != value)
    {
        u.states[type] = value;
        u.samplerDirty = true;
    }
    return D3D_OK;
}

void Device::ReleaseTextureBindings()
{
    // Also what a reset leaves: no textures, the default sampler states.
    for (Unit& u : m_Units)
    {
        // The sampler objects are kept; the dirty flags make the next BindTextures rewrite them
        // with the defaults and unbind the textures.
        if (u.texture != nullptr)
            u.texture->ReleaseBinding();
        u.texture = nullptr;
        u.textureDirty = true;
        DefaultSamplerStates(u.states);
        u.samplerDirty = true;
    }
}

// Brings GL in line with the units just before a draw. Clean units cost no GL call, so code that
// changes a unit must set its dirty flag.
void Device::BindTextures()
{
    for (int unit = 0; unit < kTextureUnits; ++unit)
    {
        Unit& u = m_Units[unit];
        if (u.sampler == 0)
        {
            glGenSamplers(1, &u.sampler);
            if (u.states[D3DSAMP_ADDRESSU] == 0)
                DefaultSamplerStates(u.states);
            u.samplerDirty = true;
        }
        if (u.samplerDirty)
        {
            const DWORD* st = u.states;
            glSamplerParameteri(u.sampler, GL_TEXTURE_WRAP_S, AddressOf(st[D3DSAMP_ADDRESSU]));
            glSamplerParameteri(u.sampler, GL_TEXTURE_WRAP_T, AddressOf(st[D3DSAMP_ADDRESSV]));
            glSamplerParameteri(u.sampler, GL_TEXTURE_WRAP_R, AddressOf(st[D3DSAMP_ADDRESSW]));
            // Anisotropic and the filters above it count as linear. GL joins the minifying and mip
            // filters in one value: linear with mip point gives GL_LINEAR_MIPMAP_NEAREST, and with
            // no mip filter the plain GL_LINEAR reads level 0 alone.
            const bool linearMin = st[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
            GLint minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
            if (st[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
                minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else if (st[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
                minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glSamplerParameteri(u.sampler, GL_TEXTURE_MIN_FILTER, minFilter);
            glSamplerParameteri(u.sampler, GL_TEXTURE_MAG_FILTER, st[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
            float bias;
            // Direct3D passes the bias as a float's bits in a DWORD. 0x3F800000 has to become 1.0,
            // where a numeric conversion would give 1065353216.
            std::memcpy(&bias, &st[D3DSAMP_MIPMAPLODBIAS], sizeof(bias));
            glSamplerParameterf(u.sampler, GL_TEXTURE_LOD_BIAS, bias);
            // Direct3D's maximum mip level is the index of the largest image allowed, which is
            // GL's lowest level of detail: 2 keeps levels 0 and 1 from being read.
            glSamplerParameterf(u.sampler, GL_TEXTURE_MIN_LOD, float(st[D3DSAMP_MAXMIPLEVEL]));
            const bool anisotropic = st[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || st[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
            // Kept between 1, the least GL accepts, and the adapter's limit: a state of 16 on an
            // adapter that allows 8 gives 8. Without an anisotropic filter it returns to 1, so an
            // earlier value does not linger in the sampler.
            const float anisotropy =
                anisotropic ? std::min(float(std::max<DWORD>(st[D3DSAMP_MAXANISOTROPY], 1)), GetAdapterInfo().maxAnisotropy) : 1.0f;
            // The parameter comes from an extension, so it is left alone where the adapter reports
            // no anisotropy above 1.
            if (GetAdapterInfo().maxAnisotropy > 1.0f)
                glSamplerParameterf(u.sampler, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */, anisotropy);
            u.samplerDirty = false;
        }
        if (u.textureDirty)
        {
            glActiveTexture(GL_TEXTURE0 + GLenum(unit));
            // Every target's binding of the unit: a shader's sampler type
            // reads only its own.
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
            glBindTexture(GL_TEXTURE_3D, 0);
            if (u.texture != nullptr)
                glBindTexture(u.texture->storage.target, u.texture->storage.texture);
            // Comparison depends on the texture's format, not on a sampler state, so it is set
            // when the texture changes. PrepareShaderDraw uses the same format test to choose the
            // comparing shader variant; the two must agree, as a shadow sampler needs a comparing
            // sampler object. GL_LEQUAL passes where the coordinate is at most the stored depth.
            const bool compared = u.texture != nullptr && IsComparedDepthFormat(u.texture->storage.info->format);
            glSamplerParameteri(u.sampler, GL_TEXTURE_COMPARE_MODE, compared ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
            glSamplerParameteri(u.sampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
            glBindSampler(GLuint(unit), u.sampler);
            u.textureDirty = false;
        }
    }
    // Other code here leaves unit 0 active as well, so the next GL call can count on it.
    glActiveTexture(GL_TEXTURE0);
}
} // namespace d3d9layer

// The device keeps the pointer and SetTexture appends to the vector, so the log must stay alive
// until recording is stopped by passing null. The recorded texture pointers hold no reference and
// serve for comparison only. The device must be one of this layer's.
void D3D9TestRecordTextureBinds(IDirect3DDevice9* device, std::vector<std::pair<DWORD, const void*>>* log) noexcept
{
    if (device != nullptr)
        static_cast<d3d9layer::Device*>(device)->textureLog = log;
}
