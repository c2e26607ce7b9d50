#pragma once
// Test data for the wind: wind parameter sets with a distinct non-default
// value in every float, stored wind assets (name head then "m_Wind"), a
// stored wind that leaves one top-level field out of its layout, and stored
// WindZone components of any mode value. Written through the transfer
// fixtures in either byte order, with or without a type tree.
// Main thread; never linked into the engine.
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

// The float at byte offset `offset` of the stored parameters.
float& WindParameterFloat(SpeedTreeWindParameters& params, size_t offset);
// Float i of the 337 gets 1000 + i + 0.25 (none is a default); the switches
// given by the mask (bit n = switch n) are on.
SpeedTreeWindParameters MakeDistinctWindParameters(uint32_t switchMask = 0x0AAAAAAAu);

// A stored "SpeedTreeWind" that leaves out the top-level field `skip`
// (a name of the top level: "m_sParams", "BranchWindAnchor1", a switch, ...).
struct StoredWindWithout
{
    SpeedTreeWind wind;
    const char* skip = "";

    static const char* GetTypeString() { return "SpeedTreeWind"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SpeedTreeWindParameters& p = wind.GetParameters();
        auto field = [&](auto& value, const char* name) {
            if (std::strcmp(name, skip) != 0)
                transfer.Transfer(value, name);
        };
        field(p.m_sParams, "m_sParams");
        field(p.BranchWindAnchor0, "BranchWindAnchor0");
        field(p.BranchWindAnchor1, "BranchWindAnchor1");
        field(p.BranchWindAnchor2, "BranchWindAnchor2");
        field(p.m_fMaxBranchLevel1Length, "m_fMaxBranchLevel1Length");
        for (int n = 0; n < kWindOptionCount; ++n)
            field(p.m_abOptions[n], GetWindOptionName(n));
    }
};

// A stored SpeedTreeWindAsset: the name, then the wind (or one lacking a field).
template<class Wind>
struct StoredWindAsset
{
    TempString name;
    Wind wind;
    // A field after the wind, to show where the wind ends.
    int32_t trailer = 0x7E57AB1E;
    bool withTrailer = false;

    static const char* GetTypeString() { return "SpeedTreeWindAsset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name", kHideInEditorMask);
        transfer.Transfer(wind, "m_Wind");
        if (withTrailer)
            transfer.Transfer(trailer, "trailer");
    }
};

// A stored WindZone: the Behaviour head (m_GameObject, m_Enabled, alignment)
// and the six fields; mode may be any value.
struct StoredWindZone
{
    int32_t gameObject = 0;
    uint8_t enabled = 1;
    int32_t mode = 0;
    float radius = 20.0f, windMain = 1.0f, windTurbulence = 1.0f, windPulseMagnitude = 0.5f, windPulseFrequency = 0.01f;

    static const char* GetTypeString() { return "WindZone"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> owner(gameObject);
        transfer.Transfer(owner, "m_GameObject", TransferMetaFlags(0x10041));
        gameObject = owner.GetInstanceID();
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        transfer.Transfer(mode, "m_Mode");
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(windMain, "m_WindMain");
        transfer.Transfer(windTurbulence, "m_WindTurbulence");
        transfer.Transfer(windPulseMagnitude, "m_WindPulseMagnitude");
        transfer.Transfer(windPulseFrequency, "m_WindPulseFrequency");
    }
};
