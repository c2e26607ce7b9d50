using System;
using VelkaEngine;

namespace VelkaTests
{
    // A cloth from a script; each probe answers what it saw.
    public static class PhysicsClothProbe
    {
        static string Name(VelkaEngine.Object o) { return o == null ? "null" : o.name; }
        static string Thrown(Action call)
        {
            try { call(); return "ok"; }
            catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
        }

        // A cloth of n vertices, a sphere collider and a capsule collider.
        public static string Cloth(Cloth cloth, SphereCollider sphere, CapsuleCollider capsule)
        {
            cloth.bendingStiffness = 2;
            cloth.solverFrequency = 0;
            cloth.stretchingStiffness = 0;
            cloth.friction = -1;
            string seen = cloth.bendingStiffness + " " + cloth.solverFrequency + " " + cloth.stretchingStiffness + " " + cloth.friction;
            ClothSkinningCoefficient[] coefficients = cloth.coefficients;
            int count = coefficients.Length;
            seen += "|" + count + " " + cloth.vertices.Length + " " + cloth.normals.Length;
            cloth.coefficients = new ClothSkinningCoefficient[count - 1];
            for (int i = 0; i < count; ++i) { coefficients[i].maxDistance = i; coefficients[i].collisionSphereDistance = 0.5f * i; }
            cloth.coefficients = coefficients;
            ClothSkinningCoefficient[] back = cloth.coefficients;
            seen += " " + back[count - 1].maxDistance + " " + back[count - 1].collisionSphereDistance;
            cloth.useContinuousCollision = float.NaN;
            seen += "|" + cloth.useContinuousCollision;
            cloth.useContinuousCollision = 0;
            cloth.useVirtualParticles = 0.5f;
            seen += " " + cloth.useContinuousCollision + " " + cloth.useVirtualParticles;
            cloth.selfCollision = true;
            seen += " " + cloth.selfCollision;
            cloth.enabled = false;
            seen += " " + cloth.enabled;
            ClothSphereColliderPair pair; pair.first = sphere; pair.second = null;
            cloth.sphereColliders = new ClothSphereColliderPair[] { pair };
            cloth.capsuleColliders = new CapsuleCollider[] { null, capsule };
            ClothSphereColliderPair[] pairs = cloth.sphereColliders;
            CapsuleCollider[] capsules = cloth.capsuleColliders;
            seen += "|" + pairs.Length + " " + Name(pairs[0].first) + " " + Name(pairs[0].second) + " " + capsules.Length + " " + Name(capsules[0]) +
                    " " + Name(capsules[1]);
            return seen;
        }

        // Lists of a million entries, the last one set: the cloth takes them
        // whole and gives them back whole.
        public static string ManyColliders(Cloth cloth, SphereCollider sphere, CapsuleCollider capsule)
        {
            const int count = 1000000;
            ClothSphereColliderPair[] pairs = new ClothSphereColliderPair[count];
            pairs[count - 1].first = sphere;
            CapsuleCollider[] capsules = new CapsuleCollider[count];
            capsules[count - 1] = capsule;
            cloth.sphereColliders = pairs;
            cloth.capsuleColliders = capsules;
            ClothSphereColliderPair[] pairsBack = cloth.sphereColliders;
            CapsuleCollider[] capsulesBack = cloth.capsuleColliders;
            return pairsBack.Length + " " + Name(pairsBack[count - 1].first) + " " + Name(pairsBack[0].first) + " " + capsulesBack.Length + " " +
                   Name(capsulesBack[count - 1]) + " " + Name(capsulesBack[0]);
        }

        // A destroyed cloth: the null arrays are reported first, the retired flag answers.
        public static string Destroyed(Cloth dead)
        {
            return Thrown(() => dead.capsuleColliders = null) + " " + Thrown(() => dead.sphereColliders = null) + " " +
                   Thrown(() => dead.capsuleColliders = new CapsuleCollider[0]) + " " + dead.selfCollision + " " + Thrown(() => dead.damping = 1);
        }
    }
}
