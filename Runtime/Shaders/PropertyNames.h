#pragma once
// Interned shader property names. A FastPropertyName is one 32-bit number
// that stands for a name text, so sheets, program parameters and the
// device's built-in block compare names as integers. -1 is unset; otherwise
// bits 31-30 tell the kind: 00 ordinary (position in the name list), 01, 10
// and 11 the device's built-in vector, matrix and texture parameters.
// Threading: registration and the number-to-text direction take the
// registry's lock, so loading threads may intern names; comparing numbers
// takes none. Names are never removed while the registry exists.
// Errors: none; an unknown text is registered on first use. Before the
// registry exists (static construction), Init queues the object with a copy
// of its text and the registry's start-up gives it its number.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace Corvex
{
struct FastPropertyName
{
    int32_t index;

    constexpr FastPropertyName() : index(-1) {}
    // The static form: interns now, or at start-up when called before it.
    explicit FastPropertyName(const char* name) : index(-1) { Init(name); }

    void Init(const char* name);
    // "<noninit>" for -1 and for numbers nothing was registered under.
    const char* GetName() const;

    bool IsValid() const { return index != -1; }
    // Kind tests look at the top bits only after ruling out -1.
    bool IsBuiltin() const { return index != -1 && static_cast<uint32_t>(index) >= kBuiltinParamVectorBits; }
    bool IsBuiltinVector() const
    {
        return index != -1 && (static_cast<uint32_t>(index) & ~kBuiltinParamIndexMask) == kBuiltinParamVectorBits;
    }
    bool IsBuiltinMatrix() const
    {
        return index != -1 && (static_cast<uint32_t>(index) & ~kBuiltinParamIndexMask) == kBuiltinParamMatrixBits;
    }
    bool IsBuiltinTexture() const
    {
        return index != -1 && (static_cast<uint32_t>(index) & ~kBuiltinParamIndexMask) == kBuiltinParamTextureBits;
    }
    int BuiltinIndex() const { return static_cast<int>(static_cast<uint32_t>(index) & kBuiltinParamIndexMask); }

    friend bool operator==(FastPropertyName a, FastPropertyName b) { return a.index == b.index; }
    friend bool operator!=(FastPropertyName a, FastPropertyName b) { return a.index != b.index; }
};
static_assert(sizeof(FastPropertyName) == 4);

// The number of a text, registering it when new. -1 while the registry does
// not exist: a lookup cannot wait for start-up, and queueing a temporary
// object would leave the queue pointing at a dead one.
int PropertyNameToIndex(const char* name);
// PropertyNameToIndex of each text, in order, under one lock.
void PropertyNamesToIndices(const char* const* names, size_t count, int32_t* numbers);
// FastPropertyName::GetName of each name, in order, under one lock. The
// texts stay valid while the registry exists.
void PropertyNamesToTexts(const FastPropertyName* names, size_t count, const char** texts);
// CRC-32 of the text, low 28 bits.
int PropertyNameHash(const char* name);
// The number of the last name in text order whose hash matches; -1 when none
// does or the registry does not exist.
int FindPropertyByNameHash(int hash);
// Start-up: builds the built-in name tables and the registry, then interns the
// queued objects in the order they were queued. Nothing when it exists.
void InitializePropertyNames();
// Shutdown: frees every text, the registry and the built-in name tables.
void CleanupPropertyNames();
bool PropertyNamesInitialized();
// Objects queued before the registry existed and not interned yet.
int GetDeferredPropertyNameCount();
}

// The grab pass's texture.
extern Corvex::FastPropertyName kSLPropGrabTexture;
