using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using VelkaEngine;
using VelkaEngine.Rendering;

namespace VelkaTests
{
    // The terrain classes from a script, over terrains and data the test made.
    public static class TerrainProbe
    {
        static readonly CultureInfo c = CultureInfo.InvariantCulture;

        static string F(float v) { return v.ToString("F4", c); }
        static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
        static string Raised(Action action)
        {
            try { action(); }
            catch (TargetInvocationException e) { return e.InnerException.GetType().Name + ": " + e.InnerException.Message; }
            catch (Exception e) { return e.GetType().Name + ": " + e.Message; }
            return "none";
        }
        // A private call of the engine's class, as the engine's own wrappers make it.
        static void Private(object target, string name, params object[] arguments)
        {
            target.GetType().GetMethod(name, BindingFlags.NonPublic | BindingFlags.Instance).Invoke(target, arguments);
        }
        static TreeInstance Tree(float x, float z, int prototype)
        {
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3(x, 0, z);
            tree.widthScale = 1;
            tree.heightScale = 1;
            tree.color = new Color32 { r = 255, g = 255, b = 255, a = 255 };
            tree.lightmapColor = tree.color;
            tree.prototypeIndex = prototype;
            return tree;
        }

        // A new data object: its first resolution, then a whole read, a block
        // written and read back, and samples of it.
        public static string Heights(TerrainData data)
        {
            TerrainData made = new TerrainData();
            string s = made.heightmapWidth + " " + made.heightmapResolution + " " + made.heightmapHeight;
            float[,] all = data.GetHeights(0, 0, data.heightmapWidth, data.heightmapHeight);
            s += "|" + all.GetLength(0) + " " + all.GetLength(1) + " " + F(all[5, 3]) + " " + F(all[0, 32]);
            float[,] block = new float[3, 4];
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x)
                    block[y, x] = 0.25f + 0.125f * (y * 4 + x) / 2;
            data.SetHeights(2, 7, block);
            float[,] back = data.GetHeights(2, 7, 4, 3);
            s += "|";
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x)
                    s += F(back[y, x]) + " ";
            s += "|" + F(data.GetHeight(3, 8)) + " " + F(data.GetInterpolatedHeight(3.0f / 32, 8.0f / 32)) + " " + V(data.size);
            // A block reaching past the edge is clipped by the heightmap.
            data.SetHeights(31, 0, new float[1, 4] { { 1, 1, 1, 1 } });
            s += "|" + F(data.GetHeight(31, 0)) + " " + F(data.GetHeight(32, 0));
            Drop(made);
            return s;
        }

        static void Drop(VelkaEngine.Object o) { VelkaEngine.Object.DestroyImmediate(o); }

        // Detail prototypes and one layer written and read back.
        public static string Details(TerrainData data)
        {
            data.SetDetailResolution(32, 8);
            DetailPrototype grass = new DetailPrototype();
            grass.minWidth = 0.5f;
            grass.maxHeight = 3.0f;
            grass.healthyColor = new Color { r = 0.1f, g = 0.2f, b = 0.3f, a = 0.4f };
            grass.renderMode = DetailRenderMode.GrassBillboard;
            DetailPrototype rocks = new DetailPrototype();
            rocks.bendFactor = 0.75f;
            rocks.renderMode = DetailRenderMode.VertexLit;
            data.detailPrototypes = new DetailPrototype[] { grass, rocks };
            DetailPrototype[] back = data.detailPrototypes;
            string s = back.Length + " " + F(back[0].minWidth) + " " + F(back[0].maxHeight) + " " + F(back[0].healthyColor.b) + " " +
                       back[0].renderMode + " " + F(back[1].bendFactor) + " " + back[1].renderMode + " " + (back[0] != grass);
            int[,] counts = new int[3, 5];
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    counts[y, x] = 1 + x + 10 * y;
            data.SetDetailLayer(6, 4, 1, counts);
            int[,] read = data.GetDetailLayer(6, 4, 5, 3, 1);
            s += "|" + data.detailResolution + " " + data.detailWidth + " " + read.GetLength(0) + " " + read.GetLength(1) + " " + read[0, 0] + " " +
                 read[2, 4] + " " + read[1, 2];
            s += "|" + string.Join(",", Array.ConvertAll(data.GetSupportedLayers(0, 0, 32, 32), i => i.ToString()));
            // Outside the detail grid nothing is read.
            int[,] outside = data.GetDetailLayer(40, 0, 2, 2, 1);
            s += "|" + outside[0, 0] + " " + outside[1, 1];
            data.wavingGrassStrength = 0.25f;
            data.wavingGrassTint = new Color { r = 1, g = 0, b = 0.5f, a = 1 };
            s += "|" + F(data.wavingGrassStrength) + " " + F(data.wavingGrassTint.b);
            return s;
        }

        // Splat prototypes and a block of alpha maps written and read back.
        public static string Alphamaps(TerrainData data, Texture2D texture)
        {
            SplatPrototype sand = new SplatPrototype();
            sand.texture = texture;
            sand.tileSize = new Vector2 { x = 4, y = 8 };
            sand.metallic = 0.5f;
            SplatPrototype grass = new SplatPrototype();
            grass.smoothness = 0.25f;
            data.splatPrototypes = new SplatPrototype[] { sand, grass };
            data.alphamapResolution = 16;
            float[,,] map = new float[2, 3, 2];
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                {
                    map[y, x, 0] = 0.25f * x;
                    map[y, x, 1] = 1 - 0.25f * x;
                }
            data.SetAlphamaps(5, 9, map);
            float[,,] back = data.GetAlphamaps(5, 9, 3, 2);
            SplatPrototype[] prototypes = data.splatPrototypes;
            string s = data.alphamapLayers + " " + data.alphamapResolution + " " + data.alphamapWidth + " " + back.GetLength(0) + " " +
                       back.GetLength(1) + " " + back.GetLength(2) + " " + F(back[1, 2, 0]) + " " + F(back[1, 2, 1]) + " " + F(back[0, 1, 0]);
            s += "|" + prototypes.Length + " " + (prototypes[0].texture == texture) + " " + (prototypes[1].texture == null) + " " +
                 F(prototypes[0].tileSize.y) + " " + F(prototypes[0].metallic) + " " + F(prototypes[1].smoothness);
            return s;
        }

        public static string AlphamapTextures(TerrainData data, Texture2D first)
        {
            Texture2D[] textures = data.alphamapTextures;
            return textures.Length + " " + (textures[0] == first);
        }

        // Prototypes with their prefab, trees added through the terrain,
        // replaced, read and emptied.
        public static string Trees(Terrain terrain, GameObject prefab)
        {
            TerrainData data = terrain.terrainData;
            TreePrototype oak = new TreePrototype();
            oak.prefab = prefab;
            oak.bendFactor = 0.5f;
            data.treePrototypes = new TreePrototype[] { oak, new TreePrototype() };
            TreePrototype[] back = data.treePrototypes;
            string s = back.Length + " " + (back[0].prefab == prefab) + " " + F(back[0].bendFactor) + " " + (back[1].prefab == null);
            terrain.AddTreeInstance(Tree(0.25f, 0.5f, 0));
            terrain.AddTreeInstance(Tree(0.75f, 0.5f, 1));
            TreeInstance second = data.GetTreeInstance(1);
            s += "|" + data.treeInstanceCount + " " + F(second.position.x) + " " + second.prototypeIndex + " " + F(second.position.y);
            second.widthScale = 2.5f;
            second.rotation = 1;
            data.SetTreeInstance(1, second);
            TreeInstance[] all = data.treeInstances;
            s += "|" + all.Length + " " + F(all[1].widthScale) + " " + F(all[1].rotation) + " " + F(all[0].position.x);
            all[0].position.z = 0.125f;
            data.treeInstances = all;
            s += "|" + F(data.GetTreeInstance(0).position.z);
            return s;
        }

        public static string EmptyTrees(TerrainData data)
        {
            data.treeInstances = new TreeInstance[0];
            return data.treeInstanceCount + " " + data.treeInstances.Length;
        }

        // Each setting set and read back.
        public static string Settings(Terrain terrain)
        {
            string s = terrain.lightmapIndex + " " + terrain.realtimeLightmapIndex;
            terrain.treeDistance = 123;
            terrain.treeBillboardDistance = 45;
            terrain.treeCrossFadeLength = 6;
            terrain.treeMaximumFullLODCount = 7;
            terrain.detailObjectDistance = 89;
            terrain.detailObjectDensity = 3;
            terrain.heightmapPixelError = 2;
            terrain.heightmapMaximumLOD = 1;
            terrain.basemapDistance = 500;
            terrain.castShadows = false;
            terrain.drawHeightmap = false;
            terrain.drawTreesAndFoliage = false;
            terrain.collectDetailPatches = false;
            terrain.reflectionProbeUsage = ReflectionProbeUsage.Off;
            terrain.editorRenderFlags = TerrainRenderFlags.trees;
            terrain.lightmapIndex = 3;
            terrain.realtimeLightmapIndex = -1;
            terrain.lightmapScaleOffset = new Vector4 { x = 0.5f, y = 0.25f, z = 0.125f, w = 1 };
            terrain.legacySpecular = new Color { r = 0.5f, g = 1.5f, b = -1, a = 1 };
            terrain.legacyShininess = 0.5f;
            terrain.materialType = Terrain.MaterialType.BuiltInLegacySpecular;
            s += "|" + F(terrain.treeDistance) + " " + F(terrain.treeBillboardDistance) + " " + F(terrain.treeCrossFadeLength) + " " +
                 terrain.treeMaximumFullLODCount + " " + F(terrain.detailObjectDistance) + " " + F(terrain.detailObjectDensity) + " " +
                 F(terrain.heightmapPixelError) + " " + terrain.heightmapMaximumLOD + " " + F(terrain.basemapDistance) + " " +
                 terrain.castShadows + " " + terrain.drawHeightmap + " " + terrain.drawTreesAndFoliage + " " + terrain.collectDetailPatches +
                 " " + terrain.reflectionProbeUsage + " " + terrain.editorRenderFlags;
            Color specular = terrain.legacySpecular;
            s += "|" + terrain.lightmapIndex + " " + terrain.realtimeLightmapIndex + " " + F(terrain.lightmapScaleOffset.z) + " " +
                 F(specular.r) + " " + F(specular.g) + " " + F(specular.b) + " " + F(terrain.legacyShininess) + " " + terrain.materialType;
            s += "|" + F(terrain.SampleHeight(new Vector3(16, 0, 16))) + " " + V(terrain.GetPosition());
            List<ReflectionProbeBlendInfo> probes = new List<ReflectionProbeBlendInfo>();
            probes.Add(new ReflectionProbeBlendInfo());
            terrain.GetClosestReflectionProbes(probes);
            s += "|" + probes.Count;
            return s;
        }

        // The manager's terrains, a terrain made for data, and neighbours.
        public static string Manager(Terrain first, Terrain second, TerrainData data)
        {
            Terrain[] active = Terrain.activeTerrains;
            string s = active.Length + " " + (active[0] == first) + " " + (active[1] == second) + " " + (Terrain.activeTerrain == first);
            first.SetNeighbors(null, second, null, null);
            GameObject made = Terrain.CreateTerrainGameObject(data);
            s += "|" + Terrain.activeTerrains.Length;
            first.Flush();
            first.ApplyDelayedHeightmapModification();
            return s + " " + (made == null);
        }

        public static string NoManager(TerrainData data)
        {
            return (Terrain.CreateTerrainGameObject(data) == null) + " " + (Terrain.activeTerrain == null) + " " + Terrain.activeTerrains.Length;
        }

        // The Tree component keeps no data; a destroyed one raises.
        public static string TreeData(Tree tree, TerrainData data)
        {
            tree.data = data;
            string s = (tree.data == null) + " " + tree.hasSpeedTreeWind;
            VelkaEngine.Object.DestroyImmediate(tree);
            return s + "|" + Raised(() => { object d = tree.data; }) + "|" + Raised(() => { bool w = tree.hasSpeedTreeWind; });
        }

        // The benchmark's loop: whole reads of the heightmap.
        public static float[,] HeightsBlock(TerrainData data, int xBase, int yBase, int width, int height)
        {
            return data.GetHeights(xBase, yBase, width, height);
        }

        public static int HeightsLoop(TerrainData data, int count)
        {
            int total = 0;
            for (int i = 0; i < count; ++i)
                total += data.GetHeights(0, 0, data.heightmapWidth, data.heightmapHeight).Length;
            return total;
        }

        // Every refused call: the exception and its text, one per line.
        public static string Failures(TerrainData data, Terrain terrain, TerrainData destroyed, Terrain gone)
        {
            TreeInstance stored = data.GetTreeInstance(0);
            TreeInstance otherPrototype = stored;
            otherPrototype.prototypeIndex = 1;
            otherPrototype.position.x += 0.5f;
            TreeInstance moved = stored;
            moved.position.y += 0.001f;
            TreePrototype p = new TreePrototype();
            Action[] calls = {
                () => destroyed.GetHeights(-1, 0, 1, 1),
                () => destroyed.GetHeights(0, 0, 1, 1),
                () => data.GetHeights(0, 0, data.heightmapWidth + 1, data.heightmapHeight),
                () => data.GetHeights(0, 30, 1, 4),
                () => data.GetHeights(5, 5, -1, 1),
                () => data.GetAlphamaps(0, -1, 1, 1),
                () => data.GetTreeInstance(data.treeInstanceCount),
                () => data.GetTreeInstance(-1),
                () => data.SetTreeInstance(data.treeInstanceCount, stored),
                () => data.SetTreeInstance(0, otherPrototype),
                () => data.SetTreeInstance(0, moved),
                () => { data.treePrototypes = new TreePrototype[] { p, null }; },
                () => { data.detailPrototypes = new DetailPrototype[] { null }; },
                () => { data.splatPrototypes = new SplatPrototype[] { new SplatPrototype(), new SplatPrototype(), null }; },
                () => { data.treeInstances = null; },
                () => Private(data, "Internal_SetHeights", 0, 0, 3, 3, new float[2, 4]),
                () => Private(data, "Internal_SetHeightsDelayLOD", 0, 0, 5, 1, new float[1, 4]),
                () => Private(data, "Internal_SetDetailLayer", 0, 0, 4, 4, 0, new int[3, 4]),
                () => Private(data, "Internal_SetAlphamaps", 0, 0, 2, 2, new float[2, 2, 1]),
                () => Private(data, "Internal_SetHeights", 0, 0, 1, 1, null),
                () => { int w = destroyed.heightmapWidth; },
                () => { destroyed.treePrototypes = new TreePrototype[] { null }; },
                () => { float d = gone.treeDistance; },
                () => gone.SetNeighbors(null, null, null, null),
                () => gone.SampleHeight(new Vector3(0, 0, 0)),
            };
            string s = "";
            foreach (Action call in calls)
                s += Raised(call) + "\n";
            return s;
        }
    }
}
