using System;
using System.Text;
using VelkaEngine;

// Scripts of the resource-loading tests. Driver runs one named case and
// answers with a text the test compares: each object found as
// "<class>:<name>", "null", an array in brackets, or the exception thrown.
namespace ResourceLoads
{
    public static class Driver
    {
        static ResourceRequest s_Request;

        static Type TypeNamed(string name)
        {
            switch (name)
            {
                case "TextAsset": return typeof(TextAsset);
                case "Transform": return typeof(Transform);
                case "GameObject": return typeof(GameObject);
                case "Component": return typeof(Component);
                case "Object": return typeof(VelkaEngine.Object);
                case "null": return null;
            }
            throw new ArgumentException("no type " + name);
        }

        static string Describe(VelkaEngine.Object found)
        {
            if (ReferenceEquals(found, null))
                return "null";
            return found.GetType().Name + ":" + found.name;
        }

        static string Describe(VelkaEngine.Object[] found)
        {
            if (found == null)
                return "no array";
            StringBuilder text = new StringBuilder("[");
            for (int i = 0; i < found.Length; ++i)
                text.Append(i == 0 ? "" : " ").Append(Describe(found[i]));
            return text.Append("]").ToString();
        }

        // what: "Load" or "LoadAll" (with a type name, or none for the
        // one-argument form), "Load<TextAsset>" or "LoadAll<TextAsset>".
        // A path of "null" passes null.
        public static string Run(string what, string path, string type)
        {
            // "<nul>" stands for a null character inside the path.
            string given = path == "null" ? null : path.Replace("<nul>", "\0");
            try
            {
                switch (what)
                {
                    case "Load":
                        return Describe(type == "" ? Resources.Load(given) : Resources.Load(given, TypeNamed(type)));
                    case "LoadAll":
                        return Describe(type == "" ? Resources.LoadAll(given) : Resources.LoadAll(given, TypeNamed(type)));
                    case "Load<TextAsset>":
                        return Describe(Resources.Load<TextAsset>(given));
                    case "Text":
                        TextAsset text = Resources.Load<TextAsset>(given);
                        byte[] bytes = text.bytes;
                        return text.text + "|" + bytes.Length + "|" + bytes[bytes.Length - 1];
                    case "LoadAsync":
                        s_Request = type == "" ? Resources.LoadAsync(given) : Resources.LoadAsync(given, TypeNamed(type));
                        return s_Request.GetType().Name;
                    case "RequestAsset":
                        return Describe(s_Request.asset) + " " + s_Request.isDone;
                    case "GetBuiltinResource":
                        return Describe(Resources.GetBuiltinResource(TypeNamed(type), given));
                    case "UnloadUnusedAssets":
                        AsyncOperation unload = Resources.UnloadUnusedAssets();
                        return unload.GetType().Name;
                    case "LoadAll<Transform>":
                        Transform[] transforms = Resources.LoadAll<Transform>(given);
                        return Describe(transforms) + " " + transforms.GetType().Name;
                }
                return "no case " + what;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }
    }
}
