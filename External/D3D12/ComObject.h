#pragma once
// Reference counting and QueryInterface for the layers' own small COM objects
// that answer one interface besides IUnknown. The count is atomic: the
// objects may be released from any thread. The last Release deletes the
// object as its most derived type, so no virtual destructor is needed.
#include <atomic>

#include "External/D3D12/D3D12Api.h"

template<typename Derived, typename Interface>
class ComObject : public Interface
{
public:
    explicit ComObject(const IID& iid) : m_Iid(&iid) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (IsEqualGUID(iid, *m_Iid) || IsEqualGUID(iid, IID_IUnknown))
        {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --m_References;
        if (left == 0)
            delete static_cast<Derived*>(this);
        return left;
    }

private:
    const IID* m_Iid;
    std::atomic<ULONG> m_References{1};
};
