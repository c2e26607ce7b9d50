#include "Runtime/GfxDevice/D3D/D3D11/D3D11InputSignatures.h"

#include <memory>
#include <set>

#include "Runtime/GfxDevice/D3D/DXBCContainer.h"

namespace
{
struct ByChunk
{
    using is_transparent = void;
    bool operator()(const std::unique_ptr<D3D11InputSignature>& a, const std::unique_ptr<D3D11InputSignature>& b) const
    {
        return a->chunk < b->chunk;
    }
    bool operator()(const std::unique_ptr<D3D11InputSignature>& a, const std::vector<uint8_t>& b) const { return a->chunk < b; }
    bool operator()(const std::vector<uint8_t>& a, const std::unique_ptr<D3D11InputSignature>& b) const { return a < b->chunk; }
};

std::set<std::unique_ptr<D3D11InputSignature>, ByChunk>& Signatures()
{
    static std::set<std::unique_ptr<D3D11InputSignature>, ByChunk> signatures;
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
    const auto* begin = reinterpret_cast<const uint8_t*>(chunk);
    std::vector<uint8_t> bytes(begin, begin + sizeof(DXBCChunkHeader) + chunk->size);
    auto& signatures = Signatures();
    auto found = signatures.find(bytes);
    if (found != signatures.end())
        return found->get();
    auto record = std::make_unique<D3D11InputSignature>();
    record->chunk = std::move(bytes);
    record->bytecode.assign(static_cast<const uint8_t*>(bytecode), static_cast<const uint8_t*>(bytecode) + size);
    return signatures.insert(std::move(record)).first->get();
}

size_t GetD3D11InputSignatureCount() { return Signatures().size(); }

void ReleaseD3D11InputSignatures() { Signatures().clear(); }
