/*
 * Lets a transfer class walk float4 and xform field by field: each Transfer passes its fields by
 * reference under fixed names, so one body serves whatever transfer class is passed in.
 */
#pragma once
// The stored forms of float4 ("float4": x, y, z, w) and xform ("xform": t, q,
// s) inside animation blobs. Plain values; any thread.
#include "Runtime/Animator/Runtime/XForm.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

template<>
struct SerializeTraits<math::float4>
{
    static const char* GetTypeString(const void* = nullptr) { return "float4"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(math::float4& data, TransferFunction& transfer)
    {
        // The names and their order make up the stored layout; renaming or reordering a component
        // changes what the transfer sees.
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
struct SerializeTraits<math::xform>
{
    static const char* GetTypeString(const void* = nullptr) { return "xform"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(math::xform& data, TransferFunction& transfer)
    {
        // Three named children in the order t, q, s, not one flat run of floats.
        transfer.Transfer(data.t, "t");
        transfer.Transfer(data.q, "q");
        transfer.Transfer(data.s, "s");
    }
};
