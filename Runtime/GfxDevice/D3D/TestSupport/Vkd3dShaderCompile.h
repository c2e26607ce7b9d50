#pragma once
// Compiles a DXBC container to SPIR-V through vkd3d-shader, the check the
// tests put assembled programs through: the library parses the container
// (its checksum, signatures and program) the way the Direct3D 12 layer's
// runtime does. Any thread; each call is independent.
#include <cstddef>
#include <string>

struct Vkd3dCompileResult
{
    int result = -1;      // 0 on success, else the library's negative error code
    std::string messages; // the library's messages, empty when it gave none
    size_t spirvSize = 0; // bytes of SPIR-V made
};

Vkd3dCompileResult CompileDXBCWithVkd3d(const void* container, size_t size);
