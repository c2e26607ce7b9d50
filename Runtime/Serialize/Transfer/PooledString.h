#pragma once
// The name string of named objects: one pointer to null-terminated text that
// is either a string of the constant common-string table (shared, never
// freed) or a heap copy preceded by a 32-bit header: low 16 bits the reference
// count, high 16 bits the memory label identifier it was allocated with.
// Not synchronised: an object's name is changed by one thread at a time.
#include "Runtime/Core/Allocator/MemoryMacros.h"

class PooledString
{
public:
    PooledString();
    ~PooledString() { Release(); }
    PooledString(const PooledString& other);
    PooledString& operator=(const PooledString& other);

    const char* c_str() const;
    // Releases the old text, then points at the common string when text is
    // one, else at a new copy (count 1) under label.
    void Assign(const char* text, MemLabelId label);
    // Releases and points at the empty common string.
    void Reset();
    // Drops one reference (freeing a copy at count 0) and leaves the pointer null.
    void Release();

    bool IsHeapCopy() const;
    // Reference count of a heap copy; 0 for common strings.
    unsigned GetRefCount() const;

private:
    const char* m_Chars;
};
