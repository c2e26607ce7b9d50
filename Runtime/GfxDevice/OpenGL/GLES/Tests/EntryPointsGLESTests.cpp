// Loading the entry-point table against the recording GL: which name each
// slot ends up with, the extension queries and their parsers, and the
// resolver filter's registry check.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLProcResolver.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"

namespace
{
// The tests put a FakeGL in place, hide names or advertise extensions on it, and initialise an
// ApiGLES over it. Calling a filled slot makes its stub record a name, which is how a test learns
// what the loader chose. Hidden names, extensions and command-line flags must therefore be set
// before initialisation. The flags are shared by the whole process, so a scope object sets them
// and puts plain ones back. The list parser, the version parser and the name filter are free
// functions and are tested directly on their inputs.
class ScopedArguments
{
public:
    explicit ScopedArguments(bool noExtensions)
    {
        // Static storage keeps the argument arrays alive after the constructor returns, whether or
        // not the flags hold on to the pointers.
        static const char* const withOption[] = {"player", "-no-extensions"};
        static const char* const plain[] = {"player"};
        if (noExtensions)
            SetupCommandLineFlags(2, withOption);
        else
            SetupCommandLineFlags(1, plain);
    }
    // Goes back to a bare command line, not to whatever was set before, so a later test doesn't
    // inherit -no-extensions.
    ~ScopedArguments()
    {
        static const char* const plain[] = {"player"};
        SetupCommandLineFlags(1, plain);
    }
};

// The name a slot's stub logs when called (or "" for an empty slot).
template<typename F, typename... A>
std::string CalledName(FakeGL& fake, F slot, A... args)
{
    // An empty slot is a null pointer, so it has to be caught before the call.
    if (!slot)
        return "";
    // Drops older calls, so the last line can only come from this slot.
    fake.ClearCalls();
    slot(args...);
    const std::string line = fake.Calls().empty() ? std::string() : fake.Calls().back();
    // Cuts the arguments off: "glBindVertexArray(1)" gives "glBindVertexArray". An empty line has
    // no bracket, and the substring of it stays empty.
    return line.substr(0, line.find('('));
}
} // namespace

TEST(EntryPointsGLES, SlotsTakeTheNamesTheLevelAndExtensionsPrefer)
{
    struct Case
    {
        const char* what;
        int level;
        bool noExtensions;
        std::set<std::string> hidden;
        std::vector<std::string> extensions;
        // The names expected in the slots after loading; "" means that the slot must stay empty.
        std::string multisample, textureStorage, pushDebugGroup, debugInsert, bindVertexArray, texImage3D, drawBuffers;
    };
    // The EXT multisample name wins even where the core one resolves, while texture storage takes
    // EXT only when the core name is hidden. Level 13 uses the plain debug names and the ES levels
    // the KHR ones, with ARB as a further fallback for the message functions but not for groups.
    // The ES 2.0 fallbacks also need their extension: with glTexImage3D hidden, GL_OES_texture_3D
    // gives glTexImage3DOES, but the longer GL_OES_texture_3D_x leaves the slot empty.
    const Case cases[] = {
        {"core and EXT multisample both resolve",
         13,
         false,
         {},
         {},
         "glRenderbufferStorageMultisampleEXT",
         "glTextureStorage2D",
         "glPushDebugGroup",
         "glDebugMessageInsert",
         "glBindVertexArray",
         "glTexImage3D",
         "glDrawBuffers"},
        {"core 4.5 with only EXT direct state access",
         13,
         false,
         {"glTextureStorage2D", "glRenderbufferStorageMultisampleEXT"},
         {},
         "glRenderbufferStorageMultisample",
         "glTextureStorage2DEXT",
         "glPushDebugGroup",
         "glDebugMessageInsert",
         "glBindVertexArray",
         "glTexImage3D",
         "glDrawBuffers"},
        {"ES 3.1 takes the KHR debug names",
         3,
         false,
         {},
         {},
         "glRenderbufferStorageMultisampleEXT",
         "glTextureStorage2D",
         "glPushDebugGroupKHR",
         "glDebugMessageInsertKHR",
         "glBindVertexArray",
         "glTexImage3D",
         "glDrawBuffers"},
        {"ES 3.1 without KHR falls to ARB for the message triple only",
         3,
         false,
         {"glPushDebugGroupKHR", "glDebugMessageInsertKHR"},
         {},
         "glRenderbufferStorageMultisampleEXT",
         "glTextureStorage2D",
         "",
         "glDebugMessageInsertARB",
         "glBindVertexArray",
         "glTexImage3D",
         "glDrawBuffers"},
        {"ES 2.0 extension fallbacks",
         1,
         false,
         {"glBindVertexArray", "glTexImage3D", "glDrawBuffers", "glTextureStorage2D"},
         {"GL_OES_vertex_array_object", "GL_OES_texture_3D", "GL_NV_draw_buffers"},
         "glRenderbufferStorageMultisampleEXT",
         "glTextureStorage2DEXT",
         "glPushDebugGroupKHR",
         "glDebugMessageInsertKHR",
         "glBindVertexArrayOES",
         "glTexImage3DOES",
         "glDrawBuffersNV"},
        {"ES 2.0 fallbacks need their extension",
         1,
         false,
         {"glBindVertexArray", "glTexImage3D", "glDrawBuffers"},
         {"GL_OES_texture_3D_x"},
         "glRenderbufferStorageMultisampleEXT",
         "glTextureStorage2D",
         "glPushDebugGroupKHR",
         "glDebugMessageInsertKHR",
         "",
         "",
         ""},
        {"no-extensions skips step 5 but keeps steps 2 to 4",
         1,
         true,
         {"glBindVertexArray", "glTexImage3D", "glDrawBuffers", "glTextureStorage2D", "glRenderbufferStorageMultisample"},
         {"GL_OES_vertex_array_object", "GL_OES_texture_3D", "GL_EXT_draw_buffers"},
         "glRenderbufferStorageMultisampleEXT",
         "glTextureStorage2DEXT",
         "glPushDebugGroupKHR",
         "glDebugMessageInsertKHR",
         "",
         "",
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Has to outlive InitWithCaps below, since the option changes which fallbacks the loader
        // tries.
        ScopedArguments arguments(c.noExtensions);
        FakeGL fake;
        // Hiding comes before loading; a name hidden later would already sit in its slot.
        for (const std::string& name : c.hidden)
            fake.Hide(name);
        fake.extensions = c.extensions;
        GraphicsCapsGLES caps;
        caps.level = c.level;
        ApiGLES api;
        api.InitWithCaps(caps);
        EXPECT_EQ(CalledName(fake, api.gl.glRenderbufferStorageMultisample, GL_RENDERBUFFER, 4, GL_RGBA8, 1, 1), c.multisample);
        EXPECT_EQ(CalledName(fake, api.gl.glTextureStorage2D, 1u, 1, GL_RGBA8, 1, 1), c.textureStorage);
        EXPECT_EQ(CalledName(fake, api.gl.glPushDebugGroup, GL_DEBUG_SOURCE_APPLICATION, 1u, 0, "x"), c.pushDebugGroup);
        EXPECT_EQ(CalledName(fake, api.gl.glDebugMessageInsert, GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 1u, GL_DEBUG_SEVERITY_LOW,
                             0, "x"),
                  c.debugInsert);
        EXPECT_EQ(CalledName(fake, api.gl.glBindVertexArray, 1u), c.bindVertexArray);
        EXPECT_EQ(CalledName(fake, api.gl.glTexImage3D, GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr),
                  c.texImage3D);
        const GLenum buffer = GL_COLOR_ATTACHMENT0;
        EXPECT_EQ(CalledName(fake, api.gl.glDrawBuffers, 1, &buffer), c.drawBuffers);
        // Initialising also publishes the api as the current one.
        EXPECT_EQ(gCurrentApiGLES, &api);
    }
}

TEST(EntryPointsGLES, AnEmptySlotMakesItsFeatureAbsent)
{
    FakeGL fake;
    // Level 3 would normally offer samplers and compute. With their entry points gone, the
    // capabilities must turn false although the level stays 3.
    fake.Hide("glBindSampler");
    fake.Hide("glDispatchCompute");
    fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 16;
    GraphicsCapsGLES caps;
    ApiGLES api;
    // Init fills the capabilities itself for the given level, whereas InitWithCaps takes a level
    // that the caller has already set.
    api.Init(caps, 3);
    EXPECT_EQ(caps.level, 3);
    EXPECT_FALSE(caps.hasSamplerObjects);
    EXPECT_FALSE(caps.hasCompute);
    EXPECT_TRUE(caps.hasVertexArrayObject);
    EXPECT_EQ(caps.textureUnitCount, 16);
    fake.ClearCalls();
    // The slot is null, so BindSampler has to return without calling through it.
    api.BindSampler(0, 3);
    EXPECT_TRUE(fake.Calls().empty());
}

TEST(EntryPointsGLES, ExtensionQueriesMatchWholeNames)
{
    struct Case
    {
        int level;
        std::vector<std::string> extensions;
        const char* name;
        bool expected;
    };
    // A longer name that contains the wanted one must not count, whether the extra text is behind
    // it or in front. The rows with both names, in either order, show that the search goes on
    // after a partial match. The last row shows that case matters. Levels 1, 2 and 13 are mixed
    // because the extensions don't reach the api in the same way at every level.
    const Case cases[] = {
        {1, {"GL_OES_texture_3D_x"}, "GL_OES_texture_3D", false},
        {1, {"GL_OES_texture_3D_x", "GL_OES_texture_3D"}, "GL_OES_texture_3D", true},
        {1, {"GL_OES_texture_3D", "GL_OES_texture_3D_x"}, "GL_OES_texture_3D", true},
        {1, {"XGL_OES_texture_3D"}, "GL_OES_texture_3D", false},
        {1, {}, "GL_OES_texture_3D", false},
        {2, {"GL_OES_texture_3D_x"}, "GL_OES_texture_3D", false},
        {2, {"GL_A", "GL_OES_texture_3D"}, "GL_OES_texture_3D", true},
        {13, {"gl_oes_texture_3d"}, "GL_OES_texture_3D", false},
    };
    for (const Case& c : cases)
    {
        FakeGL fake;
        fake.extensions = c.extensions;
        GraphicsCapsGLES caps;
        caps.level = c.level;
        ApiGLES api;
        api.InitWithCaps(caps);
        EXPECT_EQ(api.HasExtension(c.name), c.expected) << c.level << " " << c.name << " among " << c.extensions.size();
    }
}

TEST(EntryPointsGLES, ExtensionsStringIntegersAndDriverStrings)
{
    FakeGL fake;
    fake.extensions = {"GL_A", "GL_B"};
    fake.strings[GL_RENDERER] = "llvmpipe";
    fake.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
    GraphicsCapsGLES caps;
    caps.level = 13;
    ApiGLES api;
    api.InitWithCaps(caps);
    // At this level the text is assembled from single names with a space in front of each, hence
    // the leading space; no names give an empty string.
    EXPECT_EQ(std::string(api.GetExtensionsString().c_str()), " GL_A GL_B");
    EXPECT_STREQ(api.GetDriverString(1), "llvmpipe");
    // A driver string that has no value comes back as "", not as null, so callers can use it
    // directly.
    EXPECT_STREQ(api.GetDriverString(0), "");
    EXPECT_STREQ(api.GetDriverString(4), "");
    EXPECT_EQ(api.GetInteger(GL_MAX_VERTEX_ATTRIBS), 16);
    // An integer that the fake wasn't given reads as 0.
    EXPECT_EQ(api.GetInteger(GL_MAX_TEXTURE_SIZE), 0);
    fake.extensions.clear();
    EXPECT_EQ(std::string(api.GetExtensionsString().c_str()), "");

    caps.level = 1;
    // At level 1 the driver's own string is returned unchanged, double space included, and the
    // lookup has to cope with the empty entry between the names.
    fake.strings[GL_EXTENSIONS] = "GL_X  GL_Y";
    EXPECT_EQ(std::string(api.GetExtensionsString().c_str()), "GL_X  GL_Y");
    EXPECT_TRUE(api.HasExtension("GL_Y"));
    {
        // The api was initialised before the option appeared, so HasExtension must consult the
        // flag at each query and deny even an advertised name.
        ScopedArguments arguments(true);
        EXPECT_FALSE(api.HasExtension("GL_Y"));
    }
}

TEST(EntryPointsGLES, ParsersSurviveMalformedInput)
{
    struct ListCase
    {
        std::string list;
        std::string name;
        bool expected;
    };
    // 64 KB names check that no fixed-size buffer cuts a name short: with one more character at
    // the end of the entry, the same name must no longer match.
    const std::string longName(64 * 1024, 'x');
    std::string many;
    // The numbers end at 9999, so name 10000 is absent although its prefix GL_EXT_name_1000 is
    // listed. Name 999 is listed itself and is also a prefix of 9990 to 9999.
    for (int i = 0; i < 10000; ++i)
        many += "GL_EXT_name_" + std::to_string(i) + " ";
    // An empty name is never found, even in a filled list, and spaces around an entry don't belong
    // to it.
    const ListCase lists[] = {
        {"", "GL_A", false},
        {"GL_A", "GL_A", true},
        {"GL_AB", "GL_A", false},
        {"GL_A", "GL_AB", false},
        {"   GL_A   ", "GL_A", true},
        {"GL_B GL_A", "", false},
        {longName, longName, true},
        {longName + "y", longName, false},
        {many, "GL_EXT_name_9999", true},
        {many, "GL_EXT_name_10000", false},
        {many, "GL_EXT_name_999", true},
    };
    for (const ListCase& c : lists)
        EXPECT_EQ(ExtensionListContains(c.list.c_str(), c.name), c.expected) << c.list.size() << " " << c.name.substr(0, 20);
    // A null list counts as empty.
    EXPECT_FALSE(ExtensionListContains(nullptr, "GL_A"));

    struct VersionCase
    {
        std::string text;
        bool ok;
        int major, minor;
        bool es;
    };
    // A version is digits, a dot and a single minor digit, followed by a space or the end in the
    // accepted rows. "4.12" fails instead of being read as 4.1, and the long run of nines fails
    // instead of overflowing the int. "OpenGL ES-CM 1.1" lacks the space after "ES", so neither
    // form fits it.
    const VersionCase versions[] = {
        {"4.5 (Core Profile) Mesa 22.3.6", true, 4, 5, false},
        {"OpenGL ES 3.2 Mesa 22.3.6", true, 3, 2, true},
        {"3.3", true, 3, 3, false},
        {"", false, 0, 0, false},
        {"Mesa", false, 0, 0, false},
        {"OpenGL ES ", false, 0, 0, false},
        {"OpenGL ES-CM 1.1", false, 0, 0, false},
        {"4", false, 0, 0, false},
        {"4.", false, 0, 0, false},
        {".5", false, 0, 0, false},
        {"4.12", false, 0, 0, false},
        {std::string(64 * 1024, '9') + ".1", false, 0, 0, false},
    };
    for (const VersionCase& c : versions)
    {
        // The start values differ from what a failure reports (0, 0, false), which proves that the
        // parser writes its outputs even when it returns false.
        int major = -1, minor = -1;
        bool es = true;
        EXPECT_EQ(ParseGLVersionString(c.text.c_str(), major, minor, es), c.ok) << c.text.substr(0, 32);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
        EXPECT_EQ(es, c.es);
    }
    int major = -1, minor = -1;
    bool es = true;
    EXPECT_FALSE(ParseGLVersionString(nullptr, major, minor, es));
}

TEST(EntryPointsGLES, FilterAnswersOnlyForCoreOrAdvertisedNames)
{
    struct Case
    {
        int version;
        bool es;
        std::vector<std::string> extensions;
        const char* name;
        bool expected;
    };
    // Versions are major times ten plus minor, so 45 is 4.5. glTextureStorage2D is core from 45;
    // at 44 it needs GL_ARB_direct_state_access. A suffixed name needs its extension even where
    // the plain one is core, as glPushDebugGroupKHR shows on ES 3.2. Spelling is exact: the real
    // function is glTextureParameterIiv, so the lower-case form is refused. Version 0 offers
    // nothing, not even glDrawArrays.
    const Case cases[] = {
        {45, false, {}, "glDrawArrays", true},
        {45, false, {}, "glFooBarBazQux", false},
        {45, false, {}, "glTexStorage2DEXT", false},
        {45, false, {}, "glTextureStorage2D", true},
        {44, false, {}, "glTextureStorage2D", false},
        {44, false, {"GL_ARB_direct_state_access"}, "glTextureStorage2D", true},
        {44, false, {"GL_EXT_direct_state_access"}, "glTextureStorage2DEXT", true},
        {45, false, {}, "glTextureParameteriiv", false},
        {30, true, {}, "glTexStorage2D", true},
        {30, true, {}, "glDispatchCompute", false},
        {20, true, {}, "glTexStorage2D", false},
        {20, true, {"GL_EXT_texture_storage"}, "glTexStorage2DEXT", true},
        {32, true, {}, "glPushDebugGroupKHR", false},
        {32, true, {"GL_KHR_debug"}, "glPushDebugGroupKHR", true},
        {0, false, {}, "glDrawArrays", false},
    };
    for (const Case& c : cases)
    {
        // The features are filled by hand, so the filter is judged on this data alone and needs
        // neither a context nor the fake.
        GLContextFeaturesGLES features;
        features.version = c.version;
        features.es = c.es;
        features.extensions = c.extensions;
        EXPECT_EQ(IsGLNameAvailable(c.name, features), c.expected) << c.name << " on " << c.version << (c.es ? " ES" : "");
    }
}
