// DXGI layer: swap chains on a Direct3D 12 command queue. The back buffers
// are committed resources; a present copies the current one into a
// read-back buffer on the queue, waits for it, and puts it into the
// window's X11 window while the window is shown.
#include <algorithm>
#include <cstring>
#include <memory>

#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"
#include "External/DXGI/DXGIInternal.h"
#include "External/Win32/Handles.h"
#include "External/Win32/Window.h"
#include "External/Win32/X11Backend.h"

namespace dxgilayer
{
namespace
{
// A present copy that the queue has not finished in this time (the queue may
// still hold the frame's work before it) counts as a lost device.
constexpr DWORD kPresentWaitMilliseconds = 20000;
// Row pitch step Direct3D 12 demands when a texture is copied into a buffer; the read-back rows
// are padded to it.
constexpr UINT kPitchAlignment = D3D12_TEXTURE_DATA_PITCH_ALIGNMENT;

// All four accepted formats take 4 bytes a pixel. The row pitch in CreateBuffers and the
// presenter's Put both rely on that, so a format of another size can't simply be added here.
bool IsPresentableFormat(DXGI_FORMAT format)
{
    return format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || format == DXGI_FORMAT_B8G8R8A8_UNORM ||
           format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
}

bool IsBgra(DXGI_FORMAT format) { return format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB; }

// Flip models need at least two buffers and can't be multisampled; creation and resizing both test
// for them through this.
bool IsFlipModel(DXGI_SWAP_EFFECT effect) { return effect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL || effect == DXGI_SWAP_EFFECT_FLIP_DISCARD; }

// Takes the pointer by reference, so the caller's own member becomes null. That lets a member be
// released twice without harm and filled again by a later create call.
template<class T>
void ReleaseAndClear(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// One swap chain: a ring of back buffers, the objects that copy one of them to CPU memory, and the
// presenter that shows it. Present1 is synchronous: it returns success only after the queue has
// finished the copy, so a single allocator, list and read-back buffer serve every frame.
// m_Buffers, m_Wrapped, m_Resolve, m_Readback and m_RowPitch all follow m_Desc and are rebuilt
// together by CreateBuffers. The class takes no lock around this state.
class SwapChain final : public ObjectBase<IDXGISwapChain3>
{
public:
    // Stores its arguments and takes its own references only; everything that can fail is left to
    // Initialise, which must succeed before any other call is made. The base class holds the
    // factory as parent.
    SwapChain(IDXGIFactory* factory, ID3D12CommandQueue* queue, IVelkaDXGISwapChainDevice* owner, HWND window,
              const DXGI_SWAP_CHAIN_DESC1& desc, const DXGI_SWAP_CHAIN_FULLSCREEN_DESC& fullscreen, IDXGIOutput* restrictToOutput)
        : ObjectBase(factory)
        , m_Queue(queue)
        , m_Owner(owner)
        , m_Window(window)
        , m_Desc(desc)
        , m_FullscreenDesc(fullscreen)
        , m_RestrictTo(restrictToOutput)
    {
        m_Queue->AddRef();
        if (m_Owner != nullptr)
            m_Owner->AddRef();
        if (m_RestrictTo != nullptr)
            m_RestrictTo->AddRef();
    }
    // Also runs after an Initialise that stopped halfway, so each member may still be null. The
    // objects made from the device go before the device, and the queue and owner go last.
    ~SwapChain() override
    {
        ReleaseBuffers();
        ReleaseAndClear(m_Resolve);
        ReleaseAndClear(m_Readback);
        ReleaseAndClear(m_List);
        ReleaseAndClear(m_Allocator);
        ReleaseAndClear(m_Fence);
        ReleaseAndClear(m_Device);
        ReleaseAndClear(m_FullscreenTarget);
        ReleaseAndClear(m_RestrictTo);
        ReleaseAndClear(m_Queue);
        ReleaseAndClear(m_Owner);
        if (m_Event != nullptr)
            CloseHandle(m_Event);
    }

    // Builds the copy objects once for the life of the chain, then the buffers. On failure it
    // returns at once and leaves what it has made to the destructor.
    HRESULT Initialise()
    {
        HRESULT hr = m_Queue->GetDevice(IID_ID3D12Device, reinterpret_cast<void**>(&m_Device));
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = m_Device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                                         reinterpret_cast<void**>(&m_Allocator))))
            return hr;
        if (FAILED(hr = m_Device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, m_Allocator, nullptr, IID_ID3D12GraphicsCommandList,
                                                    reinterpret_cast<void**>(&m_List))))
            return hr;
        // A new command list starts out open, but Present1 begins with Reset, which needs a closed
        // one.
        m_List->Close();
        if (FAILED(hr = m_Device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void**>(&m_Fence))))
            return hr;
        // Auto-reset and unsignalled at first: each successful wait in Present1 clears it for the
        // next frame.
        m_Event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        if (m_Event == nullptr)
            return E_OUTOFMEMORY;
        // Only records the state; CreateSwapChain calls SetFullscreenState afterwards to change
        // the window itself.
        m_Fullscreen = !m_FullscreenDesc.Windowed;
        m_Presenter = X11Presenter::Create(m_Window);
        return CreateBuffers();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        // These interfaces form a single inheritance chain, so one pointer serves for all of them.
        // Any other id gives null and E_NOINTERFACE.
        for (const IID* known : {&IID_IUnknown, &IID_IDXGIObject, &IID_IDXGIDeviceSubObject, &IID_IDXGISwapChain, &IID_IDXGISwapChain1,
                                 &IID_IDXGISwapChain2, &IID_IDXGISwapChain3})
            if (SameIid(iid, *known))
            {
                AddRef();
                *out = static_cast<IDXGISwapChain3*>(this);
                return S_OK;
            }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Answers with the object the chain was created on: the owner where there is one, otherwise
    // the command queue. Which ids succeed is up to that object's QueryInterface.
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID iid, void** device) override
    {
        if (device == nullptr)
            return E_INVALIDARG;
        if (m_Owner != nullptr)
            return m_Owner->QueryInterface(iid, device);
        return m_Queue->QueryInterface(iid, device);
    }

    HRESULT STDMETHODCALLTYPE Present(UINT syncInterval, UINT flags) override { return Present1(syncInterval, flags, nullptr); }
    // Records a copy of the current buffer, runs it on the queue, waits for it and hands the
    // pixels to the presenter. Index and present count move on only when all of that got through,
    // so after an error the same buffer stays current. The present parameters are ignored, and the
    // whole buffer is copied each time.
    HRESULT STDMETHODCALLTYPE Present1(UINT syncInterval, UINT flags, const DXGI_PRESENT_PARAMETERS*) override
    {
        // The interval is checked for its range of 0 to 4 and then not used; the pace comes from
        // the wait on the queue.
        if (syncInterval > 4)
            return DXGI_ERROR_INVALID_CALL;
        // A test present ends here: nothing is copied, and neither the index nor the count
        // changes.
        if (flags & DXGI_PRESENT_TEST)
            return S_OK;
        ID3D12Resource* buffer = m_Buffers[m_Index];
        // The owner gets its texture over this buffer before the copy is recorded. If it fails,
        // nothing has been submitted.
        if (m_Owner != nullptr && FAILED(m_Owner->PrepareBackBufferForPresent(m_Wrapped[m_Index])))
            return DXGI_ERROR_DEVICE_REMOVED;
        // An allocator may be reset only once the GPU has finished with its commands; the wait at
        // the end of the previous present sees to that.
        if (FAILED(m_Allocator->Reset()) || FAILED(m_List->Reset(m_Allocator, nullptr)))
            return DXGI_ERROR_DEVICE_REMOVED;
        if (m_Resolve != nullptr)
        {
            // A multisampled buffer is resolved into one sample first.
            D3D12_RESOURCE_BARRIER resolve[2] = {};
            for (D3D12_RESOURCE_BARRIER& b : resolve)
            {
                b.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
                b.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
            }
            // The back buffer rests in PRESENT and the resolve texture in COPY_SOURCE between
            // frames. Both states must match what CreateBuffers chose at creation and what the
            // second pair of barriers restores.
            resolve[0].Transition = {buffer, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_PRESENT,
                                     D3D12_RESOURCE_STATE_RESOLVE_SOURCE};
            resolve[1].Transition = {m_Resolve, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COPY_SOURCE,
                                     D3D12_RESOURCE_STATE_RESOLVE_DEST};
            m_List->ResourceBarrier(2, resolve);
            m_List->ResolveSubresource(m_Resolve, 0, buffer, 0, m_Desc.Format);
            // Puts both back to their resting states. For the resolve texture that is also the
            // state the copy below needs.
            resolve[0].Transition.StateBefore = D3D12_RESOURCE_STATE_RESOLVE_SOURCE;
            resolve[0].Transition.StateAfter = D3D12_RESOURCE_STATE_PRESENT;
            resolve[1].Transition.StateBefore = D3D12_RESOURCE_STATE_RESOLVE_DEST;
            resolve[1].Transition.StateAfter = D3D12_RESOURCE_STATE_COPY_SOURCE;
            m_List->ResourceBarrier(2, resolve);
        }
        // With a resolve texture the copy reads from that, and the back buffer has already
        // returned to PRESENT; so the two barriers around the copy are only for the single-sample
        // case.
        ID3D12Resource* shown = m_Resolve != nullptr ? m_Resolve : buffer;
        D3D12_RESOURCE_BARRIER barrier = {};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition.pResource = buffer;
        barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
        barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_PRESENT;
        barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_COPY_SOURCE;
        if (m_Resolve == nullptr)
            m_List->ResourceBarrier(1, &barrier);
        D3D12_TEXTURE_COPY_LOCATION dst = {};
        dst.pResource = m_Readback;
        dst.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        // Describes the read-back buffer as rows of m_RowPitch bytes. Format, size and pitch must
        // be the ones CreateBuffers sized that buffer for.
        dst.PlacedFootprint.Footprint = {m_Desc.Format, m_Desc.Width, m_Desc.Height, 1, m_RowPitch};
        D3D12_TEXTURE_COPY_LOCATION src = {};
        src.pResource = shown;
        src.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        m_List->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        // Turns the same barrier round, so that the buffer goes back from COPY_SOURCE to PRESENT
        // for the next frame's rendering.
        std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
        if (m_Resolve == nullptr)
            m_List->ResourceBarrier(1, &barrier);
        if (FAILED(m_List->Close()))
            return DXGI_ERROR_DEVICE_REMOVED;
        ID3D12CommandList* lists[] = {m_List};
        m_Queue->ExecuteCommandLists(1, lists);
        // Each frame waits for a value of its own, one higher than the last, so a fence value
        // reached by an earlier frame can't satisfy this wait.
        ++m_FenceValue;
        if (FAILED(m_Fence->SetEventOnCompletion(m_FenceValue, m_Event)) || FAILED(m_Queue->Signal(m_Fence, m_FenceValue)))
            return DXGI_ERROR_DEVICE_REMOVED;
        // The CPU must not read the buffer before the copy is done. A timeout is reported as a
        // removed device.
        if (WaitForSingleObject(m_Event, kPresentWaitMilliseconds) != WAIT_OBJECT_0)
            return DXGI_ERROR_DEVICE_REMOVED;

        // For a hidden window, or with no presenter, only the showing is skipped: the copy has
        // run, the index still advances and the call succeeds.
        if (m_Presenter != nullptr && IsWindowVisible(m_Window))
        {
            void* mapped = nullptr;
            // The range to be read covers every padded row, so the CPU sees what the GPU wrote.
            // Unmap later gets an empty range, as the CPU wrote nothing.
            D3D12_RANGE range = {0, SIZE_T(m_RowPitch) * m_Desc.Height};
            if (SUCCEEDED(m_Readback->Map(0, &range, &mapped)))
            {
                m_Presenter->Put(static_cast<const uint8_t*>(mapped), int(m_Desc.Width), int(m_Desc.Height), int(m_RowPitch),
                                 IsBgra(m_Desc.Format));
                D3D12_RANGE written = {0, 0};
                m_Readback->Unmap(0, &written);
            }
        }
        // Steps round the ring: with three buffers the index runs 0, 1, 2, 0. An application has
        // to ask for the new index, or follow the same order, before it renders again.
        m_Index = (m_Index + 1) % UINT(m_Buffers.size());
        ++m_PresentCount;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetBuffer(UINT index, REFIID iid, void** surface) override
    {
        if (surface == nullptr)
            return DXGI_ERROR_INVALID_CALL;
        *surface = nullptr;
        if (index >= m_Buffers.size())
            return DXGI_ERROR_INVALID_CALL;
        // An owner's application sees the owner's texture over the buffer, not the Direct3D 12
        // resource. Both lists share the same index.
        if (m_Owner != nullptr)
            return m_Wrapped[index]->QueryInterface(iid, surface);
        return m_Buffers[index]->QueryInterface(iid, surface);
    }
    // Switches the X11 window if there is one, then records the state. Without a display or an X11
    // window only the record changes and the call still succeeds. The buffers keep their size; a
    // change of that needs ResizeBuffers.
    HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) override
    {
        if (void* display = Win32X11Display(); display != nullptr && Win32X11WindowOf(m_Window) != 0)
            Win32X11SetFullScreen(m_Window, fullscreen != FALSE);
        m_Fullscreen = fullscreen != FALSE;
        ReleaseAndClear(m_FullscreenTarget);
        if (m_Fullscreen)
        {
            // Without a target of its own the call falls back to the output the chain is
            // restricted to, which may be null as well. Leaving full screen clears the target.
            m_FullscreenTarget = target != nullptr ? target : m_RestrictTo;
            if (m_FullscreenTarget != nullptr)
                m_FullscreenTarget->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) override
    {
        if (fullscreen != nullptr)
            *fullscreen = m_Fullscreen ? TRUE : FALSE;
        // The caller owns the reference added here; the target is null while windowed.
        if (target != nullptr)
        {
            *target = m_FullscreenTarget;
            if (*target != nullptr)
                (*target)->AddRef();
        }
        return S_OK;
    }
    // Puts the older description together from both stored ones. Windowed comes from the current
    // state, not from the description given at creation.
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        *desc = {};
        desc->BufferDesc = {m_Desc.Width,
                            m_Desc.Height,
                            m_FullscreenDesc.RefreshRate,
                            m_Desc.Format,
                            m_FullscreenDesc.ScanlineOrdering,
                            m_FullscreenDesc.Scaling};
        desc->SampleDesc = m_Desc.SampleDesc;
        desc->BufferUsage = m_Desc.BufferUsage;
        desc->BufferCount = m_Desc.BufferCount;
        desc->OutputWindow = m_Window;
        desc->Windowed = m_Fullscreen ? FALSE : TRUE;
        desc->SwapEffect = m_Desc.SwapEffect;
        desc->Flags = m_Desc.Flags;
        return S_OK;
    }
    // Checks everything before it changes anything, then rebuilds the buffers with the new
    // description. Zero or unknown keeps the old count or format, while a zero width or height
    // takes the window's client size. Success starts again at buffer 0.
    HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) override
    {
        // Every reference to the old buffers must have gone, as DXGI requires.
        // A device's textures over them hold one reference each.
        for (size_t i = 0; i < m_Buffers.size(); ++i)
        {
            // AddRef followed by Release reads the reference count. The chain's own reference
            // gives 1; if the application still holds one more, Release returns 2 and the resize
            // is refused with the old buffers intact.
            IUnknown* held = m_Owner != nullptr ? m_Wrapped[i] : static_cast<IUnknown*>(m_Buffers[i]);
            held->AddRef();
            if (held->Release() > 1)
                return DXGI_ERROR_INVALID_CALL;
        }
        if (count > DXGI_MAX_SWAP_CHAIN_BUFFERS || (count != 0 && count < 2 && IsFlipModel(m_Desc.SwapEffect)))
            return DXGI_ERROR_INVALID_CALL;
        if (format != DXGI_FORMAT_UNKNOWN && !IsPresentableFormat(format))
            return DXGI_ERROR_INVALID_CALL;
        // Kept for the way back: its width and height are already real sizes, as CreateBuffers
        // replaced any zeros.
        DXGI_SWAP_CHAIN_DESC1 previous = m_Desc;
        if (count != 0)
            m_Desc.BufferCount = count;
        m_Desc.Width = width;
        m_Desc.Height = height;
        if (format != DXGI_FORMAT_UNKNOWN)
            m_Desc.Format = format;
        m_Desc.Flags = flags;
        // The old buffers go before the new ones are made, so both sets are never held at once.
        // The price is that a failure has to create the old set anew, without its contents.
        ReleaseBuffers();
        HRESULT hr = CreateBuffers();
        if (FAILED(hr))
        {
            // Goes back to the old description and builds buffers for it. If that works, the
            // caller still gets the first error but the chain can be used on; if not, there are no
            // buffers left and the device counts as removed.
            m_Desc = previous;
            ReleaseBuffers();
            if (FAILED(CreateBuffers()))
                return DXGI_ERROR_DEVICE_REMOVED;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE ResizeBuffers1(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags, const UINT*,
                                             IUnknown* const*) override
    {
        return ResizeBuffers(count, width, height, format, flags);
    }
    HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC* mode) override
    {
        if (mode == nullptr)
            return DXGI_ERROR_INVALID_CALL;
        // In full screen, or with an empty mode, the window is left alone and the call still
        // succeeds.
        if (m_Fullscreen || mode->Width == 0 || mode->Height == 0)
            return S_OK;
        // The client area takes the mode's size; the frame keeps its margins.
        RECT window = {};
        RECT client = {};
        if (!GetWindowRect(m_Window, &window) || !GetClientRect(m_Window, &client))
            return DXGI_ERROR_INVALID_CALL;
        // Adds the frame's thickness, which is window size minus client size. A window 816 wide
        // with a client area of 800 has 16 of frame, so a mode 1024 wide gives a window 1040 wide.
        int width = int(mode->Width) + (window.right - window.left) - (client.right - client.left);
        int height = int(mode->Height) + (window.bottom - window.top) - (client.bottom - client.top);
        return SetWindowPos(m_Window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER) ? S_OK : DXGI_ERROR_INVALID_CALL;
    }
    // Reports the full-screen target or the restricted output; it doesn't work out where the
    // window lies. With neither set the call is unsupported.
    HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput** output) override
    {
        if (output == nullptr)
            return E_INVALIDARG;
        *output = m_FullscreenTarget != nullptr ? m_FullscreenTarget : m_RestrictTo;
        if (*output == nullptr)
            return DXGI_ERROR_UNSUPPORTED;
        (*output)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE GetLastPresentCount(UINT* count) override
    {
        if (count == nullptr)
            return E_INVALIDARG;
        *count = m_PresentCount;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        *desc = m_Desc;
        return S_OK;
    }
    // The stored description keeps the Windowed value from creation, so the copy is corrected with
    // the current state.
    HRESULT STDMETHODCALLTYPE GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        *desc = m_FullscreenDesc;
        desc->Windowed = m_Fullscreen ? FALSE : TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetHwnd(HWND* window) override
    {
        if (window == nullptr)
            return DXGI_ERROR_INVALID_CALL;
        *window = m_Window;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCoreWindow(REFIID, void** window) override
    {
        if (window != nullptr)
            *window = nullptr;
        return DXGI_ERROR_INVALID_CALL;
    }
    BOOL STDMETHODCALLTYPE IsTemporaryMonoSupported() override { return FALSE; }
    HRESULT STDMETHODCALLTYPE GetRestrictToOutput(IDXGIOutput** output) override
    {
        if (output == nullptr)
            return E_INVALIDARG;
        *output = m_RestrictTo;
        if (*output != nullptr)
            (*output)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetBackgroundColor(const DXGI_RGBA* colour) override
    {
        if (colour == nullptr)
            return E_INVALIDARG;
        m_Background = *colour;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBackgroundColor(DXGI_RGBA* colour) override
    {
        if (colour == nullptr)
            return E_INVALIDARG;
        *colour = m_Background;
        return S_OK;
    }
    // Pictures are put up unrotated, so identity is the one rotation accepted, and GetRotation
    // reports it.
    HRESULT STDMETHODCALLTYPE SetRotation(DXGI_MODE_ROTATION rotation) override
    {
        return rotation == DXGI_MODE_ROTATION_IDENTITY ? S_OK : DXGI_ERROR_INVALID_CALL;
    }
    HRESULT STDMETHODCALLTYPE GetRotation(DXGI_MODE_ROTATION* rotation) override
    {
        if (rotation == nullptr)
            return E_INVALIDARG;
        *rotation = DXGI_MODE_ROTATION_IDENTITY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSourceSize(UINT, UINT) override { return DXGI_ERROR_INVALID_CALL; }
    // The source is the whole back buffer, since SetSourceSize refuses any other region.
    HRESULT STDMETHODCALLTYPE GetSourceSize(UINT* width, UINT* height) override
    {
        if (width == nullptr || height == nullptr)
            return E_INVALIDARG;
        *width = m_Desc.Width;
        *height = m_Desc.Height;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMaximumFrameLatency(UINT) override { return DXGI_ERROR_INVALID_CALL; }
    HRESULT STDMETHODCALLTYPE GetMaximumFrameLatency(UINT*) override { return DXGI_ERROR_INVALID_CALL; }
    HANDLE STDMETHODCALLTYPE GetFrameLatencyWaitableObject() override { return nullptr; }
    HRESULT STDMETHODCALLTYPE SetMatrixTransform(const DXGI_MATRIX_3X2_F*) override { return DXGI_ERROR_INVALID_CALL; }
    HRESULT STDMETHODCALLTYPE GetMatrixTransform(DXGI_MATRIX_3X2_F*) override { return DXGI_ERROR_INVALID_CALL; }
    UINT STDMETHODCALLTYPE GetCurrentBackBufferIndex() override { return m_Index; }
    // An unsupported space is no error here: the call succeeds with zero flags. SetColorSpace1
    // refuses the same spaces.
    HRESULT STDMETHODCALLTYPE CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE space, UINT* support) override
    {
        if (support == nullptr)
            return E_INVALIDARG;
        *support = space == DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 ? DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetColorSpace1(DXGI_COLOR_SPACE_TYPE space) override
    {
        return space == DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 ? S_OK : E_INVALIDARG;
    }

private:
    // Zero sizes take the window's client area; the read-back buffer
    // follows the buffers' size.
    HRESULT CreateBuffers()
    {
        if (m_Desc.Width == 0 || m_Desc.Height == 0)
        {
            RECT client = {};
            GetClientRect(m_Window, &client);
            // At least 1, because a texture can't have a zero side; a window whose client area is
            // empty gets a buffer of one pixel in that direction. The result is stored in m_Desc,
            // so later window changes don't alter it.
            if (m_Desc.Width == 0)
                m_Desc.Width = UINT(std::max<LONG>(client.right - client.left, 1));
            if (m_Desc.Height == 0)
                m_Desc.Height = UINT(std::max<LONG>(client.bottom - client.top, 1));
        }
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        heap.CreationNodeMask = 1;
        heap.VisibleNodeMask = 1;
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = m_Desc.Width;
        desc.Height = m_Desc.Height;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.Format = m_Desc.Format;
        desc.SampleDesc = m_Desc.SampleDesc;
        desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        if (m_Desc.BufferUsage & DXGI_USAGE_UNORDERED_ACCESS)
            desc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
        for (UINT i = 0; i < m_Desc.BufferCount; ++i)
        {
            ID3D12Resource* buffer = nullptr;
            // Made in PRESENT, the state Present1 expects at its first barrier.
            HRESULT hr = m_Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_PRESENT, nullptr,
                                                           IID_ID3D12Resource, reinterpret_cast<void**>(&buffer));
            if (FAILED(hr))
            {
                ReleaseBuffers();
                return hr;
            }
            // Stored before it is wrapped, so that ReleaseBuffers also frees this buffer if the
            // wrapping fails.
            m_Buffers.push_back(buffer);
            if (m_Owner != nullptr)
            {
                IUnknown* wrapped = nullptr;
                if (FAILED(hr = m_Owner->WrapBackBuffer(buffer, &wrapped)))
                {
                    ReleaseBuffers();
                    return hr;
                }
                m_Wrapped.push_back(wrapped);
            }
        }
        // The old index may lie outside a smaller set: after going from three buffers to two,
        // index 2 would no longer exist.
        m_Index = 0;
        // Released even when no new one follows, since Present1 takes a non-null m_Resolve as the
        // sign to resolve.
        ReleaseAndClear(m_Resolve);
        if (m_Desc.SampleDesc.Count > 1)
        {
            // Same size, format and flags as the back buffers, but with one sample.
            desc.SampleDesc = {1, 0};
            HRESULT hr = m_Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_SOURCE, nullptr,
                                                           IID_ID3D12Resource, reinterpret_cast<void**>(&m_Resolve));
            if (FAILED(hr))
            {
                ReleaseBuffers();
                return hr;
            }
        }

        // Rounds the row up to the alignment, which is 256 bytes. For a width of 1366 the pixels
        // take 5464 bytes; adding 255 and dividing gives 22 whole steps, so the pitch is 5632.
        m_RowPitch = (m_Desc.Width * 4 + kPitchAlignment - 1) / kPitchAlignment * kPitchAlignment;
        ReleaseAndClear(m_Readback);
        heap.Type = D3D12_HEAP_TYPE_READBACK;
        D3D12_RESOURCE_DESC buffer = {};
        buffer.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        buffer.Width = UINT64(m_RowPitch) * m_Desc.Height;
        buffer.Height = 1;
        buffer.DepthOrArraySize = 1;
        buffer.MipLevels = 1;
        buffer.SampleDesc.Count = 1;
        buffer.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        // A read-back heap resource has to be created in COPY_DEST and stay there, which is why
        // Present1 has no barrier for it.
        HRESULT hr = m_Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &buffer, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                       IID_ID3D12Resource, reinterpret_cast<void**>(&m_Readback));
        if (FAILED(hr))
            ReleaseBuffers();
        return hr;
    }

    // Empties both lists, the owner's textures before the buffers beneath them. Calling it on
    // empty lists does nothing.
    void ReleaseBuffers()
    {
        for (IUnknown* wrapped : m_Wrapped)
            wrapped->Release();
        m_Wrapped.clear();
        for (ID3D12Resource* buffer : m_Buffers)
            buffer->Release();
        m_Buffers.clear();
    }

    ID3D12CommandQueue* m_Queue;
    // Null when the chain was made straight on a command queue; m_Wrapped then stays empty.
    IVelkaDXGISwapChainDevice* m_Owner;
    HWND m_Window;
    // The description in force: resizing changes it, and zero sizes have been replaced by real
    // ones.
    DXGI_SWAP_CHAIN_DESC1 m_Desc;
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC m_FullscreenDesc;
    IDXGIOutput* m_RestrictTo;
    IDXGIOutput* m_FullscreenTarget = nullptr;
    bool m_Fullscreen = false;
    ID3D12Device* m_Device = nullptr;
    ID3D12CommandAllocator* m_Allocator = nullptr;
    ID3D12GraphicsCommandList* m_List = nullptr;
    ID3D12Fence* m_Fence = nullptr;
    // The last value asked of the fence; it only grows, also across resizes.
    UINT64 m_FenceValue = 0;
    HANDLE m_Event = nullptr;
    std::vector<ID3D12Resource*> m_Buffers;
    std::vector<IUnknown*> m_Wrapped;    // the owner's textures over m_Buffers
    ID3D12Resource* m_Resolve = nullptr; // multisampled buffers: one sample of the shown one
    ID3D12Resource* m_Readback = nullptr;
    UINT m_RowPitch = 0;
    UINT m_Index = 0;
    UINT m_PresentCount = 0;
    // Stored for GetBackgroundColor; presenting doesn't draw it.
    DXGI_RGBA m_Background = {0, 0, 0, 1};
    std::unique_ptr<X11Presenter> m_Presenter;
};
} // namespace

// Checks the request, finds the queue to present on and builds the chain. swapChain is written
// only on success, and the caller then owns the one reference.
HRESULT CreateSwapChain(IDXGIFactory* factory, IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1& desc,
                        const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen, IDXGIOutput* restrictToOutput, IDXGISwapChain1** swapChain)
{
    if (device == nullptr || !IsWindow(window))
        return DXGI_ERROR_INVALID_CALL;
    IUnknown* probe = nullptr;
    // Multisampled buffers only for devices of other layers (Direct3D 11),
    // and only with the blit models, as DXGI has it.
    const bool multisampled = desc.SampleDesc.Count > 1;
    // The flip test comes first, so the query runs, and probe is set, only for a multisampled blit
    // chain. The reference it gives is dropped at once; the real query for the owner follows
    // below.
    if (multisampled &&
        (IsFlipModel(desc.SwapEffect) || device->QueryInterface(IID_IVelkaDXGISwapChainDevice, reinterpret_cast<void**>(&probe)) != S_OK))
        return DXGI_ERROR_INVALID_CALL;
    if (probe != nullptr)
        probe->Release();
    if (!IsPresentableFormat(desc.Format) || desc.Stereo || desc.SampleDesc.Count == 0 || desc.BufferCount > DXGI_MAX_SWAP_CHAIN_BUFFERS ||
        desc.BufferCount < (IsFlipModel(desc.SwapEffect) ? 2u : 1u))
        return DXGI_ERROR_INVALID_CALL;
    ID3D12CommandQueue* queue = nullptr;
    IVelkaDXGISwapChainDevice* owner = nullptr;
    // The owner interface is tried first, and the owner names the queue. Otherwise the device
    // argument must itself be a Direct3D 12 command queue.
    if (SUCCEEDED(device->QueryInterface(IID_IVelkaDXGISwapChainDevice, reinterpret_cast<void**>(&owner))))
    {
        queue = owner->GetSwapChainQueue();
        // Gives this branch a queue reference of its own, like the one QueryInterface returns in
        // the other, so the code below can release it the same way in both cases.
        queue->AddRef();
    }
    else if (FAILED(device->QueryInterface(IID_ID3D12CommandQueue, reinterpret_cast<void**>(&queue))))
        return DXGI_ERROR_INVALID_CALL;
    // The default without a full-screen description: windowed, with no set refresh rate.
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreenDesc = {{0, 0}, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED, TRUE};
    if (fullscreen != nullptr)
        fullscreenDesc = *fullscreen;
    SwapChain* created = nullptr;
    try
    {
        created = new SwapChain(factory, queue, owner, window, desc, fullscreenDesc, restrictToOutput);
    }
    catch (...)
    {
        queue->Release();
        if (owner != nullptr)
            owner->Release();
        return E_OUTOFMEMORY;
    }
    // The chain took its own references in the constructor, so the local ones can go now, before
    // Initialise can fail.
    queue->Release();
    if (owner != nullptr)
        owner->Release();
    HRESULT hr = created->Initialise();
    if (FAILED(hr))
    {
        // Drops the only reference, and the destructor clears up whatever Initialise had made.
        created->Release();
        return hr;
    }
    // Initialise has only noted the full-screen flag; this call switches the window and records
    // the target output.
    if (!fullscreenDesc.Windowed)
        created->SetFullscreenState(TRUE, restrictToOutput);
    *swapChain = created;
    return S_OK;
}
} // namespace dxgilayer
