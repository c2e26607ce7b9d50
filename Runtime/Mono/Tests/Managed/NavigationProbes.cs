using System;
using System.Globalization;
using System.Reflection;
using VelkaEngine;

namespace VelkaTests
{
    // The navigation classes from a script, over the world the test loaded.
    public static class NavigationProbe
    {
        static readonly CultureInfo c = CultureInfo.InvariantCulture;

        static string F(float v) { return v.ToString("F4", c); }
        static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
        static string Hit(bool found, NavMeshHit hit)
        {
            return found + " " + hit.hit + " " + V(hit.position) + " " + V(hit.normal) + " " + F(hit.distance) + " " + hit.mask;
        }
        static string Raised(Action action)
        {
            try { action(); }
            catch (Exception e) { return e.GetType().Name; }
            return "none";
        }

        // Sampling, rays and edges, each as the record the script receives.
        public static string Queries()
        {
            NavMeshHit hit;
            string s = Hit(NavMesh.SamplePosition(new Vector3(3.3f, 0.5f, 5.2f), out hit, 2.0f, NavMesh.AllAreas), hit);
            s += "|" + Hit(NavMesh.SamplePosition(new Vector3(3.3f, 10.0f, 5.2f), out hit, 0.1f, NavMesh.AllAreas), hit);
            s += "|" + Hit(NavMesh.SamplePosition(new Vector3(3.3f, 0.5f, 5.2f), out hit, 2.0f, 0), hit);
            s += "|" + Hit(NavMesh.Raycast(new Vector3(1, 0, 1.5f), new Vector3(30, 0, 1.5f), out hit, NavMesh.AllAreas), hit);
            s += "|" + Hit(NavMesh.Raycast(new Vector3(1, 0, 1.5f), new Vector3(9, 0, 2.5f), out hit, NavMesh.AllAreas), hit);
            s += "|" + Hit(NavMesh.FindClosestEdge(new Vector3(1.25f, 0, 7), out hit, NavMesh.AllAreas), hit);
            return s;
        }

        // Costs and names of the project's areas, both names of each pair.
        public static string Areas()
        {
#pragma warning disable 618
            NavMesh.SetAreaCost(3, 2.5f);
            NavMesh.SetLayerCost(4, 6.0f);
            string s = F(NavMesh.GetAreaCost(3)) + " " + F(NavMesh.GetLayerCost(3)) + " " + F(NavMesh.GetAreaCost(4));
            NavMesh.SetAreaCost(32, 9.0f);
            NavMesh.SetAreaCost(-1, 9.0f);
            s += " " + F(NavMesh.GetAreaCost(32)) + " " + F(NavMesh.GetLayerCost(-1));
            s += "|" + NavMesh.GetAreaFromName("Walkable") + " " + NavMesh.GetAreaFromName("Jump") + " " +
                 NavMesh.GetNavMeshLayerFromName("Not Walkable") + " " + NavMesh.GetAreaFromName("Nowhere") + " " +
                 NavMesh.GetAreaFromName("Default");
            s += "|" + Raised(() => NavMesh.GetAreaFromName(null));
            NavMesh.AddOffMeshLinks();
            NavMesh.RestoreNavMesh();
#pragma warning restore 618
            return s;
        }

        // The crowd's two settings, set and read back after the world's limits.
        public static string Tuning()
        {
            string s = F(NavMesh.avoidancePredictionTime) + " " + NavMesh.pathfindingIterationsPerFrame;
            NavMesh.avoidancePredictionTime = 3.5f;
            NavMesh.pathfindingIterationsPerFrame = 40;
            s += "|" + F(NavMesh.avoidancePredictionTime) + " " + NavMesh.pathfindingIterationsPerFrame;
            NavMesh.avoidancePredictionTime = -1.0f;
            NavMesh.pathfindingIterationsPerFrame = -5;
            s += "|" + F(NavMesh.avoidancePredictionTime) + " " + NavMesh.pathfindingIterationsPerFrame;
            NavMesh.avoidancePredictionTime = 2.0f;
            NavMesh.pathfindingIterationsPerFrame = 100;
            return s;
        }

        // Counts of both triangulation forms and a checksum of their contents.
        public static string Triangulation()
        {
            NavMeshTriangulation t = NavMesh.CalculateTriangulation();
            Vector3[] vertices;
            int[] indices;
            NavMesh.Triangulate(out vertices, out indices);
            float sum = 0;
            foreach (Vector3 v in t.vertices)
                sum += v.x + v.y * 3 + v.z * 7;
            long indexSum = 0;
            foreach (int i in t.indices)
                indexSum += i;
            bool same = vertices.Length == t.vertices.Length && indices.Length == t.indices.Length;
            for (int i = 0; same && i < vertices.Length; ++i)
                same = vertices[i].x == t.vertices[i].x && vertices[i].y == t.vertices[i].y && vertices[i].z == t.vertices[i].z;
            for (int i = 0; same && i < indices.Length; ++i)
                same = indices[i] == t.indices[i];
            return t.vertices.Length + " " + t.indices.Length + " " + t.areas.Length + " " + F(sum) + " " + indexSum + " " + same;
        }

        static string Corners(Vector3[] corners)
        {
            string s = corners.Length.ToString(c);
            foreach (Vector3 v in corners)
                s += " (" + V(v) + ")";
            return s;
        }

        // A path from (sx, sz) to (tx, tz): the answer, status and corners,
        // then the corners again into an array of room corners.
        public static string Path(float sx, float sz, float tx, float tz, int room)
        {
            NavMeshPath path = new NavMeshPath();
            string s = (int)path.status + " " + Corners(path.corners);
            bool found = NavMesh.CalculatePath(new Vector3(sx, 0, sz), new Vector3(tx, 0, tz), NavMesh.AllAreas, path);
            s += "|" + found + " " + (int)path.status + " " + Corners(path.corners);
            Vector3[] into = new Vector3[room];
            int written = path.GetCornersNonAlloc(into);
            s += "|" + written;
            for (int i = 0; i < written; ++i)
                s += " (" + V(into[i]) + ")";
            path.ClearCorners();
            s += "|" + Corners(path.corners) + " " + path.GetCornersNonAlloc(into);
            return s;
        }

        // Misuse raises before anything native changes.
        public static string PathMisuse()
        {
            NavMeshPath path = new NavMeshPath();
            string s = Raised(() => NavMesh.CalculatePath(new Vector3(1, 0, 1), new Vector3(3, 0, 3), NavMesh.AllAreas, null));
            s += " " + Raised(() => path.GetCornersNonAlloc(null));
            s += " " + Raised(() => path.GetCornersNonAlloc(new Vector3[0]));
            return s;
        }

        // Paths dropped unreachable for the collector to finalize.
        public static void DropPaths(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                NavMeshPath path = new NavMeshPath();
                NavMesh.CalculatePath(new Vector3(1, 0, 1), new Vector3(10, 0, 10), NavMesh.AllAreas, path);
            }
        }
    }
}

namespace VelkaTests
{
    // An obstacle shaped and tuned from a script.
    public static class NavigationObstacleProbe
    {
        static readonly CultureInfo c = CultureInfo.InvariantCulture;
        static string F(float v) { return v.ToString("F4", c); }
        static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }

        static string Describe(NavMeshObstacle o)
        {
            return (int)o.shape + " " + F(o.radius) + " " + F(o.height) + " (" + V(o.size) + ") (" + V(o.center) + ") (" + V(o.velocity) + ") " +
                   o.carving + " " + o.carveOnlyStationary + " " + F(o.carvingMoveThreshold) + " " + F(o.carvingTimeToStationary);
        }

        public static string Shape(NavMeshObstacle o)
        {
            o.shape = NavMeshObstacleShape.Box;
            o.size = new Vector3(2, 4, 6);
            o.center = new Vector3(0.5f, 1, -0.5f);
            o.velocity = new Vector3(1, 0, -2);
            o.carving = true;
            o.carveOnlyStationary = false;
            o.carvingMoveThreshold = 0.25f;
            o.carvingTimeToStationary = 1.5f;
            string s = Describe(o);
            o.radius = 1.25f;
            o.height = 3;
            s += "|" + Describe(o);
            o.radius = -1;
            o.height = 0;
            s += "|" + F(o.radius) + " " + F(o.height);
            return s;
        }

        public static void BadShape(NavMeshObstacle o)
        {
            o.shape = (NavMeshObstacleShape)7;
            o.FitExtents();
        }

        // Every call on an obstacle whose native object is gone.
        public static string Destroyed(NavMeshObstacle o)
        {
            Action[] uses = {
                () => Keep(o.height), () => { o.height = 1; }, () => Keep(o.radius), () => { o.radius = 1; },
                () => Keep(o.velocity), () => { o.velocity = new Vector3(1, 1, 1); }, () => Keep(o.carving), () => { o.carving = false; },
                () => Keep(o.carveOnlyStationary), () => { o.carveOnlyStationary = false; }, () => Keep(o.carvingMoveThreshold),
                () => { o.carvingMoveThreshold = 1; }, () => Keep(o.carvingTimeToStationary), () => { o.carvingTimeToStationary = 1; },
                () => Keep(o.shape), () => { o.shape = NavMeshObstacleShape.Capsule; }, () => Keep(o.center),
                () => { o.center = new Vector3(1, 1, 1); }, () => Keep(o.size), () => { o.size = new Vector3(1, 1, 1); }, () => o.FitExtents() };
            int raised = 0;
            foreach (Action use in uses)
            {
                try { use(); }
                catch (NullReferenceException) { ++raised; }
            }
            return raised + "/" + uses.Length;
        }
        static void Keep(object value) { }
    }
}

namespace VelkaTests
{
    // An off-mesh link set up from a script.
    public static class NavigationLinkProbe
    {
        static readonly CultureInfo c = CultureInfo.InvariantCulture;

        public static string Connect(OffMeshLink link, Transform a, Transform b)
        {
            link.autoUpdatePositions = true;
            link.startTransform = a;
            link.endTransform = b;
            return link.autoUpdatePositions + " " + (link.startTransform == a) + " " + (link.endTransform == b);
        }

        public static void SetEnds(OffMeshLink link, Transform a, Transform b, bool autoUpdate)
        {
            link.autoUpdatePositions = autoUpdate;
            link.startTransform = a;
            link.endTransform = b;
        }

        public static void UpdatePositions(OffMeshLink link) { link.UpdatePositions(); }

        public static string Settings(OffMeshLink link)
        {
#pragma warning disable 618
            string s = link.area + " " + link.navMeshLayer + " " + link.costOverride.ToString("F2", c) + " " + link.biDirectional + " " +
                       link.activated + " " + link.occupied;
            link.area = 2;
            link.costOverride = 3.5f;
            link.biDirectional = false;
            link.activated = false;
            s += "|" + link.area + " " + link.navMeshLayer + " " + link.costOverride.ToString("F2", c) + " " + link.biDirectional + " " +
                 link.activated + " " + link.occupied;
            link.navMeshLayer = 0;
            s += "|" + link.area;
#pragma warning restore 618
            return s;
        }

        // The link a record names, for each instance ID.
        public static string LinkOf(int first, int second, int third)
        {
            string s = "";
            foreach (int id in new int[] { first, second, third })
            {
                object data = new OffMeshLinkData();
                typeof(OffMeshLinkData).GetField("m_InstanceID", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(data, id);
                OffMeshLink link = ((OffMeshLinkData)data).offMeshLink;
                s += (s.Length > 0 ? " " : "") + (ReferenceEquals(link, null) ? "null" : link.name);
            }
            return s;
        }

        // Every call on a link whose native object is gone.
        public static string Destroyed(OffMeshLink link, Transform a)
        {
#pragma warning disable 618
            Action[] uses = {
                () => Keep(link.activated), () => { link.activated = true; }, () => Keep(link.occupied), () => Keep(link.costOverride),
                () => { link.costOverride = 1; }, () => Keep(link.biDirectional), () => { link.biDirectional = true; }, () => link.UpdatePositions(),
                () => Keep(link.navMeshLayer), () => { link.navMeshLayer = 1; }, () => Keep(link.area), () => { link.area = 1; },
                () => Keep(link.autoUpdatePositions), () => { link.autoUpdatePositions = true; }, () => Keep(link.startTransform),
                () => { link.startTransform = a; }, () => Keep(link.endTransform), () => { link.endTransform = a; } };
#pragma warning restore 618
            int raised = 0;
            foreach (Action use in uses)
            {
                try { use(); }
                catch (NullReferenceException) { ++raised; }
            }
            return raised + "/" + uses.Length;
        }
        static void Keep(object value) { }
    }
}

namespace VelkaTests
{
    // An agent driven from a script.
    public static class NavigationAgentProbe
    {
        static readonly CultureInfo c = CultureInfo.InvariantCulture;
        static string F(float v) { return v.ToString("F4", c); }
        static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
        static string Raised(Action action)
        {
            try { action(); }
            catch (Exception e) { return e.GetType().Name; }
            return "none";
        }

        // Every guarded call, then the reads, of an agent on no mesh.
        public static string OffTheMesh(NavMeshAgent a)
        {
            NavMeshHit hit;
            NavMeshPath path = new NavMeshPath();
            string s = a.SetDestination(new Vector3(1, 0, 1)) + " " + F(a.remainingDistance);
            a.Stop();
            a.Resume();
            a.ResetPath();
            a.Move(new Vector3(1, 0, 0));
            a.CompleteOffMeshLink();
            s += " " + a.FindClosestEdge(out hit) + " " + a.Raycast(new Vector3(2, 0, 2), out hit) + " " +
                 a.CalculatePath(new Vector3(2, 0, 2), path) + " " + a.SetPath(path) + " " + a.SamplePathPosition(-1, 1, out hit);
            a.SetAreaCost(1, 2);
            s += " " + F(a.GetAreaCost(1));
            s += "|" + V(a.destination) + " " + a.isOnOffMeshLink + " " + a.pathPending + " " + a.isPathStale + " " + (int)a.pathStatus + " " +
                 a.isOnNavMesh + " " + a.hasPath + " " + a.currentOffMeshLinkData.valid + " " + a.nextOffMeshLinkData.valid;
            return s;
        }

        // The settings after their setters, both names of the mask.
        public static string Settings(NavMeshAgent a)
        {
#pragma warning disable 618
            a.speed = 5.5f;
            a.angularSpeed = 90;
            a.acceleration = 12;
            a.stoppingDistance = 0.75f;
            a.baseOffset = 0.25f;
            a.radius = 0.4f;
            a.height = 1.8f;
            a.autoTraverseOffMeshLink = false;
            a.autoBraking = false;
            a.autoRepath = false;
            a.updatePosition = false;
            a.updateRotation = false;
            a.obstacleAvoidanceType = ObstacleAvoidanceType.LowQualityObstacleAvoidance;
            a.avoidancePriority = 30;
            a.walkableMask = 5;
            string s = F(a.speed) + " " + F(a.angularSpeed) + " " + F(a.acceleration) + " " + F(a.stoppingDistance) + " " + F(a.baseOffset) +
                       " " + F(a.radius) + " " + F(a.height) + " " + a.autoTraverseOffMeshLink + " " + a.autoBraking + " " + a.autoRepath + " " +
                       a.updatePosition + " " + a.updateRotation + " " + (int)a.obstacleAvoidanceType + " " + a.avoidancePriority + " " +
                       a.areaMask + " " + a.walkableMask;
            a.areaMask = -1;
            a.updatePosition = true;
            a.updateRotation = true;
            a.SetLayerCost(3, 4);
            s += "|" + F(a.GetAreaCost(3)) + " " + F(a.GetLayerCost(3)) + " " + F(a.GetAreaCost(32));
#pragma warning restore 618
            return s;
        }

        // A walk to the target: the path's corners and the agent's reads.
        public static string Walk(NavMeshAgent a, float x, float z)
        {
            Vector3 target = new Vector3(x, 0, z);
            NavMeshPath path = new NavMeshPath();
            bool computed = a.CalculatePath(target, path);
            bool set = a.SetDestination(target);
            NavMeshPath copy = new NavMeshPath();
            a.CopyPathTo(copy);
            NavMeshHit hit;
            bool edge = a.FindClosestEdge(out hit);
            return computed + " " + path.corners.Length + " " + set + " " + V(a.destination) + " " + a.isOnNavMesh + " " + a.pathPending + " " +
                   edge + " " + F(hit.distance) + " " + Raised(() => a.SetPath(null)) + " " + Raised(() => a.CopyPathTo(null));
        }

        public static string Read(NavMeshAgent a)
        {
            NavMeshHit hit;
            bool sampled = a.SamplePathPosition(-1, 100, out hit);
            return a.hasPath + " " + a.pathPending + " " + (int)a.pathStatus + " " + a.isPathStale + " " + F(a.remainingDistance) + " " +
                   V(a.pathEndPosition) + " " + V(a.steeringTarget) + " " + (a.velocity.x != 0 || a.velocity.z != 0) + " " +
                   (a.desiredVelocity.x != 0 || a.desiredVelocity.z != 0) + " " + V(a.nextPosition) + " " + sampled;
        }

        public static string Teleport(NavMeshAgent a)
        {
            bool warped = a.Warp(new Vector3(2, 0, 12));
            a.nextPosition = new Vector3(2.5f, 0, 12);
            a.velocity = new Vector3(0.5f, 0, 0);
            a.ActivateCurrentOffMeshLink(true);
            return warped + " " + V(a.nextPosition) + " " + a.hasPath;
        }

        public static string Destroyed(NavMeshAgent a)
        {
            NavMeshHit hit;
            Action[] uses = { () => a.SetDestination(new Vector3(0, 0, 0)), () => { a.speed = 1; }, () => Keep(a.remainingDistance),
                              () => Keep(a.isOnNavMesh), () => Keep(a.pathStatus), () => a.Warp(new Vector3(0, 0, 0)), () => a.Stop(),
                              () => a.FindClosestEdge(out hit), () => a.SetPath(null), () => Keep(a.currentOffMeshLinkData),
                              () => Keep(a.destination), () => a.GetAreaCost(0) };
            int raised = 0;
            foreach (Action use in uses)
            {
                try { use(); }
                catch (NullReferenceException) { ++raised; }
            }
            return raised + "/" + uses.Length;
        }
        static void Keep(object value) { }
    }

    // What scripts do in their own Update: read a walking agent's links,
    // destroy navigation components, and keep a path while the mesh changes.
    public static class NavigationUpdateProbe
    {
        static readonly CultureInfo c = CultureInfo.InvariantCulture;
        static NavMeshPath[] s_Kept = new NavMeshPath[2];
        static Vector3[] s_Room = new Vector3[16];

        static string F(float v) { return v.ToString("F4", c); }
        static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
        static string Link(OffMeshLinkData d)
        {
            OffMeshLink link = d.offMeshLink;
            return d.valid + " " + d.activated + " " + (int)d.linkType + " " + V(d.startPos) + " " + V(d.endPos) + " " +
                   (ReferenceEquals(link, null) ? "null" : link.name);
        }

        // On a link or not, then the current and the next link's data.
        public static string Links(NavMeshAgent a) { return a.isOnOffMeshLink + "|" + Link(a.currentOffMeshLinkData) + "|" + Link(a.nextOffMeshLinkData); }

        public static void DestroyFromUpdate(NavMeshAgent agent, NavMeshObstacle obstacle, OffMeshLink link, GameObject whole)
        {
            VelkaEngine.Object.DestroyImmediate(agent);
            VelkaEngine.Object.DestroyImmediate(obstacle);
            VelkaEngine.Object.DestroyImmediate(link);
            VelkaEngine.Object.DestroyImmediate(whole);
        }

        // A path kept in slot between calls: found, its status and corner count.
        public static string KeepPath(int slot, float sx, float sz, float tx, float tz)
        {
            NavMeshPath path = s_Kept[slot] = new NavMeshPath();
            bool found = NavMesh.CalculatePath(new Vector3(sx, 0, sz), new Vector3(tx, 0, tz), NavMesh.AllAreas, path);
            return found + " " + (int)path.status + " " + path.GetCornersNonAlloc(s_Room);
        }

        // The kept path's status, corner count and corners now, and the
        // count of its corners array (made once, at this first read).
        public static string KeptCorners(int slot)
        {
            NavMeshPath path = s_Kept[slot];
            int n = path.GetCornersNonAlloc(s_Room);
            string s = (int)path.status + " " + n;
            for (int i = 0; i < n; ++i)
                s += " " + V(s_Room[i]);
            return s + "|" + path.corners.Length;
        }
    }
}
