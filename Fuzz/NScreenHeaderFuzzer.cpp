// Feeds fuzzed header blocks of the second-screen bridge to
// NScreenBridge::Update over an in-memory block of exactly the shared size,
// with a screen of a fuzzed size and a capture that fills what it is asked
// for, as a device would: the host's sizes, counts, key codes and buttons
// must never make the bridge write outside the block.
// Built with VELKA_NSCREEN_HEADER_SEEDS it is instead the seed writer:
//   VelkaNScreenHeaderSeeds <dir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Platform/Windows/PlayerShell/NScreenBridge.h"

#ifdef VELKA_NSCREEN_HEADER_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    // Screen size (two int32), then the header.
    auto seed = [](int screenWidth, int screenHeight, int width, int height, int count, int button) {
        std::vector<uint8_t> bytes(8 + sizeof(NScreenSharedBlock), 0);
        NScreenSharedBlock block{};
        block.width = width;
        block.height = height;
        block.mouseButton = button;
        block.mouseButtonEvent = 0;
        block.keyEventCount = count;
        for (int i = 0; i < 32; ++i)
        {
            block.keyCodes[i] = 97 + i;
            block.keyEventTypes[i] = 4 + i % 3;
        }
        std::memcpy(bytes.data(), &screenWidth, 4);
        std::memcpy(bytes.data() + 4, &screenHeight, 4);
        std::memcpy(bytes.data() + 8, &block, sizeof(block));
        return bytes;
    };
    bool ok = true;
    ok &= WriteSeedFile(argv[1], "frame.bin", seed(64, 32, 64, 32, 3, 0));
    ok &= WriteSeedFile(argv[1], "switch.bin", seed(64, 32, 320, 200, 32, 1));
    ok &= WriteSeedFile(argv[1], "largest.bin", seed(1280, 720, 1280, 720, 0, 2));
    ok &= WriteSeedFile(argv[1], "too-large.bin", seed(1920, 1080, 1920, 1080, 40, 300));
    return ok ? 0 : 1;
}
#else
namespace
{
class FuzzNScreenTarget final : public NScreenTarget
{
public:
    int ScreenWidth() override { return width; }
    int ScreenHeight() override { return height; }
    void SwitchWindowed(int, int) override {}
    bool DeviceValid() override { return true; }
    bool Capture(int w, int h, uint8_t* rgba) override
    {
        if (w < 0 || h < 0)
            abort();
        std::memset(rgba, 0x5A, size_t(w) * size_t(h) * 4);
        return true;
    }
    void SetKeyState(int code, bool) override
    {
        if (code < 0 || code >= 570)
            abort();
    }
    void SetMouse(float, float, float, float) override {}
    void ResetInput() override {}
    void RefreshModifiers() override {}
    int width = 0;
    int height = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    static NScreenBridge* bridge = new NScreenBridge(kMemBaseObject, kObjectCreationLocked);
    static FuzzNScreenTarget target;
    static NScreenSharedMem* memory = nullptr;
    // Exactly the shared size, so the sanitizer sees any write past it.
    static std::vector<uint8_t>* block = new std::vector<uint8_t>(kNScreenPictureCapacity + kNScreenHeaderSize);
    if (memory == nullptr)
    {
        memory = new NScreenSharedMem(kNScreenPictureCapacity, false, "fuzz");
        memory->UseBlockForTests(block->data());
        bridge->UseSharedMemForTests(1, memory);
        bridge->SetTarget(&target);
    }
    std::memcpy(&target.width, data, 4);
    std::memcpy(&target.height, data + 4, 4);
    std::memset(block->data(), 0, kNScreenHeaderSize);
    std::memcpy(block->data(), data + 8, std::min(size - 8, size_t(kNScreenHeaderSize)));
    // The lock word is the host's, and a held one only costs the frame's
    // wait; the fuzzed fields are the ones read under it.
    reinterpret_cast<NScreenSharedBlock*>(block->data())->mutex = 0;
    bridge->Update();
    return 0;
}
#endif
