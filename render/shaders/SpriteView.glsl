// How a sprite's quad meets the view that draws it: its view mode turns the node's axes towards the view (about
// no axis, all of them, or only its own x, y or z axis) and its clip region cuts it to a rectangle of the view's
// pixels. Needs Scene.glsl.

const int SPRITEVIEW_DEFAULT = 0;
const int SPRITEVIEW_BILLBOARD = 1;
const int SPRITEVIEW_XROTATION = 2;
const int SPRITEVIEW_YROTATION = 3;
const int SPRITEVIEW_ZROTATION = 4;

int SpriteViewMode(uint id)
{
    const uint flags = NodeFlags(id);
    if ((flags & NODE_SPRITE) == 0u)
        return SPRITEVIEW_DEFAULT;
    if ((flags & NODE_CLIPPED) != 0u)
        return int(noderecords[id * 16u + 15u] & 0xFFu);
    return NodeInt(id, 9u);
}

vec3 UnitOrZero(vec3 v)
{
    const float length2 = dot(v, v);
    return length2 > 0.0 ? v * inversesqrt(length2) : vec3(0.0);
}

// The part of v across the unit axis, made unit; zero when v runs along the axis.
vec3 UnitAcross(vec3 v, vec3 axis)
{
    const vec3 across = v - dot(v, axis) * axis;
    return dot(across, across) > 1e-8 ? normalize(across) : vec3(0.0);
}

// The node's transform with its axes turned as the view mode says; the lengths of the axes (the node's scale, a
// mirrored x axis included) and the translation stay. The quad's front (its -z side) faces the view: its z axis
// takes the view's forward direction, as far as the fixed axis lets it. A view looking along a fixed x or y axis
// leaves the node as it is.
NodeTransform TurnSprite(NodeTransform node, int mode, NodeTransform view)
{
    if (mode < SPRITEVIEW_BILLBOARD || mode > SPRITEVIEW_ZROTATION)
        return node;
    const float mirror = dot(cross(node.i, node.j), node.k) < 0.0 ? -1.0 : 1.0;
    const vec3 scale = vec3(length(node.i) * mirror, length(node.j), length(node.k));
    const vec3 right = UnitOrZero(view.i), up = UnitOrZero(view.j), forward = UnitOrZero(view.k);
    vec3 i = right, j = up, k = forward;
    if (mode == SPRITEVIEW_XROTATION)
    {
        i = UnitOrZero(node.i) * mirror;
        k = UnitAcross(forward, i);
        j = cross(k, i);
    }
    else if (mode == SPRITEVIEW_YROTATION)
    {
        j = UnitOrZero(node.j);
        k = UnitAcross(forward, j);
        i = cross(j, k);
    }
    else if (mode == SPRITEVIEW_ZROTATION)
    {
        k = UnitOrZero(node.k);
        j = UnitAcross(up, k);
        i = cross(j, k);
    }
    if (dot(k, k) == 0.0 || dot(j, j) == 0.0)
        return node;
    node.i = i * scale.x;
    node.j = j * scale.y;
    node.k = k * scale.z;
    return node;
}

int Signed16(uint bits) { return bitfieldExtract(int(bits), 0, 16); }

// Four clip distances that keep a clipped node inside its region, a rectangle of the view's pixels with the origin
// at the top-left corner: left <= x < right and top <= y < bottom, from words 9 and 11. Positive everywhere for a
// node without a region.
vec4 ClipRegionDistances(uint id, vec4 clip)
{
    if ((NodeFlags(id) & NODE_CLIPPED) == 0u)
        return vec4(1.0);
    const uint low = noderecords[id * 16u + 9u], high = noderecords[id * 16u + 11u];
    const vec2 size = vec2(max(pass.width, 1u), max(pass.height, 1u));
    // Pixel p of the view lies at 2 p / size - 1 in normalised coordinates, that is at clip.xy = that times clip.w.
    const vec2 lefttop = 2.0 * vec2(Signed16(low), Signed16(low >> 16)) / size - 1.0;
    const vec2 rightbottom = 2.0 * vec2(Signed16(high), Signed16(high >> 16)) / size - 1.0;
    return vec4(clip.x - lefttop.x * clip.w, rightbottom.x * clip.w - clip.x, clip.y - lefttop.y * clip.w,
                rightbottom.y * clip.w - clip.y);
}
