using System;
using VelkaEngine;
using Object = VelkaEngine.Object;

namespace VelkaTests
{
    // Asset bundles driven from a script: one call of each probe per row,
    // answering what the script saw. The bundles, the manifest, the requests
    // and an asset loaded earlier live between the calls.
    public static class AssetBundleProbe
    {
        static AssetBundle s_Bundle;
        static AssetBundleManifest s_Manifest;
        static AssetBundleCreateRequest s_Create;
        static AssetBundleRequest s_Load;
        static Object s_Kept;

        static string Name(Object o)
        {
            if (ReferenceEquals(o, null))
                return "null";
            return o ? o.GetType().Name + ":" + o.name : "destroyed";
        }

        static string List(Object[] objects)
        {
            if (objects == null)
                return "null";
            string text = "";
            foreach (Object o in objects)
                text += (text.Length == 0 ? "" : " ") + Name(o);
            return "[" + text + "]" + (objects.GetType() == typeof(Object[]) ? "" : " " + objects.GetType().Name);
        }

        static string List(string[] names)
        {
            return names == null ? "null" : "[" + string.Join(",", names) + "]";
        }

        static Type TypeOf(string name)
        {
            switch (name)
            {
                case "TextAsset": return typeof(TextAsset);
                case "Texture": return typeof(Texture);
                case "AssetBundleManifest": return typeof(AssetBundleManifest);
                case "String": return typeof(string);
                case "null": return null;
                default: return typeof(Object);
            }
        }

        static string Arg(string arg)
        {
            return arg == "null" ? null : arg;
        }

        static byte[] Bytes(string arg)
        {
            switch (arg)
            {
                case "null": return null;
                case "empty": return new byte[0];
                case "short": return new byte[] { 0x56, 0x65, 0x6c };
                default: return System.IO.File.ReadAllBytes(arg);
            }
        }

        static string Caught(Exception e)
        {
            return e.GetType().Name + ": " + e.Message;
        }

        // The static calls and the bundle's instance calls; "Use" makes the
        // answer the bundle the later rows call.
        public static string Bundle(string call, string arg, string type)
        {
            try
            {
                switch (call)
                {
                    case "CreateFromFile":
                    {
                        AssetBundle b = AssetBundle.CreateFromFile(Arg(arg));
                        if (type == "Use")
                            s_Bundle = b;
                        return Name(b);
                    }
                    case "CreateFromMemoryImmediate":
                    {
                        AssetBundle b = AssetBundle.CreateFromMemoryImmediate(Bytes(arg));
                        if (type == "Use")
                            s_Bundle = b;
                        return Name(b);
                    }
                    case "mainAsset": return Name(s_Bundle.mainAsset);
                    case "Contains": return s_Bundle.Contains(Arg(arg)).ToString();
                    case "LoadAsset": return Name(s_Bundle.LoadAsset(Arg(arg), TypeOf(type)));
                    case "LoadAsset<TextAsset>": return s_Bundle.LoadAsset<TextAsset>(Arg(arg)).text;
                    case "Keep": s_Kept = s_Bundle.LoadAsset(Arg(arg), TypeOf(type)); return Name(s_Kept);
                    case "Kept": return Name(s_Kept);
                    case "LoadAssetWithSubAssets": return List(s_Bundle.LoadAssetWithSubAssets(Arg(arg), TypeOf(type)));
                    case "LoadAllAssets": return List(s_Bundle.LoadAllAssets(TypeOf(type)));
                    case "Load": return Name(s_Bundle.Load(Arg(arg), TypeOf(type)));
                    case "LoadAsync": return s_Bundle.LoadAsync(Arg(arg), TypeOf(type)) == null ? "null" : "request";
                    case "LoadAll": return List(s_Bundle.LoadAll(TypeOf(type)));
                    case "GetAllAssetNames": return List(s_Bundle.GetAllAssetNames());
                    case "GetAllScenePaths": return List(s_Bundle.GetAllScenePaths());
                    case "Manifest":
                        s_Manifest = s_Bundle.LoadAsset<AssetBundleManifest>(Arg(arg));
                        return Name(s_Manifest);
                    case "Unload": s_Bundle.Unload(arg == "all"); return Name(s_Bundle);
                    case "UnboundUnload": new AssetBundle().Unload(false); return "called";
                    case "UnboundNames": return List(new AssetBundle().GetAllAssetNames());
                }
                return "unknown call " + call;
            }
            catch (Exception e)
            {
                return Caught(e);
            }
        }

        static string State(AsyncOperation operation)
        {
            return operation == null ? "null" : operation.isDone + "|" + operation.progress;
        }

        // The create request and the asynchronous loads.
        public static string Request(string call, string arg, string type)
        {
            try
            {
                switch (call)
                {
                    case "CreateFromMemory":
                        s_Create = AssetBundle.CreateFromMemory(Bytes(arg));
                        return State(s_Create) + (s_Create == null ? "" : "|" + Name(s_Create.assetBundle));
                    case "DisableCompatibilityChecks": s_Create.DisableCompatibilityChecks(); return "ok";
                    case "createDone": return s_Create.isDone.ToString();
                    case "assetBundle": return Name(s_Create.assetBundle);
                    case "UseCreated": s_Bundle = s_Create.assetBundle; return Name(s_Bundle);
                    case "Unbound": return Name(new AssetBundleCreateRequest().assetBundle);
                    case "UnboundDisable": new AssetBundleCreateRequest().DisableCompatibilityChecks(); return "ok";
                    case "LoadAssetAsync":
                        s_Load = s_Bundle.LoadAssetAsync(Arg(arg), TypeOf(type));
                        return State(s_Load);
                    case "LoadAssetWithSubAssetsAsync":
                        s_Load = s_Bundle.LoadAssetWithSubAssetsAsync(Arg(arg), TypeOf(type));
                        return State(s_Load);
                    case "LoadAllAssetsAsync":
                        s_Load = s_Bundle.LoadAllAssetsAsync(TypeOf(type));
                        return State(s_Load);
                    case "loadDone": return s_Load.isDone.ToString();
                    case "asset": return State(s_Load) + "|" + Name(s_Load.asset);
                    case "allAssets": return State(s_Load) + "|" + List(s_Load.allAssets);
                }
                return "unknown call " + call;
            }
            catch (Exception e)
            {
                return Caught(e);
            }
        }

        public static string Manifest(string call, string arg)
        {
            try
            {
                switch (call)
                {
                    case "GetAllAssetBundles": return List(s_Manifest.GetAllAssetBundles());
                    case "GetAllAssetBundlesWithVariant": return List(s_Manifest.GetAllAssetBundlesWithVariant());
                    case "GetAssetBundleHash": return s_Manifest.GetAssetBundleHash(Arg(arg)).ToString();
                    case "GetDirectDependencies": return List(s_Manifest.GetDirectDependencies(Arg(arg)));
                    case "GetAllDependencies": return List(s_Manifest.GetAllDependencies(Arg(arg)));
                    case "Unbound": return List(new AssetBundleManifest().GetAllAssetBundles());
                }
                return "unknown call " + call;
            }
            catch (Exception e)
            {
                return Caught(e);
            }
        }
    }
}
