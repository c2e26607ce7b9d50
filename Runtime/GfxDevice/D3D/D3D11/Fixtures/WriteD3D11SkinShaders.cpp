// Writes the Direct3D 11 device's twelve GPU-skinning vertex programs as a
// C++ source of byte arrays: run by the build, its output compiled into the
// device's library. One program per channel set (position; position and
// normal; position, normal and tangent; position and tangent) and bone count
// (1, 2, 4), in channel-set-major order.
//
// Each program blends the three rows of its bones' matrices (three
// R32G32B32A32 elements a bone of the buffer t0) by the vertex's weights,
// transforms the position as a point and the normal and tangent as
// directions (the tangent keeps its w), as the engine's own skinning does,
// and writes them to "POSITION", "TEXCOORD" 0 and "TEXCOORD" 1 for stream
// output. Its clip position lies behind the far plane, so a rasterized
// stream draws nothing.
#include <cstdio>
#include <string>

#include "Runtime/GfxDevice/D3D/Fixtures/ShaderSourceWriter.h"

namespace
{
struct ChannelSet
{
    bool normal;
    bool tangent;
};
const ChannelSet kChannelSets[4] = {{false, false}, {true, false}, {true, true}, {false, true}};
const int kBoneCounts[3] = {1, 2, 4};

std::string SkinText(const ChannelSet& set, int bones)
{
    const char* mask = bones == 4 ? "xyzw" : bones == 2 ? "xy" : "x";
    int reg = 0;
    const int position = reg++;
    const int normal = set.normal ? reg++ : -1;
    const int tangent = set.tangent ? reg++ : -1;
    const int weights = bones > 1 ? reg++ : -1;
    const int indices = reg++;
    auto v = [](int r) { return "v" + std::to_string(r); };
    auto o = [](int r) { return "o" + std::to_string(r); };
    int out = 0;
    const int outPosition = out++;
    const int outNormal = set.normal ? out++ : -1;
    const int outTangent = set.tangent ? out++ : -1;
    const int outClip = out++;

    std::string s = "vs_4_0\n";
    s += "input POSITION 0 NONE float " + v(position) + " xyz\n";
    if (set.normal)
        s += "input NORMAL 0 NONE float " + v(normal) + " xyz\n";
    if (set.tangent)
        s += "input TANGENT 0 NONE float " + v(tangent) + " xyzw\n";
    if (bones > 1)
    {
        s += "input BLENDWEIGHT 0 NONE float " + v(weights) + " " + mask + "\n";
        s += "input BLENDINDICES 0 NONE int " + v(indices) + " " + mask + "\n";
    }
    else
        s += "input BONEINDEX 0 NONE int " + v(indices) + " x\n";
    s += "output POSITION 0 NONE float " + o(outPosition) + " xyz\n";
    int texcoord = 0;
    if (set.normal)
        s += "output TEXCOORD " + std::to_string(texcoord++) + " NONE float " + o(outNormal) + " xyz\n";
    if (set.tangent)
        s += "output TEXCOORD " + std::to_string(texcoord++) + " NONE float " + o(outTangent) + " xyzw\n";
    s += "output SV_Position 0 POSITION float " + o(outClip) + " xyzw\n";
    s += "dcl_resource_buffer (float,float,float,float) t0\n";
    s += "dcl_input " + v(position) + ".xyz\n";
    if (set.normal)
        s += "dcl_input " + v(normal) + ".xyz\n";
    if (set.tangent)
        s += "dcl_input " + v(tangent) + ".xyzw\n";
    if (bones > 1)
        s += "dcl_input " + v(weights) + "." + mask + "\n";
    s += "dcl_input " + v(indices) + "." + mask + "\n";
    s += "dcl_output " + o(outPosition) + ".xyz\n";
    if (set.normal)
        s += "dcl_output " + o(outNormal) + ".xyz\n";
    if (set.tangent)
        s += "dcl_output " + o(outTangent) + ".xyzw\n";
    s += "dcl_output_siv " + o(outClip) + ".xyzw, position\n";
    s += "dcl_temps 8\n";

    // r1-r3: the blended rows; r4-r6: one bone's rows (one bone loads
    // straight into r1-r3); r0: the element indices.
    static const char kComponents[4] = {'x', 'y', 'z', 'w'};
    for (int b = 0; b < bones; ++b)
    {
        s += "imad r0.x, " + v(indices) + "." + kComponents[b] + ", l(3), l(0)\n";
        s += "iadd r0.y, r0.x, l(1)\n";
        s += "iadd r0.z, r0.x, l(2)\n";
        const char* rows[3] = {bones == 1 ? "r1" : "r4", bones == 1 ? "r2" : "r5", bones == 1 ? "r3" : "r6"};
        for (int row = 0; row < 3; ++row)
            s += std::string("ld ") + rows[row] + ".xyzw, r0." + std::string(4, kComponents[row]) + ", t0.xyzw\n";
        if (bones == 1)
            break;
        const std::string w = v(weights) + "." + std::string(4, kComponents[b]);
        for (int row = 0; row < 3; ++row)
        {
            const std::string acc = "r" + std::to_string(1 + row) + ".xyzw";
            const std::string bone = "r" + std::to_string(4 + row) + ".xyzw";
            if (b == 0)
                s += "mul " + acc + ", " + w + ", " + bone + "\n";
            else
                s += "mad " + acc + ", " + w + ", " + bone + ", " + acc + "\n";
        }
    }
    s += "mov r0.xyz, " + v(position) + ".xyzx\n";
    s += "mov r0.w, l(1.0)\n";
    s += "dp4 " + o(outPosition) + ".x, r1.xyzw, r0.xyzw\n";
    s += "dp4 " + o(outPosition) + ".y, r2.xyzw, r0.xyzw\n";
    s += "dp4 " + o(outPosition) + ".z, r3.xyzw, r0.xyzw\n";
    if (set.normal)
        for (int row = 0; row < 3; ++row)
            s += "dp3 " + o(outNormal) + "." + kComponents[row] + ", r" + std::to_string(1 + row) + ".xyzx, " + v(normal) + ".xyzx\n";
    if (set.tangent)
    {
        for (int row = 0; row < 3; ++row)
            s += "dp3 " + o(outTangent) + "." + kComponents[row] + ", r" + std::to_string(1 + row) + ".xyzx, " + v(tangent) + ".xyzx\n";
        s += "mov " + o(outTangent) + ".w, " + v(tangent) + ".w\n";
    }
    s += "mov " + o(outClip) + ".xyzw, l(0.0, 0.0, 2.0, 1.0)\n";
    s += "ret\n";
    return s;
}

bool WriteArray(std::FILE* out, int number, const std::string& source)
{
    std::string error;
    if (!WriteAssembledShaderArray(out, "kSkin" + std::to_string(number), source, error))
    {
        std::fprintf(stderr, "skinning program %d does not assemble: %s\n%s", number, error.c_str(), source.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    return WriteShaderSourceFile(argc, argv, [](std::FILE* out) {
        std::fprintf(out, "// Generated by VelkaD3D11SkinShaderWriter from the skinning programs' assembly text.\n"
                          "#include \"Runtime/GfxDevice/D3D/D3D11/D3D11SkinShaders.h\"\n\nnamespace\n{\n");
        bool written = true;
        for (int set = 0; set < 4 && written; ++set)
            for (int bones = 0; bones < 3 && written; ++bones)
                written = WriteArray(out, set * 3 + bones, SkinText(kChannelSets[set], kBoneCounts[bones]));
        if (written)
        {
            std::fprintf(out, "} // namespace\n\nconst D3D11SkinShaderBlob kD3D11SkinShaderBlobs[kD3D11SkinShaderCount] = {\n");
            for (int i = 0; i < 12; ++i)
                std::fprintf(out, "    {kSkin%d, sizeof(kSkin%d)},\n", i, i);
            std::fprintf(out, "};\n");
        }
        return written;
    });
}
