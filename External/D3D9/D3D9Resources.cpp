// The Direct3D 9 layer's surfaces, buffers, declarations, queries and swap
// chains.
#include <cstring>

#include "External/D3D9/D3D9Internal.h"
#include "External/Win32/Window.h"

namespace d3d9layer
{
namespace
{
// Turns Direct3D lock flags into GL map bits, with read-only first, then discard, then
// no-overwrite. GL refuses the invalidate and unsynchronized bits together with read access, so
// those two branches return write access only. A plain lock stays readable unless the buffer was
// created write-only.
GLbitfield MapBits(DWORD flags, DWORD usage)
{
    if (flags & D3DLOCK_READONLY)
        return GL_MAP_READ_BIT;
    GLbitfield bits = GL_MAP_WRITE_BIT;
    if (flags & D3DLOCK_DISCARD)
        return bits | GL_MAP_INVALIDATE_BUFFER_BIT;
    if (flags & D3DLOCK_NOOVERWRITE)
        return bits | GL_MAP_UNSYNCHRONIZED_BIT;
    return (usage & D3DUSAGE_WRITEONLY) ? bits : bits | GL_MAP_READ_BIT;
}

// The shared lock path of vertex and index buffers. One lock may be open at a time, and a failure
// leaves the locked flag unchanged.
HRESULT LockBuffer(Device* device, GLenum target, GLuint buffer, UINT bufferSize, bool& locked, UINT offset, UINT size, void** data,
                   DWORD flags, DWORD usage)
{
    if (data == nullptr || locked)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    // A size of 0 means the rest of the buffer: offset 40 of 100 bytes locks 60. An offset at or
    // past the end leaves 0, which the next test refuses.
    if (size == 0)
        size = offset < bufferSize ? bufferSize - offset : 0;
    // Comparing with the space left avoids a sum that could wrap: offset 16 plus size 0xFFFFFFF8
    // would come out as 8. The offset test goes first so that the subtraction cannot wrap either.
    if (offset > bufferSize || size > bufferSize - offset || size == 0)
        return D3DERR_INVALIDCALL;
    if (!device->MakeCurrent())
        return D3DERR_INVALIDCALL;
    glBindBuffer(target, buffer);
    // Discard orphans the whole store, whatever range is asked.
    GLbitfield bits = MapBits(flags, usage);
    // Giving the buffer a new store lets draws already queued keep the old one. The fresh store
    // has no pending users, so it can be mapped unsynchronized without waiting for the GPU.
    if (bits & GL_MAP_INVALIDATE_BUFFER_BIT)
    {
        glBufferData(target, bufferSize, nullptr, GL_DYNAMIC_DRAW);
        bits = (bits & ~GL_MAP_INVALIDATE_BUFFER_BIT) | GL_MAP_UNSYNCHRONIZED_BIT;
    }
    void* mapped = glMapBufferRange(target, offset, size, bits);
    if (mapped == nullptr)
        return D3DERR_INVALIDCALL;
    locked = true;
    *data = mapped;
    return D3D_OK;
}

HRESULT UnlockBuffer(Device* device, GLenum target, GLuint buffer, bool& locked)
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    if (!device->MakeCurrent())
        return D3DERR_INVALIDCALL;
    // Other buffers may have been bound to this target since the lock, so it is bound again before
    // unmapping. GL returns false from the unmap when the store's contents were lost, and that
    // becomes a failure here.
    glBindBuffer(target, buffer);
    return glUnmapBuffer(target) ? D3D_OK : D3DERR_INVALIDCALL;
}
} // namespace

// Only records the surface's shape. Create makes the storage and can fail, so its result has to be
// checked before the surface is used.
Surface::Surface(Device* device, Kind kind_, D3DPOOL pool, UINT width_, UINT height_, D3DFORMAT format_, UINT samples_, bool holdsDevice)
    : Resource(device, pool, holdsDevice), kind(kind_), width(width_), height(height_), samples(samples_), format(format_)
{
}

Surface::~Surface()
{
    // A surface without GL objects needs no context to be destroyed. If only one of the two names
    // was made, GL ignores the zero one.
    if ((renderbuffer != 0 || framebuffer != 0) && m_Device->MakeCurrent())
    {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &renderbuffer);
    }
    if (container != nullptr)
        container->ReleaseBinding();
}

bool Surface::Create()
{
    // System surfaces live in zero-filled memory with no padding between rows, a layout LockRect
    // relies on. Widening to size_t first keeps the product from being computed in 32 bits on a
    // 64-bit build.
    if (kind == kSystem)
    {
        memory.assign(size_t(width) * height * ReadbackBytes(format), 0);
        return true;
    }
    // A colour target of this format succeeds without any renderbuffer or framebuffer being made.
    if (kind == kColor && format == kD3DFmtNULL)
        return true;
    GLenum internalFormat = 0;
    if (!GLFormatOf(format, internalFormat) || !m_Device->MakeCurrent())
        return false;
    // Clears errors left by earlier calls, so that the check at the end reports only what happened
    // here.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // Zero samples asks for plain storage. A count of 1 is not passed on, since GL may answer it
    // with a multisampled renderbuffer.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples > 1 ? GLsizei(samples) : 0, internalFormat, GLsizei(width), GLsizei(height));
    glGenFramebuffers(1, &framebuffer);
    // The read binding is used for the setup so that the current draw framebuffer is left alone.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    hasStencil = format == D3DFMT_D24S8;
    // A format with stencil needs the combined attachment point, or the stencil half would not be
    // attached.
    const GLenum attachment = kind == kColor ? GL_COLOR_ATTACHMENT0 : hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer);
    // A depth surface's framebuffer has no colour image for its default read buffer, so it could
    // report incomplete on its own. Completeness is therefore checked for colour only, and depth
    // relies on the error check.
    const bool complete = kind != kColor || glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return complete && glGetError() == GL_NO_ERROR;
}

HRESULT STDMETHODCALLTYPE Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (desc == nullptr)
        return D3DERR_INVALIDCALL;
    *desc = {};
    desc->Format = format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = kind == kColor ? D3DUSAGE_RENDERTARGET : kind == kDepth ? D3DUSAGE_DEPTHSTENCIL : 0;
    desc->Pool = m_Pool;
    // The enum values from 2 up equal their sample counts, so 4 becomes D3DMULTISAMPLE_4_SAMPLES.
    // SwapChain::Create converts the other way.
    desc->MultiSampleType = samples > 1 ? D3DMULTISAMPLE_TYPE(samples) : D3DMULTISAMPLE_NONE;
    desc->Width = width;
    desc->Height = height;
    return D3D_OK;
}

// Only system surfaces can be locked, one lock at a time. The caller gets a pointer straight into
// memory, so writes take effect at once and UnlockRect has nothing to copy.
HRESULT STDMETHODCALLTYPE Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD)
{
    if (lockedRect == nullptr || kind != kSystem || locked)
        return D3DERR_INVALIDCALL;
    size_t offset = 0;
    if (rect != nullptr)
    {
        // Right and bottom are exclusive, so they may equal the width and height. Empty and
        // inverted rectangles are refused.
        if (rect->left < 0 || rect->top < 0 || rect->right > LONG(width) || rect->bottom > LONG(height) || rect->left >= rect->right ||
            rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        // With a width of 64 and 4 bytes a pixel, left 2 and top 3 give (3 * 64 + 2) * 4 = 776.
        // The pitch stays that of the whole row, 256, whatever the rectangle.
        offset = (size_t(rect->top) * width + size_t(rect->left)) * ReadbackBytes(format);
    }
    lockedRect->Pitch = INT(width * ReadbackBytes(format));
    lockedRect->pBits = memory.data() + offset;
    locked = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Surface::UnlockRect()
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    return D3D_OK;
}

// Calls GL without making a context current, so the caller must have done that before constructing
// the buffer.
VertexBuffer::VertexBuffer(Device* device, D3DPOOL pool, UINT size_, DWORD usage_) : Resource(device, pool), size(size_), usage(usage_)
{
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, size, nullptr, (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
}

VertexBuffer::~VertexBuffer()
{
    if (m_Device->MakeCurrent())
        glDeleteBuffers(1, &buffer);
}

HRESULT STDMETHODCALLTYPE VertexBuffer::Lock(UINT offset, UINT lockSize, void** data, DWORD flags)
{
    return LockBuffer(m_Device, GL_ARRAY_BUFFER, buffer, size, locked, offset, lockSize, data, flags, usage);
}

HRESULT STDMETHODCALLTYPE VertexBuffer::Unlock() { return UnlockBuffer(m_Device, GL_ARRAY_BUFFER, buffer, locked); }

HRESULT STDMETHODCALLTYPE VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (desc == nullptr)
        return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage, m_Pool, size, 0};
    return D3D_OK;
}

IndexBuffer::IndexBuffer(Device* device, D3DPOOL pool, UINT size_, DWORD usage_, D3DFORMAT format_)
    : Resource(device, pool), size(size_), usage(usage_), format(format_)
{
    // Element-array bindings belong to a vertex array; the copy target
    // takes the store's making.
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    glBufferData(GL_COPY_WRITE_BUFFER, size, nullptr, (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
}

IndexBuffer::~IndexBuffer()
{
    if (m_Device->MakeCurrent())
        glDeleteBuffers(1, &buffer);
}

HRESULT STDMETHODCALLTYPE IndexBuffer::Lock(UINT offset, UINT lockSize, void** data, DWORD flags)
{
    // Maps through the copy target, which leaves the index buffer of the bound vertex array as it
    // is.
    return LockBuffer(m_Device, GL_COPY_WRITE_BUFFER, buffer, size, locked, offset, lockSize, data, flags, usage);
}

HRESULT STDMETHODCALLTYPE IndexBuffer::Unlock() { return UnlockBuffer(m_Device, GL_COPY_WRITE_BUFFER, buffer, locked); }

HRESULT STDMETHODCALLTYPE IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (desc == nullptr)
        return D3DERR_INVALIDCALL;
    *desc = {format, D3DRTYPE_INDEXBUFFER, usage, m_Pool, size};
    return D3D_OK;
}

// Copies elements up to the end marker or the length limit and then adds a marker of its own. The
// stored list is therefore never empty and always ends properly.
VertexDeclaration::VertexDeclaration(const D3DVERTEXELEMENT9* list)
{
    for (; list->Stream != 0xFF && elements.size() < MAXD3DDECLLENGTH; ++list)
        elements.push_back(*list);
    elements.push_back(D3DVERTEXELEMENT9 D3DDECL_END());
}

// Callers can ask with a null list for the count, which includes the end marker, and then call
// again with an array. The value in count is written but not read, so the array must already have
// room for all elements.
HRESULT STDMETHODCALLTYPE VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* list, UINT* count)
{
    if (count == nullptr)
        return D3DERR_INVALIDCALL;
    if (list != nullptr)
        memcpy(list, elements.data(), elements.size() * sizeof(D3DVERTEXELEMENT9));
    *count = UINT(elements.size());
    return D3D_OK;
}

// Takes an internal reference on the device, which the destructor gives back. Only occlusion and
// timestamp queries own a GL query object; an event query gets its fence in Issue.
Query::Query(Device* device, D3DQUERYTYPE type) : m_Device(device), m_Type(type)
{
    m_Device->AddInternal();
    if (type == D3DQUERYTYPE_OCCLUSION || type == D3DQUERYTYPE_TIMESTAMP)
        glGenQueries(1, &m_Query);
}

Query::~Query()
{
    if (m_Device->MakeCurrent())
    {
        if (m_Query != 0)
            glDeleteQueries(1, &m_Query);
        if (m_Sync != nullptr)
            glDeleteSync(m_Sync);
    }
    // Comes last because the lines above still use the device this reference was taken on.
    m_Device->ReleaseInternal();
}

// The sizes are either 4 or 8 bytes, and GetData picks its copy by that, so a new size here needs
// a new branch there.
DWORD STDMETHODCALLTYPE Query::GetDataSize()
{
    switch (m_Type)
    {
    case D3DQUERYTYPE_EVENT:
    case D3DQUERYTYPE_TIMESTAMPDISJOINT: return sizeof(BOOL);
    case D3DQUERYTYPE_OCCLUSION: return sizeof(DWORD);
    default: return sizeof(uint64_t);
    }
}

HRESULT STDMETHODCALLTYPE Query::Issue(DWORD flags)
{
    if (!m_Device->MakeCurrent())
        return D3DERR_INVALIDCALL;
    switch (m_Type)
    {
    case D3DQUERYTYPE_EVENT:
        if (!(flags & D3DISSUE_END))
            return D3DERR_INVALIDCALL;
        // Issuing again replaces the fence, and the old one is deleted first so that it does not
        // leak.
        if (m_Sync != nullptr)
            glDeleteSync(m_Sync);
        m_Sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        break;
    case D3DQUERYTYPE_OCCLUSION:
        // An occlusion query counts the samples drawn between begin and end, so it is issued
        // twice. If both flags are given, begin wins.
        if (flags & D3DISSUE_BEGIN)
            glBeginQuery(GL_SAMPLES_PASSED, m_Query);
        else if (flags & D3DISSUE_END)
            glEndQuery(GL_SAMPLES_PASSED);
        break;
    case D3DQUERYTYPE_TIMESTAMP:
        if (!(flags & D3DISSUE_END))
            return D3DERR_INVALIDCALL;
        glQueryCounter(m_Query, GL_TIMESTAMP);
        break;
    default: break;
    }
    // Only an end makes a result available. A begin clears the flag, so GetData answers S_FALSE
    // until the query is ended.
    m_Issued = (flags & D3DISSUE_END) != 0;
    return D3D_OK;
}

// Polls without waiting for the GPU: S_FALSE means the result is not ready and the caller should
// ask again.
HRESULT STDMETHODCALLTYPE Query::GetData(void* data, DWORD size, DWORD flags)
{
    if (m_Device->Lost())
        return D3DERR_DEVICELOST;
    if (!m_Device->MakeCurrent())
        return D3DERR_INVALIDCALL;
    uint64_t value = 0;
    switch (m_Type)
    {
    case D3DQUERYTYPE_EVENT:
    {
        if (m_Sync == nullptr)
            return m_Issued ? S_OK : S_FALSE;
        // The zero timeout makes this a test, not a wait. Without the flush bit, a fence still
        // sitting in the unsent command queue might never signal, however often the caller polls.
        const GLenum state = glClientWaitSync(m_Sync, (flags & D3DGETDATA_FLUSH) ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
        if (state == GL_TIMEOUT_EXPIRED)
            return S_FALSE;
        value = 1;
        break;
    }
    case D3DQUERYTYPE_OCCLUSION:
    case D3DQUERYTYPE_TIMESTAMP:
    {
        if (!m_Issued)
            return S_FALSE;
        GLint ready = 0;
        glGetQueryObjectiv(m_Query, GL_QUERY_RESULT_AVAILABLE, &ready);
        if (!ready)
        {
            // The same concern as with the fence: the commands must reach the GPU for the result
            // to arrive.
            if (flags & D3DGETDATA_FLUSH)
                glFlush();
            return S_FALSE;
        }
        GLuint64 result = 0;
        glGetQueryObjectui64v(m_Query, GL_QUERY_RESULT, &result);
        value = result;
        break;
    }
    // GL timestamps count nanoseconds, so the frequency is one billion ticks a second.
    case D3DQUERYTYPE_TIMESTAMPFREQ: value = 1000000000ull; break;
    case D3DQUERYTYPE_TIMESTAMPDISJOINT: value = 0; break;
    default: return D3DERR_INVALIDCALL;
    }
    // With no data pointer or a size of 0 the call only reports whether the result is ready.
    if (data != nullptr && size > 0)
    {
        const DWORD wanted = GetDataSize();
        if (size < wanted)
            return D3DERR_INVALIDCALL;
        // A 4-byte result keeps the low 32 bits of the value. Copying all 8 bytes would run past a
        // buffer of the size GetDataSize reports.
        if (wanted == 4)
        {
            const uint32_t narrow = uint32_t(value);
            memcpy(data, &narrow, 4);
        }
        else
            memcpy(data, &value, 8);
    }
    return S_OK;
}

SwapChain::SwapChain(Device* device_, const D3DPRESENT_PARAMETERS& parameters_) : device(device_), parameters(parameters_) {}

SwapChain::~SwapChain()
{
    backBuffer.Reset();
    resolve.Reset();
    autoDepth.Reset();
    // The DC is released only if it is the chain's own. A chain that draws through the device's DC
    // leaves it to the device.
    if (dc != nullptr && dc != device->m_DC)
        ReleaseDC(WindowFromDC(dc), dc);
    if (dc != device->m_DC)
        device->Track(this, false, nullptr, false);
}

bool SwapChain::Create()
{
    // Values below two samples, none and nonmaskable, are treated as single-sampled.
    const UINT samples = parameters.MultiSampleType >= D3DMULTISAMPLE_2_SAMPLES ? UINT(parameters.MultiSampleType) : 1;
    auto make = [&](Internal<Surface>& to, Surface::Kind kind, D3DFORMAT format, UINT count) {
        Surface* surface =
            new Surface(device, kind, D3DPOOL_DEFAULT, parameters.BackBufferWidth, parameters.BackBufferHeight, format, count, false);
        // The handle takes its own reference before Release drops the one from creation, so the
        // surface is still alive for Create on the last line. Reversing the two would destroy it.
        to = Internal<Surface>(surface);
        surface->Release();
        return surface->Create();
    };
    if (!make(backBuffer, Surface::kColor, parameters.BackBufferFormat, samples))
        return false;
    // A multisampled back buffer gets a single-sampled companion of the same size and format,
    // which Present copies from.
    if (samples > 1 && !make(resolve, Surface::kColor, parameters.BackBufferFormat, 1))
        return false;
    if (parameters.EnableAutoDepthStencil && !make(autoDepth, Surface::kDepth, parameters.AutoDepthStencilFormat, samples))
        return false;
    return true;
}

// Copies the back buffer to the window, stretching where the rectangles differ, and then swaps. A
// lost device is reported before any GL call is made.
HRESULT STDMETHODCALLTYPE SwapChain::Present(const RECT* source, const RECT* dest, HWND window, const void*, DWORD)
{
    if (device->Lost())
        return D3DERR_DEVICELOST;
    if (!device->MakeCurrent())
        return D3DERR_DRIVERINTERNALERROR;
    const GLint width = GLint(parameters.BackBufferWidth), height = GLint(parameters.BackBufferHeight);
    GLuint from = backBuffer->framebuffer;
    // GL does not allow a multisampled blit to scale or flip, so the samples are first resolved at
    // equal size and the window copy reads the result.
    if (resolve)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, backBuffer->framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve->framebuffer);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        from = resolve->framebuffer;
    }
    RECT client{};
    GetClientRect(window != nullptr ? window : parameters.hDeviceWindow, &client);
    const GLint windowWidth = client.right - client.left, windowHeight = client.bottom - client.top;
    RECT from_ = source != nullptr ? *source : RECT{0, 0, width, height};
    // The rectangle is still top-down here; the blit below turns it over with windowHeight - y. In
    // a window 600 high, rows 0 to 100 land at 600 down to 500, which also flips the image
    // upright.
    RECT to = dest != nullptr ? *dest : RECT{0, 0, windowWidth, windowHeight};
    // Make the chain's window surface current; the device's context takes any.
    HDC target = dc;
    if (wglGetCurrentDC() != target)
        wglMakeCurrent(target, wglGetCurrentContext());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor test also clips blits, so one left on from drawing would cut the picture.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The window's rows run bottom-up; the targets' top-down.
    glBlitFramebuffer(from_.left, from_.top, from_.right, from_.bottom, to.left, windowHeight - to.top, to.right, windowHeight - to.bottom,
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SwapBuffers(target);
    // Puts the device's own DC back after an additional chain has presented, so later GL work does
    // not run against that chain's window.
    if (target != device->m_DC)
        wglMakeCurrent(device->m_DC, device->m_Context);
    // The scissor, colour mask and framebuffer bindings were changed above behind the device's
    // state tracking. These flags mark both groups for setting again, and without them later draws
    // could go to the wrong target.
    device->m_RenderStatesDirty = true;
    device->m_TargetsDirty = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetBackBuffer(UINT index, DWORD, IDirect3DSurface9** surface)
{
    if (surface == nullptr || index != 0)
        return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and must release it. The chain has a single back
    // buffer, hence index 0 only.
    backBuffer->AddRef();
    *surface = backBuffer.Get();
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS* out)
{
    if (out == nullptr)
        return D3DERR_INVALIDCALL;
    *out = parameters;
    return D3D_OK;
}
} // namespace d3d9layer
