using System.Collections.Generic;
using VelkaEngine;

namespace Demo
{
    // Flies its legs, four frames each, moving by the leg's vector a frame;
    // its children (the turret and the cockpit) move with it.
    public class Ship : MonoBehaviour
    {
        public List<Vector3> legs = new List<Vector3>();
        public Transform beacon;

        int frames;

        void Awake()
        {
            string text = "";
            foreach (Vector3 leg in legs)
                text += (text.Length == 0 ? "" : ", ") + Text.Vector(leg);
            Debug.Log(name + ": Awake - " + legs.Count + " legs [" + text + "], keeps an eye on " +
                      (beacon == null ? "nothing" : beacon.gameObject.name + " at " + Text.Vector(beacon.position)));
        }

        void Start()
        {
            Turret turret = GetComponentInChildren<Turret>();
            Debug.Log(name + ": Start - GetComponentInChildren<Turret>() finds " + (turret == null ? "none" : turret.name));
        }

        void Update()
        {
            if (legs.Count == 0)
                return;
            Vector3 leg = legs[System.Math.Min(frames / 4, legs.Count - 1)];
            ++frames;
            transform.Translate(leg);
        }

        void LateUpdate()
        {
            if (frames % 4 == 0)
                Debug.Log(name + ": frame " + Time.frameCount + " LateUpdate - at " + Text.Vector(transform.position) + " after " + frames + " frames");
        }

        void Report(int frame)
        {
            Debug.Log(name + ": Report for frame " + frame + " - at " + Text.Vector(transform.position));
        }

        void OnDestroy() { Debug.Log(name + ": OnDestroy"); }
    }

    // Aims where it is told; reports where the ship has carried it.
    public class Turret : MonoBehaviour
    {
        public int[] angles = new int[0];

        int aim;

        void Awake()
        {
            Debug.Log(name + ": Awake - can aim at " + Text.List(angles) + " degrees");
        }

        void Aim(int angle)
        {
            aim = angle;
            Debug.Log(name + ": Aim(" + angle + ") in frame " + Time.frameCount + " - aiming at " + aim + " degrees");
        }

        void Report(int frame)
        {
            Debug.Log(name + ": Report for frame " + frame + " - at " + Text.Vector(transform.position) + ", aiming at " + aim + " degrees");
        }
    }

    // Finds the turret beside it and tells it where to aim every fourth frame.
    public class Cockpit : MonoBehaviour
    {
        Turret turret;
        int orders;

        void Start()
        {
            turret = transform.parent.GetComponentInChildren<Turret>();
            Debug.Log(name + ": Start - the turret beside it is " + (turret == null ? "missing" : turret.name) +
                      ", GetComponent<Cockpit>() is " + (GetComponent<Cockpit>() == this ? "itself" : "another"));
        }

        void Update()
        {
            if (turret == null || Time.frameCount % 4 != 3 || orders >= turret.angles.Length)
                return;
            int angle = turret.angles[orders++];
            Debug.Log(name + ": frame " + Time.frameCount + " - SendMessage(\"Aim\", " + angle + ") to " + turret.name);
            turret.SendMessage("Aim", angle);
            // No one listens for this one, and that is fine.
            turret.SendMessage("Hail", SendMessageOptions.DontRequireReceiver);
        }

        void Report(int frame)
        {
            Debug.Log(name + ": Report for frame " + frame + " - " + orders + " orders given");
        }
    }
}
