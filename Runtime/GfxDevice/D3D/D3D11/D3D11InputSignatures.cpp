/*
 * Finds or makes the one record for a shader's input signature. The signature chunk is cut out of
 * the bytecode and wrapped in a container of its own, and an ordered set searched by those bytes
 * yields the existing record or takes a new one. Clearing the set ends every address handed out
 * before.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11InputSignatures.h"

#include <cstring>
#include <memory>
#include <set>

#include "Runtime/GfxDevice/D3D/DXBCContainer.h"

namespace
{
bool Less(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    // Length decides first: a 60-byte container sorts before an 80-byte one whatever their bytes.
    // The size test below keeps memcmp away from an empty array's pointer.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.size() != 0 && std::memcmp(a.data(), b.data(), a.size()) < 0;
}

// Transparent, so find takes the plain bytes and a record is allocated only after a miss.
struct ByContainer
{
    using is_transparent = void;
    bool operator()(const std::unique_ptr<D3D11InputSignature>& a, const std::unique_ptr<D3D11InputSignature>& b) const
    {
        return Less(a->container, b->container);
    }
    bool operator()(const std::unique_ptr<D3D11InputSignature>& a, const dynamic_array<uint8_t>& b) const { return Less(a->container, b); }
    bool operator()(const dynamic_array<uint8_t>& a, const std::unique_ptr<D3D11InputSignature>& b) const { return Less(a, b->container); }
};

std::set<std::unique_ptr<D3D11InputSignature>, ByContainer>& Signatures()
{
    static std::set<std::unique_ptr<D3D11InputSignature>, ByContainer> signatures;
    return signatures;
}
} // namespace

const D3D11InputSignature* InternD3D11InputSignature(const void* bytecode, size_t size)
{
    const DXBCChunkHeader* chunk = FindDXBCChunk(bytecode, size, MakeDXBCFourCC('I', 'S', 'G', 'N'));
    if (chunk == nullptr)
        chunk = FindDXBCChunk(bytecode, size, MakeDXBCFourCC('I', 'S', 'G', '1'));
    if (chunk == nullptr)
        return nullptr;
    dynamic_array<uint8_t> container(kMemTempAlloc);
    BuildDXBCContainerIntoArray(&chunk, 1, container);
    if (container.empty())
        return nullptr;
    auto& signatures = Signatures();
    auto found = signatures.find(container);
    if (found != signatures.end())
        return found->get();
    auto record = std::make_unique<D3D11InputSignature>();
    record->container.assign(container.begin(), container.end());
    // The set holds pointers, so a record's address survives later inserts.
    return signatures.insert(std::move(record)).first->get();
}

size_t GetD3D11InputSignatureCount() { return Signatures().size(); }

void ReleaseD3D11InputSignatures() { Signatures().clear(); }
