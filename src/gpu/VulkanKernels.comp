#version 450
#extension GL_EXT_control_flow_attributes : require

// The compute kernels of the Vulkan device, built into the program and compiled at start-up. One
// text holds all three: compiled with RASTER_KERNEL defined it is "raster", with BLUR_KERNEL "blur",
// with MIP_KERNEL the kernel that makes one mip level from the level above. The device defines the
// numbers from their C++ definitions (vulkan::kernelDefinitions): TILE (tile side in pixels),
// CLIP_LEVELS (clip stack levels, level 0 is "no clip"), GROUP_LEVELS, MAX_IMAGES, SPAN (pixels a
// thread) and STRIP.
//
// The kernels follow the CPU device's step for step (same single-precision formulas, same bounds
// checks), so both backends draw the same pixels. Differences from the CPU text are only where GLSL
// leaves a result undefined (atan(0, 0), texel fetches outside an image, stores outside the target).
// Half-precision working values are kept in float: not every device has 16-bit arithmetic.

#define PI 3.14159265358979323846

struct Edge { float x0; float y0; float x1; float y1; };
struct Cmd {
    uint kind; uint segStart; uint segCount; uint flags;
    uint paint; uint stopStart; uint stopCount; float alpha;
    vec4 c0; vec4 m0; vec4 m1;
};
struct Stop { vec4 color; vec4 pos; };
struct Band { uint start; uint count; };

float clamp01(float v) { return clamp(v, 0.0, 1.0); }

// A float parameter taken as an integer: values beyond +-2^30 are cut there and NaN reads as 0.
int toInt(float v) { return isnan(v) ? 0 : int(clamp(v, -1073741824.0, 1073741824.0)); }

#ifdef RASTER_KERNEL

layout(local_size_x = TILE / SPAN, local_size_y = TILE) in;

layout(std430, set = 0, binding = 0) readonly buffer Segs { Edge segs[]; };
layout(std430, set = 0, binding = 1) readonly buffer Cmds { Cmd cmds[]; };
layout(std430, set = 0, binding = 2) readonly buffer TileStart { uint tileStart[]; };
layout(std430, set = 0, binding = 3) readonly buffer TileList { uint tileList[]; };
layout(std430, set = 0, binding = 4) readonly buffer Stops { Stop stops[]; };
layout(std430, set = 0, binding = 5) readonly buffer SegIndex { uint segIndex[]; };
layout(std430, set = 0, binding = 6) readonly buffer Bands { Band bands[]; };
layout(set = 0, binding = 7, rgba8) uniform writeonly image2D outImage;
// Separate images and one sampler: combined image samplers count against a much smaller per-stage
// limit on some devices.
layout(set = 0, binding = 8) uniform texture2D atlases[3];
layout(set = 0, binding = 9) uniform texture2D images[MAX_IMAGES];
layout(set = 0, binding = 10) uniform sampler texels;
#define ATLAS(i) sampler2D(atlases[i], texels)
#define IMAGE(i) sampler2D(images[i], texels)

layout(push_constant) uniform Constants {
    uvec4 info;
    vec4 background;
    vec4 view;
    uvec2 outOffset;
    uint bound;
    float maxAnisotropy;
} k;

uint countOf(uint bit, uint length) { return (k.bound & bit) != 0u ? length : 0u; }
uint segCount() { return countOf(1u, uint(segs.length())); }
uint cmdCount() { return countOf(2u, uint(cmds.length())); }
uint tileStartCount() { return countOf(4u, uint(tileStart.length())); }
uint tileListCount() { return countOf(8u, uint(tileList.length())); }
uint stopCount() { return countOf(16u, uint(stops.length())); }
uint segIndexCount() { return countOf(32u, uint(segIndex.length())); }
uint bandCount() { return countOf(64u, uint(bands.length())); }

// Records are read field by field: a whole-struct copy out of a buffer is not valid SPIR-V 1.3.
Edge edgeOf(uint i) { return Edge(segs[i].x0, segs[i].y0, segs[i].x1, segs[i].y1); }
Cmd cmdAt(uint i) {
    if (i < cmdCount())
        return Cmd(cmds[i].kind, cmds[i].segStart, cmds[i].segCount, cmds[i].flags, cmds[i].paint,
                   cmds[i].stopStart, cmds[i].stopCount, cmds[i].alpha, cmds[i].c0, cmds[i].m0, cmds[i].m1);
    return Cmd(0u, 0u, 0u, 0u, 0u, 0u, 0u, 0.0, vec4(0.0), vec4(0.0), vec4(0.0));
}
uint tileStartAt(uint i) { return i < tileStartCount() ? tileStart[i] : 0u; }
uint tileListAt(uint i) { return i < tileListCount() ? tileList[i] : 0u; }
Stop stopAt(uint i) { return i < stopCount() ? Stop(stops[i].color, stops[i].pos) : Stop(vec4(0.0), vec4(0.0)); }
uint segIndexAt(uint i) { return i < segIndexCount() ? segIndex[i] : 0u; }
Band bandAt(uint i) { return i < bandCount() ? Band(bands[i].start, bands[i].count) : Band(0u, 0u); }

// ---- Coverage --------------------------------------------------------------------------------

float acc[SPAN + 1];
float tileX;
float py;

void accumulate(Edge e) {
    float ax = e.x0 * k.view.x + k.view.z, ay = e.y0 * k.view.y + k.view.w;
    float bx = e.x1 * k.view.x + k.view.z, by = e.y1 * k.view.y + k.view.w;
    float direction = 1.0;
    if (ay > by) {
        float t = ax; ax = bx; bx = t;
        t = ay; ay = by; by = t;
        direction = -1.0;
    }
    if (!(by > py && ay < py + 1.0 && by > ay)) return;
    float W = float(SPAN);
    float right = tileX + W;
    if (ax >= right && bx >= right) return;
    float y0 = max(ay, py), y1 = min(by, py + 1.0);
    float xa = ax + (bx - ax) * (y0 - ay) / (by - ay) - tileX;
    float xb = ax + (bx - ax) * (y1 - ay) / (by - ay) - tileX;
    float height = (y1 - y0) * direction;
    if (xa > xb) { float t = xa; xa = xb; xb = t; }
    if (xb <= 0.0) { acc[0] += height; return; }
    if (xa >= W) return;
    if (xb - xa < 0.000001) {
        float x = max(xa, 0.0);
        int i = int(x);
        float f = x - float(i);
        acc[i] += height * (1.0 - f);
        acc[i + 1] += height * f;
        return;
    }
    float kk = height / (xb - xa);
    if (xa < 0.0) { acc[0] += kk * (0.0 - xa); xa = 0.0; }
    float end = min(xb, W);
    while (xa < end) {
        int c = int(floor(xa));
        float xn = min(float(c + 1), end);
        float piece = kk * (xn - xa);
        float mid = (xa + xn) / 2.0 - float(c);
        acc[c] += piece * (1.0 - mid);
        acc[c + 1] += piece * mid;
        xa = xn;
    }
}

float coverage[SPAN];

void edgeCoverage(Cmd cmd) {
    for (int i = 0; i <= SPAN; ++i) acc[i] = 0.0;
    uint nSegs = segCount();
    if (nSegs > 0u) {
        if ((cmd.flags & 128u) != 0u) {
            // Band segStart + strip - segCount, without wrapping around: one that does not exist
            // reads as empty.
            uint strip = uint(py) / uint(STRIP);
            bool exists = cmd.segCount <= cmd.segStart ? cmd.segStart - cmd.segCount <= 0xffffffffu - strip
                                                       : cmd.segCount - cmd.segStart <= strip;
            if (exists) {
                Band b = bandAt(cmd.segStart - cmd.segCount + strip);
                uint end = min(b.start + b.count, segIndexCount());
                if (b.count > 0xffffffffu - b.start) end = segIndexCount();
                for (uint i = b.start; i < end; ++i) {
                    uint index = segIndexAt(i);
                    if (index < nSegs) accumulate(edgeOf(index));
                }
            }
        } else {
            uint end = cmd.segCount > 0xffffffffu - cmd.segStart ? nSegs : min(cmd.segStart + cmd.segCount, nSegs);
            for (uint i = cmd.segStart; i < end; ++i) accumulate(edgeOf(i));
        }
    }
    bool evenOdd = (cmd.flags & 1u) != 0u;
    float s = 0.0;
    for (int i = 0; i < SPAN; ++i) {
        s += acc[i];
        float a = abs(s);
        if (evenOdd) {
            float m = a - 2.0 * floor(a / 2.0);
            coverage[i] = 1.0 - abs(1.0 - m);
        } else {
            coverage[i] = min(a, 1.0);
        }
    }
}

// ---- Shadows ---------------------------------------------------------------------------------

float erf2(float v) {
    float a = abs(v);
    float d = 1.0 + 0.278393 * a + 0.230389 * v * v + 0.078108 * a * a * a * a;
    float d2 = d * d;
    float e = 1.0 - 1.0 / (d2 * d2);
    return v < 0.0 ? -e : e;
}

float erfStep(float v, float sigma) { return 0.5 + 0.5 * erf2(v * sqrt(0.5) / sigma); }

float shadowX(float x, float y, vec2 half_, float corner, float sigma) {
    float delta = min(half_.y - corner - abs(y), 0.0);
    float curved = half_.x - corner + sqrt(max(0.0, corner * corner - delta * delta));
    return erfStep(x + curved, sigma) - erfStep(x - curved, sigma);
}

float shadowAlpha(Cmd cmd, vec2 p) {
    float sigma = cmd.m1.y, corner = cmd.m1.x;
    vec2 centre = vec2((cmd.m0.x + cmd.m0.z) / 2.0, (cmd.m0.y + cmd.m0.w) / 2.0);
    vec2 half_ = vec2((cmd.m0.z - cmd.m0.x) / 2.0, (cmd.m0.w - cmd.m0.y) / 2.0);
    p = vec2(p.x - centre.x, p.y - centre.y);
    float low = p.y - half_.y, high = p.y + half_.y;
    float start = min(max(-3.0 * sigma, low), high), end = min(max(3.0 * sigma, low), high);
    float step_ = (end - start) / 6.0;
    float y = start + step_ / 2.0;
    float value = 0.0;
    float norm = sqrt(2.0 * float(PI)) * sigma;
    for (int i = 0; i < 6; ++i) {
        float g = exp(-y * y / (2.0 * sigma * sigma)) / norm;
        value += shadowX(p.x, p.y - y, half_, corner, sigma) * g * step_;
        y += step_;
    }
    return value;
}

// ---- Paints ----------------------------------------------------------------------------------

vec2 toPaint(Cmd cmd, vec2 p) {
    return vec2(cmd.m0.x * p.x + cmd.m0.z * p.y + cmd.m1.x, cmd.m0.y * p.x + cmd.m0.w * p.y + cmd.m1.y);
}

vec4 gradientColor(Cmd cmd, vec2 p) {
    vec2 u = toPaint(cmd, p);
    float t;
    if (cmd.paint == 1u) {
        t = u.x;
    } else if (cmd.paint == 2u) {
        t = sqrt(u.x * u.x + u.y * u.y);
    } else if (cmd.paint == 3u) {
        // atan2 of a zero vector is a half turn when x is -0, as in the C library.
        float turns = (u.x == 0.0 && u.y == 0.0) ? ((floatBitsToUint(u.x) >> 31) != 0u ? 0.5 : 0.0)
                                                 : atan(u.y, u.x) / (2.0 * float(PI));
        t = turns - floor(turns);
    } else {
        t = abs(u.x) + abs(u.y);
    }
    t = clamp01(t);
    // The walk stays within the stop buffer, however many stops the command claims.
    uint available = stopCount();
    uint count = cmd.stopStart < available ? min(cmd.stopCount, available - cmd.stopStart) : 0u;
    if (count == 0u) return vec4(0.0);
    Stop previous = stopAt(cmd.stopStart);
    if (t <= previous.pos.x) return previous.color;
    for (uint i = 1u; i < count; ++i) {
        Stop s = stopAt(cmd.stopStart + i);
        if (s.pos.x >= t) {
            float f = (t - previous.pos.x) / max(s.pos.x - previous.pos.x, 0.000001);
            return previous.color * (1.0 - f) + s.color * f;
        }
        previous = s;
    }
    return previous.color;
}

// Image sampling by hand from the mip levels, as the CPU device filters: trilinear, with probes
// along the longer axis of a stretched footprint, clamped to transparent or repeated.
//
// Every tap of every probe and level is taken by one loop with a single read of the slot's image.
// Drivers inline every call, and some build a read of an image array as a branch per image: written
// as nested calls, the 64 branches were repeated at each of the hundreds of places a tap was taken,
// and the kernel grew too large to compile in any reasonable time.
uint slot;

// Not every device indexes arrays of images with a computed index: every slot is named with a
// constant one instead.
#define CASES8(F, b) F(b + 0) F(b + 1) F(b + 2) F(b + 3) F(b + 4) F(b + 5) F(b + 6) F(b + 7)
#define CASES64(F) CASES8(F, 0) CASES8(F, 8) CASES8(F, 16) CASES8(F, 24) \
                   CASES8(F, 32) CASES8(F, 40) CASES8(F, 48) CASES8(F, 56)
#define SIZE_CASE(i) case i: return textureSize(IMAGE(i), 0);
#define FETCH_CASE(i) case i: return texelFetch(IMAGE(i), p, level);
#define LEVELS_CASE(i) case i: return textureQueryLevels(IMAGE(i));

ivec2 slotBaseSize() {
    switch (slot) { CASES64(SIZE_CASE) }
    return ivec2(1, 1);
}

vec4 slotFetch(ivec2 p, int level) {
    switch (slot) { CASES64(FETCH_CASE) }
    return vec4(0.0);
}

int slotLevels() {
    switch (slot) { CASES64(LEVELS_CASE) }
    return 1;
}

int wrapIndex(int i, int n) {
    int m = i % n;
    return m < 0 ? m + n : m;
}

vec4 sampleImage(float u, float v, float dudx, float dvdx, float dudy, float dvdy, bool repeat_) {
    ivec2 base = slotBaseSize();
    int last = slotLevels() - 1;
    float w = float(base.x), h = float(base.y);
    float px = length(vec2(dudx * w, dvdx * h)), pyy = length(vec2(dudy * w, dvdy * h));
    float major = max(px, pyy);
    float minor = min(px, pyy);
    if (isinf(major) || isnan(major)) major = 0.0;
    float probes = 1.0;
    if (k.maxAnisotropy > 1.0 && major > 0.0)
        probes = minor > 0.0 ? min(ceil(major / minor), k.maxAnisotropy) : k.maxAnisotropy;
    float lod = major > 0.0 ? log2(major / probes) : 0.0;

    // The levels every probe reads (one, or two blended by f) ...
    int first = 0, levels = 1;
    float f = 0.0;
    if (!(lod > 0.0)) {
        first = 0;
    } else if (lod >= float(last)) {
        first = last;
    } else {
        first = int(floor(lod));
        f = lod - float(first);
        levels = f <= 0.0 ? 1 : 2;
    }
    // ... and the probes, spread along the longer axis; one probe reads the point itself.
    bool many = probes > 1.0;
    int n = many ? int(probes) : 1;
    float au = px >= pyy ? dudx : dudy, av = px >= pyy ? dvdx : dvdy;

    vec4 sum = vec4(0.0), lower = vec4(0.0), row = vec4(0.0), top = vec4(0.0);
    ivec2 size = ivec2(1, 1);
    int x0 = 0, y0 = 0;
    float fx = 0.0, fy = 0.0;
    bool empty = false;
    int taps = n * levels * 4;
    for (int j = 0; j < taps; ++j) {
        int tap = j & 3, pass = (j >> 2) % levels, probe = (j >> 2) / levels;
        int level = first + pass;
        if (tap == 0) {
            // A bilinear read of `level` at the probe's point: four taps at (x0, y0) + (0|1, 0|1).
            float pu = u, pv = v;
            if (many) {
                float t = (float(probe) + 0.5) / float(n) - 0.5;
                pu = u + au * t;
                pv = v + av * t;
            }
            size = max(base >> level, ivec2(1, 1));
            float x = pu * float(size.x) - 0.5, y = pv * float(size.y) - 0.5;
            empty = isinf(x) || isnan(x) || isinf(y) || isnan(y);
            float fx0 = empty ? 0.0 : floor(x), fy0 = empty ? 0.0 : floor(y);
            fx = x - fx0;
            fy = y - fy0;
            if (repeat_) {
                float sw = float(size.x), sh = float(size.y);
                // fmod keeps the sign of the dividend, as the C library does.
                x0 = int(fx0 - sw * trunc(fx0 / sw));
                y0 = int(fy0 - sh * trunc(fy0 / sh));
            } else {
                x0 = empty ? 0 : int(clamp(fx0, -1.0, float(size.x)));
                y0 = empty ? 0 : int(clamp(fy0, -1.0, float(size.y)));
            }
        }
        vec4 texel = vec4(0.0);
        if (!empty) {
            int tx = x0 + (tap & 1), ty = y0 + (tap >> 1);
            if (repeat_) {
                tx = wrapIndex(tx, size.x);
                ty = wrapIndex(ty, size.y);
            } else {
                tx = clamp(tx, 0, size.x - 1);
                ty = clamp(ty, 0, size.y - 1);
            }
            texel = slotFetch(ivec2(tx, ty), level);
        }
        if (tap == 0 || tap == 2) {
            row = texel * (1.0 - fx);
        } else if (tap == 1) {
            top = row + texel * fx;
        } else {
            vec4 b = empty ? vec4(0.0) : top * (1.0 - fy) + (row + texel * fx) * fy;
            if (levels == 1)
                sum += b;
            else if (pass == 0)
                lower = b;
            else
                sum += lower * (1.0 - f) + b * f;
        }
    }
    return many ? sum * (1.0 / float(n)) : sum;
}

vec4 imageColor(Cmd cmd, vec2 p) {
    slot = cmd.stopStart;
    vec2 uv = toPaint(cmd, p);
    bool tiled = (cmd.flags & 32u) != 0u;
    // A placed image ends sharply at its edges: a pixel across an edge is covered by the part
    // inside, measured by how far the image moves over one pixel.
    float inside = 1.0;
    if (!tiled) {
        float du = max(length(vec2(cmd.m0.x, cmd.m0.z)), 1e-9);
        float dv = max(length(vec2(cmd.m0.y, cmd.m0.w)), 1e-9);
        inside = clamp(min(uv.x, 1.0 - uv.x) / du + 0.5, 0.0, 1.0) *
                 clamp(min(uv.y, 1.0 - uv.y) / dv + 0.5, 0.0, 1.0);
        if (!(inside > 0.0)) return vec4(0.0);
    }
    vec4 s = sampleImage(uv.x, uv.y, cmd.m0.x, cmd.m0.y, cmd.m0.z, cmd.m0.w, tiled);
    if (!(s.a > 0.0)) return vec4(0.0);
    return vec4(s.r / s.a, s.g / s.a, s.b / s.a, s.a * inside);
}

// ---- Blending --------------------------------------------------------------------------------

float lum(vec3 c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

vec3 clipColor(vec3 c) {
    float l = lum(c);
    float n = min(min(c.r, c.g), c.b), x = max(max(c.r, c.g), c.b);
    if (n < 0.0 && l > n) {
        float kk = l / (l - n);
        c = vec3(l + (c.r - l) * kk, l + (c.g - l) * kk, l + (c.b - l) * kk);
    }
    if (x > 1.0 && x > l) {
        float kk = (1.0 - l) / (x - l);
        c = vec3(l + (c.r - l) * kk, l + (c.g - l) * kk, l + (c.b - l) * kk);
    }
    return c;
}

vec3 setLum(vec3 c, float l) {
    float d = l - lum(c);
    return clipColor(vec3(c.r + d, c.g + d, c.b + d));
}

float sat(vec3 c) { return max(max(c.r, c.g), c.b) - min(min(c.r, c.g), c.b); }

vec3 setSat(vec3 c, float s) {
    float n = min(min(c.r, c.g), c.b), x = max(max(c.r, c.g), c.b);
    if (!(x > n)) return vec3(0.0);
    float kk = s / (x - n);
    return vec3((c.r - n) * kk, (c.g - n) * kk, (c.b - n) * kk);
}

float screen(float cb, float cs) { return cb + cs - cb * cs; }
float hardLight(float cb, float cs) { return cs <= 0.5 ? cb * 2.0 * cs : screen(cb, 2.0 * cs - 1.0); }

float separable(uint mode, float cb, float cs) {
    switch (mode) {
    case 1u: return cb * cs;
    case 2u: return screen(cb, cs);
    case 3u: return hardLight(cs, cb);
    case 4u: return min(cb, cs);
    case 5u: return max(cb, cs);
    case 6u:
        if (cb <= 0.0) return 0.0;
        if (cs >= 1.0) return 1.0;
        return min(1.0, cb / (1.0 - cs));
    case 7u:
        if (cb >= 1.0) return 1.0;
        if (cs <= 0.0) return 0.0;
        return 1.0 - min(1.0, (1.0 - cb) / cs);
    case 8u: return hardLight(cb, cs);
    case 9u: {
        float d = cb <= 0.25 ? ((16.0 * cb - 12.0) * cb + 4.0) * cb : sqrt(cb);
        return cs <= 0.5 ? cb - (1.0 - 2.0 * cs) * cb * (1.0 - cb) : cb + (2.0 * cs - 1.0) * (d - cb);
    }
    case 10u: return abs(cb - cs);
    case 11u: return cb + cs - 2.0 * cb * cs;
    default: return cs;
    }
}

vec3 blendColor(uint mode, vec3 cb, vec3 cs) {
    switch (mode) {
    case 12u: return setLum(setSat(cs, sat(cb)), lum(cb));
    case 13u: return setLum(setSat(cb, sat(cs)), lum(cb));
    case 14u: return setLum(cs, lum(cb));
    case 15u: return setLum(cb, lum(cs));
    default:
        return vec3(separable(mode, cb.r, cs.r), separable(mode, cb.g, cs.g), separable(mode, cb.b, cs.b));
    }
}

vec4 composite(vec4 src, vec4 dst, uint mode) {
    if (mode == 0u) return src + dst * (1.0 - src.a);
    if (mode == 16u) {
        float a = min(1.0, src.a + dst.a);
        return vec4(max(0.0, a - ((dst.a - dst.r) + (src.a - src.r))),
                    max(0.0, a - ((dst.a - dst.g) + (src.a - src.g))),
                    max(0.0, a - ((dst.a - dst.b) + (src.a - src.b))), a);
    }
    if (mode == 17u)
        return vec4(min(1.0, src.r + dst.r), min(1.0, src.g + dst.g), min(1.0, src.b + dst.b),
                    min(1.0, src.a + dst.a));
    vec3 cs = src.a > 0.0 ? vec3(src.r / src.a, src.g / src.a, src.b / src.a) : vec3(0.0);
    vec3 cb = dst.a > 0.0 ? vec3(dst.r / dst.a, dst.g / dst.a, dst.b / dst.a) : vec3(0.0);
    vec3 B = blendColor(mode, cb, cs);
    B = vec3(clamp01(B.r), clamp01(B.g), clamp01(B.b));
    float both = src.a * dst.a;
    return vec4(src.r * (1.0 - dst.a) + both * B.r + dst.r * (1.0 - src.a),
                src.g * (1.0 - dst.a) + both * B.g + dst.g * (1.0 - src.a),
                src.b * (1.0 - dst.a) + both * B.b + dst.b * (1.0 - src.a), src.a + dst.a * (1.0 - src.a));
}

// ---- Effects ---------------------------------------------------------------------------------

ivec4 region; // x, y, width, height in the atlases

vec4 readAtlas(uint s, int qx, int qy) {
    if (qx < 0 || qy < 0 || qx >= region.z || qy >= region.w) return vec4(0.0);
    ivec2 p = ivec2(region.x + qx, region.y + qy);
    ivec2 size = s == 0u ? textureSize(ATLAS(0), 0) : s == 1u ? textureSize(ATLAS(1), 0) : textureSize(ATLAS(2), 0);
    if (p.x < 0 || p.y < 0 || p.x >= size.x || p.y >= size.y) return vec4(0.0);
    if (s == 0u) return texelFetch(ATLAS(0), p, 0);
    if (s == 1u) return texelFetch(ATLAS(1), p, 0);
    return texelFetch(ATLAS(2), p, 0);
}

int clampTo(float v, int n) { return int(min(max(v, 0.0), float(n - 1))); }

// The four taps are taken by one loop, so the atlas read below is built once.
vec4 readBilinear(uint s, vec2 p) {
    if (region.z <= 0 || region.w <= 0) return vec4(0.0);
    float fx = p.x - 0.5, fy = p.y - 0.5;
    float x0f = floor(fx), y0f = floor(fy);
    float tx = fx - x0f, ty = fy - y0f;
    int x0 = clampTo(x0f, region.z), x1 = clampTo(x0f + 1.0, region.z);
    int y0 = clampTo(y0f, region.w), y1 = clampTo(y0f + 1.0, region.w);
    vec4 row = vec4(0.0), top = vec4(0.0), result = vec4(0.0);
    [[dont_unroll]] for (int j = 0; j < 4; ++j) {
        vec4 t = readAtlas(s, (j & 1) == 0 ? x0 : x1, j < 2 ? y0 : y1);
        if (j == 0 || j == 2)
            row = t * (1.0 - tx);
        else if (j == 1)
            top = row + t * tx;
        else
            result = top * (1.0 - ty) + (row + t * tx) * ty;
    }
    return result;
}

float sdRoundRect(vec2 p, vec4 rect, float radius) {
    vec2 h = vec2(rect.z / 2.0, rect.w / 2.0);
    float rr = min(min(radius, h.x), h.y);
    vec2 q = vec2(abs(p.x - (rect.x + h.x)) - (h.x - rr), abs(p.y - (rect.y + h.y)) - (h.y - rr));
    float ox = max(q.x, 0.0), oy = max(q.y, 0.0);
    return sqrt(ox * ox + oy * oy) + min(max(q.x, q.y), 0.0) - rr;
}

vec3 liquidGlass(Stop first, Stop second, float hairline, vec2 p) {
    vec4 rect = first.pos;
    vec4 tint = first.color;
    float radius = second.color.x, depth = max(second.color.y, 1.0), bend = second.color.z;
    float dispersion = second.color.w;
    vec2 light = vec2(second.pos.x, second.pos.y);
    float intensity = second.pos.z;
    bool clear = second.pos.w > 0.5;

    float d = sdRoundRect(p, rect, radius);
    float t = 1.0 - clamp01(-d / depth);
    vec2 n = vec2(sdRoundRect(vec2(p.x + 1.0, p.y), rect, radius) - sdRoundRect(vec2(p.x - 1.0, p.y), rect, radius),
                  sdRoundRect(vec2(p.x, p.y + 1.0), rect, radius) - sdRoundRect(vec2(p.x, p.y - 1.0), rect, radius));
    float len = sqrt(n.x * n.x + n.y * n.y);
    n = len > 0.0001 ? vec2(n.x / len, n.y / len) : vec2(0.0);

    float kk = bend * t * sqrt(t);
    float spread = dispersion * 0.6;
    vec2 at0 = vec2(p.x - n.x * kk * (1.0 + spread), p.y - n.y * kk * (1.0 + spread));
    vec2 at1 = vec2(p.x - n.x * kk * 1.0, p.y - n.y * kk * 1.0);
    vec2 at2 = vec2(p.x - n.x * kk * (1.0 - spread), p.y - n.y * kk * (1.0 - spread));
    // Red, green and blue refracted apart from the sharp backdrop, then the frosted one.
    vec4 reads[4];
    [[dont_unroll]] for (int j = 0; j < 4; ++j)
        reads[j] = readBilinear(j == 3 ? 2u : 1u, j == 0 ? at0 : j == 2 ? at2 : at1);
    vec3 sharp = vec3(reads[0].r, reads[1].g, reads[2].b);
    vec4 frosted = reads[3];

    float mixv = t * t;
    vec3 col = vec3(frosted.r + (sharp.r - frosted.r) * mixv, frosted.g + (sharp.g - frosted.g) * mixv,
                    frosted.b + (sharp.b - frosted.b) * mixv);
    float grey = 0.299 * col.r + 0.587 * col.g + 0.114 * col.b;
    float vivid = clear ? 1.15 : 1.25;
    col = vec3(clamp01(grey + (col.r - grey) * vivid), clamp01(grey + (col.g - grey) * vivid),
               clamp01(grey + (col.b - grey) * vivid));
    if (clear)
        col = vec3(col.r * 0.88, col.g * 0.88, col.b * 0.88);
    else
        col = vec3(col.r + 0.05 * (1.0 - col.r), col.g + 0.05 * (1.0 - col.g), col.b + 0.05 * (1.0 - col.b));
    float ta = tint.a;
    col = vec3(col.r * (1.0 - ta) + tint.r * ta, col.g * (1.0 - ta) + tint.g * ta, col.b * (1.0 - ta) + tint.b * ta);

    float facing = n.x * light.x + n.y * light.y;
    float hair = 1.0 - clamp01(-d / max(hairline, 1.0));
    float rim = intensity * pow(hair, 1.5) *
                (0.45 + 0.55 * max(facing, 0.0) + 0.25 * max(-facing, 0.0));
    float front = max(facing, 0.0);
    float sheen = intensity * 0.35 * t * t * front * front;
    float spec = min(rim + sheen, 1.0);
    col = vec3(col.r + spec * (1.0 - col.r), col.g + spec * (1.0 - col.g), col.b + spec * (1.0 - col.b));
    float dark = 1.0 - 0.14 * intensity * t * t * pow(max(-facing, 0.0), 1.5);
    return vec3(col.r * dark, col.g * dark, col.b * dark);
}

// ---- One thread ------------------------------------------------------------------------------
//
// The loops over a thread's pixels that paint, composite or read images are kept as loops: a driver
// that unrolls them copies the whole painting code SPAN times, and a software device then spends
// minutes compiling the kernel, again for every new combination of bound images.

vec4 px[SPAN];
float clipStack[CLIP_LEVELS][SPAN];
int depth = 0;
vec4 saved[GROUP_LEVELS][SPAN];
float savedOpacity[GROUP_LEVELS];
uint savedMode[GROUP_LEVELS];
int open_ = 0;

vec2 centre(int i) { return vec2(tileX + float(i) + 0.5, py + 0.5); }

uint blendModeOf(uint flags) { return (flags >> 8) & 255u; }

bool closeGroup() {
    --open_;
    if (open_ < 0 || open_ >= GROUP_LEVELS) {
        open_ = max(open_, 0);
        return false;
    }
    return true;
}

// Halves away from zero, as the C library's round (v - trunc(v) is exact).
float roundAway(float v) {
    float r = trunc(v);
    return abs(v - r) >= 0.5 ? r + sign(v) : r;
}

// What an effect command lays over pixel i, before its opacity and the clip. The atlas reads of
// every mode go through one loop.
vec4 effectPixel(Cmd cmd, uint mode, int i, ivec2 offset, Stop glass0, Stop glass1) {
    ivec2 q = ivec2(int(tileX) + i - toInt(cmd.m0.x), int(py) - toInt(cmd.m0.y));
    // The first read is the effect's own atlas (shifted for shadows; the content for glass), the
    // second the content that masks it.
    bool shifted = mode == 1u || mode == 2u;
    uint first = mode == 4u ? 0u : cmd.stopStart;
    int reads = mode == 2u || mode == 3u || mode > 4u ? 2 : 1;
    vec4 got[2];
    got[1] = vec4(0.0);
    [[dont_unroll]] for (int j = 0; j < reads; ++j) {
        ivec2 at = j == 0 && shifted ? q - offset : q;
        got[j] = readAtlas(j == 0 ? first : cmd.stopCount, at.x, at.y);
    }
    vec4 shadow = vec4(cmd.c0.x, cmd.c0.y, cmd.c0.z, 1.0);
    if (mode == 0u) return got[0];
    if (mode == 1u) return shadow * (cmd.c0.w * got[0].a);
    if (mode == 2u) return shadow * (cmd.c0.w * (1.0 - got[0].a) * got[1].a);
    if (mode == 4u) {
        float cov = got[0].a;
        if (cov <= 0.0) return vec4(0.0);
        vec3 g = liquidGlass(glass0, glass1, cmd.c0.x, vec2(float(q.x) + 0.5, float(q.y) + 0.5));
        return vec4(g.r * cov, g.g * cov, g.b * cov, cov);
    }
    return got[0] * got[1].a;
}

void command(Cmd cmd) {
    if (cmd.kind == 3u) {
        depth = max(depth - 1, 0);
        return;
    }
    if (cmd.kind == 5u || cmd.kind == 7u) {
        if (open_ < GROUP_LEVELS) {
            for (int i = 0; i < SPAN; ++i) {
                saved[open_][i] = px[i];
                px[i] = vec4(0.0);
            }
            savedOpacity[open_] = cmd.alpha;
            savedMode[open_] = cmd.kind == 5u ? blendModeOf(cmd.flags) : (cmd.flags & 16u);
        }
        ++open_;
        return;
    }
    if (cmd.kind == 8u) {
        if (!closeGroup()) return;
        int parent = depth;
        depth = min(depth + 1, CLIP_LEVELS - 1);
        for (int i = 0; i < SPAN; ++i) {
            vec4 m = px[i];
            float c = savedMode[open_] != 0u ? 0.2126 * m.r + 0.7152 * m.g + 0.0722 * m.b : m.a;
            clipStack[depth][i] = clipStack[parent][i] * c;
            px[i] = saved[open_][i];
        }
        return;
    }
    bool popLayer = cmd.kind == 6u, isEffect = cmd.kind == 9u;
    if (popLayer && !closeGroup()) return;

    if (!popLayer && !isEffect) {
        if ((cmd.flags & 64u) != 0u) {
            for (int i = 0; i < SPAN; ++i) coverage[i] = 1.0;
        } else if (cmd.kind == 4u) {
            [[dont_unroll]] for (int i = 0; i < SPAN; ++i) coverage[i] = shadowAlpha(cmd, centre(i));
        } else {
            edgeCoverage(cmd);
        }
        if (cmd.kind == 2u) {
            int parent = depth;
            depth = min(depth + 1, CLIP_LEVELS - 1);
            bool invert = (cmd.flags & 2u) != 0u;
            for (int i = 0; i < SPAN; ++i)
                clipStack[depth][i] = clipStack[parent][i] * (invert ? 1.0 - coverage[i] : coverage[i]);
            return;
        }
    }

    uint effectMode = (cmd.flags >> 24) & 15u;
    ivec2 offset = ivec2(0);
    Stop glass0 = Stop(vec4(0.0), vec4(0.0)), glass1 = Stop(vec4(0.0), vec4(0.0));
    if (isEffect) {
        offset = ivec2(toInt(roundAway(cmd.m0.z)), toInt(roundAway(cmd.m0.w)));
        region = ivec4(toInt(cmd.m1.x), toInt(cmd.m1.y), toInt(cmd.m1.z), toInt(cmd.m1.w));
        if (effectMode == 4u) {
            glass0 = stopAt(cmd.segStart);
            if (cmd.segStart < 0xffffffffu) glass1 = stopAt(cmd.segStart + 1u);
        }
    }
    // Layers, effects and paints all end in one composite per pixel.
    uint mode = popLayer ? savedMode[open_] : blendModeOf(cmd.flags);
    [[dont_unroll]] for (int i = 0; i < SPAN; ++i) {
        vec4 src, dst = px[i];
        if (popLayer) {
            src = px[i] * (savedOpacity[open_] * clipStack[depth][i]);
            dst = saved[open_][i];
        } else if (isEffect) {
            src = effectPixel(cmd, effectMode, i, offset, glass0, glass1) * (cmd.alpha * clipStack[depth][i]);
        } else {
            vec4 color;
            if (cmd.paint == 0u)
                color = cmd.c0;
            else if (cmd.paint == 5u && cmd.stopStart < uint(MAX_IMAGES))
                color = imageColor(cmd, centre(i));
            else
                color = gradientColor(cmd, centre(i));
            float a = color.a * cmd.alpha * coverage[i] * clipStack[depth][i];
            src = vec4(color.r * a, color.g * a, color.b * a, a);
        }
        px[i] = composite(src, dst, mode);
    }
}

void main() {
    uint tx = gl_WorkGroupID.x, ty = gl_WorkGroupID.y;
    int row = int(gl_LocalInvocationID.y);
    int x0 = TILE * int(tx) + int(gl_LocalInvocationID.x) * SPAN;
    int y = TILE * int(ty) + row;
    tileX = float(x0);
    py = float(y);
    for (int i = 0; i < SPAN; ++i) {
        px[i] = k.background;
        for (int l = 0; l < CLIP_LEVELS; ++l) clipStack[l][i] = l == 0 ? 1.0 : 0.0;
    }
    uint tile = ty * k.info.z + tx;
    if (tileStartCount() > 0u && tileListCount() > 0u) {
        uint from = tileStartAt(tile);
        uint to = min(tileStartAt(tile + 1u), tileListCount());
        for (uint j = from; j < to; ++j) command(cmdAt(tileListAt(j)));
    }
    if (uint(y) >= k.info.y) return;
    ivec2 size = imageSize(outImage);
    for (int i = 0; i < SPAN; ++i) {
        uint x = uint(x0 + i);
        if (x >= k.info.x) continue;
        ivec2 p = ivec2(int(x + k.outOffset.x), int(uint(y) + k.outOffset.y));
        if (p.x >= 0 && p.y >= 0 && p.x < size.x && p.y < size.y) imageStore(outImage, p, clamp(px[i], 0.0, 1.0));
    }
}

#endif // RASTER_KERNEL

#ifdef BLUR_KERNEL

layout(local_size_x = 16, local_size_y = 16) in;

layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 0, binding = 1, rgba8) uniform writeonly image2D destination;

layout(push_constant) uniform Constants {
    vec4 params;
    ivec4 region;
} k;

vec4 fetchSource(int x, int y) {
    ivec2 size = textureSize(source, 0);
    if (x < 0 || y < 0 || x >= size.x || y >= size.y) return vec4(0.0);
    return texelFetch(source, ivec2(x, y), 0);
}

void main() {
    int x = int(gl_GlobalInvocationID.x), y = int(gl_GlobalInvocationID.y);
    int rx = k.region.x, ry = k.region.y, rw = k.region.z, rh = k.region.w;
    if (x >= rw || y >= rh) return;
    int px = rx + x, py = ry + y;
    ivec2 size = imageSize(destination);
    if (px < 0 || py < 0 || px >= size.x || py >= size.y) return;
    float sigma = k.params.x;
    int dx = toInt(k.params.y), dy = toInt(k.params.z);
    if (!(sigma >= 0.05)) {
        imageStore(destination, ivec2(px, py), fetchSource(px, py));
        return;
    }
    int r = int(min(ceil(3.0 * sigma), 65536.0));
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = -r; i <= r; ++i) {
        float fi = float(i);
        float w = exp(-0.5 * fi * fi / (sigma * sigma));
        weights += w;
        int sx = x + i * dx, sy = y + i * dy;
        if (sx >= 0 && sy >= 0 && sx < rw && sy < rh) sum += fetchSource(rx + sx, ry + sy) * w;
    }
    imageStore(destination, ivec2(px, py), clamp(sum * (1.0 / weights), 0.0, 1.0));
}

#endif // BLUR_KERNEL

#ifdef MIP_KERNEL

// One level of a mip chain from the level above: each texel the area average of the texels it
// covers, as the CPU device makes it.
layout(local_size_x = 16, local_size_y = 16) in;

layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 0, binding = 1, rgba8) uniform writeonly image2D destination;

void main() {
    ivec2 from = textureSize(source, 0), to = imageSize(destination);
    int x = int(gl_GlobalInvocationID.x), y = int(gl_GlobalInvocationID.y);
    if (x >= to.x || y >= to.y) return;
    float sx = float(from.x) / float(to.x), sy = float(from.y) / float(to.y);
    float x0 = float(x) * sx, x1 = x0 + sx;
    float y0 = float(y) * sy, y1 = y0 + sy;
    vec4 sum = vec4(0.0);
    float weight = 0.0;
    for (int ty = int(floor(y0)); float(ty) < y1; ++ty) {
        float wy = min(y1, float(ty + 1)) - max(y0, float(ty));
        for (int tx = int(floor(x0)); float(tx) < x1; ++tx) {
            float wx = min(x1, float(tx + 1)) - max(x0, float(tx));
            vec4 t = tx < from.x && ty < from.y ? texelFetch(source, ivec2(tx, ty), 0) : vec4(0.0);
            sum = sum + t * (wx * wy);
            weight += wx * wy;
        }
    }
    imageStore(destination, ivec2(x, y), weight > 0.0 ? clamp(sum * (1.0 / weight), 0.0, 1.0) : vec4(0.0));
}

#endif // MIP_KERNEL
