using System.Globalization;
using System.Reflection;
using VelkaEngine;

namespace VelkaTests
{
    // The 2D physics classes from a script; each probe answers what it saw.
    public static class Physics2DProbe
    {
        static string Name(Object o) { return o == null ? "null" : o.name; }
        static string Pair(Vector2 v) { return "(" + v.x + ", " + v.y + ")"; }

        public static string Describe(Collision2D collision)
        {
            string seen = Name(collision.rigidbody) + "|" + Name(collision.collider) + "|" + Pair(collision.relativeVelocity) + "|" +
                          collision.enabled + "|" + collision.contacts.Length;
            foreach (ContactPoint2D contact in collision.contacts)
                seen += "|" + Pair(contact.point) + " " + Pair(contact.normal) + " " + Name(contact.otherCollider) + " " + Name(contact.collider);
            return seen;
        }

        // Moves, pushes and asks the rigidbody; NaN values are refused natively.
        public static string Drive(Rigidbody2D body, Collider2D own, Collider2D other)
        {
            string seen = Name(own.attachedRigidbody) + "|" + body.IsTouching(other) + "|" + Physics2D.IsTouching(own, other) + "|" + own.IsTouchingLayers();
            Vector2 v; v.x = 3; v.y = 4;
            body.velocity = v;
            seen += "|" + Pair(body.velocity);
            Vector2 bad; bad.x = float.NaN; bad.y = 0;
            body.velocity = bad;
            body.position = bad;
            body.AddForce(bad, ForceMode2D.Impulse);
            seen += "|" + Pair(body.velocity);
            body.rotation = 90;
            seen += "|" + body.rotation + "|" + Pair(body.GetRelativeVector(v));
            Physics2D.IgnoreCollision(own, other);
            seen += "|" + Physics2D.GetIgnoreCollision(other, own);
            Physics2D.IgnoreCollision(own, other, false);
            seen += "|" + Physics2D.GetIgnoreCollision(other, own);
            return seen;
        }

        public static string Polygon(PolygonCollider2D polygon)
        {
            string seen = polygon.pathCount + "|" + polygon.points.Length + "|" + polygon.shapeCount;
            try { polygon.GetPath(-1); } catch (System.ArgumentException e) { seen += "|" + e.Message; }
            try { polygon.GetPath(1); } catch (System.ArgumentException e) { seen += "|" + e.Message; }
            Vector2 zero = new Vector2();
            polygon.CreatePrimitive(2);
            polygon.CreatePrimitive(4, zero);
            Vector2 scale; scale.x = 1; scale.y = 2;
            polygon.CreatePrimitive(4, scale);
            seen += "|" + polygon.GetTotalPointCount() + "|" + Pair(polygon.points[0]) + "|" + polygon.shapeCount;
            polygon.pathCount = 2;
            Vector2[] square = new Vector2[4];
            square[0].x = 3; square[0].y = 3; square[1].x = 4; square[1].y = 3; square[2].x = 4; square[2].y = 4; square[3].x = 3; square[3].y = 4;
            polygon.SetPath(1, square);
            polygon.SetPath(5, square);
            seen += "|" + polygon.pathCount + "|" + polygon.GetTotalPointCount() + "|" + polygon.shapeCount + "|" + Pair(polygon.GetPath(1)[2]);
            polygon.pathCount = 0;
            seen += "|" + polygon.points.Length + "|" + polygon.errorState;
            return seen;
        }

        public static string Edge(EdgeCollider2D edge)
        {
            Vector2[] one = new Vector2[1];
            edge.points = one;
            Vector2[] three = new Vector2[3];
            three[1].x = 1; three[2].x = 2; three[2].y = 1;
            string seen = edge.pointCount + "|";
            edge.points = three;
            seen += edge.pointCount + "|" + edge.edgeCount + "|" + Pair(edge.points[2]) + "|" + edge.shapeCount;
            return seen;
        }
            // Stores and reads back a constant force's values.
        public static string Push(ConstantForce2D push)
        {
            push.force = V(1, 2);
            push.relativeForce = V(float.NaN, 4);
            push.torque = 180;
            return Pair(push.force) + "|" + Pair(push.relativeForce) + "|" + push.torque;
        }

        // The effectors' calls: clamps, stored selections and the kinds' answers.
        public static string Effectors(AreaEffector2D area, PointEffector2D point, PlatformEffector2D platform, SurfaceEffector2D surface)
        {
            area.forceAngle = 400;
            area.forceTarget = EffectorSelection2D.Collider;
            area.colliderMask = 5;
            point.forceMode = EffectorForceMode2D.InverseSquared;
            point.distanceScale = 0;
            platform.surfaceArc = 400;
            platform.useOneWayGrouping = true;
            surface.forceScale = 3;
            surface.useBounce = false;
            return area.forceAngle + "|" + area.forceTarget + "|" + area.colliderMask + "|" + area.designedForTrigger + "|" + point.forceMode + "|" +
                   point.distanceScale + "|" + platform.surfaceArc + "|" + platform.useOneWayGrouping + "|" + platform.designedForTrigger + "|" +
                   platform.designedForNonTrigger + "|" + surface.forceScale + "|" + surface.useBounce + "|" + surface.requiresCollider;
        }

        const BindingFlags kAllMembers = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance | BindingFlags.DeclaredOnly;

        // The names ("VelkaEngine.Class::method", one a line) that are not an
        // internal call of the engine assembly, space-separated.
        public static string NotInternalCalls(string names)
        {
            Assembly engine = typeof(Physics2D).Assembly;
            string missing = "";
            foreach (string full in names.Split('\n'))
            {
                int separator = full.IndexOf("::");
                System.Type type = separator > 0 ? engine.GetType(full.Substring(0, separator)) : null;
                bool found = false;
                if (type != null)
                    foreach (MethodInfo method in type.GetMethods(kAllMembers))
                        if (method.Name == full.Substring(separator + 2) && (method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                            found = true;
                if (!found)
                    missing += full + " ";
            }
            return missing;
        }

        static string Text(object value)
        {
            if (value is Vector2)
                return Pair((Vector2)value);
            if (value is float)
                return ((float)value).ToString(CultureInfo.InvariantCulture);
            return value.ToString();
        }
        static object Parse(System.Type type, string text)
        {
            if (type == typeof(float))
                return float.Parse(text, CultureInfo.InvariantCulture);
            if (type == typeof(int))
                return int.Parse(text, CultureInfo.InvariantCulture);
            if (type == typeof(bool))
                return bool.Parse(text);
            if (type == typeof(Vector2))
            {
                string[] parts = text.Split(' ');
                return V(float.Parse(parts[0], CultureInfo.InvariantCulture), float.Parse(parts[1], CultureInfo.InvariantCulture));
            }
            return System.Enum.Parse(type, text);
        }

        // Sets a property of the target (of Physics2D when it is null) from
        // its text and answers what the property reads back, or the type of
        // the exception the set or the read threw.
        public static string SetProperty(Object target, string name, string value)
        {
            System.Type type = target != null ? target.GetType() : typeof(Physics2D);
            PropertyInfo property = type.GetProperty(name);
            if (property == null)
                return "no property " + name;
            try
            {
                property.SetValue(target, Parse(property.PropertyType, value), null);
                return Text(property.GetValue(target, null));
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException.GetType().Name;
            }
        }

        // The layer switches: an out-of-range pair, then ignoring 3 and 5 and
        // reading both orders back.
        public static string Layers()
        {
            Physics2D.IgnoreLayerCollision(32, 0);
            string seen = Physics2D.GetIgnoreLayerCollision(0, -1) + "|";
            Physics2D.IgnoreLayerCollision(3, 5);
            seen += Physics2D.GetIgnoreLayerCollision(5, 3) + " " + Physics2D.GetIgnoreLayerCollision(3, 4);
            return seen;
        }

        // Null and identical pairs of the collision switches.
        public static string Pairs(Collider2D collider)
        {
            Physics2D.IgnoreCollision(collider, collider);
            Physics2D.IgnoreCollision(null, collider);
            return Physics2D.GetIgnoreCollision(collider, collider) + " " + Physics2D.GetIgnoreCollision(collider, null) + " " +
                   Physics2D.IsTouching(collider, collider) + " " + Physics2D.IsTouching(null, collider) + " " + Physics2D.IsTouchingLayers(null);
        }

        // An impulse of (2, 0) and what the velocity is at once; then sleep and wake.
        public static string Impulse(Rigidbody2D body)
        {
            Vector2 before = body.velocity;
            body.AddForce(V(2, 0), ForceMode2D.Impulse);
            string seen = Pair(before) + " " + Pair(body.velocity) + " " + body.IsAwake();
            body.angularVelocity = 90;
            body.Sleep();
            seen += "|" + body.IsSleeping() + " " + Pair(body.velocity) + " " + body.angularVelocity;
            body.WakeUp();
            return seen + "|" + body.IsAwake();
        }

        // The benchmarks' loops: count velocity reads and writes of one body,
        // count pairs of iteration reads, and count gravity writes.
        public static void VelocityLoop(Rigidbody2D body, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                Vector2 v = body.velocity;
                v.x = i & 1;
                body.velocity = v;
            }
        }
        // Two of the cheapest internal calls an item: the floor of the loops.
        public static int IterationsLoop(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += Physics2D.velocityIterations + Physics2D.positionIterations;
            return sum;
        }
        public static void GravityLoop(int count)
        {
            Vector2 g = new Vector2();
            for (int i = 0; i < count; ++i)
            {
                g.y = -(i & 1);
                Physics2D.gravity = g;
            }
        }

        // Null arrays, a million points and a rigidbody without a body.
        public static string Extremes(EdgeCollider2D edge, PolygonCollider2D polygon, Rigidbody2D bodiless)
        {
            edge.points = null;
            string seen = edge.pointCount + " " + edge.shapeCount;
            edge.points = new Vector2[1000000];
            seen += "|" + edge.pointCount + " " + edge.edgeCount + " " + edge.points.Length + " " + edge.shapeCount;
            polygon.points = null;
            seen += "|" + polygon.pathCount + " " + polygon.GetTotalPointCount() + " " + polygon.shapeCount;
            polygon.SetPath(0, null);
            seen += "|" + polygon.GetTotalPointCount() + " " + polygon.points.Length;
            return seen + "|" + bodiless.IsAwake() + " " + bodiless.IsSleeping();
        }

        // One point on a destroyed edge is logged before the wrapper is
        // tested; two points reach the wrapper test.
        public static string DestroyedEdge(EdgeCollider2D edge)
        {
            string seen = "logged";
            try { edge.points = new Vector2[1]; } catch (System.NullReferenceException) { seen = "raised"; }
            try { edge.points = new Vector2[2]; } catch (System.NullReferenceException e) { seen += "|" + e.GetType().Name; }
            return seen;
        }

        public static PhysicsMaterial2D NewMaterial(string name) { return new PhysicsMaterial2D(name); }

        static Vector2 V(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }
        static string Hit(RaycastHit2D hit) { return (hit ? Name(hit.collider) : "miss") + " " + hit.distance; }

        static string R(float value) { return System.Math.Round(value, 1).ToString(CultureInfo.InvariantCulture); }
        static string Fields(RaycastHit2D hit)
        {
            return R(hit.centroid.x) + " " + R(hit.centroid.y) + " " + R(hit.point.x) + " " + R(hit.point.y) + " " + R(hit.normal.x) + " " +
                   R(hit.normal.y) + " " + R(hit.distance) + " " + R(hit.fraction) + " " + Name(hit.collider);
        }

        // Every field of the first hit of a circle cast (to a tenth: the
        // shapes have a skin) in the single, All
        // and NonAlloc forms.
        public static string HitFields()
        {
            RaycastHit2D[] one = new RaycastHit2D[1];
            Physics2D.CircleCastNonAlloc(V(0, 0), 0.5f, V(1, 0), one, 5f);
            return Fields(Physics2D.CircleCast(V(0, 0), 0.5f, V(1, 0), 5f)) + "|" + Fields(Physics2D.CircleCastAll(V(0, 0), 0.5f, V(1, 0), 5f)[0]) + "|" +
                   Fields(one[0]);
        }

        // The queries over boxes B2 … B10 at x = 2, 4, … 10 on the x axis.
        public static string Queries()
        {
            RaycastHit2D[] two = new RaycastHit2D[2];
            string seen = Physics2D.RaycastNonAlloc(V(0, 0), V(1, 0), two) + " " + Hit(two[0]) + " " + Hit(two[1]);
            seen += "|" + Hit(Physics2D.Raycast(V(0, 0), V(1, 0), 5f)) + " " + Physics2D.Raycast(V(0, 0), V(1, 0), 5f).fraction;
            seen += "|" + Physics2D.RaycastAll(V(0, 0), V(0, 1)).Length + " " + Physics2D.RaycastAll(V(0, 0), V(1, 0), 7f).Length;
            seen += "|" + Hit(Physics2D.Raycast(V(0, 5), V(1, 0)));
            RaycastHit2D[] lines = Physics2D.LinecastAll(V(10, 0), V(0, 0));
            seen += "|" + lines.Length + " " + Name(lines[0].collider) + " " + Physics2D.LinecastNonAlloc(V(0, 0), V(10, 0), null);
            Collider2D[] three = new Collider2D[3];
            seen += "|" + Physics2D.OverlapCircleNonAlloc(V(6, 0), 4.4f, three) + " " + Name(three[2]);
            seen += "|" + Name(Physics2D.OverlapPoint(V(4.2f, 0))) + " " + Name(Physics2D.OverlapPoint(V(5, 0)));
            seen += "|" + Physics2D.OverlapAreaAll(V(1, -1), V(6, 1)).Length + " " + Name(Physics2D.OverlapArea(V(7.6f, 1), V(7.9f, 2)));
            RaycastHit2D cast = Physics2D.CircleCast(V(0, 0), 0.5f, V(1, 0));
            seen += "|" + Name(cast.collider) + " " + (cast.centroid.x > 0.98f && cast.centroid.x < 1.02f);
            seen += "|" + Physics2D.BoxCastAll(V(0, 0), V(1, 1), 45f, V(1, 0), 6f).Length;
            Vector3 origin; origin.x = 8; origin.y = 0; origin.z = -10;
            Vector3 forward; forward.x = 0; forward.y = 0; forward.z = 1;
            seen += "|" + Hit(Physics2D.GetRayIntersection(new Ray(origin, forward)));
            return seen;
        }
    }
}
