using System;
using System.Collections.Generic;
using System.Text;
using VelkaEngine;

// Scripts of the component-query and message tests. Driver runs one named
// case against a game object and answers with a text the test compares;
// receivers log "<game object>:<method> <value>" through Debug.Log.
namespace Queries
{
    public interface IMarked {}
    public class Marker : MonoBehaviour, IMarked {}
    public class SubMarker : Marker {}
    public class Other : MonoBehaviour {}
    // Its class-ID tag is set by the tests.
    public class TagProbe : MonoBehaviour {}

    public class Receiver : MonoBehaviour
    {
        protected void Note(string text) { Debug.Log(gameObject.name + ":" + text); }

        void OnPing() { Note("OnPing"); }
        void OnValue(int value) { Note("OnValue " + value); }
        // In thousandths: formatting a float needs a native library the test data
        // folder does not carry.
        void OnFloat(float value) { Note("OnFloat " + (int)Math.Round(value * 1000.0f) + "/1000"); }
        void OnText(string value) { Note("OnText " + value); }
        void OnTarget(Transform value) { Note("OnTarget " + value.gameObject.name); }
        void OnPair(int a, int b) { Note("OnPair"); }
    }

    public class SecondReceiver : Receiver
    {
        void OnPing() { Note("OnPing (second)"); }
    }

    public class SelfDestroyer : MonoBehaviour
    {
        void OnPing()
        {
            Debug.Log(gameObject.name + ":OnPing destroys");
            DestroyImmediate(gameObject);
        }
    }

    // Destroys its next sibling and moves the one after it to the root.
    public class Meddler : MonoBehaviour
    {
        void OnPing()
        {
            Debug.Log(gameObject.name + ":OnPing meddles");
            Transform parent = transform.parent;
            Transform doomed = parent.GetChild(1);
            Transform moved = parent.GetChild(2);
            DestroyImmediate(doomed.gameObject);
            moved.parent = null;
        }
    }

    public class Mover : MonoBehaviour
    {
        public void Update() { transform.Translate(0.5f, 0.0f, 0.0f); }
    }

    public static class Driver
    {
        static string Describe(object found)
        {
            Component component = found as Component;
            if (component == null)
                return found == null ? "null" : "not a component";
            return component.gameObject.name + "/" + component.GetType().Name;
        }

        static string DescribeAll<T>(IList<T> found)
        {
            StringBuilder text = new StringBuilder();
            for (int i = 0; i < found.Count; ++i)
            {
                if (i > 0)
                    text.Append(',');
                text.Append(Describe(found[i]));
            }
            return text.ToString();
        }

        static string Catching(Func<string> query)
        {
            try
            {
                return query();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string Query(GameObject target, string what)
        {
            return Catching(() => RunQuery(target, what));
        }

        static string RunQuery(GameObject target, string what)
        {
            switch (what)
            {
                case "GetComponent<Marker>": return Describe(target.GetComponent<Marker>());
                case "GetComponent<IMarked>": return Describe(target.GetComponent<IMarked>());
                case "GetComponent<SubMarker>": return Describe(target.GetComponent<SubMarker>());
                case "GetComponent<MonoBehaviour>": return Describe(target.GetComponent<MonoBehaviour>());
                case "GetComponent<Behaviour>": return Describe(target.GetComponent<Behaviour>());
                case "GetComponent<Component>": return Describe(target.GetComponent<Component>());
                case "GetComponent(Transform)": return Describe(target.GetComponent(typeof(Transform)));
                case "GetComponent<Other>": return Describe(target.GetComponent<Other>());
                case "GetComponent(string)": return Describe(target.GetComponent(typeof(string)));
                case "GetComponent(null)": return Describe(target.GetComponent((Type)null));
                case "transform.GetComponent<SubMarker>": return Describe(target.transform.GetComponent<SubMarker>());
                case "byName Marker": return Describe(target.GetComponent("Marker"));
                case "byName Transform": return Describe(target.GetComponent("Transform"));
                case "byName Behaviour": return Describe(target.GetComponent("Behaviour"));
                case "byName Queries.Other": return Describe(target.GetComponent("Queries.Other"));
                case "byName Alpha.Foo": return Describe(target.GetComponent("Alpha.Foo"));
                case "byName Nope": return Describe(target.GetComponent("Nope"));
                case "byName empty": return Describe(target.GetComponent(""));
                case "GetComponents<Marker>":
                {
                    Marker[] found = target.GetComponents<Marker>();
                    return found.GetType().Name + " " + DescribeAll(found);
                }
                case "GetComponents(Marker)":
                {
                    Component[] found = target.GetComponents(typeof(Marker));
                    return found.GetType().Name + " " + DescribeAll(found);
                }
                case "GetComponents<IMarked>":
                {
                    IMarked[] found = target.GetComponents<IMarked>();
                    return found.GetType().Name + " " + DescribeAll(found);
                }
                case "GetComponents(null)": return DescribeAll(target.GetComponents(null));
                case "GetComponentsInChildren<Marker>": return DescribeAll(target.GetComponentsInChildren<Marker>());
                case "GetComponentsInChildren<Marker>(true)": return DescribeAll(target.GetComponentsInChildren<Marker>(true));
                case "GetComponentInChildren<Other>": return Describe(target.GetComponentInChildren<Other>());
                case "GetComponentInChildren<Other>(true)": return Describe(target.GetComponentInChildren<Other>(true));
                case "GetComponentInParent<Other>": return Describe(target.GetComponentInParent<Other>());
                case "GetComponentsInParent<Marker>": return DescribeAll(target.GetComponentsInParent<Marker>());
                case "GetComponentsInParent<Marker>(true)": return DescribeAll(target.GetComponentsInParent<Marker>(true));
                case "list GetComponents<Marker>":
                {
                    List<Marker> list = new List<Marker>();
                    for (int i = 0; i < 5; ++i)
                        list.Add(null);
                    target.GetComponents<Marker>(list);
                    return list.Count + " " + DescribeAll(list);
                }
                case "list GetComponents(Marker) then Add":
                {
                    // The list's own element type: adding another component must still work.
                    List<Component> list = new List<Component>();
                    target.GetComponents(typeof(Marker), list);
                    list.Add(target.transform);
                    return list.Count + " " + DescribeAll(list);
                }
                case "list GetComponentsInChildren<Marker>(true)":
                {
                    List<Marker> list = new List<Marker>();
                    target.GetComponentsInChildren<Marker>(true, list);
                    return list.Count + " " + DescribeAll(list);
                }
                case "component GetComponent<Other>": return Describe(target.transform.GetComponent<Other>());
                case "component list GetComponents<Marker>":
                {
                    List<Marker> list = new List<Marker>();
                    for (int i = 0; i < 5; ++i)
                        list.Add(null);
                    target.transform.GetComponents<Marker>(list);
                    return list.Count + " " + DescribeAll(list);
                }
                case "component list GetComponents(Component)":
                {
                    List<Component> list = new List<Component>();
                    target.transform.GetComponents(typeof(Component), list);
                    return list.Count + " " + DescribeAll(list);
                }
                case "component list GetComponents(null)":
                    target.transform.GetComponents(null, new List<Component>());
                    return "no error";
                case "component list null":
                    target.transform.GetComponents<Marker>(null);
                    return "no error";
                case "list while enumerating":
                {
                    List<Marker> list = new List<Marker>();
                    target.GetComponents<Marker>(list);
                    try
                    {
                        foreach (Marker marker in list)
                            target.GetComponents<Marker>(list);
                        return "no error";
                    }
                    catch (InvalidOperationException)
                    {
                        return "version changed";
                    }
                }
            }
            return "unknown case " + what;
        }

        // Messages: the journal is the log; the answer is empty.
        public static string Send(GameObject target, string what)
        {
            return Catching(() => RunSend(target, what));
        }

        static string RunSend(GameObject target, string what)
        {
            switch (what)
            {
                case "SendMessage OnPing": target.SendMessage("OnPing"); break;
                case "SendMessage OnValue 7": target.SendMessage("OnValue", 7); break;
                case "SendMessage OnValue 2.75f": target.SendMessage("OnValue", 2.75f); break;
                case "SendMessage OnFloat 3": target.SendMessage("OnFloat", 3); break;
                case "SendMessage OnFloat 1.5 double": target.SendMessage("OnFloat", 1.5); break;
                case "SendMessage OnText": target.SendMessage("OnText", "hello"); break;
                case "SendMessage OnTarget": target.SendMessage("OnTarget", target.transform); break;
                case "SendMessage OnValue text": target.SendMessage("OnValue", "text"); break;
                case "SendMessage OnValue none": target.SendMessage("OnValue"); break;
                case "SendMessage OnPair 1": target.SendMessage("OnPair", 1); break;
                case "SendMessage OnPing extra": target.SendMessage("OnPing", 42); break;
                case "SendMessage Nobody": target.SendMessage("Nobody"); break;
                case "SendMessage Nobody dont": target.SendMessage("Nobody", SendMessageOptions.DontRequireReceiver); break;
                case "SendMessage null name": target.SendMessage(null); break;
                case "BroadcastMessage OnPing": target.BroadcastMessage("OnPing"); break;
                case "BroadcastMessage Nobody": target.BroadcastMessage("Nobody"); break;
                case "BroadcastMessage Nobody dont": target.BroadcastMessage("Nobody", null, SendMessageOptions.DontRequireReceiver); break;
                case "SendMessageUpwards OnPing": target.SendMessageUpwards("OnPing"); break;
                case "SendMessageUpwards OnValue 5": target.SendMessageUpwards("OnValue", 5); break;
                case "SendMessageUpwards Nobody": target.SendMessageUpwards("Nobody"); break;
                case "component SendMessage OnPing": target.transform.SendMessage("OnPing"); break;
                default: return "unknown case " + what;
            }
            return "";
        }

        // Benchmark loops: entered once, count calls inside the runtime.
        public static void PositionLoop(Transform transform, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                Vector3 place = transform.position;
                place.x += 1.0f;
                transform.position = place;
            }
        }

        // A group of that many spheres, every third one visible once culled.
        public static CullingGroup MakeGroup(int spheres)
        {
            CullingGroup group = new CullingGroup();
            group.SetBoundingSpheres(new BoundingSphere[spheres]);
            return group;
        }

        public static int IsVisibleLoop(CullingGroup group, int count)
        {
            int visible = 0;
            for (int i = 0; i < count; ++i)
                if (group.IsVisible(i % 10000))
                    ++visible;
            return visible;
        }

        public static int ProcessorCountLoop(object unused, int count)
        {
            int total = 0;
            for (int i = 0; i < count; ++i)
                total += SystemInfo.processorCount;
            return total;
        }

        public static int LoadLoop(string path, int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
                if (Resources.Load(path) != null)
                    ++found;
            return found;
        }

        public static int GetTransformLoop(GameObject target, int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
                if (target.GetComponent<Transform>() != null)
                    ++found;
            return found;
        }

        public static float RandomValueLoop(GameObject unused, int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += VelkaEngine.Random.value;
            return sum;
        }

        public static string ObjectCase(GameObject target, string what)
        {
            return Catching(() => RunObject(target, what));
        }

        static string RunObject(GameObject target, string what)
        {
            switch (what)
            {
                case "name": return target.name;
                case "set name": target.name = "renamed"; return target.name;
                case "ToString": return target.ToString();
                case "transform ToString": return target.transform.ToString();
                case "script ToString": return target.GetComponent("Receiver").ToString();
                case "ToString destroyed":
                {
                    GameObject doomed = new GameObject("doomed");
                    VelkaEngine.Object.DestroyImmediate(doomed);
                    return doomed.ToString();
                }
                case "CompareTag Nope": return target.CompareTag("Nope").ToString();
                case "CompareTag null": return target.CompareTag(null).ToString();
                case "CompareTag Untagged": return target.CompareTag("Untagged").ToString();
                case "CompareTag Player": return target.CompareTag("Player").ToString();
                case "component CompareTag Player": return target.transform.CompareTag("Player").ToString();
                case "set tag Player": target.tag = "Player"; return "";
                case "set tag Nope": target.tag = "Nope"; return "";
                case "tag": return target.tag;
                case "layer": target.layer = 9; return target.layer.ToString();
                case "active":
                    return target.activeSelf + " " + target.activeInHierarchy + " " + target.active;
                case "set active false": target.active = false; return target.activeSelf + " " + target.activeInHierarchy;
                case "SetActive true": target.SetActive(true); return target.activeSelf + " " + target.activeInHierarchy;
                case "isStatic": target.isStatic = true; return target.isStatic.ToString();
                case "new null":
                {
                    GameObject made = new GameObject(null);
                    return made.name + " " + (made.transform != null) + " " + made.transform.ToString();
                }
                case "new named": return new GameObject("made").name;
                case "Find": return GameObject.Find(target.name).name;
                case "Find nobody": return GameObject.Find("nobody") == null ? "null" : "found";
                case "FindWithTag Player": return GameObject.FindGameObjectWithTag("Player").name;
                case "FindAllWithTag Player": return GameObject.FindGameObjectsWithTag("Player").Length.ToString();
                case "FindWithTag Nope": return GameObject.FindGameObjectsWithTag("Nope").Length.ToString();
                case "Destroy null":
                    VelkaEngine.Object.Destroy(null);
                    VelkaEngine.Object.Destroy(null, 1.0f);
                    VelkaEngine.Object.DestroyImmediate(null);
                    VelkaEngine.Object.DestroyImmediate(null, true);
                    return "ok";
                case "AddComponent Receiver": return target.AddComponent("Receiver").ToString();
                case "AddComponent type SecondReceiver": return target.AddComponent(typeof(SecondReceiver)).ToString();
                case "AddComponent type string":
                {
                    Component added = target.AddComponent(typeof(string));
                    return added == null ? "null" : added.ToString();
                }
                case "AddComponent count": return target.GetComponents(typeof(Component)).Length.ToString();
                case "enabled":
                {
                    Behaviour receiver = (Behaviour)target.GetComponent("Receiver");
                    receiver.enabled = false;
                    string off = receiver.enabled + " " + receiver.isActiveAndEnabled;
                    receiver.enabled = true;
                    return off + " " + receiver.enabled + " " + receiver.isActiveAndEnabled;
                }
                case "hideFlags": target.hideFlags = HideFlags.DontSave; return ((int)target.hideFlags).ToString();
                case "Instantiate":
                {
                    GameObject copy = (GameObject)VelkaEngine.Object.Instantiate(target);
                    string seen = copy.name + " " + (copy != target) + " " + copy.GetComponents(typeof(Component)).Length + " " +
                                  (int)copy.hideFlags + " " + (copy.transform != target.transform);
                    VelkaEngine.Object.DestroyImmediate(copy);
                    return seen;
                }
                case "Instantiate at":
                {
                    // A component's copy: the whole game object, placed in the world.
                    target.transform.position = new Vector3(5, 5, 5);
                    Transform copy = (Transform)VelkaEngine.Object.Instantiate(target.transform, new Vector3(1, 2, 3),
                                                                                new Quaternion(0, 0.7071068f, 0, 0.7071068f));
                    Vector3 p = copy.position;
                    Vector3 forward = copy.TransformDirection(new Vector3(0, 0, 1));
                    string seen = copy.gameObject.name + " " + p.x + "," + p.y + "," + p.z + " " + Math.Round(forward.x) + "," +
                                  Math.Round(forward.z) + " " + target.transform.position.x;
                    VelkaEngine.Object.DestroyImmediate(copy.gameObject);
                    return seen;
                }
                case "Instantiate at NaN":
                {
                    Transform copy = (Transform)VelkaEngine.Object.Instantiate(target.transform, new Vector3(float.NaN, 0, 0),
                                                                                new Quaternion(0, 0.7071068f, 0, 0.7071068f));
                    Transform again = (Transform)VelkaEngine.Object.Instantiate(target.transform, new Vector3(0, 0, 0),
                                                                                 new Quaternion(float.PositiveInfinity, 0, 0, 1));
                    string seen = copy.position.x + "," + again.position.x + " " + again.rotation.w;
                    VelkaEngine.Object.DestroyImmediate(copy.gameObject);
                    VelkaEngine.Object.DestroyImmediate(again.gameObject);
                    return seen;
                }
                case "Instantiate generic":
                {
                    Receiver copy = VelkaEngine.Object.Instantiate(target.GetComponent<Receiver>());
                    string seen = copy.ToString() + " " + (copy.gameObject != target);
                    VelkaEngine.Object.DestroyImmediate(copy.gameObject);
                    return seen;
                }
                case "Instantiate null": return VelkaEngine.Object.Instantiate(null).name;
                case "Instantiate at null": return VelkaEngine.Object.Instantiate(null, new Vector3(0, 0, 0), Quaternion.identity).name;
                case "Instantiate destroyed":
                {
                    GameObject doomed = new GameObject("doomed");
                    VelkaEngine.Object.DestroyImmediate(doomed);
                    return VelkaEngine.Object.Instantiate(doomed).name;
                }
            }
            return "unknown case " + what;
        }

        // Every instance class on an object that is gone: the bare
        // null-reference exception, message empty.
        public static string DestroyedCase(GameObject target, string what)
        {
            Transform transform = target.GetComponent<Transform>();
            MonoBehaviour receiver = (MonoBehaviour)target.GetComponent("Receiver");
            VelkaEngine.Object.DestroyImmediate(target);
            string[] rows = { "Object.name", "GameObject.layer", "GameObject.tag", "GameObject.GetComponent<Transform>", "Component.gameObject",
                              "Transform.position", "Transform.GetChild", "Behaviour.enabled", "MonoBehaviour.IsInvoking", "MonoBehaviour.Invoke" };
            StringBuilder text = new StringBuilder();
            foreach (string row in rows)
            {
                string answer = Catching(() =>
                {
                    switch (row)
                    {
                        case "Object.name": return target.name;
                        case "GameObject.layer": return target.layer.ToString();
                        case "GameObject.tag": return target.tag;
                        case "GameObject.GetComponent<Transform>": return (target.GetComponent<Transform>() != null).ToString();
                        case "Component.gameObject": return transform.gameObject.name;
                        case "Transform.position": return transform.position.x.ToString();
                        case "Transform.GetChild": return transform.GetChild(0).name;
                        case "Behaviour.enabled": return receiver.enabled.ToString();
                        case "MonoBehaviour.IsInvoking": return receiver.IsInvoking("OnPing").ToString();
                        case "MonoBehaviour.Invoke": receiver.Invoke("OnPing", 1.0f); return "";
                    }
                    return "unknown";
                });
                text.Append(row).Append('=').Append(answer).Append(';');
            }
            return text.ToString();
        }

        public static string TransformCase(GameObject target, string what)
        {
            return Catching(() => RunTransform(target, what));
        }

        // In thousandths, as integers (see Receiver.OnFloat).
        static string Format(Vector3 v)
        {
            return "(" + Milli(v.x) + ", " + Milli(v.y) + ", " + Milli(v.z) + ")";
        }

        static string Format(Quaternion q)
        {
            return "(" + Milli(q.x) + ", " + Milli(q.y) + ", " + Milli(q.z) + ", " + Milli(q.w) + ")";
        }

        static int Milli(float value) { return (int)Math.Round(value * 1000.0f); }

        // The exact float bits, for comparing with the native value.
        static string Bits(Vector3 v)
        {
            return BitConverter.ToInt32(BitConverter.GetBytes(v.x), 0) + " " + BitConverter.ToInt32(BitConverter.GetBytes(v.y), 0) + " " +
                   BitConverter.ToInt32(BitConverter.GetBytes(v.z), 0);
        }

        static Vector3 Offset(Vector3 v, float x, float y, float z)
        {
            v.x += x;
            v.y += y;
            v.z += z;
            return v;
        }

        static string RunTransform(GameObject target, string what)
        {
            Transform transform = target.transform;
            if (what.StartsWith("find "))
            {
                Transform found = transform.Find(what.Substring(5));
                return found == null ? "null" : found.gameObject.name;
            }
            // "place bits <x> <y> <z>": sets the position with those exact floats.
            if (what.StartsWith("place bits "))
            {
                string[] words = what.Substring(11).Split(' ');
                Vector3 place;
                place.x = BitConverter.ToSingle(BitConverter.GetBytes(int.Parse(words[0])), 0);
                place.y = BitConverter.ToSingle(BitConverter.GetBytes(int.Parse(words[1])), 0);
                place.z = BitConverter.ToSingle(BitConverter.GetBytes(int.Parse(words[2])), 0);
                transform.position = place;
                return "";
            }
            switch (what)
            {
                case "position": return Format(transform.position);
                case "position bits": return Bits(transform.position);
                case "set position":
                {
                    Vector3 place;
                    place.x = 1.0f;
                    place.y = 2.0f;
                    place.z = 3.0f;
                    transform.position = place;
                    return Format(transform.position);
                }
                case "set localPosition":
                {
                    Vector3 place;
                    place.x = 1.0f;
                    place.y = 0.0f;
                    place.z = 0.0f;
                    transform.localPosition = place;
                    return Format(transform.localPosition) + " " + Format(transform.position);
                }
                case "set localEulerAngles":
                {
                    Vector3 angles;
                    angles.x = 0.0f;
                    angles.y = 90.0f;
                    angles.z = 0.0f;
                    transform.localEulerAngles = angles;
                    return Format(transform.localEulerAngles) + " " + Format(transform.localRotation);
                }
                case "rotation": return Format(transform.rotation) + " " + Format(transform.localRotation);
                case "set rotation":
                {
                    // The parent's own turn: none is left locally.
                    Quaternion turn;
                    turn.x = 0.0f;
                    turn.y = 0.0f;
                    turn.z = 0.70710677f;
                    turn.w = 0.70710677f;
                    transform.rotation = turn;
                    return Format(transform.rotation) + " " + Format(transform.localRotation);
                }
                case "set localRotation":
                {
                    // Not of unit length: the setter normalises it.
                    Quaternion turn;
                    turn.x = 2.0f;
                    turn.y = 0.0f;
                    turn.z = 0.0f;
                    turn.w = 0.0f;
                    transform.localRotation = turn;
                    return Format(transform.localRotation);
                }
                case "set localScale":
                {
                    Vector3 scale;
                    scale.x = 2.0f;
                    scale.y = 3.0f;
                    scale.z = 4.0f;
                    transform.localScale = scale;
                    return Format(transform.localScale);
                }
                case "Translate self": transform.Translate(1.0f, 0.0f, 0.0f); return Format(transform.position);
                case "Translate world": transform.Translate(1.0f, 0.0f, 0.0f, Space.World); return Format(transform.position);
                case "parent": return transform.parent == null ? "null" : transform.parent.gameObject.name;
                case "unparent": transform.parent = null; return transform.parent == null ? "null" : transform.parent.gameObject.name;
                case "childCount": return transform.childCount.ToString();
                case "GetChild 1": return transform.GetChild(1).gameObject.name;
                case "GetChild -1": return transform.GetChild(-1).gameObject.name;
                case "GetChild count": return transform.GetChild(transform.childCount).gameObject.name;
                case "children":
                {
                    StringBuilder names = new StringBuilder();
                    foreach (Transform child in transform)
                        names.Append(child.gameObject.name).Append(';');
                    return names.ToString();
                }
                case "siblings first": transform.SetAsFirstSibling(); return transform.GetSiblingIndex().ToString();
                case "siblings last": transform.SetAsLastSibling(); return transform.GetSiblingIndex().ToString();
                case "siblings 1": transform.SetSiblingIndex(1); return transform.GetSiblingIndex().ToString();
                case "root": return transform.root.gameObject.name;
                case "GetChildCount": return transform.GetChildCount().ToString();
                case "IsChildOf self": return transform.IsChildOf(transform).ToString();
                case "IsChildOf parent": return transform.IsChildOf(transform.parent).ToString();
                case "IsChildOf child": return transform.IsChildOf(transform.GetChild(0)).ToString();
                case "IsChildOf null": return transform.IsChildOf(null).ToString();
                case "look at self": transform.LookAt(transform.position); return Format(transform.rotation);
                case "look along up": transform.LookAt(Offset(transform.position, 0.0f, 2.0f, 0.0f)); return Format(transform.rotation);
                case "look along x": transform.LookAt(Offset(transform.position, 3.0f, 0.0f, 0.0f)); return Format(transform.rotation);
                case "look at target": transform.LookAt(transform.parent); return Format(transform.rotation);
                case "NaN position":
                    transform.position = Offset(transform.position, float.NaN, 0.0f, 0.0f);
                    transform.position = Offset(transform.position, 0.0f, float.PositiveInfinity, 0.0f);
                    return Format(transform.position);
                case "NaN localScale": transform.localScale = Offset(transform.localScale, float.NaN, 0.0f, 0.0f); return Format(transform.localScale);
                case "NaN rotation":
                {
                    Quaternion bad = transform.rotation;
                    bad.w = float.NegativeInfinity;
                    transform.rotation = bad;
                    return Format(transform.rotation);
                }
                case "detach": transform.DetachChildren(); return transform.childCount.ToString();
                case "SetParent keep local": transform.SetParent(null, false); return Format(transform.position);
                case "SetParent keep world": transform.SetParent(null, true); return Format(transform.position);
                case "hasChanged":
                {
                    transform.hasChanged = false;
                    bool before = transform.hasChanged;
                    transform.position = Offset(transform.position, 1.0f, 0.0f, 0.0f);
                    return before + " " + transform.hasChanged;
                }
                case "TransformPoint": return Format(transform.TransformPoint(Offset(default(Vector3), 1.0f, 0.0f, 0.0f)));
                case "InverseTransformPoint": return Format(transform.InverseTransformPoint(transform.TransformPoint(Offset(default(Vector3), 1.0f, 2.0f, 3.0f))));
                case "RotateAround z 90": transform.RotateAround(Offset(default(Vector3), 0.0f, 0.0f, 1.0f), 90.0f); return Format(transform.rotation);
                case "quit": Application.Quit(); return "";
            }
            return "unknown case " + what;
        }

        public static float TimeValue(int which)
        {
            switch (which)
            {
                case 0: return Time.deltaTime;
                case 1: return Time.time;
                case 2: return Time.frameCount;
                default: return Time.fixedDeltaTime;
            }
        }

        // The same Update called from managed code, for the call-cost figure.
        public static void CallUpdates(Mover[] movers)
        {
            for (int i = 0; i < movers.Length; ++i)
                movers[i].Update();
        }
    }
}
