using VelkaEngine;

#pragma warning disable 0649

// Scripts of the tests of references between objects of one scene file: a
// behaviour naming objects stored before and after it, and behaviours that
// say when they wake. Awake logs through Debug.Log, so the log is the journal.
namespace Fields
{
    public class Linker : MonoBehaviour
    {
        public Transform later;
        public Transform root;
        public Linked other;
        public Linked earlier;
        public Component[] parts;

        static string NameOf(Component component)
        {
            return component != null ? component.gameObject.name : "null";
        }

        void Awake()
        {
            string names = "";
            if (parts != null)
                foreach (Component part in parts)
                    names += " " + NameOf(part);
            Debug.Log(gameObject.name + ":Awake " + NameOf(later) + " " + NameOf(root) + " " + NameOf(other) + " " +
                      NameOf(earlier) + " [" + names + " ]");
        }
    }

    public class Linked : MonoBehaviour
    {
        void Awake() { Debug.Log(gameObject.name + ":Awake"); }
    }
}
