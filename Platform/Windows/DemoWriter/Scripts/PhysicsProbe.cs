using VelkaEngine;

namespace Demo
{
    // Drives the physics scripting API once and logs what it reads back:
    // the gravity, an ignored layer pair, its box collider's new size, a ray
    // cast at the box from ten units in front of it and the other settings
    // (the solver iterations clamped); then quits.
    public class PhysicsProbe : MonoBehaviour
    {
        void Update()
        {
            Physics.gravity = new Vector3 { x = 0, y = -4.5f, z = 0 };
            Debug.Log("PhysicsProbe: gravity " + Physics.gravity.y);
            Physics.IgnoreLayerCollision(8, 9, true);
            Debug.Log("PhysicsProbe: ignored 8 9 " + Physics.GetIgnoreLayerCollision(9, 8) + ", 8 10 " + Physics.GetIgnoreLayerCollision(8, 10));
            BoxCollider box = GetComponent<BoxCollider>();
            box.size = new Vector3 { x = 3, y = 3, z = 3 };
            Debug.Log("PhysicsProbe: size " + box.size.z);
            RaycastHit hit;
            Ray ray = new Ray(new Vector3 { x = 0, y = 0, z = -10 }, new Vector3 { x = 0, y = 0, z = 1 });
            bool any = box.Raycast(ray, out hit, 100.0f);
            Debug.Log("PhysicsProbe: hit " + any + " at " + hit.distance.ToString("F4"));
            Physics.solverIterationCount = 1000;
            Physics.bounceThreshold = 3.5f;
            Physics.defaultContactOffset = 0.02f;
            Physics.queriesHitTriggers = false;
            Debug.Log("PhysicsProbe: settings " + Physics.solverIterationCount + " " + Physics.bounceThreshold + " " + Physics.defaultContactOffset +
                      " " + Physics.queriesHitTriggers + " static " + (box.attachedRigidbody == null));
            Application.Quit();
        }
    }
}
