// Program variants: the scoring, the per-set cache, device rejections with
// their retries and the error shader's programs when nothing can draw.
#include <set>

#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"

namespace ShaderTest
{

// Small shaders are built from text whose vertex programs list labelled keyword variants, and a
// pass or program is then asked for a keyword set. The answer is judged by the label of the chosen
// variant and by the test device's log of creations and rejections. Tests that compare the log
// clear it just before the request they measure, so lines from conversion do not count. Rejections
// are arranged by putting labels into the device's rejected set before the shader is made. The
// last two tests leave shaders aside and feed the look-up cache with made-up sets and pointers.
ShaderKeywordSet Keys(std::initializer_list<const char*> names)
{
    ShaderKeywordSet set;
    for (const char* n : names)
        set.Enable(ShaderKeywordMap::GetOrCreateIndex(n));
    return set;
}

class ProgramVariantTest : public ShaderRuntimeTest
{
protected:
    // A pass whose vertex program lists the variants (label, keywords) in order.
    IntShaderPtr VariantShader(const std::vector<std::pair<std::string, std::string>>& vertexVariants, const std::string& fp = "F")
    {
        // The order in the text is the variant's index: ChooseVariant returns it, and ties between
        // equal scores are settled by it.
        std::string vp;
        for (const auto& [label, keywords] : vertexVariants)
            vp += GlcoreSubProgram(label, keywords);
        return Convert(
            ShaderText("Var", "SubShader { Pass { Program \"vp\" { " + vp + "} Program \"fp\" { " + GlcoreSubProgram(fp) + "} } }"));
    }
    static std::string LabelOf(const Corvex::SubProgram* sub)
    {
        // A missing sub-program gives "-" and one without a GPU program gives "(none)", so a
        // failed expectation tells the two apart. The cast below needs programs made by the test
        // device.
        if (sub == nullptr)
            return "-";
        const GpuProgram* gpu = sub->GetGpuProgram();
        return gpu != nullptr ? static_cast<const TestGpuProgram*>(gpu)->m_Label : "(none)";
    }
    std::string Choose(Corvex::Pass& pass, const ShaderKeywordSet& keys, Shader* shader = nullptr)
    {
        // The array starts uninitialised, so ChooseSubPrograms has to write at least the vertex
        // and fragment entries, also when it finds nothing for them.
        Corvex::SubProgram* out[kShaderTypeCount];
        pass.ChooseSubPrograms(keys, shader, out);
        return LabelOf(out[kShaderVertex]) + " " + LabelOf(out[kShaderFragment]);
    }
};

TEST_F(ProgramVariantTest, ScoringPrefersMatchesAndPunishesExtras)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> variants;
        std::initializer_list<const char*> requested;
        int chosen;
    };
    // For the request A B, V0 matches nothing, VA matches once, and VAC matches once but carries
    // C, so index 1 wins. For the request A, VAX has a match and the extra X and still loses to
    // V0. The empty request has no variant without extras, yet VX with one extra is returned
    // rather than none: extras lower a score but do not rule a variant out.
    const Case cases[] = {
        {"one match beats none and an extra", {{"V0", ""}, {"VA", "A"}, {"VAC", "A C"}}, {"A", "B"}, 1},
        {"equal scores keep the earlier", {{"VA", "A"}, {"VB", "B"}}, {"A", "B"}, 0},
        {"an extra outweighs sixteen matches", {{"V0", ""}, {"VAX", "A X"}}, {"A"}, 0},
        {"the least bad of extras", {{"VXY", "X Y"}, {"VX", "X"}}, {}, 1},
    };
    for (const Case& c : cases)
    {
        IntShaderPtr s = VariantShader(c.variants);
        ASSERT_TRUE(s) << c.what;
        Corvex::ShaderProgram* vp = s->subShaders[0]->passes[0]->GetProgram(kShaderVertex);
        EXPECT_EQ(vp->ChooseVariant(Keys(c.requested)), c.chosen) << c.what;
    }
}

TEST_F(ProgramVariantTest, OnlyTheFirstVariantIsCompiledAtConversion)
{
    IntShaderPtr s = VariantShader({{"V0", ""}, {"VA", "A"}});
    ASSERT_TRUE(s);
    const std::vector<std::string> lines = m_Device.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CreateGpuProgram V0"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CreateGpuProgram VA"), 0);
    Corvex::Pass& pass = *s->subShaders[0]->passes[0];
    // Drops the conversion's lines, so the exact comparison below sees just what the two requests
    // caused.
    m_Device.ClearLog();
    EXPECT_EQ(Choose(pass, Keys({"A"})), "VA F");
    EXPECT_EQ(Choose(pass, Keys({"A"})), "VA F");
    // Compiled once, then answered from the cache.
    EXPECT_EQ(m_Device.Lines(), (std::vector<std::string>{"CreateGpuProgram VA"}));
    EXPECT_EQ(pass.GetProgram(kShaderVertex)->GetLookupCache().Size(), 1u);
    // A compiled variant lets go of its text.
    EXPECT_TRUE(pass.GetProgram(kShaderVertex)->GetSubProgramAt(1)->GetSource().empty());
}

TEST_F(ProgramVariantTest, RejectionTriesTheNextBestAtOnce)
{
    // The owner still loads as supported with this rejection in place, because conversion compiles
    // V0 alone and VA is first tried by the request below.
    m_Device.m_Rejected = {"VA"};
    Shader* owner =
        MakeShader(ShaderText("Owner", "SubShader { Pass { Program \"vp\" { " + GlcoreSubProgram("V0") + GlcoreSubProgram("VA", "A") +
                                           "} Program \"fp\" { " + GlcoreSubProgram("F") + "} } }"));
    ASSERT_TRUE(owner->IsSupported());
    Corvex::Pass& pass = *owner->GetParsedShader()->subShaders[0]->passes[0];
    m_Device.ClearLog();
    EXPECT_EQ(Choose(pass, Keys({"A"}), owner), "V0 F");
    // V0 has no creation line here: it was compiled at conversion, so falling back to it costs no
    // device call.
    EXPECT_EQ(m_Device.Lines(), (std::vector<std::string>{"CreateGpuProgram VA rejected", "DestroySubProgram"}));
    // The request and the rejected set are failed for every stage; the variant is gone.
    EXPECT_EQ(pass.GetFailedKeywordSets().size(), 1u);
    // The fragment program had no rejection of its own. It holds the set because a failure in one
    // stage is recorded for the others too.
    EXPECT_TRUE(Corvex::ContainsKeywordSet(pass.GetProgram(kShaderFragment)->GetFailedKeywordSets(), Keys({"A"})));
    EXPECT_EQ(pass.GetProgram(kShaderVertex)->GetSubProgramCount(), 1u);
    m_Device.ClearLog();
    // VA has left the variant list, so asking again does not offer it to the device a second time.
    EXPECT_EQ(Choose(pass, Keys({"A"}), owner), "V0 F");
    EXPECT_TRUE(m_Device.Lines().empty());
    // The shader was queued for repair; it still has a usable sub-shader.
    Shader::ProcessFailedShaders();
    EXPECT_TRUE(owner->IsSupported());
}

TEST_F(ProgramVariantTest, AnAbsenceIsCachedToo)
{
    m_Device.m_Rejected = {"VA"};
    IntShaderPtr s = VariantShader({{"VA", "A"}});
    ASSERT_TRUE(s);
    Corvex::ShaderProgram* vp = s->subShaders[0]->passes[0]->GetProgram(kShaderVertex);
    ShaderKeywordSet used;
    int status = -1;
    m_Device.ClearLog();
    // The first call hands back the rejected variant with a failed status, so a caller has to
    // check the status and not just the pointer for null.
    EXPECT_NE(vp->GetSubProgram(Keys({"A"}), used, status), nullptr);
    EXPECT_EQ(status, Corvex::kSubProgramFailed);
    // Null with an OK status is a settled answer: no variant is left for this set. That null is
    // what the cache keeps.
    EXPECT_EQ(vp->GetSubProgram(Keys({"A"}), used, status), nullptr);
    EXPECT_EQ(status, Corvex::kSubProgramOK);
    EXPECT_EQ(vp->GetLookupCache().Size(), 1u);
    EXPECT_EQ(vp->GetSubProgram(Keys({"A"}), used, status), nullptr);
    EXPECT_EQ(m_Device.Lines(), (std::vector<std::string>{"CreateGpuProgram VA rejected"}));
}

TEST_F(ProgramVariantTest, TenFailuresDrawWithTheErrorShader)
{
    std::vector<std::pair<std::string, std::string>> variants;
    // The bound is inclusive, which makes eleven variants, V0 to V10, one more than the retries
    // allow.
    for (int i = 0; i <= 10; ++i)
    {
        variants.push_back({"V" + std::to_string(i), "K" + std::to_string(i)});
        m_Device.m_Rejected.insert("V" + std::to_string(i));
    }
    std::string vp;
    for (const auto& [label, keywords] : variants)
        vp += GlcoreSubProgram(label, keywords);
    // Made before the shader, so the exact message list at the end covers conversion as well as
    // the retries.
    LogCapture log;
    Shader* owner = MakeShader(
        ShaderText("Ten", "SubShader { Pass { Program \"vp\" { " + vp + "} Program \"fp\" { " + GlcoreSubProgram("F") + "} } }"));
    // The pass belongs to the parsed shader that ProcessFailedShaders replaces below, so it must
    // not be used after that call.
    Corvex::Pass& pass = *owner->GetParsedShader()->subShaders[0]->passes[0];
    m_Device.ClearLog();
    // The error shader's own programs (the embedded text: no built-in resource here).
    EXPECT_EQ(Choose(pass, ShaderKeywordSet(), owner), "#ifdef VERTEX #ifdef VERTEX");
    std::vector<std::string> tries;
    for (const std::string& line : m_Device.Lines())
        if (line.find(" rejected") != std::string::npos)
            tries.push_back(line);
    // V0 failed at conversion and again here; ten rejections end the retries.
    ASSERT_EQ(tries.size(), 10u);
    EXPECT_EQ(tries.front(), "CreateGpuProgram V0 rejected");
    // For the empty request every variant has exactly one extra keyword, so all scores tie and the
    // listing order decides: V0, V1 and so on. V9 is the tenth, and V10 is left untried.
    EXPECT_EQ(tries.back(), "CreateGpuProgram V9 rejected");
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"The built-in error shader could not be loaded; drawing with the embedded one"}));
    // Next frame the broken sub-shader goes and the shader draws with the error shader.
    Shader::ProcessFailedShaders();
    EXPECT_FALSE(owner->IsSupported());
    EXPECT_EQ(owner->GetParsedShader(), Corvex::GetErrorIntShader());
}

TEST_F(ProgramVariantTest, FragmentOnlyKindSixFallsBack)
{
    m_Device.m_ProgramKind = 6;
    Shader* owner = MakeShader(ShaderText("Frag", "SubShader { Pass { Program \"fp\" { " + GlcoreSubProgram("F") + "} } }"));
    // Without a vertex program the pass is unsupported at load already.
    EXPECT_FALSE(owner->IsSupported());

    IntShaderPtr s = Convert(ShaderText("FragOnly", "SubShader { " + PassText("") + "}"));
    ASSERT_TRUE(s);
    Corvex::Pass& pass = *s->subShaders[0]->passes[0];
    // Forget the vertex stage's variants: only the fragment one is chosen.
    pass.GetProgram(kShaderVertex)->RemoveFailedVariants(dynamic_array<ShaderKeywordSet>({ShaderKeywordSet()}, kMemShader));
    // The pass comes from the shader s; owner is merely the shader handed to the choice.
    EXPECT_EQ(Choose(pass, ShaderKeywordSet(), owner), "#ifdef VERTEX #ifdef VERTEX");
    m_Device.m_ProgramKind = -1;
}

TEST(VariantLookupCache, GrowsAndKeepsEverySet)
{
    Corvex::VariantLookupCache cache;
    std::vector<ShaderKeywordSet> sets;
    for (uint32_t i = 0; i < 300; ++i)
    {
        ShaderKeywordSet s;
        // The product wraps at 32 bits, which is harmless: words[1] holds i itself, so no two sets
        // are equal. For i = 0 the set is empty, so that key is covered too.
        s.words[0] = i * 2654435761u;
        s.words[1] = i;
        s.words[3] = i & 1;
        sets.push_back(s);
        // Adding 1 keeps the pointers non-null. They are compared and never followed.
        cache.Insert(s, reinterpret_cast<Corvex::SubProgram*>(uintptr_t(i + 1)));
        // At most half the buckets are in use after each insert, so a probe for an absent set
        // meets a free bucket. For 300 sets this asks for at least 600 buckets.
        EXPECT_LE(cache.Size() * 2, cache.BucketCount());
    }
    // The empty marker is a valid set of its own.
    ShaderKeywordSet marker;
    marker.words[0] = marker.words[1] = 0xFFFFFFFFu;
    Corvex::SubProgram* found = nullptr;
    // An unused bucket must not be taken for this set before it is inserted.
    EXPECT_FALSE(cache.Find(marker, &found));
    cache.Insert(marker, nullptr);
    EXPECT_TRUE(cache.Find(marker, &found));
    // The result of Find tells a stored null from an absent set, which is what lets the cache
    // remember that no variant exists.
    EXPECT_EQ(found, nullptr);
    for (uint32_t i = 0; i < 300; ++i)
    {
        ASSERT_TRUE(cache.Find(sets[i], &found)) << i;
        EXPECT_EQ(found, reinterpret_cast<Corvex::SubProgram*>(uintptr_t(i + 1)));
    }
    EXPECT_EQ(cache.Size(), 301u);
    cache.Clear();
    EXPECT_FALSE(cache.Find(sets[0], &found));
}

TEST(VariantLookupCache, SetsThatDifferOnlyInHighKeywordsSpreadOverTheBuckets)
{
    // Game keywords come after the 31 built-in ones, and in the last two
    // words; sets of them must not share one probe chain.
    struct Case
    {
        const char* what;
        int firstKeyword;
    };
    // With 32 bits to a word, keywords 31 to 36 take the last bit of the first word and five bits
    // of the second; 70 to 75 lie in the third word and 100 to 105 in the fourth.
    for (const Case& c : {Case{"game keywords", 31}, Case{"third word", 70}, Case{"last word", 100}})
    {
        std::set<size_t> buckets;
        for (uint32_t bits = 0; bits < 64; ++bits)
        {
            ShaderKeywordSet s;
            for (int k = 0; k < 6; ++k)
                if (bits & (1u << k))
                    s.Enable(c.firstKeyword + k);
            // The mask keeps the low seven bits, as a table of 128 buckets would. A hash that
            // ignored the word in use would put all 64 sets into one bucket; at least 32 different
            // ones are asked for.
            buckets.insert(Corvex::VariantLookupCache::Hash(s) & 127u);
        }
        EXPECT_GE(buckets.size(), 32u) << c.what;
    }
}
} // namespace ShaderTest
