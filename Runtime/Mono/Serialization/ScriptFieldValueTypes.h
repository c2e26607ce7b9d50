#pragma once
// The stored forms of the engine value types that script fields hold. Each
// struct has exactly the bytes of its managed counterpart, so a field or an
// array element is transferred in place; each gives its stored type name,
// version and node flags, and its children in stored order. The fixture
// writer uses the same forms for the test data it builds.
// Plain values: any thread.
#include <cstdint>

#include "Runtime/Serialize/Transfer/SerializeTraits.h"

namespace scriptvalues
{
// Node flag of the small float vectors and colours: shown inline by editors.
inline constexpr uint32_t kFlowMappingFlag = 0x200000;

struct Vector2
{
    float x = 0, y = 0;
    static constexpr const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowMappingFlag);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

struct Vector3
{
    float x = 0, y = 0, z = 0;
    static constexpr const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowMappingFlag);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

template<const char* kTypeName, uint32_t kFlags>
struct Float4
{
    float x = 0, y = 0, z = 0, w = 0;
    static constexpr const char* GetTypeString() { return kTypeName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (kFlags != 0)
            transfer.AddMetaFlag(kFlags);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};
inline constexpr char kVector4Name[] = "Vector4f";
inline constexpr char kQuaternionName[] = "Quaternionf";
using Vector4 = Float4<kVector4Name, kFlowMappingFlag>;
using Quaternion = Float4<kQuaternionName, kFlowMappingFlag>;

struct Rect
{
    float x = 0, y = 0, width = 0, height = 0;
    static constexpr const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

// Column by column in memory (eRC at R + 4C); stored row by row.
struct Matrix4x4
{
    float m[16] = {};
    static constexpr const char* GetTypeString() { return "Matrix4x4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(m[row + 4 * column], kNames[row * 4 + column]);
    }
};

struct Bounds
{
    Vector3 center, extent;
    static constexpr const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(center, "m_Center");
        transfer.Transfer(extent, "m_Extent");
    }
};

struct Color
{
    float r = 0, g = 0, b = 0, a = 0;
    static constexpr const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kFlowMappingFlag);
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
};

// Bytes r, g, b, a stored as one word with r in its low byte, so a reader of
// either byte order gives back the same four bytes.
struct Color32
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
    static constexpr const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        UInt32 rgba = UInt32(r) | (UInt32(g) << 8) | (UInt32(b) << 16) | (UInt32(a) << 24);
        transfer.Transfer(rgba, "rgba", TransferMetaFlags(1));
        r = uint8_t(rgba);
        g = uint8_t(rgba >> 8);
        b = uint8_t(rgba >> 16);
        a = uint8_t(rgba >> 24);
    }
};

struct LayerMask
{
    UInt32 bits = 0;
    static constexpr const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", TransferMetaFlags(0x400001));
    }
};

static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16 && sizeof(Rect) == 16 && sizeof(Matrix4x4) == 64 &&
                  sizeof(Bounds) == 24 && sizeof(Color) == 16 && sizeof(Color32) == 4 && sizeof(LayerMask) == 4,
              "the stored forms have the managed structs' bytes");
} // namespace scriptvalues

// Elements are read by their children's names whatever element type name
// was stored.
#define VELKA_SCRIPT_VALUE_TRAITS(T)                                                           \
    template<>                                                                                 \
    struct SerializeTraits<T>                                                                  \
    {                                                                                          \
        static const char* GetTypeString(const void* = nullptr) { return T::GetTypeString(); } \
        static constexpr bool IsBasicType() { return false; }                                  \
        static constexpr bool IsContainer() { return false; }                                  \
        static constexpr bool NoTypeCheck() { return true; }                                   \
        template<class TransferFunction>                                                       \
        static void Transfer(T& data, TransferFunction& transfer)                              \
        {                                                                                      \
            data.Transfer(transfer);                                                           \
        }                                                                                      \
    };
VELKA_SCRIPT_VALUE_TRAITS(scriptvalues::Vector2)
VELKA_SCRIPT_VALUE_TRAITS(scriptvalues::Vector3)
VELKA_SCRIPT_VALUE_TRAITS(scriptvalues::Vector4)
VELKA_SCRIPT_VALUE_TRAITS(scriptvalues::Quaternion)
VELKA_SCRIPT_VALUE_TRAITS(scriptvalues::Rect)
VELKA_SCRIPT_VALUE_TRAITS(scriptvalues::Matrix4x4)
VELKA_SCRIPT_VALUE_TRAITS(scriptvalues::Bounds)
VELKA_SCRIPT_VALUE_TRAITS(scriptvalues::Color)
VELKA_SCRIPT_VALUE_TRAITS(scriptvalues::Color32)
VELKA_SCRIPT_VALUE_TRAITS(scriptvalues::LayerMask)
#undef VELKA_SCRIPT_VALUE_TRAITS
