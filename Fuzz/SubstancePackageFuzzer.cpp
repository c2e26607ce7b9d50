// Runs fuzzed bytes through the procedural-texture layer's readers. The
// first byte picks the path: even, the bytes go to the package reader and,
// read or not, are pushed into a linker, linked and started with every
// output selected; odd, they go to the linked-block reader and an engine
// handle. Checks that the reader and the push agree, that a linked block
// the linker wrote reads back, and that every delivered output has its
// chain's size. Built with VELKA_SUBSTANCE_PACKAGE_SEEDS it is instead the
// seed writer:  VelkaSubstancePackageSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "External/Substance/SubstanceEngine.h"
#include "External/Substance/SubstanceLinker.h"
#include "External/Substance/SubstancePackage.h"
#include "Fuzz/SeedFiles.h"

#ifdef VELKA_SUBSTANCE_PACKAGE_SEEDS
#include "External/Substance/Fixtures/SubstancePackageWriter.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    const SubstancePackage sample = SampleSubstancePackage();
    SubstancePackage one;
    one.graphs = {sample.graphs[1]};
    SubstanceLinkedData linked;
    linked.inputs = sample.graphs[1].inputs;
    const SubstancePackageOutput& metal = sample.graphs[1].outputs[0];
    linked.outputs = {{metal.uid, metal.width, metal.height, kSubstancePixelDXT5, 0, true, metal.pixels},
                      {0x402, 2, 2, kSubstancePixelRGBA8, 1, false, {}}};
    bool ok = true;
    ok &= WriteModeSeedFile(argv[1], "sample", 0, WriteSubstancePackage(sample));
    ok &= WriteModeSeedFile(argv[1], "one-graph", 0, WriteSubstancePackage(one));
    ok &= WriteModeSeedFile(argv[1], "foreign", 0, ForeignSubstancePackageBytes(11, 256));
    ok &= WriteModeSeedFile(argv[1], "linked", 1, WriteSubstanceLinkedData(linked));
    return ok ? 0 : 1;
}
#else
namespace
{
void* Allocate(size_t bytes, size_t) { return std::malloc(bytes); }
void Free(void* p) { std::free(p); }

void CheckOutput(SubstanceHandle* handle, uint32_t index, size_t)
{
    SubstanceOutputDesc desc;
    SubstanceTexture texture{};
    if (substanceHandleGetOutputDesc(handle, index, &desc) != 0 ||
        substanceHandleGetOutputs(handle, kSubstanceGetOutputByUID, desc.outputId, 1, &texture) != 0)
        abort();
    const size_t size = SubstanceChainSize(texture.pixelFormat, texture.level0Width, texture.level0Height, texture.mipmapCount);
    if (texture.buffer == nullptr || size == 0)
        abort();
    // Touch the last byte so that a short buffer shows under the sanitizer.
    static_cast<volatile uint8_t*>(texture.buffer)[size - 1];
    std::free(texture.buffer);
}

void RunHandle(const uint8_t* data, size_t size)
{
    SubstanceContext* context = nullptr;
    substanceContextInit(&context, nullptr, 0x10004);
    substanceContextSetCallback(context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&Allocate));
    substanceContextSetCallback(context, kSubstanceCallbackFree, reinterpret_cast<void*>(&Free));
    substanceContextSetCallback(context, kSubstanceCallbackOutputCompleted, reinterpret_cast<void*>(&CheckOutput));
    SubstanceHandle* handle = nullptr;
    if (substanceHandleInit(&handle, context, data, size, 0) == 0)
    {
        uint32_t count = 0;
        substanceHandleGetOutputCount(handle, &count);
        std::vector<uint32_t> uids;
        for (uint32_t i = 0; i < count; ++i)
        {
            SubstanceOutputDesc desc;
            if (substanceHandleGetOutputDesc(handle, i, &desc) != 0)
                abort();
            uids.push_back(desc.outputId);
        }
        if (substanceHandleSelectOutputs(handle, kSubstanceSelectReplace, uids.data(), count, 0) != 0)
            abort();
        substanceHandleStart(handle, 0);
        substanceHandleFlush(handle);
        substanceHandleRelease(handle);
    }
    if (substanceContextRelease(context) != 0)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool linkedPath = data[0] & 1;
    ++data;
    --size;
    if (linkedPath)
    {
        SubstanceLinkedData linked;
        const bool read = ReadSubstanceLinkedData(data, size, linked);
        if (read && WriteSubstanceLinkedData(linked) != std::vector<uint8_t>(data, data + size))
            abort();
        RunHandle(data, size);
        return 0;
    }
    SubstancePackage package;
    const bool read = ReadSubstancePackage(data, size, package);
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&context, 0x10001, 19);
    substanceLinkerHandleInit(&linker, context);
    const uint32_t pushed = substanceLinkerHandlePushAssemblyMemory(linker, data, size);
    if ((pushed == 0) != read || (pushed != 0 && pushed != kSubstanceErrorPackageRefused))
        abort();
    const uint8_t* block = nullptr;
    size_t blockSize = 0;
    if (read && substanceLinkerHandleLink(linker, &block, &blockSize) == 0)
    {
        SubstanceLinkedData linked;
        if (!ReadSubstanceLinkedData(block, blockSize, linked))
            abort();
        RunHandle(block, blockSize);
    }
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
    return 0;
}
#endif
