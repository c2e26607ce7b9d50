#pragma once
// Vertex-shader input signatures, interned: byte-identical signatures share
// one record for the life of the process, so input layouts can be keyed by
// the record's address.
//
// Threading: the thread that owns the device. Ownership: the records live
// until ReleaseD3D11InputSignatures (device shutdown). Errors: bytecode from
// assets; a container without an input signature interns nothing (null).
#include <cstddef>
#include <cstdint>
#include <vector>

struct D3D11InputSignature
{
    // The whole "ISGN" (else "ISG1") chunk, header included, and the
    // bytecode of the first vertex shader that had it: input layouts are
    // made against a whole program.
    std::vector<uint8_t> chunk;
    std::vector<uint8_t> bytecode;
};

const D3D11InputSignature* InternD3D11InputSignature(const void* bytecode, size_t size);
size_t GetD3D11InputSignatureCount();
void ReleaseD3D11InputSignatures();
