#pragma once
// Fixed-capacity lists of plain function pointers, invoked in registration
// order. Nothing allocates. Threading: main thread only (start-up, shutdown
// and frame points). Errors: a registration beyond kMaxCallback is logged and
// dropped, and Register answers false so a module that must see the event
// can say which array refused it.
#include <cstdint>

#include "Runtime/Serialize/Interfaces/VelkaInterfaceAPI.h"

// Logs "Callback registration failed. Increase kMaxCallback.".
void ReportCallbackRegistrationFailed();
// Logs, as an error, which array refused a start-up registration.
void ReportCallbackArrayFull(const char* arrayName);

template<class F>
class CallbackArrayBase
{
public:
    static constexpr uint32_t kMaxCallback = 32;
    using CallbackFunction = F;

    constexpr CallbackArrayBase() : m_Callbacks{}, m_NumRegistered(0) {}

    // False, with the array unchanged, when it is full.
    bool Register(F callback)
    {
        if (m_NumRegistered >= kMaxCallback)
        {
            ReportCallbackRegistrationFailed();
            return false;
        }
        m_Callbacks[m_NumRegistered++] = callback;
        return true;
    }
    // For start-up registrations: a refusal also names the array.
    bool Register(F callback, const char* arrayName)
    {
        if (Register(callback))
            return true;
        ReportCallbackArrayFull(arrayName);
        return false;
    }

    // Removes the first equal entry; the others keep their order.
    void Unregister(F callback)
    {
        for (uint32_t i = 0; i < m_NumRegistered; ++i)
        {
            if (m_Callbacks[i] != callback)
                continue;
            for (uint32_t j = i + 1; j < m_NumRegistered; ++j)
                m_Callbacks[j - 1] = m_Callbacks[j];
            m_Callbacks[--m_NumRegistered] = nullptr;
            return;
        }
    }

    bool AnyRegistered() const { return m_NumRegistered != 0; }
    uint32_t GetNumRegistered() const { return m_NumRegistered; }
    F GetCallback(uint32_t index) const { return m_Callbacks[index]; }

protected:
    F m_Callbacks[kMaxCallback];
    uint32_t m_NumRegistered;
};

// Invoke re-reads the count after every call, so a callback registered
// during the pass is called in that same pass.
class CallbackArray : public CallbackArrayBase<void (*)()>
{
public:
    void Invoke()
    {
        for (uint32_t i = 0; i < m_NumRegistered; ++i)
            m_Callbacks[i]();
    }
};

template<class T>
class CallbackArray1 : public CallbackArrayBase<void (*)(T)>
{
public:
    void Invoke(T a)
    {
        for (uint32_t i = 0; i < this->m_NumRegistered; ++i)
            this->m_Callbacks[i](a);
    }
};

template<class T1, class T2>
class CallbackArray2 : public CallbackArrayBase<void (*)(T1, T2)>
{
public:
    void Invoke(T1 a, T2 b)
    {
        for (uint32_t i = 0; i < this->m_NumRegistered; ++i)
            this->m_Callbacks[i](a, b);
    }
};

template<class T1, class T2, class T3>
class CallbackArray3 : public CallbackArrayBase<void (*)(T1, T2, T3)>
{
public:
    void Invoke(T1 a, T2 b, T3 c)
    {
        for (uint32_t i = 0; i < this->m_NumRegistered; ++i)
            this->m_Callbacks[i](a, b, c);
    }
};

// Callbacks registered by native plug-ins.
template<class T>
class PluginCallbackArray1 : public CallbackArrayBase<void(VELKA_INTERFACE_API*)(T)>
{
public:
    void Invoke(T a)
    {
        for (uint32_t i = 0; i < this->m_NumRegistered; ++i)
            this->m_Callbacks[i](a);
    }
};
