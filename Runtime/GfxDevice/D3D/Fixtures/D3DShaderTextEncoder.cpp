/*
 * Spells an assembled shader as printable text: a short readable prefix, then the bytes as letter
 * pairs. The overload for an assembled program only unpacks its fields for the longer one, which
 * does the writing.
 */
#include "Runtime/GfxDevice/D3D/Fixtures/D3DShaderTextEncoder.h"

#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"

namespace
{
void AppendPair(std::string& text, uint8_t value)
{
    text += char('a' + (value >> 4));
    text += char('a' + (value & 0x0F));
}
} // namespace

std::string EncodeD3DShaderText(char stageLetter, std::string_view profile, const D3DBindingCounts& counts, const uint8_t* container,
                                size_t size)
{
    std::string text;
    // The 17 is 8 characters for " root12:", 8 for the four count pairs and 1 blank.
    text.reserve(1 + profile.size() + 17 + 2 * size);
    text += stageLetter;
    text += profile;
    text += " root12:";
    for (uint8_t count : {counts.srvs, counts.cbvs, counts.samplers, counts.uavs})
        AppendPair(text, count);
    text += ' ';
    for (size_t i = 0; i < size; ++i)
        AppendPair(text, container[i]);
    return text;
}

std::string EncodeD3DShaderText(const AssembledD3DShader& shader)
{
    return EncodeD3DShaderText(shader.stageLetter, shader.profile, shader.counts, shader.container.data(), shader.container.size());
}
