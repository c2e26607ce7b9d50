#pragma once
// DXGI layer, private side: the object base every interface shares, the
// objects' constructors, and the X11 presenter.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "External/DXGI/DXGI.h"

namespace dxgilayer
{
bool SameIid(REFIID a, REFIID b);

// Reference counting, private data and the parent of one DXGI object.
template<class Interface>
class ObjectBase : public Interface
{
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) override
    {
        std::lock_guard<std::mutex> lock(m_PrivateMutex);
        std::string key(reinterpret_cast<const char*>(&guid), sizeof(GUID));
        if (data == nullptr || size == 0)
            m_Private.erase(key);
        else
            m_Private[key].assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* size, void* data) override
    {
        if (size == nullptr)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_PrivateMutex);
        auto it = m_Private.find(std::string(reinterpret_cast<const char*>(&guid), sizeof(GUID)));
        if (it == m_Private.end())
        {
            *size = 0;
            return DXGI_ERROR_NOT_FOUND;
        }
        UINT stored = UINT(it->second.size());
        if (data == nullptr || *size < stored)
        {
            *size = stored;
            return data == nullptr ? S_OK : DXGI_ERROR_MORE_DATA;
        }
        std::copy(it->second.begin(), it->second.end(), static_cast<uint8_t*>(data));
        *size = stored;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID iid, void** parent) override
    {
        if (parent == nullptr)
            return E_INVALIDARG;
        *parent = nullptr;
        return m_Parent != nullptr ? m_Parent->QueryInterface(iid, parent) : E_NOINTERFACE;
    }

protected:
    explicit ObjectBase(IUnknown* parent) : m_Parent(parent)
    {
        if (m_Parent != nullptr)
            m_Parent->AddRef();
    }
    virtual ~ObjectBase()
    {
        if (m_Parent != nullptr)
            m_Parent->Release();
    }
    IUnknown* Parent() const { return m_Parent; }

private:
    std::atomic<ULONG> m_References{1};
    IUnknown* m_Parent;
    std::mutex m_PrivateMutex;
    std::map<std::string, std::vector<uint8_t>> m_Private;
};

// The outputs the installed source gives now (primary first).
std::vector<DXGIOutputRecord> CurrentOutputs();
// A new output object of the adapter (one reference).
IDXGIOutput* CreateOutput(IDXGIAdapter* adapter, const DXGIOutputRecord& record);
// A swap chain on a Direct3D 12 command queue.
HRESULT CreateSwapChain(IDXGIFactory* factory, IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1& desc,
                        const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen, IDXGIOutput* restrictToOutput, IDXGISwapChain1** swapChain);

// Puts pixels into an X11 window through an XImage, shared with the server
// (MIT-SHM) when it has the extension. X11's types stay in its source.
class X11Presenter
{
public:
    // Null when headless or the window has no X11 window.
    static std::unique_ptr<X11Presenter> Create(HWND window);
    virtual ~X11Presenter() = default;
    // Rows of 4-byte pixels, top-down; bgra when blue comes first. Returns
    // once the server has the picture.
    virtual void Put(const uint8_t* pixels, int width, int height, int rowPitch, bool bgra) = 0;
    // Whether the last Put went through shared memory.
    virtual bool UsesSharedMemory() const = 0;
};
} // namespace dxgilayer
