#pragma once
// The layer's private side: the byte reader and writer its two formats share
// and the objects behind the engine's and the linker's opaque handles.
// Real: every object here is bookkeeping the public calls keep.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "External/Substance/SubstanceEngine.h"
#include "External/Substance/SubstanceLinker.h"
#include "External/Substance/SubstancePackage.h"

namespace substance_detail
{
// Little-endian reads that fail, once and for all, at the first short read.
class ByteReader
{
public:
    ByteReader(const void* data, size_t size) : m_Data(static_cast<const uint8_t*>(data)), m_Size(data ? size : 0) {}

    bool U8(uint8_t& v) { return Take(&v, 1); }
    bool U16(uint16_t& v)
    {
        uint8_t b[2];
        if (!Take(b, 2))
            return false;
        v = uint16_t(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(uint32_t& v)
    {
        uint8_t b[4];
        if (!Take(b, 4))
            return false;
        v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }
    bool Bytes(std::vector<uint8_t>& out, size_t count)
    {
        if (count > Left())
            return Fail();
        out.assign(m_Data + m_At, m_Data + m_At + count);
        m_At += count;
        return true;
    }
    bool Name(std::string& out)
    {
        uint32_t length = 0;
        if (!U32(length) || length > kSubstanceMaxNameLength || length > Left())
            return Fail();
        out.assign(reinterpret_cast<const char*>(m_Data + m_At), length);
        m_At += length;
        return true;
    }
    size_t Left() const { return m_Failed ? 0 : m_Size - m_At; }
    bool Failed() const { return m_Failed; }

private:
    bool Take(void* out, size_t count)
    {
        if (count > Left())
            return Fail();
        std::memcpy(out, m_Data + m_At, count);
        m_At += count;
        return true;
    }
    bool Fail()
    {
        m_Failed = true;
        return false;
    }

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
    bool m_Failed = false;
};

class ByteWriter
{
public:
    void U8(uint8_t v) { m_Bytes.push_back(v); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            U8(uint8_t(v >> (8 * i)));
    }
    void Bytes(const std::vector<uint8_t>& bytes) { m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end()); }
    void Name(const std::string& name)
    {
        U32(uint32_t(name.size()));
        m_Bytes.insert(m_Bytes.end(), name.begin(), name.end());
    }
    std::vector<uint8_t>& Result() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

// Reads the input list both formats share (count, then UID, type, name).
bool ReadInputs(ByteReader& reader, std::vector<SubstancePackageInput>& inputs, std::string& error);
void WriteInputs(ByteWriter& writer, const std::vector<SubstancePackageInput>& inputs);
} // namespace substance_detail

struct SubstanceContext
{
    void* userData = nullptr;
    uint32_t version = 0;
    std::map<int, void*> callbacks;
    int handleCount = 0;
};

// One input of a handle and the value set-input last stored.
struct SubstanceHandleInput
{
    SubstancePackageInput description;
    int32_t intValues[4] = {};
    float floatValues[4] = {};
    const SubstanceTexture* image = nullptr; // the caller's record; read during start
    bool hinted = false;
};

struct SubstanceHandle
{
    SubstanceContext* context = nullptr;
    SubstanceLinkedData linked;
    std::vector<SubstanceHandleInput> inputs;
    std::vector<uint32_t> selected;                // UIDs the next start computes, in the order given
    std::vector<uint32_t> hinted;                  // UIDs selected as hints
    std::map<uint32_t, SubstanceTexture> computed; // finished and not fetched yet, by output index
    SubstanceHardResources resources{};
    uint32_t memoryBudget = 0; // bytes, 0 = no limit set
    int startDepth = 0;
    // A scripted output's RGBA32 pixels before encoding, kept between
    // outputs and starts so each does not allocate and fault it in again.
    std::vector<uint8_t> scratch;
};

struct SubstanceLinkerContext
{
    uint32_t version = 0;
    uint32_t parameter = 0;
    SubstanceLinkerUIDCallback uidCallback = nullptr;
    int handleCount = 0;
};

struct SubstanceLinkerOutput
{
    SubstanceLinkedOutput output;
    bool created = false; // made by a re-arrangement, not pushed
};

struct SubstanceLinkerHandle
{
    SubstanceLinkerContext* context = nullptr;
    std::vector<SubstancePackageInput> inputs;
    std::vector<SubstanceLinkerOutput> outputs;
    std::map<uint32_t, std::vector<int32_t>> constants; // input UID -> value
    std::vector<uint32_t> selection;
    std::set<uint32_t> usedUIDs;
    uint32_t nextUID = 0x40000000u;
    std::vector<uint8_t> lastLink; // the block the last link returned, kept until the next link or release
};
