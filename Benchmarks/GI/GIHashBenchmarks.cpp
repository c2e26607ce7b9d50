// HashMaterialContent of a material of 20 saved properties (8 textures,
// 8 floats, 4 colours) beside SpookyHash called directly with the same
// bytes in the same chained calls, laid out in plain arrays beforehand; the
// difference is the walk of the property maps, the name look-ups and the
// sort of the entry hashes; the name look-ups are also measured alone.
// GetEnvironmentHash of trilight ambient beside SpookyHash chained over the
// same three scaled colours and the colour-space flag.
// Figures only: nothing here asserts a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/GI/Enlighten/GIEnvironmentInput.h"
#include "Runtime/GI/Enlighten/GIInputHashes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Holds one material and a flattened copy of what its hash reads from the property sheet, so that
// the engine's hash and the plain SpookyHash reference work on equal input. The copy is taken
// once, in the constructor; changing the material's properties afterwards would leave the two out
// of step.
struct HashWorld
{
    Velka::Material* material = nullptr;
    // The same inputs as plain bytes: name, then value bytes, per entry.
    std::vector<std::string> names;
    // Runs parallel to names: values[i] belongs to names[i]. A texture or colour has four floats,
    // a float property one.
    std::vector<std::vector<float>> values;

    HashWorld()
    {
        // The property-name registry is set up before the first FastPropertyName is built below.
        Corvex::InitializePropertyNames();
        // The object model is started only if Material is not registered yet, so a start made
        // earlier in the same process is not repeated. RenderSettings is registered here as well,
        // for TrilightSettings.
        if (Object::ClassIDToRTTI(CLASS_ID(Material)) == nullptr)
            StartObjectModel({&RegisterClass_Shader, &Velka::RegisterClass_Material, &RegisterClass_GameManager,
                              &RegisterClass_LevelGameManager, &RegisterClass_RenderSettings});
        material = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
        VelkaPropertySheet& sheet = material->GetSavedProperties();
        for (int i = 0; i < 8; ++i)
        {
            const std::string name = "_BenchTex" + std::to_string(i);
            VelkaTexEnv env;
            // The values vary with the index, so entries differ in more than their names: texture
            // 3 gets scale (4, 2) and offset (0.5, 0.75).
            env.m_Scale = Vector2f(1.0f + float(i), 2.0f);
            env.m_Offset = Vector2f(0.5f, float(i) * 0.25f);
            sheet.m_TexEnvs[Corvex::FastPropertyName(name.c_str())] = env;
        }
        for (int i = 0; i < 8; ++i)
        {
            const std::string name = "_BenchFloat" + std::to_string(i);
            sheet.m_Floats[Corvex::FastPropertyName(name.c_str())] = 0.125f * float(i);
        }
        for (int i = 0; i < 4; ++i)
        {
            const std::string name = "_BenchColor" + std::to_string(i);
            sheet.m_Colors[Corvex::FastPropertyName(name.c_str())] = ColorRGBAf(0.1f * float(i), 0.2f, 0.3f, 1.0f);
        }
        material->SetShaderKeywords(VelkaStr("_EMISSION _NORMALMAP"));
        // The names and values are read back from the sheet, not recorded in the loops above, so
        // they follow the maps' own iteration order. Textures go first and take indices 0 to 7,
        // which BM_SpookyHashSameBytes relies on; floats take 8 to 15 and colours 16 to 19.
        for (const auto& [name, env] : sheet.m_TexEnvs)
        {
            names.push_back(name.GetName());
            values.push_back({env.m_Scale.x, env.m_Scale.y, env.m_Offset.x, env.m_Offset.y});
        }
        for (const auto& [name, value] : sheet.m_Floats)
        {
            names.push_back(name.GetName());
            values.push_back({value});
        }
        for (const auto& [name, colour] : sheet.m_Colors)
        {
            names.push_back(name.GetName());
            values.push_back({colour.r, colour.g, colour.b, colour.a});
        }
    }
};

HashWorld& World()
{
    // Built on first use and shared by the benchmarks here, so its set-up runs once and stays
    // outside the timed loops.
    static HashWorld* world = new HashWorld();
    return *world;
}

void BM_HashMaterialContent(benchmark::State& state)
{
    HashWorld& w = World();
    for (auto _ : state)
    {
        Hash128 hash = HashMaterialContent(w.material);
        benchmark::DoNotOptimize(hash);
    }
    // 20 is the 8 textures, 8 floats and 4 colours, so the item rate counts properties. It must
    // change together with the constructor's loops.
    state.SetItemsProcessed(int64_t(state.iterations()) * 20);
}
BENCHMARK(BM_HashMaterialContent);

void BM_SpookyHashSameBytes(benchmark::State& state)
{
    HashWorld& w = World();
    // The flags and keywords are fetched before the loop, so the reference pays only for hashing
    // them.
    const uint32_t flags = w.material->GetGlobalIlluminationFlags();
    const VelkaStr keywords = w.material->GetShaderKeywords();
    // Two 64-bit halves per property: 20 names give 40 words, 320 bytes, hashed in one call below.
    std::vector<uint64_t> entries(w.names.size() * 2);
    for (auto _ : state)
    {
        for (size_t i = 0; i < w.names.size(); ++i)
        {
            // Hash128 takes its seed from h1 and h2 and writes the result back to them. Each entry
            // starts from zero, and the hash of its name then seeds the hash of its value.
            uint64_t h1 = 0, h2 = 0;
            SpookyHash::Hash128(w.names[i].data(), w.names[i].size(), &h1, &h2);
            const std::vector<float>& v = w.values[i];
            // Textures hash their scale and offset as two chained calls.
            if (v.size() == 4 && i < 8)
            {
                SpookyHash::Hash128(v.data(), 8, &h1, &h2);
                SpookyHash::Hash128(v.data() + 2, 8, &h1, &h2);
            }
            else
                SpookyHash::Hash128(v.data(), v.size() * sizeof(float), &h1, &h2);
            entries[i * 2] = h1;
            entries[i * 2 + 1] = h2;
        }
        // A second chain starts here, over the entry hashes, then the flags, then the keywords.
        // The order is part of the result, because each call is seeded by the one before.
        uint64_t r1 = 0, r2 = 0;
        SpookyHash::Hash128(entries.data(), entries.size() * sizeof(uint64_t), &r1, &r2);
        SpookyHash::Hash128(&flags, sizeof(flags), &r1, &r2);
        SpookyHash::Hash128(keywords.data(), keywords.size(), &r1, &r2);
        benchmark::DoNotOptimize(r1);
        benchmark::DoNotOptimize(r2);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 20);
}
BENCHMARK(BM_SpookyHashSameBytes);

// The name look-ups alone: each takes the property-name registry's lock.
void BM_PropertyNameLookups(benchmark::State& state)
{
    HashWorld& w = World();
    const VelkaPropertySheet& sheet = w.material->GetSavedProperties();
    for (auto _ : state)
    {
        size_t length = 0;
        for (const auto& entry : sheet.m_TexEnvs)
            length += std::strlen(entry.first.GetName());
        for (const auto& entry : sheet.m_Floats)
            length += std::strlen(entry.first.GetName());
        for (const auto& entry : sheet.m_Colors)
            length += std::strlen(entry.first.GetName());
        // Summing the lengths and keeping the sum forces each text to be read, so the look-ups
        // cannot be optimised away.
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 20);
}
BENCHMARK(BM_PropertyNameLookups);

// The same 20 texts fetched together under one lock, as HashMaterialContent does.
void BM_PropertyNameBatchLookup(benchmark::State& state)
{
    HashWorld& w = World();
    const VelkaPropertySheet& sheet = w.material->GetSavedProperties();
    // The names are gathered and the result array is sized before the loop, so only the batch call
    // and the strlen pass are timed. That same strlen pass is in BM_PropertyNameLookups, which
    // keeps the two figures comparable.
    std::vector<Corvex::FastPropertyName> names;
    for (const auto& entry : sheet.m_TexEnvs)
        names.push_back(entry.first);
    for (const auto& entry : sheet.m_Floats)
        names.push_back(entry.first);
    for (const auto& entry : sheet.m_Colors)
        names.push_back(entry.first);
    std::vector<const char*> texts(names.size());
    for (auto _ : state)
    {
        Corvex::PropertyNamesToTexts(names.data(), names.size(), texts.data());
        size_t length = 0;
        for (const char* text : texts)
            length += std::strlen(text);
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 20);
}
BENCHMARK(BM_PropertyNameBatchLookup);

// Trilight ambient in the render settings' slot.
RenderSettings& TrilightSettings()
{
    static RenderSettings* settings = [] {
        // Called for its side effect: it makes sure the object model is running before a
        // RenderSettings is produced.
        World();
        auto* made = static_cast<RenderSettings*>(Object::Produce(CLASS_ID(RenderSettings), 0, kMemBaseObject, kObjectCreationLocked));
        made->Reset();
        made->SetAmbientMode(1);
        made->SetAmbientIntensity(1.5f);
        made->SetAmbientSkyColor(ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f));
        made->SetAmbientEquatorColor(ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f));
        made->SetAmbientGroundColor(ColorRGBAf(0.05f, 0.0f, 0.0f, 1.0f));
        // GetEnvironmentHash takes no argument, so the settings reach it through this manager
        // slot. The static initialiser runs once, so later calls return the same object without
        // resetting it.
        SetManagerPtrInContext(ManagerContext::kRenderSettings, made);
        return made;
    }();
    return *settings;
}

void BM_GetEnvironmentHash(benchmark::State& state)
{
    // Called only to fill the slot before the loop starts; the returned reference is not needed.
    TrilightSettings();
    for (auto _ : state)
    {
        Hash128 hash = GetEnvironmentHash();
        benchmark::DoNotOptimize(hash);
    }
}
BENCHMARK(BM_GetEnvironmentHash);

void BM_SpookyHashEnvironmentBytes(benchmark::State& state)
{
    const RenderSettings& s = TrilightSettings();
    const float k = s.GetAmbientIntensity();
    const ColorRGBAf colours[3] = {s.GetAmbientSkyColor(), s.GetAmbientEquatorColor(), s.GetAmbientGroundColor()};
    float scaled[3][4];
    // All four channels are scaled, alpha included: the sky colour (0.2, 0.3, 0.4, 1) times 1.5
    // becomes about (0.3, 0.45, 0.6, 1.5). This is done before the loop, so the multiplication is
    // not part of the reference time.
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 4; ++c)
            scaled[i][c] = colours[i][c] * k;
    const int32_t linear = 0;
    for (auto _ : state)
    {
        uint64_t h1 = 0, h2 = 0;
        // Three chained calls of 16 bytes, in the order sky, equator, ground, followed by the
        // 4-byte flag.
        for (int i = 0; i < 3; ++i)
            SpookyHash::Hash128(scaled[i], sizeof(scaled[i]), &h1, &h2);
        SpookyHash::Hash128(&linear, sizeof(linear), &h1, &h2);
        benchmark::DoNotOptimize(h1);
        benchmark::DoNotOptimize(h2);
    }
}
BENCHMARK(BM_SpookyHashEnvironmentBytes);
} // namespace
