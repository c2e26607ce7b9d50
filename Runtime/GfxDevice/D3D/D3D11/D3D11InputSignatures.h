#pragma once
// Vertex-shader input signatures, interned: byte-identical signatures share
// one record until the device goes, so input layouts can be keyed by the
// record's address. Ordered by length, then bytes.
//
// Threading: the thread that owns the device. Ownership: the records live
// until ReleaseD3D11InputSignatures (device shutdown). Errors: bytecode from
// assets; a container without an input signature interns nothing (null).
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

struct D3D11InputSignature
{
    // A container holding only the "ISGN" (else "ISG1") chunk, which input
    // layouts are made against.
    dynamic_array<uint8_t> container{kMemGfxDevice};
};

const D3D11InputSignature* InternD3D11InputSignature(const void* bytecode, size_t size);
size_t GetD3D11InputSignatureCount();
void ReleaseD3D11InputSignatures();
