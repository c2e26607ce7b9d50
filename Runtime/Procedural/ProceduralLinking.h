#pragma once
// Linking of procedural materials on the Substance worker: the snapshots of
// one link pass are linked together into one block with one engine handle,
// every output re-arranged into the layout and format its texture needs.
// Threading: the worker thread only.
// Errors: every failure is logged and marks the snapshots it concerns
// broken (m_Flags 0x800); broken snapshots still go back to the main thread.
#include <cstdint>
#include <vector>

#include "External/Substance/SubstanceLinker.h"
#include "Runtime/Procedural/ProceduralTypes.h"

struct ProceduralMaterialData;

void PackSubstances(std::vector<ProceduralMaterialData*>& snapshots);
// Re-arranges every output (linked UIDs updated); the linker's code, 0 = success.
uint32_t ShuffleOutputs(SubstanceLinkerHandle* linker, std::vector<ProceduralOutput>& outputs, std::vector<SubstanceInput>& inputs);
// The arrangement and linker pixel format ShuffleOutputs asks for.
SubstanceLinkerArrangement SubstanceArrangementFor(const ProceduralOutput& output);
uint32_t SubstanceLinkerFormatFor(int textureFormat);
// Linker callback kind 4, on the snapshot being linked.
void OnLinkerUIDChanged(uint32_t kind, uint32_t oldUID, uint32_t newUID);
void SetLinkingSnapshot(ProceduralMaterialData* snapshot);
