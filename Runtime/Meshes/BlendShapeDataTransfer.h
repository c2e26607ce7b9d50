/*
 * Moves BlendShapeData through a transfer object by way of wrapper structs that add the Transfer
 * method the plain structs lack. BlendShapeDataField is the entry: it passes vertices, shapes and
 * channels in turn to TransferBlendShapeArray, which converts them to and from a temporary
 * std::vector, and then handles the weights itself. The same code serves reading and writing, so
 * the order of the Transfer calls is the stored order and the strings are the field names.
 */
#pragma once
// The stored form of BlendShapeData ("vertices", "shapes", "channels",
// "fullWeights"), for the sources that instantiate it. Each array read
// replaces the one held; a by-name read of a record without the field
// keeps it.
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

struct StoredBlendShapeVertex
{
    // BlendShapeVertex gives index no default, so the braces zero it in case a read leaves the
    // field alone.
    BlendShapeVertex v = {};

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Vector3fField vertex{v.vertex}, normal{v.normal}, tangent{v.tangent};
        transfer.Transfer(vertex, "vertex");
        transfer.Transfer(normal, "normal");
        transfer.Transfer(tangent, "tangent");
        transfer.Transfer(v.index, "index");
    }
};

struct StoredMeshBlendShape
{
    MeshBlendShape s;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(s.firstVertex, "firstVertex");
        transfer.Transfer(s.vertexCount, "vertexCount");
        transfer.Transfer(s.hasNormals, "hasNormals");
        transfer.Transfer(s.hasTangents, "hasTangents");
        // Comes after the two flags, which need not end on an aligned position; it belongs to the
        // stored layout, so reading and writing must both make this call here.
        transfer.Align();
    }
};

struct StoredMeshBlendShapeChannel
{
    MeshBlendShapeChannel c;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(c.name, "name");
        transfer.Transfer(c.nameHash, "nameHash");
        transfer.Transfer(c.frameIndex, "frameIndex");
        transfer.Transfer(c.frameCount, "frameCount");
    }
};

// Visits one array field through a std::vector of its stored elements.
template<class Stored, class TransferFunction, class Array, class ToStored, class FromStored>
void TransferBlendShapeArray(TransferFunction& transfer, Array& array, const char* name, ToStored toStored, FromStored fromStored)
{
    // Stays empty when reading, so what it holds afterwards came from the transfer and not from
    // the array.
    std::vector<Stored> stored;
    if (!transfer.IsReading())
        for (const auto& element : array)
            stored.push_back(toStored(element));
    transfer.Transfer(stored, name);
    if (!transfer.IsReading())
        return;
    // The compile-time test is needed because other transfer types need not have
    // DidReadLastProperty. Without the early return, a field missing from the record would leave
    // stored empty and wipe the array.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (!transfer.DidReadLastProperty())
            return;
    // Cleared before the loop, so the elements read replace the old ones instead of following
    // them.
    array.clear();
    for (const Stored& element : stored)
        array.push_back(fromStored(element));
}

struct BlendShapeDataField
{
    // A reference, so a read writes straight into the caller's data, which must outlive this
    // wrapper.
    BlendShapeData& data;

    static const char* GetTypeString() { return "BlendShapeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlendShapeArray<StoredBlendShapeVertex>(
            transfer, data.vertices, "vertices", [](const BlendShapeVertex& v) { return StoredBlendShapeVertex{v}; },
            [](const StoredBlendShapeVertex& s) { return s.v; });
        TransferBlendShapeArray<StoredMeshBlendShape>(
            transfer, data.shapes, "shapes", [](const MeshBlendShape& s) { return StoredMeshBlendShape{s}; },
            [](const StoredMeshBlendShape& s) { return s.s; });
        TransferBlendShapeArray<StoredMeshBlendShapeChannel>(
            transfer, data.channels, "channels", [](const MeshBlendShapeChannel& c) { return StoredMeshBlendShapeChannel{c}; },
            [](const StoredMeshBlendShapeChannel& s) { return s.c; });
        // Filled from the held weights in both directions, unlike the arrays above; a read then
        // overwrites the copy, not the data itself.
        std::vector<float> weights(data.fullWeights.begin(), data.fullWeights.end());
        transfer.Transfer(weights, "fullWeights");
        if (transfer.IsReading())
        {
            // This return leaves the whole method, so a field added after this block would be
            // skipped whenever the weights are missing.
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
                if (!transfer.DidReadLastProperty())
                    return;
            data.fullWeights.assign(weights.begin(), weights.end());
        }
    }
};
