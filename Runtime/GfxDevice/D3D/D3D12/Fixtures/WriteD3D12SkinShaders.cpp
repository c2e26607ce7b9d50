// Writes the Direct3D 12 device's twelve GPU-skinning vertex programs as a
// C++ source of byte arrays: run by the build, its output compiled into the
// device's library. One program per channel set (position; position and
// normal; position, normal and tangent; position and tangent) and bone count
// (1, 2, 4), in channel-set-major order.
//
// Each program blends the first three rows of its bones' matrices (48-byte
// elements of the structured buffer t0) by the vertex's weights, transforms
// the position as a point and the normal and tangent as directions (the
// tangent keeps its w), and stores them at the vertex's index in the
// structured UAV u0. Its position output lies behind the far plane, so no
// point reaches the rasterizer.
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
    const int stride = 12 + (set.normal ? 12 : 0) + (set.tangent ? 16 : 0);
    int reg = 0;
    const int position = reg++;
    const int normal = set.normal ? reg++ : -1;
    const int tangent = set.tangent ? reg++ : -1;
    const int weights = bones > 1 ? reg++ : -1;
    const int indices = reg++;
    const int vertexId = reg++;
    auto v = [](int r) { return "v" + std::to_string(r); };

    std::string s = "vs_5_0\n";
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
    s += "input SV_VertexID 0 VERTEX_ID uint " + v(vertexId) + " x\n";
    s += "output SV_Position 0 POSITION float o0 xyzw\n";
    s += "dcl_resource_structured t0, 48\n";
    s += "dcl_uav_structured u0, " + std::to_string(stride) + "\n";
    s += "dcl_input " + v(position) + ".xyz\n";
    if (set.normal)
        s += "dcl_input " + v(normal) + ".xyz\n";
    if (set.tangent)
        s += "dcl_input " + v(tangent) + ".xyzw\n";
    if (bones > 1)
        s += "dcl_input " + v(weights) + "." + mask + "\n";
    s += "dcl_input " + v(indices) + "." + mask + "\n";
    s += "dcl_input_sgv " + v(vertexId) + ".x, vertex_id\n";
    s += "dcl_output_siv o0.xyzw, position\n";
    s += "dcl_temps 8\n";

    // r1-r3: the blended rows; r4-r6: one bone's rows (one bone loads
    // straight into r1-r3).
    static const char kComponents[4] = {'x', 'y', 'z', 'w'};
    for (int b = 0; b < bones; ++b)
    {
        const std::string index = v(indices) + "." + kComponents[b];
        s += "ld_structured " + std::string(bones == 1 ? "r1" : "r4") + ".xyzw, " + index + ", l(0), t0.xyzw\n";
        s += "ld_structured " + std::string(bones == 1 ? "r2" : "r5") + ".xyzw, " + index + ", l(16), t0.xyzw\n";
        s += "ld_structured " + std::string(bones == 1 ? "r3" : "r6") + ".xyzw, " + index + ", l(32), t0.xyzw\n";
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
    s += "dp4 r7.x, r1.xyzw, r0.xyzw\n";
    s += "dp4 r7.y, r2.xyzw, r0.xyzw\n";
    s += "dp4 r7.z, r3.xyzw, r0.xyzw\n";
    s += "store_structured u0.xyz, " + v(vertexId) + ".x, l(0), r7.xyzx\n";
    int offset = 12;
    if (set.normal)
    {
        for (int row = 0; row < 3; ++row)
            s += std::string("dp3 r7.") + kComponents[row] + ", r" + std::to_string(1 + row) + ".xyzx, " + v(normal) + ".xyzx\n";
        s += "store_structured u0.xyz, " + v(vertexId) + ".x, l(" + std::to_string(offset) + "), r7.xyzx\n";
        offset += 12;
    }
    if (set.tangent)
    {
        for (int row = 0; row < 3; ++row)
            s += std::string("dp3 r7.") + kComponents[row] + ", r" + std::to_string(1 + row) + ".xyzx, " + v(tangent) + ".xyzx\n";
        s += "mov r7.w, " + v(tangent) + ".w\n";
        s += "store_structured u0.xyzw, " + v(vertexId) + ".x, l(" + std::to_string(offset) + "), r7.xyzw\n";
    }
    s += "mov o0.xyzw, l(0.0, 0.0, 2.0, 1.0)\n";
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
        std::fprintf(out, "// Generated by VelkaD3D12SkinShaderWriter from the skinning programs' assembly text.\n"
                          "#include \"Runtime/GfxDevice/D3D/D3D12/D3D12SkinShaders.h\"\n\nnamespace\n{\n");
        bool written = true;
        for (int set = 0; set < 4 && written; ++set)
            for (int bones = 0; bones < 3 && written; ++bones)
                written = WriteArray(out, set * 3 + bones, SkinText(kChannelSets[set], kBoneCounts[bones]));
        if (written)
        {
            std::fprintf(out, "} // namespace\n\nconst D3D12SkinShaderBlob kD3D12SkinShaderBlobs[kD3D12SkinShaderCount] = {\n");
            for (int i = 0; i < 12; ++i)
                std::fprintf(out, "    {kSkin%d, sizeof(kSkin%d)},\n", i, i);
            std::fprintf(out, "};\n");
        }
        return written;
    });
}
