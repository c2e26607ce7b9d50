#include "Platform/Windows/Fixtures/DynamicFontAssets.h"

#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Text/Fixtures/FontFixtures.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"

void AddDynamicFontAssets(SerializedFileDescription& description, const DynamicFontAssetIDs& ids, const std::string& shaderText,
                          const char* name, const char* materialName, int fontSize, std::vector<char> fontData)
{
    AddShaderAssets(description, {{ids.shader, shaderText, {}, false, false}}, 0);
    AddTexture2DFixture(description, ids.texture, name, 256, 256, kTexFormatAlpha8, false);
    MaterialAssetFixture material;
    material.localID = ids.material;
    material.name = materialName;
    material.shaderLocalID = ids.shader;
    material.texEnvs = {{"_MainTex", Vector2f(1, 1), Vector2f(0, 0), ids.texture}};
    AddMaterialAssets(description, {material});
    StoredFont font;
    font.name = name;
    font.convertCase = -2; // dynamic
    font.fontSize = float(fontSize);
    font.lineSpacing = float(fontSize);
    font.fontData = std::move(fontData);
    font.fontNames = {name};
    font.materialPathID = SInt32(ids.material);
    font.texturePathID = SInt32(ids.texture);
    AddFontToDescription(description, font, ids.font);
}
