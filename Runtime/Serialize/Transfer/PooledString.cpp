/*
 * Shares or copies the text behind a name and keeps count of its holders. Assign takes the
 * common-table pointer when the lookup finds the text and otherwise makes a counted heap copy;
 * copying a PooledString only raises that count, and Release lowers it.
 */
#include "Runtime/Serialize/Transfer/PooledString.h"

#include <cstring>

#include "Runtime/Serialize/Transfer/CommonString.h"

namespace
{
uint32_t* Header(const char* chars) { return reinterpret_cast<uint32_t*>(const_cast<char*>(chars) - 4); }
} // namespace

PooledString::PooledString() : m_Chars(GetCommonStringTable() + kCommonStringEmptyOffset) {}

PooledString::PooledString(const PooledString& other) : m_Chars(other.m_Chars)
{
    if (IsHeapCopy())
        ++*Header(m_Chars);
}

PooledString& PooledString::operator=(const PooledString& other)
{
    // Two strings sharing one heap copy stop here, as does self-assignment; releasing first could
    // free the very text about to be taken.
    if (m_Chars == other.m_Chars)
        return *this;
    Release();
    m_Chars = other.m_Chars;
    if (IsHeapCopy())
        ++*Header(m_Chars);
    return *this;
}

const char* PooledString::c_str() const { return m_Chars != nullptr ? m_Chars : ""; }

bool PooledString::IsHeapCopy() const { return m_Chars != nullptr && !IsCommonString(m_Chars); }

unsigned PooledString::GetRefCount() const { return IsHeapCopy() ? (*Header(m_Chars) & 0xFFFF) : 0; }

void PooledString::Assign(const char* text, MemLabelId label)
{
    Release();
    if (const char* common = CommonStringLookup(text))
    {
        m_Chars = common;
        return;
    }
    size_t length = strlen(text);
    // The extra 5 bytes are the 4-byte header and the terminator: a 3-character text takes 8.
    char* block = static_cast<char*>(VELKA_MALLOC_ALIGNED(label, length + 5, 4));
    uint32_t header = 1u | (label.identifier << 16);
    memcpy(block, &header, 4);
    memcpy(block + 4, text, length + 1);
    m_Chars = block + 4;
}

void PooledString::Reset()
{
    Release();
    m_Chars = GetCommonStringTable() + kCommonStringEmptyOffset;
}

void PooledString::Release()
{
    if (IsHeapCopy())
    {
        uint32_t* header = Header(m_Chars);
        uint32_t count = (*header & 0xFFFF) - 1;
        // A header of 0x00050002 becomes 0x00050001; the next release frees the block under label
        // 5.
        if (count == 0)
            VELKA_FREE(MemLabelId::FromValue(*header >> 16), header);
        else
            *header = (*header & 0xFFFF0000u) | count;
    }
    m_Chars = nullptr;
}
