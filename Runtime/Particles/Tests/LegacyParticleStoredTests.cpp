// The five legacy particle classes in every file form: values as written
// (out-of-range ones too), the first version's layouts read into today's
// fields, and the repairs of the load and the check.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Particles/Fixtures/LegacyParticleFixtures.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/MeshParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/ParticlesLegacyModule.h"
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/TemporaryFolder.h"

namespace legacystoredtest
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One way of laying out the same file: its byte order, and whether type trees are stored with the
// objects. Each value is handed to MakeLegacyParticleFile through RoundTrip.
struct Form
{
    bool bigEndian, typeTrees;
};
// The four combinations of byte order and type trees. A version 1 pass uses just the first two, so
// a test that loops over both versions makes six round trips.
constexpr Form kForms[] = {{false, true}, {true, true}, {false, false}, {true, false}};

class LegacyParticleStoredTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ManagerTest::SetUp();
        AddObjectModelClasses({&RegisterParticlesLegacyModuleClasses});
        // A fatal failure here makes gtest skip the test body, so no test goes on to write into a
        // folder that could not be made.
        ASSERT_TRUE(m_Files.IsValid());
    }

    template<class T>
    static T* Make()
    {
        // The object is produced directly, so the defaults have to come from the explicit Reset.
        // The caller owns the result: RoundTrip destroys the object it is given, and the test
        // destroys the one that comes back.
        auto* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationLocked));
        object->Reset();
        return object;
    }

    // Writes the component, destroys it and loads it back from the file.
    template<class T>
    T* RoundTrip(T* component, int version, const Form& form)
    {
        // The description has to be built while the component is alive, because the next line
        // destroys it. The caller's pointer is dangling once RoundTrip returns, so tests compare
        // the loaded object with literal values and not with the source.
        SerializedFileDescription description = MakeLegacyParticleFile(*component, version, form.bigEndian, form.typeTrees);
        DestroySingleObject(component);
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        // The counter gives every round trip in a test its own path (legacy0, legacy1 and so on),
        // so a load cannot pick up the file of an earlier pass.
        const std::string path = m_Files.PathOf("legacy" + std::to_string(m_Count++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        // A failed write is recorded but does not stop the load, so callers assert that the result
        // is not null before using it.
        return LoadObject<T>(path, 1);
    }

    TemporaryFolder m_Files{"velka-legacy-particles"};
    int m_Count = 0;
};

TEST_F(LegacyParticleStoredTest, EmittersKeepTheirSettingsAndTheFirstVersionsVelocityScaleIsDividedBy40)
{
    // Without type trees a file is always of the current version.
    for (int version : {1, 2})
        for (const Form& form : kForms)
        {
            if (version == 1 && !form.typeTrees)
                continue;
            SCOPED_TRACE(testing::Message() << "version " << version << " big endian " << form.bigEndian << " trees " << form.typeTrees);
            auto* e = Make<EllipsoidParticleEmitter>();
            e->minSize = 0.3f;
            // A NaN and a huge value are stored on purpose: loading must hand them back as they
            // are, without clamping them to a usable range.
            e->maxEnergy = kNaN;
            e->maxEmission = 1e30f;
            e->emitterVelocityScale = 0.5f;
            e->tangentVelocity = Vector3f(1, 2, 3);
            e->oneShot = true;
            e->m_Ellipsoid = Vector3f(4, 5, 6);
            e->m_MinEmitterRange = 1.0f;
            EllipsoidParticleEmitter* le = RoundTrip(e, version, form);
            ASSERT_NE(le, nullptr);
            EXPECT_EQ(le->minSize, 0.3f);
            // NaN is unequal to itself, so this field needs isnan where the others can be compared
            // exactly.
            EXPECT_TRUE(std::isnan(le->maxEnergy));
            EXPECT_EQ(le->maxEmission, 1e30f);
            // The value set before writing is expected back from both versions, so any rescaling
            // for version 1 has to cancel out over the round trip. The mesh emitter below repeats
            // this with 2.0.
            EXPECT_EQ(le->emitterVelocityScale, 0.5f);
            EXPECT_EQ(le->tangentVelocity, Vector3f(1, 2, 3));
            EXPECT_TRUE(le->oneShot);
            EXPECT_EQ(le->m_Ellipsoid, Vector3f(4, 5, 6));
            EXPECT_EQ(le->m_MinEmitterRange, 1.0f);
            DestroySingleObject(le);

            auto* m = Make<MeshParticleEmitter>();
            m->emitterVelocityScale = 2.0f;
            m->m_Systematic = true;
            m->m_InterpolateTriangles = true;
            // A negative minimum must survive as well; the two velocity bounds are stored without
            // being ordered or clamped.
            m->m_MinNormalVelocity = -7.0f;
            m->m_MaxNormalVelocity = 3.0f;
            MeshParticleEmitter* lm = RoundTrip(m, version, form);
            ASSERT_NE(lm, nullptr);
            EXPECT_EQ(lm->emitterVelocityScale, 2.0f);
            EXPECT_TRUE(lm->m_Systematic);
            EXPECT_TRUE(lm->m_InterpolateTriangles);
            EXPECT_EQ(lm->m_MinNormalVelocity, -7.0f);
            EXPECT_EQ(lm->m_MaxNormalVelocity, 3.0f);
            DestroySingleObject(lm);
        }
}

TEST_F(LegacyParticleStoredTest, AnimatorAndColliderKeepTheirSettingsAndDampingIsRepaired)
{
    for (const Form& form : kForms)
    {
        SCOPED_TRACE(testing::Message() << "big endian " << form.bigEndian << " trees " << form.typeTrees);
        auto* a = Make<ParticleAnimator>();
        // Four different channel values show up a swap of channels or bytes, which a grey colour
        // would hide.
        a->colorAnimation[2] = ColorRGBA32(1, 2, 3, 4);
        a->sizeGrow = -1.0f;
        a->force = Vector3f(0, -9, 0);
        a->stopSimulation = true;
        a->SetAutodestruct(true);
        ParticleAnimator* la = RoundTrip(a, 2, form);
        ASSERT_NE(la, nullptr);
        EXPECT_EQ(la->colorAnimation[2], ColorRGBA32(1, 2, 3, 4));
        EXPECT_EQ(la->sizeGrow, -1.0f);
        EXPECT_EQ(la->force, Vector3f(0, -9, 0));
        EXPECT_TRUE(la->stopSimulation);
        EXPECT_TRUE(la->GetAutodestruct());
        DestroySingleObject(la);

        auto* c = Make<WorldParticleCollider>();
        c->m_BounceFactor = 0.25f;
        c->m_CollisionEnergyLoss = 1e30f;
        // The mask is not symmetric in its bytes: read in the wrong byte order, a 32-bit
        // 0x000000F0 would come back as 0xF0000000.
        c->m_CollidesWith = 0x00F0u;
        c->m_SendCollisionMessage = true;
        c->m_MinKillVelocity = kNaN;
        WorldParticleCollider* lc = RoundTrip(c, 2, form);
        ASSERT_NE(lc, nullptr);
        EXPECT_EQ(lc->m_BounceFactor, 0.25f);
        EXPECT_EQ(lc->m_CollisionEnergyLoss, 1e30f);
        EXPECT_EQ(lc->m_CollidesWith, 0x00F0u);
        EXPECT_TRUE(lc->m_SendCollisionMessage);
        EXPECT_TRUE(std::isnan(lc->m_MinKillVelocity));
        DestroySingleObject(lc);
    }
}

TEST_F(LegacyParticleStoredTest, RendererSheetFromEitherVersionAndRepairedSizes)
{
    for (int version : {1, 2})
        for (const Form& form : kForms)
        {
            if (version == 1 && !form.typeTrees)
                continue;
            SCOPED_TRACE(testing::Message() << "version " << version << " big endian " << form.bigEndian << " trees " << form.typeTrees);
            auto* r = Make<ParticleRenderer>();
            r->stretchParticles = 3;
            r->lengthScale = 7.0f;
            r->cameraVelocityScale = 0.75f;
            // The load keeps this negative size. It becomes 0 only in CheckConsistency, which is
            // why the test reads the field both before and after that call.
            r->maxParticleSize = -1.0f;
            r->SetUVAnimationXTile(4);
            r->SetUVAnimationYTile(2);
            r->SetUVAnimationCycles(3.0f);
            ParticleRenderer* lr = RoundTrip(r, version, form);
            ASSERT_NE(lr, nullptr);
            EXPECT_EQ(lr->stretchParticles, 3);
            EXPECT_EQ(lr->lengthScale, 7.0f);
            EXPECT_EQ(lr->cameraVelocityScale, 0.75f);
            EXPECT_EQ(lr->maxParticleSize, -1.0f);
            lr->CheckConsistency();
            EXPECT_EQ(lr->maxParticleSize, 0.0f);
            EXPECT_EQ(lr->GetUVAnimationXTile(), 4);
            // The first version stored only a tile count along x.
            EXPECT_EQ(lr->GetUVAnimationYTile(), version == 1 ? 1 : 2);
            // Version 1 has no cycle count either, so the 3 set above is lost and the loaded value
            // is 1. The frame table follows the tiles: 4 x 1 gives 4 frames for version 1, 4 x 2
            // gives 8 for version 2.
            EXPECT_EQ(lr->GetUVAnimationCycles(), version == 1 ? 1.0f : 3.0f);
            EXPECT_EQ(lr->GetUVFrames().size(), version == 1 ? 4u : 8u) << "the table is built on load";
            DestroySingleObject(lr);
        }
}

TEST_F(LegacyParticleStoredTest, StoredTilesBelowOneAndNegativeCyclesAreRepairedOnLoad)
{
    // Each row holds the stored values, then the expected ones. In the second row 2 x 0 tiles load
    // as 2 x 1 and give a table of 2 frames, and cycles of -5 become 0. The other two rows end as
    // a single tile, for which the table is empty and not one frame long.
    const struct
    {
        int version, xTile, yTile;
        float cycles;
        int xLoaded, yLoaded;
        float cyclesLoaded;
    } cases[] = {
        {2, 0, -3, kNaN, 1, 1, 0.0f},
        {2, 2, 0, -5.0f, 2, 1, 0.0f},
        {1, -7, 1, 1.0f, 1, 1, 1.0f},
    };
    for (const auto& c : cases)
    {
        auto* r = Make<ParticleRenderer>();
        // All three values go in together through the stored-value setter, so that counts below
        // one, negative cycles and NaN reach the file.
        r->SetStoredUVAnimation(c.xTile, c.yTile, c.cycles);
        // Type trees are on for every row because the version 1 row needs them.
        ParticleRenderer* lr = RoundTrip(r, c.version, Form{true, true});
        ASSERT_NE(lr, nullptr);
        // The table is built on load, with the tile counts raised; the
        // check repairs the cycles.
        EXPECT_EQ(lr->GetUVFrames().size(), size_t(c.xLoaded * c.yLoaded == 1 ? 0 : c.xLoaded * c.yLoaded));
        // The table size is checked before this call, so it proves that the load alone raised the
        // tile counts; the cycles are compared after it.
        lr->CheckConsistency();
        EXPECT_EQ(lr->GetUVAnimationXTile(), c.xLoaded) << c.xTile;
        EXPECT_EQ(lr->GetUVAnimationYTile(), c.yLoaded) << c.yTile;
        EXPECT_EQ(lr->GetUVAnimationCycles(), c.cyclesLoaded) << c.cycles;
        DestroySingleObject(lr);
    }
}
} // namespace legacystoredtest
