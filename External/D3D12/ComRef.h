#pragma once
// An owning reference to a COM object of the layers: released when it goes
// or is reset. Copying is refused, so each reference is released once.
template<typename T>
struct ComRef
{
    T* p = nullptr;
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { Reset(); }
    void Reset()
    {
        if (p != nullptr)
            p->Release();
        p = nullptr;
    }
    T* operator->() const { return p; }
    // For the creation calls that take a void** out-parameter.
    void** Out() { return reinterpret_cast<void**>(&p); }
};
