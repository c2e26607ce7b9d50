// Assembled programs, one per instruction family, put through vkd3d-shader:
// each compiles to SPIR-V, a damaged checksum is refused, and the library's
// own disassembly lists the source's statements in order. The library reads
// its debug setting once per process, so the trace comes from a new process
// of this executable started with the setting.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "Runtime/GfxDevice/D3D/TestSupport/Vkd3dShaderCompile.h"

// POSIX leaves it to the program to declare this variable; the last test copies the environment
// from it for the child process.
extern char** environ;

// Named, so that the build that joins test sources keeps these names apart.
namespace DXBCAssemblerVkd3dChecks
{
namespace
{
// One case of the table: the source text handed to the assembler, with the label that failure
// messages and the child's markers carry.
struct Program
{
    const char* name;
    // One statement per line, because SourceShapes cuts the text at line ends. The first line
    // names the shader profile, and it is compared with the listing like the statements after it.
    const char* source;
};

// The order counts: the trace test pairs the n-th listing with the n-th entry, and the checksum
// test picks the byte it damages by position. An operand that StatementShape doesn't recognise
// drops out of the comparison unnoticed, so a new kind of register here needs a look there too.
const Program kPrograms[] = {
    {"vertex arithmetic", R"(vs_4_0
input POSITION 0 NONE float v0 xyzw
input TEXCOORD 0 NONE float v1 xy
output SV_Position 0 POSITION float o0 xyzw
output TEXCOORD 0 NONE float o1 xyzw
dcl_globalFlags refactoringAllowed
dcl_constantbuffer cb0[8], dynamicIndexed
dcl_input v0.xyzw
dcl_input v1.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw
dcl_temps 2
mul r0.xyzw, v0.yyyy, cb0[1].xyzw
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
ftoi r1.x, v1.x
add o0.xyzw, r0.xyzw, cb0[r1.x + 3].xyzw
dp4 r1.x, r0.xyzw, -r0.xyzw
dp3 r1.y, |r0.xyzx|, r0.xyzx
dp2 r1.z, r0.xyxx, r0.xyxx
div r1.w, r1.x, r1.y
min r1.x, r1.x, l(2.0)
max r1.x, r1.x, l(-2.5)
rsq r1.x, r1.x
sqrt r1.y, r1.y
exp r1.z, r1.z
log r1.w, r1.w
frc r1.x, r1.x
round_ni r1.y, r1.y
round_z r1.z, r1.z
round_ne r1.w, r1.w
round_pi r1.x, r1.x
sincos r1.y, null, r1.y
movc r1.x, r1.y, r1.z, l(1.0)
mov_sat o1.xy, -|v1.xyxx|
mov o1.zw, r1.xxxy
ret
)"},
    {"pixel integer arithmetic", R"(ps_5_0
input SV_Position 0 POSITION float v0 xyzw
input COLOR 0 NONE uint v1 x
output SV_Target 0 TARGET float o0 xyzw
dcl_input_ps_siv linear noperspective v0.xy, position
dcl_input_ps constant v1.x
dcl_output o0.xyzw
dcl_temps 2
ftou r0.x, v0.x
ftoi r0.y, v0.y
and r0.z, r0.x, l(0xff)
or r0.z, r0.z, l(1)
xor r0.w, r0.z, v1.x
not r0.w, r0.w
iadd r0.x, r0.x, l(-1)
imul null, r0.y, r0.y, l(3)
ishl r0.z, r0.z, l(2)
ushr r0.w, r0.w, l(2)
ilt r1.x, r0.x, r0.y
ige r1.y, r0.x, r0.y
ieq r1.z, r0.z, r0.w
ine r1.w, r0.z, r0.w
ult r1.x, r1.x, r1.y
uge r1.y, r1.z, r1.w
itof r0.xy, r0.xyxx
utof r0.zw, r0.zzzw
lt r1.z, r0.x, r0.y
ge r1.w, r0.z, r0.w
eq r1.x, r0.x, r0.z
ne r1.y, r0.y, r0.w
rcp r0.x, r0.x
and r1.xyzw, r1.xyzw, l(0x3f800000, 0x3f800000, 0x3f800000, 0x3f800000)
mad_sat o0.xyzw, r0.xyzw, l(0.5, 0.5, 0.5, 0.5), r1.xyzw
ret
)"},
    {"flow control", R"(ps_4_0
input TEXCOORD 0 NONE float v0 xyzw
output SV_Target 0 TARGET float o0 xyzw
dcl_input_ps linear centroid v0.xyzw
dcl_output o0.xyzw
dcl_temps 2
mov r0.xyzw, v0.xyzw
lt r1.x, v0.x, l(0.5)
if_nz r1.x
  add r0.xyzw, r0.xyzw, l(0.25, 0.25, 0.25, 0.25)
else
  mul r0.xyzw, r0.xyzw, l(0.5, 0.5, 0.5, 0.5)
endif
lt r1.y, v0.w, l(0.1)
discard_nz r1.y
ge r1.y, v0.w, l(0.0)
discard_z r1.y
mov r1.x, l(0)
loop
  ige r1.y, r1.x, l(4)
  breakc_nz r1.y
  ieq r1.z, r1.x, l(7)
  breakc_z r1.z
  ilt r1.z, r1.x, l(10)
  if_z r1.z
    break
  endif
  mul r0.xyzw, r0.xyzw, l(0.9, 0.9, 0.9, 1.0)
  iadd r1.x, r1.x, l(1)
endloop
mov o0.xyzw, r0.xyzw
ret
)"},
    {"sampling", R"(ps_4_0
input SV_Position 0 POSITION float v0 xyzw
input TEXCOORD 0 NONE float v1 xy
input TEXCOORD 1 NONE float v2 xyzw
output SV_Target 0 TARGET float o0 xyzw
dcl_constantbuffer cb0[2], immediateIndexed
dcl_resource_texture2d (float,float,float,float) t0
dcl_resource_texturecube (float,float,float,float) t1
dcl_resource_texture3d (float,float,float,float) t2
dcl_resource_texture2darray (float,float,float,float) t3
dcl_resource_texture2d (float,float,float,float) t4
dcl_sampler s0, mode_default
dcl_sampler s1, mode_comparison
dcl_input_ps_siv linear noperspective v0.xy, position
dcl_input_ps linear v1.xy
dcl_input_ps linear v2.xyzw
dcl_output o0.xyzw
dcl_temps 4
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
sample_l r1.xyzw, v2.xyzx, t1.xyzw, s0, l(0.0)
sample_b r2.xyzw, v2.xyzx, t2.xyzw, s0, l(-1.0)
sample_d r3.xyzw, v1.xyxx, t0.xyzw, s0, v2.xyxx, v2.zwzz
add r0.xyzw, r0.xyzw, r1.xyzw
add r0.xyzw, r2.xyzw, r0.xyzw
add r0.xyzw, r3.xyzw, r0.xyzw
sample_c r1.x, v2.xyzx, t3.xxxx, s1, v2.w
sample_c_lz r1.y, v1.xyxx, t4.xxxx, s1, v2.w
mul r0.xyzw, r0.xyzw, r1.xxxx
mul r0.xyzw, r0.xyzw, r1.yyyy
mul o0.xyzw, r0.xyzw, cb0[1].xyzw
ret
)"},
    {"loads", R"(ps_4_0
input SV_Position 0 POSITION float v0 xyzw
output SV_Target 0 TARGET float o0 xyzw
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps_siv linear noperspective v0.xy, position
dcl_output o0.xyzw
dcl_temps 2
ftoi r0.xy, v0.xyxx
mov r0.zw, l(0, 0, 0, 0)
ld r1.xyzw, r0.xyzw, t0.xyzw
resinfo_uint r0.xyzw, l(0), t0.xyzw
utof r0.xy, r0.xyxx
div o0.xy, r1.xyxx, r0.xyxx
mov o0.zw, r1.zzzw
ret
)"},
    {"compute", R"(cs_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer cb0[1], immediateIndexed
dcl_resource_raw t0
dcl_resource_structured t1, 16
dcl_resource_texture2d (float,float,float,float) t2
dcl_uav_raw u0
dcl_uav_structured u1, 16
dcl_uav_typed_buffer (float,float,float,float) u2
dcl_uav_typed_texture2d (float,float,float,float) u3
dcl_input vThreadID.xyz
dcl_input vThreadGroupID.xy
dcl_input vThreadIDInGroup.x
dcl_input vThreadIDInGroupFlattened
dcl_temps 3
dcl_thread_group 8, 8, 1
ishl r0.x, vThreadID.x, l(4)
ld_raw r1.xyzw, r0.x, t0.xyzw
ld_structured r2.xyzw, vThreadID.x, l(0), t1.xyzw
store_raw u0.xyzw, r0.x, r1.xyzw
store_structured u1.xyzw, vThreadID.x, l(0), r2.xyzw
ld_uav_typed r1.xyzw, vThreadID.xxxx, u2.xyzw
mul r1.xyzw, r1.xyzw, cb0[0].xyzw
store_uav_typed u2.xyzw, vThreadID.xxxx, r1.xyzw
mov r2.xy, vThreadID.xyxx
mov r2.zw, l(0, 0, 0, 0)
ld r2.xyzw, r2.xyzw, t2.xyzw
store_uav_typed u3.xyzw, vThreadID.xyyy, r2.xyzw
iadd r0.y, vThreadIDInGroupFlattened.x, vThreadGroupID.x
iadd r0.y, r0.y, vThreadIDInGroup.x
store_raw u0.x, l(0), r0.y
ret
)"},
    {"skinning", R"(vs_4_0
input POSITION 0 NONE float v0 xyz
input NORMAL 0 NONE float v1 xyz
input TANGENT 0 NONE float v2 xyzw
input BLENDWEIGHT 0 NONE float v3 xy
input BLENDINDICES 0 NONE uint v4 xy
input SV_InstanceID 0 INSTANCE_ID uint v5 x
output POSITION 0 NONE float o0 xyz
output NORMAL 0 NONE float o1 xyz
output TANGENT 0 NONE float o2 xyzw
dcl_constantbuffer cb0[192], dynamicIndexed
dcl_input v0.xyz
dcl_input v1.xyz
dcl_input v2.xyzw
dcl_input v3.xy
dcl_input v4.xy
dcl_input_sgv v5.x, instance_id
dcl_output o0.xyz
dcl_output o1.xyz
dcl_output o2.xyzw
dcl_temps 6
imul null, r0.xy, v4.xyxx, l(3, 3, 0, 0)
mul r1.xyzw, v3.xxxx, cb0[r0.x + 0].xyzw
mul r2.xyzw, v3.xxxx, cb0[r0.x + 1].xyzw
mul r3.xyzw, v3.xxxx, cb0[r0.x + 2].xyzw
mad r1.xyzw, v3.yyyy, cb0[r0.y + 0].xyzw, r1.xyzw
mad r2.xyzw, v3.yyyy, cb0[r0.y + 1].xyzw, r2.xyzw
mad r3.xyzw, v3.yyyy, cb0[r0.y + 2].xyzw, r3.xyzw
mov r4.xyz, v0.xyzx
mov r4.w, l(1.0)
dp4 o0.x, r1.xyzw, r4.xyzw
dp4 o0.y, r2.xyzw, r4.xyzw
dp4 o0.z, r3.xyzw, r4.xyzw
dp3 r5.x, r1.xyzx, v1.xyzx
dp3 r5.y, r2.xyzx, v1.xyzx
dp3 r5.z, r3.xyzx, v1.xyzx
dp3 r5.w, r5.xyzx, r5.xyzx
rsq r5.w, r5.w
mul o1.xyz, r5.wwww, r5.xyzx
dp3 o2.x, r1.xyzx, v2.xyzx
dp3 o2.y, r2.xyzx, v2.xyzx
dp3 o2.z, r3.xyzx, v2.xyzx
mov o2.w, v2.w
ret
)"},
};

// Uses EXPECT because the fatal ASSERT macros need a function that returns void. A failed assembly
// is therefore recorded, and the caller still gets a shader back, whatever state it is in.
AssembledD3DShader Assemble(const Program& program)
{
    AssembledD3DShader shader;
    std::string error;
    EXPECT_TRUE(AssembleD3DShader(program.source, shader, error)) << program.name << ": " << error;
    return shader;
}

TEST(DXBCAssemblerVkd3d, EveryFamilyCompilesToSPIRV)
{
    for (const Program& program : kPrograms)
    {
        SCOPED_TRACE(program.name);
        AssembledD3DShader shader = Assemble(program);
        // Assemble doesn't stop the test on failure, so this does before the bytes are used. The
        // loop ends with it, and later programs aren't tried in that run.
        ASSERT_FALSE(shader.container.empty());
        Vkd3dCompileResult result = CompileDXBCWithVkd3d(shader.container.data(), shader.container.size());
        EXPECT_EQ(result.result, 0) << result.messages;
        EXPECT_GT(result.spirvSize, 0u);
    }
}

TEST(DXBCAssemblerVkd3d, DamagedChecksumIsRefused)
{
    // Moves the damage to another checksum byte for each program. The checksum fills the 16 bytes
    // after the four-byte tag, offsets 4 to 19, and steps of 5 modulo 16 don't repeat within 16
    // programs: the seven here hit offsets 4, 9, 14, 19, 8, 13 and 18.
    int which = 0;
    for (const Program& program : kPrograms)
    {
        SCOPED_TRACE(program.name);
        AssembledD3DShader shader = Assemble(program);
        // The highest offset damaged below is 19, so at least 20 bytes must exist.
        ASSERT_GE(shader.container.size(), 20u);
        // Exclusive or with a single bit changes the byte whatever it held, which storing a fixed
        // value would not guarantee.
        shader.container[4 + (which++ * 5) % 16] ^= 0x10;
        Vkd3dCompileResult result = CompileDXBCWithVkd3d(shader.container.data(), shader.container.size());
        EXPECT_EQ(result.result, -3);
        // The result code doesn't say which check refused the container; the message ties the
        // refusal to the checksum.
        EXPECT_NE(result.messages.find("Invalid DXBC checksum"), std::string::npos) << result.messages;
    }
}

// Tells the two roles of the trace test apart. Its presence alone decides; the value isn't looked
// at.
constexpr const char* kTraceChildVariable = "VELKA_DXBC_TRACE_CHILD";
// Written by the child at the start of a line and looked for there by TraceShapes, so both sides
// must keep using this constant.
constexpr const char* kProgramMarker = "@@program ";

// A statement as the comparison sees it: its first word as the library's
// disassembly spells it, then the registers it names in order ("r0", "cb0",
// "vThreadID", "null", "l" for an immediate); swizzles and the printing of
// numbers differ between the two texts and are left out.
std::string StatementShape(const std::string& statement)
{
    // The source and the library's listing both go through here, so whatever is dropped is dropped
    // on both sides. For example "add o0.xyzw, r0.xyzw, cb0[r1.x + 3].xyzw" becomes "add o0 r0 cb0
    // r1".
    size_t cut = statement.find_first_of(" (");
    std::string word = statement.substr(0, cut);
    // Matched as prefixes, so that the condition suffix survives: "discard_nz" becomes
    // "texkill_nz" and "breakc_z" becomes "breakp_z", while a plain "break" stays as it is. Words
    // already in the library's spelling match no entry and pass unchanged.
    const std::pair<const char*, const char*> kSpellings[] = {
        {"discard", "texkill"}, {"breakc", "breakp"}, {"dcl_constantbuffer", "dcl_constantBuffer"}};
    for (const auto& [ours, theirs] : kSpellings)
    {
        if (word.rfind(ours, 0) == 0)
            word = theirs + word.substr(std::strlen(ours));
    }
    std::string shape = word;
    if (cut == std::string::npos)
        return shape;
    const std::string operands = statement.substr(cut);
    size_t at = 0;
    while (at < operands.size())
    {
        // Digits, signs, bars and brackets are stepped over, so "-|v1.xyxx|" leaves just "v1". The
        // cast is needed because isalpha is undefined for negative char values.
        if (!std::isalpha(static_cast<unsigned char>(operands[at])))
        {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < operands.size() && (std::isalnum(static_cast<unsigned char>(operands[end])) || operands[end] == '_'))
            ++end;
        std::string name = operands.substr(at, end - at);
        // A name right behind a point is a component selection, such as "xyzw" in "r0.xyzw", not a
        // register.
        bool afterPoint = at > 0 && operands[at - 1] == '.';
        // The position of the first digit is also the number of letters before it: 1 for "r0", 2
        // for "cb0".
        size_t letters = name.find_first_of("0123456789");
        // Known register letters followed by digits to the end. The spaces in the list keep
        // neighbours from matching as a pair such as "vo". The last condition throws out
        // hexadecimal numbers: in "0x3f800000" the scan starts at "x3f800000", whose "x" is in the
        // list, but the "f" ends the match.
        bool numbered = letters != std::string::npos && letters > 0 && letters <= 3 &&
                        std::string("r v o t s u cb x g").find(name.substr(0, letters)) != std::string::npos &&
                        name.find_first_not_of("0123456789", letters) == std::string::npos;
        bool named = name.rfind("vThread", 0) == 0 || name == "null" || name == "icb" ||
                     (name == "l" && end < operands.size() && operands[end] == '(');
        if (!afterPoint && (numbered || named))
            shape += " " + name;
        // Jumps past the whole name, so that its tail isn't read again as another one.
        at = end;
    }
    return shape;
}

// Turns a program's text into the list that its listing must equal. Signature lines, which begin
// with "input " or "output ", are left out as they aren't statements; "dcl_input" lines stay.
// Blank lines are skipped and indentation is ignored.
std::vector<std::string> SourceShapes(const char* source)
{
    std::vector<std::string> words;
    const char* line = source;
    while (*line != '\0')
    {
        const char* end = std::strchr(line, '\n');
        std::string text(line, end != nullptr ? size_t(end - line) : std::strlen(line));
        size_t first = text.find_first_not_of(" \t");
        if (first != std::string::npos && text.compare(first, 6, "input ") != 0 && text.compare(first, 7, "output ") != 0)
            words.push_back(StatementShape(text.substr(first)));
        // A last line without a line end has been handled by now, and there is nothing to step to.
        if (end == nullptr)
            break;
        line = end + 1;
    }
    return words;
}

// Each program's disassembled statements, in the shape above, as the child's
// error output lists them after the program's marker (the first listing).
std::vector<std::vector<std::string>> TraceShapes(const std::string& trace)
{
    // One entry per marker, opened even if no statement follows, so a program without a listing
    // shows up as an empty entry instead of shifting the later ones.
    std::vector<std::vector<std::string>> programs;
    // Set by a marker and cleared by the first untagged line after at least one statement.
    // Untagged lines ahead of the listing don't clear it, and a second listing for the same
    // program is ignored until the next marker.
    bool listing = false;
    size_t at = 0;
    while (at < trace.size())
    {
        size_t end = trace.find('\n', at);
        if (end == std::string::npos)
            end = trace.size();
        std::string line = trace.substr(at, end - at);
        at = end + 1;
        if (line.rfind(kProgramMarker, 0) == 0)
        {
            programs.emplace_back();
            listing = true;
            continue;
        }
        const std::string tag = "trace:vkd3d_shader_trace:";
        size_t found = line.find(tag);
        if (found == std::string::npos)
        {
            // The first listing ends where other trace lines resume.
            if (!programs.empty() && !programs.back().empty())
                listing = false;
            continue;
        }
        std::string text = line.substr(found + tag.size());
        size_t first = text.find_first_not_of(" \t");
        // Brace lines and blank ones aren't statements; they are passed over without ending the
        // listing. The check for a blank line has to come before text[first] is read.
        if (!listing || programs.empty() || first == std::string::npos || text[first] == '{' || text[first] == '}')
            continue;
        programs.back().push_back(StatementShape(text.substr(first)));
    }
    return programs;
}

TEST(DXBCAssemblerVkd3d, TraceListsTheSourceStatementsInOrder)
{
    // The same test body runs in both processes. The child returns from this branch before
    // reaching the spawn below, which keeps it from starting children of its own.
    if (std::getenv(kTraceChildVariable) != nullptr)
    {
        // The child: each program after its marker, on the error output the trace goes to.
        for (const Program& program : kPrograms)
        {
            std::fprintf(stderr, "%s%s\n", kProgramMarker, program.name);
            AssembledD3DShader shader = Assemble(program);
            // The child's report goes to /dev/null, so a failure here reaches the parent through
            // the exit status.
            EXPECT_EQ(CompileDXBCWithVkd3d(shader.container.data(), shader.container.size()).result, 0);
        }
        return;
    }

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added: the write end must become descriptor 2 before
    // the original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    // Must spell this test's suite and name exactly; after a rename the child would run no test
    // and write no markers. A string rather than a literal, since argv takes pointers to writable
    // characters.
    std::string filter = "--gtest_filter=DXBCAssemblerVkd3d.TraceListsTheSourceStatementsInOrder";
    char* argv[] = {const_cast<char*>("self"), filter.data(), nullptr};
    // The environment array points into these strings, so they must stay alive and unmoved until
    // the spawn has returned.
    std::vector<std::string> settings = {std::string(kTraceChildVariable) + "=1", "VKD3D_SHADER_DEBUG=trace"};
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        // The child's report must not replace this process's; the library's setting is the one given here.
        if (std::strncmp(*e, "GTEST_OUTPUT=", 13) != 0 && std::strncmp(*e, "VKD3D_SHADER_DEBUG=", 19) != 0)
            env.push_back(*e);
    }
    for (std::string& setting : settings)
        env.push_back(setting.data());
    env.push_back(nullptr);
    std::fflush(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The read loop ends when no write end is left open. With this copy still open it would wait
    // forever after the child exits.
    close(pipeEnds[1]);
    std::string trace;
    if (spawned == 0)
    {
        char buffer[65536];
        ssize_t got;
        // Read to the end before waiting for the child: a pipe holds a limited amount, and a child
        // blocked on a full one would never exit.
        while ((got = read(pipeEnds[0], buffer, sizeof(buffer))) > 0)
            trace.append(buffer, size_t(got));
    }
    close(pipeEnds[0]);
    // Checked after the pipe is closed, so a failed spawn leaves no descriptor open.
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child ended by a signal has no exit status to read, so it fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << trace.substr(0, 4000);

    std::vector<std::vector<std::string>> listings = TraceShapes(trace);
    // Fatal, because the loop below uses the same index for the listings and the table.
    ASSERT_EQ(listings.size(), std::size(kPrograms));
    for (size_t i = 0; i < listings.size(); ++i)
    {
        SCOPED_TRACE(kPrograms[i].name);
        // Compares whole lists, so a missing, extra or reordered statement fails as well as a
        // changed one.
        EXPECT_EQ(listings[i], SourceShapes(kPrograms[i].source));
    }
}
} // namespace
} // namespace DXBCAssemblerVkd3dChecks
