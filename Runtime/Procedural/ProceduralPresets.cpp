/*
 * Writes a material's inputs as text and reads such text back, one input a line. GetPreset walks
 * m_Inputs and prints identifier, type and components. SetPreset checks the first line, then takes
 * each line through GetPresetLine and GetPresetAttribute, and a line must pass the name, type and
 * component count tests before its value reaches the material. A line that fails is skipped
 * without ending the read. The textures are rebuilt once, after the last line.
 */
#include "Runtime/Procedural/ProceduralPresets.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/SubstanceSystem.h"

namespace
{
// (int)v with out-of-range values saturated instead of undefined.
int TruncateForText(float v)
{
    // NaN has to be caught first: both range comparisons are false for it, so it would reach the
    // cast.
    if (std::isnan(v))
        return 0;
    // The bound is 2^31 because a float cannot hold INT32_MAX exactly. In-range values lose their
    // fraction toward zero, so -2.7 is written as -2.
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return int(v);
}

bool IsIntegerType(int internalType)
{
    // As unsigned, a negative type becomes a huge number and falls outside the range test.
    const auto type = uint32_t(internalType);
    return type == kSubstanceInputInteger || (type >= kSubstanceInputInteger2 && type <= kSubstanceInputInteger4);
}
} // namespace

std::string_view GetPresetLine(std::string_view text, size_t& position)
{
    if (position >= text.size())
    {
        position = text.size();
        return {};
    }
    // With "ab\ncd", position 0 gives "ab" and moves to 3, the next call gives "cd" and moves to
    // 5. The result points into text and lives no longer than it.
    const size_t end = text.find('\n', position);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    const std::string_view line = text.substr(position, stop - position);
    position = end == std::string_view::npos ? text.size() : end + 1;
    return line;
}

int GetPresetAttribute(std::vector<std::string>& pieces, std::string_view name, std::string_view line)
{
    pieces.clear();
    const size_t at = name.empty() ? std::string_view::npos : line.find(name);
    if (at == std::string_view::npos)
        return 0;
    const std::string_view rest = line.substr(at + name.size());
    if (rest.size() <= 2 || rest[0] != '=' || rest[1] != '"')
        return 0;
    std::string piece;
    for (size_t i = 2; i < rest.size() && rest[i] != '"'; ++i)
    {
        if (rest[i] == ',')
        {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
        else
            piece.push_back(rest[i]);
    }
    // "1,,2" gives three pieces, the middle one empty, while "1,2," gives two.
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return int(pieces.size());
}

VelkaStr ProceduralMaterial::GetPreset() const
{
    VelkaStr text = "<sbspresets formatversion=\"1.0\" count=\"1\">\n <sbspreset pkgurl=\"\" description=\"\" label=\"\">\n";
    for (const SubstanceInput& input : m_Data.m_Inputs)
    {
        text += " <presetinput identifier=\"";
        text += input.name;
        text += Format("\" uid=\"%d\" type=\"%d\" value=\"", int(input.internalIdentifier), input.internalType);
        const bool isFloat = uint32_t(input.internalType) <= kSubstanceInputFloat4;
        // Inputs of other types keep their line with an empty value, which SetPreset reads as zero
        // pieces.
        if (isFloat || IsIntegerType(input.internalType))
        {
            const int count = SubstanceInputComponentCount(uint32_t(input.internalType));
            for (int i = 0; i < count; ++i)
            {
                if (i != 0)
                    text += ',';
                text += isFloat ? Format("%f", double(input.value.scalar[i])) : Format("%d", TruncateForText(input.value.scalar[i]));
            }
        }
        text += "\"/>\n";
    }
    text += " </sbspreset>\n</sbspresets>\n";
    return text;
}

bool ProceduralMaterial::SetPreset(std::string_view text)
{
    size_t position = 0;
    std::string_view line = GetPresetLine(text, position);
    if (line.find("formatversion=\"1.0\"") == std::string_view::npos)
        return false;
    SubstanceSystem* system = GetSubstanceSystem();
    std::vector<std::string> pieces;
    while (position < text.size() && line.find("/sbspreset") == std::string_view::npos)
    {
        line = GetPresetLine(text, position);
        if (line.find("presetinput") == std::string_view::npos)
            continue;
        if (GetPresetAttribute(pieces, "identifier", line) != 1)
            continue;
        SubstanceInput* input = FindInput(pieces[0].c_str());
        if (input == nullptr || input->name == "$normalformat" || input->name == "$outputsize")
            continue;
        if (GetPresetAttribute(pieces, "type", line) != 1)
            continue;
        const int type = std::atoi(pieces[0].c_str());
        if (type != input->internalType || uint32_t(type) == kSubstanceInputImage)
            continue;
        const int count = SubstanceInputComponentCount(uint32_t(type));
        // A three-component input with value="0.5,1" yields two pieces and keeps its old value.
        if (count == 0 || GetPresetAttribute(pieces, "value", line) != count)
            continue;
        // Starting from the current value keeps the components beyond count.
        SubstanceValue value = input->value;
        value.texture = PPtr<Texture2D>();
        for (int i = 0; i < count; ++i)
            value.scalar[i] = std::strtof(pieces[size_t(i)].c_str(), nullptr);
        if (system != nullptr)
            system->SetInputValue(*this, *input, value);
        else if (!IsBroken())
            SetInputValue(*input, value);
    }
    RebuildTextures();
    return true;
}
