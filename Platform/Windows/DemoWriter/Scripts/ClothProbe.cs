using System;
using VelkaEngine;

namespace Demo
{
    // Sets the cloth's properties from a script and logs what it reads back:
    // the solver frequency past one byte and at zero, the clamped stiffness,
    // the self-collision flag, a wrong-length coefficient array and the null
    // collider arrays, and the collider lists read back with their
    // references; then quits.
    public class ClothProbe : MonoBehaviour
    {
        void Start()
        {
            Cloth cloth = GetComponent<Cloth>();
            cloth.solverFrequency = 300;
            uint high = cloth.solverFrequency;
            cloth.solverFrequency = 200;
            uint mid = cloth.solverFrequency;
            cloth.solverFrequency = 0;
            uint low = cloth.solverFrequency;
            cloth.stretchingStiffness = -1.0f;
            cloth.damping = 0.25f;
            Vector3 external;
            external.x = 1.0f;
            external.y = 2.0f;
            external.z = 3.0f;
            cloth.externalAcceleration = external;
            cloth.selfCollision = true;
            Debug.Log("ClothProbe: frequency " + high + " " + mid + " " + low + " stretch " + cloth.stretchingStiffness.ToString("F2")
                      + " damping " + cloth.damping.ToString("F2") + " external " + cloth.externalAcceleration.y.ToString("F1")
                      + " self " + cloth.selfCollision + " coefficients " + cloth.coefficients.Length + " vertices " + cloth.vertices.Length);
            cloth.coefficients = new ClothSkinningCoefficient[3];
            try
            {
                cloth.sphereColliders = null;
                Debug.Log("ClothProbe: sphere arrays accepted");
            }
            catch (NullReferenceException e)
            {
                Debug.Log("ClothProbe: spheres refused: " + e.Message);
            }
            try
            {
                cloth.capsuleColliders = null;
                Debug.Log("ClothProbe: capsule arrays accepted");
            }
            catch (NullReferenceException e)
            {
                Debug.Log("ClothProbe: capsules refused: " + e.Message);
            }
            cloth.capsuleColliders = new CapsuleCollider[] { null };
            cloth.sphereColliders = new ClothSphereColliderPair[0];
            Debug.Log("ClothProbe: empty lists " + cloth.sphereColliders.Length + " " + cloth.capsuleColliders.Length
                      + " null capsule " + (cloth.capsuleColliders[0] == null));
            SphereCollider sphere = GetComponent<SphereCollider>();
            CapsuleCollider capsule = GetComponent<CapsuleCollider>();
            ClothSphereColliderPair[] pairs = new ClothSphereColliderPair[2];
            pairs[0].first = sphere;
            pairs[1].first = sphere;
            pairs[1].second = sphere;
            cloth.sphereColliders = pairs;
            cloth.capsuleColliders = new CapsuleCollider[] { capsule, null };
            ClothSphereColliderPair[] readPairs = cloth.sphereColliders;
            CapsuleCollider[] readCapsules = cloth.capsuleColliders;
            Debug.Log("ClothProbe: pairs " + readPairs.Length + " " + (readPairs[0].first == sphere) + " " + (readPairs[0].second == null) + " "
                      + (readPairs[1].second == sphere) + " capsules " + readCapsules.Length + " " + (readCapsules[0] == capsule) + " "
                      + (readCapsules[1] == null) + " " + readCapsules[0].GetType().Name);
            Debug.Log("ClothProbe: done");
            Application.Quit();
        }
    }
}
