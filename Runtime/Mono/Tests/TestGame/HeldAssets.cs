using System.Collections.Generic;
using VelkaEngine;

// Engine objects that only script code holds, for the unused-asset
// collection: in a serialized field, a private field behind another object,
// and a static list.
namespace Held
{
    public class Box
    {
        public Object held;
    }

    public class Holder : MonoBehaviour
    {
        public TextAsset serialized;
        private Box m_Private;
        private Object[] m_Many;
        private static List<Box> s_Kept = new List<Box>();

        public static void Hold(Holder holder, TextAsset serialized, Object privately, Object statically)
        {
            holder.serialized = serialized;
            holder.m_Private = new Box { held = privately };
            if (statically != null)
                s_Kept.Add(new Box { held = statically });
        }

        // Many held at once: the first serialized, the last static, the rest
        // in a private array.
        public static void HoldMany(Holder holder, Object[] objects)
        {
            holder.serialized = (TextAsset)objects[0];
            holder.m_Many = new Object[objects.Length - 2];
            System.Array.Copy(objects, 1, holder.m_Many, 0, objects.Length - 2);
            s_Kept.Add(new Box { held = objects[objects.Length - 1] });
        }

        public static void Release(Holder holder)
        {
            if (holder != null)
            {
                holder.serialized = null;
                holder.m_Private = null;
                holder.m_Many = null;
            }
            s_Kept.Clear();
        }

        // Whether each held object is still there, as scripts see it.
        public static string Check(Holder holder)
        {
            return (holder.serialized ? "s" : "-") + (holder.m_Private.held ? "p" : "-") +
                   (s_Kept.Count > 0 && s_Kept[0].held ? "k" : "-");
        }

        // A held object that holds more: a list with a box in it.
        public static Object MakeNote(Object held)
        {
            Note note = ScriptableObject.CreateInstance<Note>();
            note.boxes.Add(new Box { held = held });
            return note;
        }
    }

    // A script object made at run time; says when it hears of its unload.
    public class Note : ScriptableObject
    {
        public List<Box> boxes = new List<Box>();
        void OnDisable() { Debug.Log("Note:OnDisable"); }
        void OnDestroy() { Debug.Log("Note:OnDestroy"); }
    }
}
