using System.Collections.Generic;
using VelkaEngine;

// Scripts of the pass-change tests: an Update that changes other behaviours
// of the same pass. Every callback logs "<game object>:<callback>".
namespace Callbacks
{
    public class PassActor : MonoBehaviour
    {
        static readonly Dictionary<string, GameObject> s_Objects = new Dictionary<string, GameObject>();
        static readonly Dictionary<string, string[]> s_Plans = new Dictionary<string, string[]>();

        // The game object that actions name; inactive ones too.
        public static void Know(string name, GameObject gameObject) { s_Objects[name] = gameObject; }

        // What the named actor does in its next Update: "verb target" steps,
        // run in order, once.
        public static void Plan(string actor, string steps) { s_Plans[actor] = steps.Split(';'); }

        public static void Forget()
        {
            s_Objects.Clear();
            s_Plans.Clear();
        }

        void Note(string callback) { Debug.Log(gameObject.name + ":" + callback); }

        void Awake() { Note("Awake"); }
        void OnEnable() { Note("OnEnable"); }
        void Start() { Note("Start"); }
        void LateUpdate() { Note("LateUpdate"); }
        void OnDisable() { Note("OnDisable"); }
        void OnDestroy() { Note("OnDestroy"); }

        void Update()
        {
            Note("Update");
            string[] steps;
            if (!s_Plans.TryGetValue(gameObject.name, out steps))
                return;
            s_Plans.Remove(gameObject.name);
            foreach (string step in steps)
                Run(step);
        }

        static void Run(string step)
        {
            string[] words = step.Split(' ');
            GameObject target = s_Objects[words[1]];
            switch (words[0])
            {
                case "disable": target.GetComponent<PassActor>().enabled = false; break;
                case "enable": target.GetComponent<PassActor>().enabled = true; break;
                case "destroy": DestroyImmediate(target.GetComponent<PassActor>()); break;
                case "activate": target.SetActive(true); break;
                case "deactivate": target.SetActive(false); break;
                default: throw new System.ArgumentException("unknown step " + step);
            }
        }
    }
}
