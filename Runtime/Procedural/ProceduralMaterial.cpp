/*
 * Turns a procedural material's stored fields into the m_Data state that the Substance system
 * generates and links from, and takes the results back. AwakeFromLoad runs SetupTextures, which
 * builds the outputs from m_Textures, then resolves alpha sources and queues the first generation.
 * The setters pass through ChangeInput, which stores a clamped value and flags the input but
 * rebuilds nothing; RebuildTextures queues that work and counts it in m_PendingCount. A clone made
 * by CloneForInstance shares its source's textures until its first rebuild, when CreateOwnTextures
 * copies them and queues a link instead. ApplySnapshot replaces m_Data with a snapshot while
 * keeping the current input values.
 */
#include "Runtime/Procedural/ProceduralMaterial.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "Runtime/Procedural/ProceduralGeneration.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Textures/Texture2D.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(ProceduralMaterial, nullptr, &ProceduralMaterial::PostInitializeClass,
                                        &ProceduralMaterial::CleanupClass)

// The Substance system exists only in players that register procedural
// materials; its worker starts here.
void ProceduralMaterial::PostInitializeClass() { CreateSubstanceSystem(ProceduralJobSteps()); }
void ProceduralMaterial::CleanupClass() { DestroySubstanceSystem(); }
IMPLEMENT_OBJECT_SERIALIZE(ProceduralMaterial)

namespace
{
bool IsIntegerInput(int internalType)
{
    const auto type = uint32_t(internalType);
    return type == kSubstanceInputInteger || (type >= kSubstanceInputInteger2 && type <= kSubstanceInputInteger4);
}

// (int)v, truncated toward zero; stored values out of int range (or NaN)
// saturate instead of overflowing the conversion.
int TruncatedInt(float v)
{
    // NaN must be caught first: both range tests below are false for it, so it would reach the
    // cast, which is undefined for NaN.
    if (std::isnan(v))
        return 0;
    // INT_MAX has no exact float, so the test uses 2^31; the largest float below that, 2147483520,
    // still converts.
    if (v >= 2147483648.0f)
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return int(v);
}

// (int)(v + 0.5), truncated toward zero.
float RoundedInteger(float v) { return float(TruncatedInt(v + 0.5f)); }
} // namespace

// Changes value in place to one the input accepts. An enum input must hold a listed value, an
// unclamped input is at most rounded, and a clamped one is also held within its bounds.
void ClampSubstanceValue(const SubstanceInput& input, SubstanceValue& value)
{
    // An enum input without any items falls through to the numeric handling below.
    if (input.type == 7 && !input.enumValues.empty())
    {
        // The match is on the item's value, not its index, and leaves the scalar as given: 3.7
        // matches an item of value 3 and stays 3.7. GetEnum truncates the same way, so it finds
        // the same item.
        const int wanted = TruncatedInt(value.scalar[0]);
        for (const SubstanceEnumItem& item : input.enumValues)
            if (item.value == wanted)
                return;
        // A value that no item has becomes that of the first item.
        value.scalar[0] = float(input.enumValues.front().value);
        return;
    }
    const int count = SubstanceInputComponentCount(input.internalType);
    const bool integer = IsIntegerInput(input.internalType);
    // Without the clamped flag the bounds are ignored: integers are still rounded, and floats pass
    // through as they are.
    if ((input.flags & kSubstanceInputClamped) == 0)
    {
        if (integer)
            for (int i = 0; i < count; ++i)
                value.scalar[i] = RoundedInteger(value.scalar[i]);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        if (integer)
        {
            // Rounds before clamping: with bounds 0 and 10, 10.6 becomes 11 and is then held at
            // 10.
            const int v = TruncatedInt(value.scalar[i] + 0.5f);
            // The bounds of an integer input are truncated too, so 0.5 to 3.9 means 0 to 3. The
            // std::max matters because std::clamp is undefined when the upper bound is below the
            // lower; with a minimum of 5 and a maximum of 2 the result is 5.
            const int low = TruncatedInt(input.minimum);
            value.scalar[i] = float(std::clamp(v, low, std::max(low, TruncatedInt(input.maximum))));
        }
        else
            value.scalar[i] = std::clamp(value.scalar[i], input.minimum, std::max(input.minimum, input.maximum));
    }
}

ProceduralMaterial::ProceduralMaterial(MemLabelId label, ObjectCreationMode mode) : Velka::Material(label, mode) {}

ProceduralMaterial::~ProceduralMaterial() = default;

void ProceduralMaterial::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    // Lets go of the package data; SetupTextures fetches it again from the archive.
    m_Data.packageData.Reset(nullptr);
    for (SubstanceInput& input : m_Data.m_Inputs)
        input.flags |= kSubstanceInputDirty;
}

void ProceduralMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Data.materialID = GetInstanceID();
    SetupTextures(false);
    // Has to follow SetupTextures, because it searches the finished output list for each alpha
    // source.
    ResolveAlphaSources();
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
        return;
    // The worker reads and writes the output cache but never makes the
    // bundle cache: a playing material that keeps its outputs makes it here.
    if ((m_Data.m_LoadingBehavior == kProceduralLoadCache || m_Data.m_LoadingBehavior == kProceduralLoadCacheNothing) &&
        GetCachingManagerPtr() == nullptr && IsWorldPlaying())
        GetCachingManager();
    // These two behaviours ask for no generation on load; their first one comes from an explicit
    // rebuild.
    if (m_Data.m_LoadingBehavior != kProceduralLoadNothing && m_Data.m_LoadingBehavior != kProceduralLoadCacheNothing)
    {
        // Assigned, not incremented as in RebuildTextures: waking starts the count afresh with
        // this one request.
        m_PendingCount = 1;
        system->QueueGeneration(*this, false);
    }
    system->AddAnimatedMaterial(*this);
}

void ProceduralMaterial::RebuildTextures()
{
    SubstanceSystem* system = GetSubstanceSystem();
    // Baked textures stay while playing: the request has nothing to do.
    if (system == nullptr || (IsWorldPlaying() && m_Data.m_LoadingBehavior == kProceduralLoadBaked))
        return;
    // Counted before the branch, because CreateOwnTextures queues its work without touching the
    // count. ReloadAll does the same.
    ++m_PendingCount;
    // The textures of such a clone are still its source's own objects, so generating into them
    // would change the source. The link queued by CreateOwnTextures takes the place of the
    // generation request.
    if ((m_Data.m_Flags & kProceduralSharesSourceTextures) != 0)
    {
        CreateOwnTextures();
        return;
    }
    system->QueueGeneration(*this, false);
}

// Goes over the loaded procedural materials, optionally frees their uploaded textures and
// optionally generates them again. It blocks both before and after the work, so on return the
// queued requests have been waited for.
void ProceduralMaterial::ReloadAll(bool unload, bool regenerate)
{
    ObjectArray<Object*> materials;
    Object::FindObjectsOfType(CLASS_ID(ProceduralMaterial), materials, true);
    SubstanceSystem* system = GetSubstanceSystem();
    if (materials.empty() || system == nullptr)
        return;
    // Pending work has to end first, since the loop frees textures and changes flags that a
    // running request may concern.
    system->WaitForAll();
    for (Object* object : materials)
    {
        auto& material = *static_cast<ProceduralMaterial*>(object);
        bool regenerateThis = regenerate;
        if (unload)
        {
            for (const PPtr<ProceduralTexture>& pointer : material.m_Textures)
            {
                ProceduralTexture* texture = pointer;
                if (texture == nullptr)
                    continue;
                const int state = texture->GetOutput().uploadState;
                // Only textures in these two upload states are freed. A texture in another state
                // is left alone and turns off regeneration for the whole material, even when the
                // caller asked for it.
                if (state == kProceduralUploadBaked || state == kProceduralUploadGenerated)
                {
                    texture->ForgetLastUpload();
                    texture->UnloadFromGfxDevice(false);
                }
                else
                    regenerateThis = false;
            }
        }
        if (!regenerateThis)
            continue;
        // A baked material has nothing to generate, so its textures are uploaded again instead and
        // no request is queued or counted.
        if (material.m_Data.m_LoadingBehavior == kProceduralLoadBaked)
        {
            for (const PPtr<ProceduralTexture>& pointer : material.m_Textures)
                if (ProceduralTexture* texture = pointer)
                    texture->UploadToGfxDevice(); // the baked bytes, read again from disk once freed
            continue;
        }
        for (SubstanceInput& input : material.m_Data.m_Inputs)
            input.flags |= kSubstanceInputDirty;
        ++material.m_PendingCount;
        if ((material.m_Data.m_Flags & kProceduralSharesSourceTextures) != 0)
            material.CreateOwnTextures();
        else
            system->QueueGeneration(material, false);
    }
    system->WaitForAll();
}

// Blocks until this material's work is finished. The wait also happens when RebuildTextures queued
// nothing, which then covers earlier requests.
void ProceduralMaterial::RebuildTexturesImmediately()
{
    RebuildTextures();
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForMaterial(*this);
}

// Gives a clone its own textures. The order matters: the copies replace m_Textures, SetupTextures
// then rebuilds the outputs from those copies, and only after that is the link queued.
void ProceduralMaterial::CreateOwnTextures()
{
    m_Data.m_Flags &= ~uint32_t(kProceduralSharesSourceTextures);
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr || (IsWorldPlaying() && m_Data.m_LoadingBehavior == kProceduralLoadBaked))
        return;
    // An empty reference or a failed copy becomes ID 0, which SetupTextures then reports by
    // marking the material broken.
    for (PPtr<ProceduralTexture>& texture : m_Textures)
    {
        ProceduralTexture* source = texture;
        ProceduralTexture* copy = source != nullptr ? source->CloneForMaterial(this) : nullptr;
        texture = PPtr<ProceduralTexture>(copy != nullptr ? copy->GetInstanceID() : 0);
    }
    for (SubstanceInput& input : m_Data.m_Inputs)
        input.flags |= kSubstanceInputDirty;
    SetupTextures(false);
    // These behaviours would not ask for generation by themselves, so the flag records that it was
    // requested. It is set before QueueLink so that m_Data already holds it when the link is
    // queued.
    if (m_Data.m_LoadingBehavior == kProceduralLoadNothing || m_Data.m_LoadingBehavior == kProceduralLoadCacheNothing)
        m_Data.m_Flags |= kProceduralGenerateAfterLink;
    system->QueueLink(*this);
}

// Feeds the time to the material and requests a rebuild, at most once per update interval. A rate
// of zero or less turns animation off.
void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate <= 0)
        return;
    // The rate is in milliseconds and time in seconds: at a rate of 40 with a last update at 10.0,
    // the next one comes after 10.04. A time that went backwards updates at once, as otherwise the
    // animation would stand still until the clock caught up. NaN fails both tests and returns, so
    // it is not stored as the last time.
    if (!(time < m_LastAnimationTime || time > m_LastAnimationTime + float(m_AnimationUpdateRate) / 1000.0f))
        return;
    m_LastAnimationTime = time;
    SubstanceSystem* system = GetSubstanceSystem();
    // A material without this input is still rebuilt below; it just receives no time.
    if (SubstanceInput* input = FindInput("$time"); input != nullptr && system != nullptr)
    {
        SubstanceValue value = input->value;
        value.scalar[0] = time;
        value.scalar[1] = value.scalar[2] = value.scalar[3] = 0.0f;
        system->SetInputValue(*this, *input, value);
    }
    RebuildTextures();
}

// Returns the first input of that name, or null. The pointer leads into m_Inputs, so it must not
// be kept across a call that replaces the list, such as ApplySnapshot or SetStoredData.
SubstanceInput* ProceduralMaterial::FindInput(const char* name)
{
    for (SubstanceInput& input : m_Data.m_Inputs)
        if (input.name == name)
            return &input;
    return nullptr;
}

const SubstanceInput* ProceduralMaterial::FindInput(const char* name) const
{
    // The non-const search changes nothing itself; the cast only lets both versions share one
    // loop.
    return const_cast<ProceduralMaterial*>(this)->FindInput(name);
}

bool ProceduralMaterial::GetBoolean(const char* name) const
{
    const SubstanceInput* input = FindInput(name);
    // The threshold lies midway between the 0 and 1 that SetBoolean stores; an unknown name reads
    // as false.
    return input != nullptr && input->value.scalar[0] > 0.5f;
}

float ProceduralMaterial::GetFloat(const char* name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr ? input->value.scalar[0] : 0.0f;
}

// Fills all four elements whatever the input's component count; an unknown name gives zeros.
void ProceduralMaterial::GetVector(const char* name, float out[4]) const
{
    const SubstanceInput* input = FindInput(name);
    for (int i = 0; i < 4; ++i)
        out[i] = input != nullptr ? input->value.scalar[i] : 0.0f;
}

// Returns the position in enumValues, not the stored value: with items 10, 20 and 40, a stored 20
// gives 1. An unknown name or an unlisted value gives -1.
int ProceduralMaterial::GetEnum(const char* name) const
{
    const SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return -1;
    const int wanted = TruncatedInt(input->value.scalar[0]);
    for (size_t i = 0; i < input->enumValues.size(); ++i)
        if (input->enumValues[i].value == wanted)
            return int(i);
    return -1;
}

Texture2D* ProceduralMaterial::GetTexture2D(const char* name) const
{
    const SubstanceInput* input = FindInput(name);
    // The type is checked so that a numeric input gives null instead of whatever its texture field
    // holds.
    return input != nullptr && input->internalType == kSubstanceInputImage ? static_cast<Texture2D*>(input->value.texture) : nullptr;
}

bool ProceduralMaterial::IsInputCached(const char* name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr && (input->flags & kSubstanceInputCached) != 0;
}

void ProceduralMaterial::SetInputCached(const char* name, bool cached)
{
    if (SubstanceInput* input = FindInput(name))
        input->flags = cached ? input->flags | kSubstanceInputCached : input->flags & ~uint32_t(kSubstanceInputCached);
}

namespace
{
// Common path of the setters; an unknown name is ignored. While the Substance system exists the
// change goes through it, otherwise it is applied directly, unless the material is broken.
void ChangeInput(ProceduralMaterial& material, const char* name, const SubstanceValue& value)
{
    SubstanceInput* input = material.FindInput(name);
    SubstanceSystem* system = GetSubstanceSystem();
    if (input == nullptr)
        return;
    if (system != nullptr)
        system->SetInputValue(material, *input, value);
    else if (!material.IsBroken())
        material.SetInputValue(*input, value);
}
} // namespace

void ProceduralMaterial::SetBoolean(const char* name, bool value)
{
    SubstanceValue v;
    v.scalar[0] = value ? 1.0f : 0.0f;
    ChangeInput(*this, name, v);
}

void ProceduralMaterial::SetFloat(const char* name, float value)
{
    SubstanceValue v;
    v.scalar[0] = value;
    ChangeInput(*this, name, v);
}

void ProceduralMaterial::SetVector(const char* name, const float value[4])
{
    SubstanceValue v;
    // The parameter is really a pointer, so the size has to come from v.scalar; the caller must
    // supply that many floats.
    std::memcpy(v.scalar, value, sizeof(v.scalar));
    ChangeInput(*this, name, v);
}

// Takes a position in enumValues, the counterpart of GetEnum: with items 10, 20 and 40, index 2
// stores 40. An index out of range changes nothing; the negative test comes before the cast to
// size_t, which would turn -1 into a huge number.
void ProceduralMaterial::SetEnum(const char* name, int index)
{
    const SubstanceInput* input = FindInput(name);
    if (input == nullptr || index < 0 || size_t(index) >= input->enumValues.size())
        return;
    SubstanceValue v;
    v.scalar[0] = float(input->enumValues[size_t(index)].value);
    ChangeInput(*this, name, v);
}

void ProceduralMaterial::SetTexture2D(const char* name, Texture2D* texture)
{
    // Counts the image inputs passed on the way, which gives the slot in textureInputs. For inputs
    // float, image, image, the last one has slot 1. SetupTextures fills that list in input order
    // too.
    size_t k = 0;
    for (SubstanceInput& input : m_Data.m_Inputs)
    {
        if (input.name != name)
        {
            k += input.type == 8 ? 1 : 0;
            continue;
        }
        if (input.type != 8)
            return;
        // A null texture becomes ID 0, which clears the input.
        const int id = texture != nullptr ? texture->GetInstanceID() : 0;
        if (k < m_Data.textureInputs.size())
            m_Data.textureInputs[k].texture = id;
        SubstanceValue v;
        v.texture = PPtr<Texture2D>(id);
        ChangeInput(*this, name, v);
        return;
    }
}

void ProceduralMaterial::ClearCache()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->ClearCache(*this);
}

// Stores a value in an input of this material and flags it as modified, without requesting a
// rebuild.
void ProceduralMaterial::SetInputValue(SubstanceInput& input, const SubstanceValue& given)
{
    SubstanceValue value = given;
    // Clamping comes before the comparison below, so a value that clamps to the current one counts
    // as no change. With a maximum of 1 already stored, setting 5 does nothing.
    ClampSubstanceValue(input, value);
    // Texture inputs skip the comparison, so setting the same texture again still marks the input
    // modified.
    if (input.type == 8)
    {
        input.value.texture = value.texture;
        input.flags |= kSubstanceInputModified;
        return;
    }
    const int count = SubstanceInputComponentCount(input.internalType);
    // Only the components the type uses are compared, and by their bytes: 0.0 and -0.0 count as
    // different.
    if (count == 0 || std::memcmp(input.value.scalar, value.scalar, sizeof(float) * size_t(count)) == 0)
        return;
    std::memcpy(input.value.scalar, value.scalar, sizeof(float) * size_t(count));
    input.flags |= kSubstanceInputModified;
    // Only these behaviours keep outputs in the cache, and those no longer fit the new value.
    if (m_Data.m_LoadingBehavior == kProceduralLoadCache || m_Data.m_LoadingBehavior == kProceduralLoadCacheNothing)
        m_Data.m_Flags |= kProceduralCacheStale;
}

// Refreshes the package data, texture inputs and outputs in m_Data from the stored references. On
// failure it sets the broken flag and returns false, leaving the later steps undone; success does
// not clear a broken flag set earlier. The parameter is unused.
bool ProceduralMaterial::SetupTextures(bool)
{
    if (m_Textures.empty())
    {
        m_Data.m_Flags |= kProceduralBroken;
        return false;
    }
    if (SubstanceArchive* archive = m_SubstancePackage)
        m_Data.packageData.Reset(archive->GetPackageData());
    else
    {
        m_Data.packageData.Reset(nullptr);
        // Baked textures can do without the package, while the other behaviours need it to
        // generate.
        if (m_Data.m_LoadingBehavior != kProceduralLoadBaked)
        {
            m_Data.m_Flags |= kProceduralBroken;
            return false;
        }
    }
    size_t slot = 0;
    for (SubstanceInput& input : m_Data.m_Inputs)
    {
        if (input.internalType != kSubstanceInputImage)
            continue;
        // A reference that no longer resolves is emptied, so that the ID recorded below is that of
        // an empty reference and not of a lost texture.
        Texture2D* texture = input.value.texture;
        if (texture == nullptr)
            input.value.texture = PPtr<Texture2D>();
        // Existing slots are reused and the list only grows, so a repeated call does not add
        // duplicates.
        if (slot == m_Data.textureInputs.size())
            m_Data.textureInputs.emplace_back();
        m_Data.textureInputs[slot++].texture = input.value.texture.GetInstanceID();
    }
    // Output i belongs to texture i, so the two lists must keep the same length and order.
    m_Data.outputs.resize(m_Textures.size());
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = m_Textures[i];
        if (texture == nullptr)
        {
            m_Textures[i] = PPtr<ProceduralTexture>();
            m_Data.m_Flags |= kProceduralBroken;
            return false;
        }
        // A texture that wakes its material computes its format only after.
        texture->ComputeFormat();
        ProceduralOutput output = texture->GetOutput();
        output.usageMode = int(texture->GetUsageMode());
        // A width of zero in the last upload means that the texture has received no data yet.
        output.hasData = texture->GetLastUpload().width != 0;
        m_Data.outputs[i] = output;
        // A texture that already has a material keeps it, so a clone sharing textures does not
        // take them from its source.
        if (texture->GetSubstanceMaterial() == nullptr)
            texture->SetSubstanceMaterial(this);
    }
    return true;
}

void ProceduralMaterial::ResolveAlphaSources()
{
    for (ProceduralOutput& output : m_Data.outputs)
    {
        // Skips outputs without an alpha source and those whose upper 32 bits are already filled
        // in, so calling this again is harmless to them.
        if (output.alphaSource == 0 || (output.alphaSourceUID >> 32) != 0)
            continue;
        // Takes the upper half of the UID from the first output of the wanted type and keeps the
        // lower half. With a source UID of 0x0000000500000002 and an alpha UID of 0x3, the result
        // is 0x0000000500000003. Without a match the UID stays as it was.
        for (const ProceduralOutput& source : m_Data.outputs)
            if (source.type == output.alphaSource)
            {
                output.alphaSourceUID = (source.substanceTextureUID & 0xFFFFFFFF00000000ull) | (output.alphaSourceUID & 0xFFFFFFFFull);
                break;
            }
    }
}

// Returns the first texture of that name and skips empty references. The name goes to strcmp, so
// it must not be null.
ProceduralTexture* ProceduralMaterial::GetGeneratedTexture(const char* name) const
{
    for (const PPtr<ProceduralTexture>& reference : m_Textures)
        if (ProceduralTexture* texture = reference; texture != nullptr && std::strcmp(texture->GetName(), name) == 0)
            return texture;
    return nullptr;
}

// The new material wakes without textures, so SetupTextures marks it broken. A caller must supply
// textures and replace the flags, as CloneForInstance does.
ProceduralMaterial* CreateProceduralMaterial()
{
    auto* material =
        static_cast<ProceduralMaterial*>(Object::Produce(CLASS_ID(ProceduralMaterial), 0, kMemBaseObject, kObjectCreationLocked));
    material->Reset();
    material->AwakeFromLoad(AwakeFromLoadMode(4));
    return material;
}

ProceduralMaterial* ProceduralMaterial::CloneForInstance() const
{
    ProceduralMaterial* clone = CreateProceduralMaterial();
    clone->m_SubstancePackage = m_SubstancePackage;
    clone->m_Data.m_PrototypeName = m_Data.m_PrototypeName;
    clone->m_Width = m_Width;
    clone->m_Height = m_Height;
    clone->m_GenerateMipmaps = m_GenerateMipmaps;
    // Only the references are copied; the clone gets textures of its own at its first rebuild.
    clone->m_Textures = m_Textures;
    clone->m_AnimationUpdateRate = m_AnimationUpdateRate;
    clone->m_Data.m_Inputs = m_Data.m_Inputs;
    // Assigning the whole field also drops the broken bit that waking without textures had set,
    // though a broken source passes its own bit on.
    clone->m_Data.m_Flags =
        (m_Data.m_Flags & ~uint32_t(kProceduralBakedOutputSizeAndSeed)) | kProceduralRendererClone | kProceduralSharesSourceTextures;
    clone->m_Data.packageData = m_Data.packageData;
    clone->m_Data.m_LoadingBehavior = m_Data.m_LoadingBehavior;
    // Its wake-up had no textures to generate; a copy starts with nothing pending.
    clone->m_PendingCount = 0;
    // Comes last because it reads the textures, package, inputs and loading behaviour copied
    // above.
    clone->SetupTextures(false);
    return clone;
}

// Takes over a snapshot's state, including its flags, and passes each output on to its texture.
void ProceduralMaterial::ApplySnapshot(const ProceduralMaterialData& snapshot)
{
    // Input values may have changed since the snapshot was made, so they are saved before m_Data
    // is overwritten and put back by position. Flags and other input fields still come from the
    // snapshot.
    const std::vector<SubstanceInput> current = m_Data.m_Inputs;
    m_Data = snapshot;
    for (size_t i = 0; i < current.size() && i < m_Data.m_Inputs.size(); ++i)
        m_Data.m_Inputs[i].value = current[i].value;
    for (ProceduralOutput& output : m_Data.outputs)
    {
        ProceduralTexture* texture = PPtr<ProceduralTexture>(output.texture);
        if (texture == nullptr)
            continue;
        ProceduralOutput& own = texture->GetOutput();
        // The upload state and flags belong to the texture itself and may be newer than the
        // snapshot, so they survive the copy.
        const int uploadState = own.uploadState;
        const uint32_t flags = own.flags;
        own = output;
        own.uploadState = uploadState;
        own.flags = flags;
        output.hasData = texture->GetLastUpload().width != 0;
    }
}

// Only stores the fields; the outputs derived from them are built by SetupTextures when the
// material wakes.
void ProceduralMaterial::SetStoredFields(PPtr<SubstanceArchive> package, std::vector<PPtr<ProceduralTexture>> textures, int width,
                                         int height, bool mipmaps)
{
    m_SubstancePackage = package;
    m_Textures = std::move(textures);
    m_Width = width;
    m_Height = height;
    m_GenerateMipmaps = mipmaps;
}

void ProceduralMaterial::SetStoredData(const VelkaStr& prototype, uint32_t flags, int loadingBehavior, std::vector<SubstanceInput> inputs,
                                       const Hash128& hash)
{
    m_Data.m_PrototypeName = prototype;
    m_Data.m_Flags = flags;
    m_Data.m_LoadingBehavior = loadingBehavior;
    m_Data.m_Inputs = std::move(inputs);
    m_Data.m_Hash = hash;
}

// Drops the stale mark, which concerns changes made to the values before this read. A material
// without a prototype name takes its own; CloneForInstance copies that name, so clones keep their
// source's.
void ProceduralMaterial::AfterRead()
{
    m_Data.m_Flags &= ~uint32_t(kProceduralCacheStale);
    if (m_Data.m_PrototypeName.empty())
        m_Data.m_PrototypeName = GetName();
}

// Reads or writes the stored fields. The order of the calls is the order of the data, so it must
// not change without a new version.
template<class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Older data holds one size for both sides: a stored 512 gives 512 by 512.
    if (transfer.IsVersionSmallerOrEqual(2))
    {
        int maximumSize = m_Width;
        transfer.Transfer(maximumSize, "m_MaximumSize");
        m_Width = m_Height = maximumSize;
    }
    else
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
    }
    // Reading starts from true and not from the member's old value; the byte read is then
    // normalised into the member.
    bool mipmaps = transfer.IsReading() ? true : m_GenerateMipmaps;
    transfer.Transfer(mipmaps, "m_GenerateMipmaps");
    if (transfer.IsReading())
        m_GenerateMipmaps = StoredBoolValue(mipmaps);
    transfer.Align();
    transfer.Transfer(m_Textures, "m_Textures");
    transfer.Transfer(m_Data.m_Flags, "m_Flags");
    if (transfer.IsReading() && (m_Data.m_Flags & kProceduralLegacyGenerateAtLoad) != 0)
    {
        // The old generate-at-load bit becomes the loading behaviour before the stored one is read.
        m_Data.m_LoadingBehavior = kProceduralLoadGenerate;
        // Cleared once converted, so the old bit is not written out again and cannot override the
        // behaviour on the next read.
        m_Data.m_Flags &= ~uint32_t(kProceduralLegacyGenerateAtLoad);
    }
    else if (transfer.IsReading())
        m_Data.m_LoadingBehavior = kProceduralLoadNothing;
    // When reading, the member was given a fresh value above, so one left from an earlier read
    // does not survive where the data lacks this field. A stored value replaces either default.
    transfer.Transfer(m_Data.m_LoadingBehavior, "m_LoadingBehavior");
    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(m_Data.m_Inputs, "m_Inputs");
    transfer.Transfer(m_Data.m_PrototypeName, "m_PrototypeName");
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(m_Data.m_Hash, "m_Hash");
    // Must follow the transfers, since it changes the flags and prototype name just read and uses
    // the object's name.
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        AfterRead();
}
