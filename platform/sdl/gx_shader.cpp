// gx_shader.cpp -- turns the graphics state (lighting channels, texture-coordinate generation,
// texture-environment stages, alpha compare, fog) into GLSL programs, cached by state, and the
// small program behind frame-buffer copies and presentation.

#include "platform/sdl/gx_local.h"
#include "platform/os.h"

#include <string>
#include <unordered_map>

namespace gx {
namespace {

// Hashes the raw bytes of the key, one xor and one multiply per byte. Keys that compare equal must
// therefore also match byte for byte, or they land in different buckets and the same program is
// built twice.
struct KeyHash {
  size_t operator()(const ShaderKey& k) const {
    const u8* p = reinterpret_cast<const u8*>(&k);
    u64 h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof k; i++) h = (h ^ p[i]) * 0x100000001b3ull;
    return size_t(h);
  }
};

// Maps a normalised key to its linked program, which this table owns until shaders_shutdown. A
// value of 0 records a set-up whose program could not be built.
std::unordered_map<ShaderKey, GLuint, KeyHash> cache;
// The key exactly as the caller passed it, before normalising, so a run of draws with the same
// state costs one comparison and no hashing.
ShaderKey last_key;
GLuint last_program = 0;
u32 compiled = 0;

// Both shader stages include this same block. Under std140 the order and array sizes here fix
// every byte offset, so the code that fills the uniform buffer must change together with it.
const char kBlock[] = R"(
layout(std140) uniform GXState {
  vec4 xf[64];
  vec4 nrm[32];
  mat4 proj;
  vec4 lpos[8]; vec4 ldir[8]; vec4 lcol[8]; vec4 lcos[8]; vec4 ldist[8];
  vec4 chanAmb[2]; vec4 chanMat[2];
  vec4 tevReg[4];
  vec4 konst[4];
  vec4 alphaRef;
  vec4 fogParam;
  vec4 fogColor;
  vec4 depthRange;
};
)";

std::string num(int v) { return std::to_string(v); }

// Copy of the key with every part that the set-up does not use cleared.
ShaderKey normalised(const ShaderKey& in) {
  // Without this step, two set-ups that differ only in leftover state, say stage 5 while
  // num_stages is 1, would compile two identical programs.
  ShaderKey k = in;
  for (u32 i = k.num_texgens; i < 8; i++) k.texgens[i] = {};
  for (u32 s = k.num_stages; s < 16; s++) k.stages[s] = {};
  // Entries 0 and 1 are the colour halves of the two channels, 2 and 3 their alpha halves, so each
  // channel is cleared as a pair.
  if (k.num_chans < 2) k.chans[1] = k.chans[3] = {};
  if (k.num_chans < 1) k.chans[0] = k.chans[2] = {};
  // A disabled channel outputs its material alone, so mat_src is the one field that still affects
  // the generated code and must survive.
  for (u32 c = 0; c < 4; c++)
    if (!k.chans[c].enable)
      k.chans[c].light_mask = k.chans[c].diff_fn = k.chans[c].attn_fn = 0, k.chans[c].amb_src = 0;
  for (u32 s = 0; s < k.num_stages; s++) {
    TevStage& st = k.stages[s];
    // A stage without a texture reads constant white, which no swizzle can change.
    if (st.map >= 8) st.tex_swap = 0;
    // All out-of-range coordinates produce the same constant in fragment_source, so they are
    // folded into one value.
    if (st.coord >= k.num_texgens) st.coord = 0xFF;
  }
  return k;
}

// Emits one braced block per light in the mask, each adding to the variable lit that channel()
// declares and seeds with the ambient term. comp is "rgb" or "a", which lets the colour and alpha
// halves use different masks and functions. The braces let every block reuse the names L, d and
// Ln.
std::string light_sum(const ChanCtrl& c, const char* comp) {
  std::string s;
  for (int i = 0; i < 8; i++) {
    if (!(c.light_mask & (1 << i))) continue;
    std::string n = num(i);
    s +=
        "  { vec3 L = lpos[" + n + "].xyz - pv; float d = length(L); vec3 Ln = L / max(d, 1e-6);\n";
    // The signed form lets a light behind the surface subtract from the sum; the last form stops
    // at zero. The total is clamped later, in channel(), not per light.
    if (c.diff_fn == GX_DF_NONE)
      s += "    float df = 1.0;\n";
    else if (c.diff_fn == GX_DF_SIGN)
      s += "    float df = dot(n, Ln);\n";
    else
      s += "    float df = max(dot(n, Ln), 0.0);\n";
    // Attenuation is a quadratic in the angle term divided by a quadratic. For spot lights the
    // divisor uses the distance d; for specular ones both use ca, the cosine between the normal
    // and ldir. With lcos = (0, 1, 0), ldist = (1, 0, 0) and ca = 0.5 the factor is 0.5. The floor
    // of 1e-6 keeps a zero divisor from producing infinities.
    if (c.attn_fn == GX_AF_SPOT)
      s += "    float ca = dot(-Ln, ldir[" + n +
           "].xyz);\n"
           "    float at = max(lcos[" +
           n + "].x + lcos[" + n + "].y * ca + lcos[" + n +
           "].z * ca * ca, 0.0) /"
           " max(ldist[" +
           n + "].x + ldist[" + n + "].y * d + ldist[" + n + "].z * d * d, 1e-6);\n";
    else if (c.attn_fn == GX_AF_SPEC)
      s += "    float ca = max(dot(n, normalize(ldir[" + n +
           "].xyz + vec3(0.0, 0.0, 1e-6))), 0.0);\n"
           "    float at = max(lcos[" +
           n + "].x + lcos[" + n + "].y * ca + lcos[" + n +
           "].z * ca * ca, 0.0) /"
           " max(ldist[" +
           n + "].x + ldist[" + n + "].y * ca + ldist[" + n + "].z * ca * ca, 1e-6);\n";
    else
      s += "    float at = 1.0;\n";
    s += "    lit." + std::string(comp) + " += lcol[" + n + "]." + comp + " * df * at; }\n";
  }
  return s;
}

// Writes the code for one output colour. The rgb and alpha halves are handled apart because each
// has its own enable, material source, ambient source and light mask. The light sum is clamped to
// 0..1 before it multiplies the material, so lighting can never brighten a surface beyond its
// material colour.
std::string channel(const ShaderKey& k, int c, const char* out) {
  const ChanCtrl& col = k.chans[c];
  const ChanCtrl& alp = k.chans[c + 2];
  std::string vtx = c == 0 ? "a_clr0" : "a_clr1";
  std::string cc = std::to_string(c);
  std::string s = "  {\n";
  std::string mat_rgb = col.mat_src == GX_SRC_VTX ? vtx + ".rgb" : "chanMat[" + cc + "].rgb";
  std::string mat_a = alp.mat_src == GX_SRC_VTX ? vtx + ".a" : "chanMat[" + cc + "].a";
  s += "    vec4 lit = vec4(0.0);\n";
  if (col.enable) {
    std::string amb = col.amb_src == GX_SRC_VTX ? vtx + ".rgb" : "chanAmb[" + cc + "].rgb";
    s += "    lit.rgb = " + amb + ";\n" + light_sum(col, "rgb");
    s += "    " + std::string(out) + ".rgb = " + mat_rgb + " * clamp(lit.rgb, 0.0, 1.0);\n";
  } else {
    s += "    " + std::string(out) + ".rgb = " + mat_rgb + ";\n";
  }
  if (alp.enable) {
    std::string amb = alp.amb_src == GX_SRC_VTX ? vtx + ".a" : "chanAmb[" + cc + "].a";
    s += "    lit.a = " + amb + ";\n" + light_sum(alp, "a");
    s += "    " + std::string(out) + ".a = " + mat_a + " * clamp(lit.a, 0.0, 1.0);\n";
  } else {
    s += "    " + std::string(out) + ".a = " + mat_a + ";\n";
  }
  return s + "  }\n";
}

// Builds the vertex stage. Only the texgens and channels in the key are emitted, and
// fragment_source declares its v_tc inputs from the same count, so both must be given the same key
// or the link fails.
std::string vertex_source(const ShaderKey& k) {
  std::string s = "#version 330 core\n";
  s += kBlock;
  s += "layout(location = 0) in vec3 a_pos;\nlayout(location = 1) in vec3 a_nrm;\n"
       "layout(location = 2) in vec4 a_clr0;\nlayout(location = 3) in vec4 a_clr1;\n";
  // Texture coordinates take locations 4 to 11 and the matrix index takes 12. The vertex array
  // set-up has to use these same numbers.
  for (int i = 0; i < 8; i++)
    s += "layout(location = " + num(4 + i) + ") in vec2 a_tex" + num(i) + ";\n";
  s += "layout(location = 12) in uint a_mtx;\n";
  s += "out vec4 v_c0;\nout vec4 v_c1;\nout float v_ez;\n";
  for (u32 i = 0; i < k.num_texgens; i++) s += "out vec3 v_tc" + num(int(i)) + ";\n";
  // a_mtx is a row index into xf, and a matrix takes three rows from there; the cap at 27 keeps m
  // + 2 inside the 32 rows of nrm. For depth, take depthRange = (0, 1): a point with clip.z =
  // -clip.w gives dw = 0 and lands on OpenGL's near plane, and clip.z = 0 gives dw = w and lands
  // on the far one. Negating y puts the top of the picture in row 0 of the target, which also
  // reverses triangle winding.
  s += "void main() {\n"
       "  int m = min(int(a_mtx), 27);\n"
       "  vec4 p4 = vec4(a_pos, 1.0);\n"
       "  vec3 pv = vec3(dot(xf[m], p4), dot(xf[m + 1], p4), dot(xf[m + 2], p4));\n"
       "  vec3 nn = vec3(dot(nrm[m].xyz, a_nrm), dot(nrm[m + 1].xyz, a_nrm), dot(nrm[m + 2].xyz, "
       "a_nrm));\n"
       "  vec3 n = dot(nn, nn) > 0.0 ? normalize(nn) : vec3(0.0);\n"
       "  vec4 clip = proj * vec4(pv, 1.0);\n"
       // The console's depth is the projected z + 1 (0 at the near plane, 1 at the far plane),
       // mapped into the viewport's depth range; clipping keeps the console's frustum.
       "  float dw = depthRange.x * clip.w + (clip.z + clip.w) * (depthRange.y - depthRange.x);\n"
       "  gl_ClipDistance[0] = clip.z + clip.w;\n"
       "  gl_ClipDistance[1] = -clip.z;\n"
       "  gl_Position = vec4(clip.x, -clip.y, 2.0 * dw - clip.w, clip.w);\n"
       "  v_ez = -pv.z;\n"
       "  v_c0 = vec4(0.0);\n  v_c1 = vec4(0.0);\n";
  // Channels beyond num_chans keep the zero written above, so a stage that reads one still gets a
  // defined value.
  if (k.num_chans >= 1) s += channel(k, 0, "v_c0");
  if (k.num_chans >= 2) s += channel(k, 1, "v_c1");
  for (u32 i = 0; i < k.num_texgens; i++) {
    const TexGen& t = k.texgens[i];
    std::string src;
    if (t.src == GX_TG_POS)
      src = "vec4(a_pos, 1.0)";
    else if (t.src == GX_TG_NRM)
      src =
          t.normalize ? "vec4(normalize(a_nrm + vec3(0.0, 0.0, 1e-20)), 1.0)" : "vec4(a_nrm, 1.0)";
    else
      src = "vec4(a_tex" + num(t.src - GX_TG_TEX0) + ", 1.0, 1.0)";
    std::string o = "v_tc" + num(int(i));
    s += "  { vec4 sv = " + src + ";\n";
    // An identity texgen skips the matrix. Otherwise t.mtx is the first row in xf, fixed in the
    // program text, so a different matrix slot means a different program.
    if (t.mtx == GX_IDENTITY) {
      s += t.type == GX_TG_MTX3x4 ? "    " + o + " = sv.xyz;\n"
                                  : "    " + o + " = vec3(sv.xy, 1.0);\n";
    } else {
      std::string r = num(t.mtx);
      // A two-row matrix puts 1.0 in the third component, so the division by z in the fragment
      // stage leaves the coordinate unchanged. With three rows that division does the projection.
      s += "    " + o + " = vec3(dot(xf[" + r + "], sv), dot(xf[" + r + " + 1], sv), " +
           (t.type == GX_TG_MTX3x4 ? "dot(xf[" + r + " + 2], sv)" : std::string("1.0")) + ");\n";
    }
    s += "  }\n";
  }
  return s + "}\n";
}

// Indexed by the stage's argument selector, so the order must not change. The names are local
// variables that fragment_source declares in main().
const char* kColorArg[16] = {"prev.rgb",  "prev.aaa",  "r0.rgb",  "r0.aaa",   "r1.rgb",  "r1.aaa",
                             "r2.rgb",    "r2.aaa",    "tex.rgb", "tex.aaa",  "ras.rgb", "ras.aaa",
                             "vec3(1.0)", "vec3(0.5)", "kc",      "vec3(0.0)"};
const char* kAlphaArg[8] = {"prev.a", "r0.a", "r1.a", "r2.a", "tex.a", "ras.a", "ka", "0.0"};
const char* kReg[4] = {"prev", "r0", "r1", "r2"};
const char* kChan = "rgba";

// Turns four channel numbers into a GLSL suffix: {0, 1, 2, 3} gives ".rgba" and {3, 3, 3, 3} gives
// ".aaaa". Masking with 3 keeps each index inside kChan.
std::string swizzle(const u8* t) {
  char s[6] = {'.', kChan[t[0] & 3], kChan[t[1] & 3], kChan[t[2] & 3], kChan[t[3] & 3], 0};
  return s;
}

// Selectors 0 to 7 are constants falling in steps of one eighth, 0x0C to 0x0F a whole constant
// register, and 0x10 to 0x1F one channel of a register copied to all three. For 0x16 the register
// is 0x16 & 3 = 2 and the channel is 6 >> 2 = 1, giving vec3(konst[2].g). Other values read as
// 1.0.
std::string konst_color(u8 sel) {
  static const char* frac[8] = {"1.0", "0.875", "0.75", "0.625", "0.5", "0.375", "0.25", "0.125"};
  if (sel < 8) return std::string("vec3(") + frac[sel] + ")";
  if (sel >= 0x0C && sel <= 0x0F) return "konst[" + num(sel - 0x0C) + "].rgb";
  if (sel >= 0x10 && sel <= 0x1F)
    return "vec3(konst[" + num(sel & 3) + "]." + kChan[(sel - 0x10) >> 2] + ")";
  return "vec3(1.0)";
}

// Same numbering as konst_color, except that 0x0C to 0x0F name whole colours and so fall through
// to 1.0 here.
std::string konst_alpha(u8 sel) {
  static const char* frac[8] = {"1.0", "0.875", "0.75", "0.625", "0.5", "0.375", "0.25", "0.125"};
  if (sel < 8) return frac[sel];
  if (sel >= 0x10 && sel <= 0x1F) return "konst[" + num(sel & 3) + "]." + kChan[(sel - 0x10) >> 2];
  return "1.0";
}

std::string combine(const char* a, const char* b, const char* c, const char* d, u8 op, u8 bias,
                    u8 scale, u8 clamp) {
  static const char* biases[3] = {"0.0", "0.5", "-0.5"};
  static const char* scales[4] = {"1.0", "2.0", "4.0", "0.5"};
  std::string s = "clamp((";
  s += d;
  s += op ? " - " : " + ";
  s += "mix(clamp(";
  s += a;
  s += ", 0.0, 1.0), clamp(";
  s += b;
  s += ", 0.0, 1.0), clamp(";
  s += c;
  s += ", 0.0, 1.0)) + ";
  s += biases[bias % 3];
  s += ") * ";
  s += scales[scale & 3];
  // Unclamped results keep the registers' signed range.
  s += clamp ? ", 0.0, 1.0)" : ", -4.0, 4.0)";
  return s;
}

// The table is indexed by the comparison value, which must lie in 0 to 7. The two constant cases
// return early because they need no operands.
std::string compare(u8 c, const char* ref) {
  static const char* ops[8] = {"false", "<", "==", "<=", ">", "!=", ">=", "true"};
  if (c == GX_NEVER) return "false";
  if (c == GX_ALWAYS) return "true";
  return std::string("(a8 ") + ops[c] + " " + ref + ")";
}

std::string fragment_source(const ShaderKey& k) {
  std::string s = "#version 330 core\n";
  s += kBlock;
  s += "in vec4 v_c0;\nin vec4 v_c1;\nin float v_ez;\n";
  for (u32 i = 0; i < k.num_texgens; i++) s += "in vec3 v_tc" + num(int(i)) + ";\n";
  // Collects the maps in use, so that each sampler is declared once even when several stages
  // sample the same one.
  u32 maps = 0;
  for (u32 st = 0; st < k.num_stages; st++)
    if (k.stages[st].map < 8) maps |= 1u << k.stages[st].map;
  for (int m = 0; m < 8; m++)
    if (maps & (1u << m)) s += "uniform sampler2D u_tex" + num(m) + ";\n";
  s += "out vec4 o_color;\nvoid main() {\n"
       "  vec4 prev = tevReg[0], r0 = tevReg[1], r1 = tevReg[2], r2 = tevReg[3];\n"
       "  vec4 ras, tex; vec3 kc; float ka;\n";
  // Stages run in order and pass values on through prev and r0 to r2, which start from the tevReg
  // uniforms.
  for (u32 st = 0; st < k.num_stages; st++) {
    const TevStage& t = k.stages[st];
    std::string ras;
    switch (t.chan) {
      case GX_COLOR0:
      case GX_ALPHA0:
      case GX_COLOR0A0: ras = "v_c0"; break;
      case GX_COLOR1:
      case GX_ALPHA1:
      case GX_COLOR1A1: ras = "v_c1"; break;
      default: ras = "vec4(0.0)"; break;
    }
    s += "  ras = (" + ras + ")" + swizzle(k.swap[t.ras_swap]) + ";\n";
    if (t.map < 8) {
      std::string tc = t.coord < k.num_texgens ? "v_tc" + num(t.coord) : "vec3(0.0, 0.0, 1.0)";
      // A zero z is replaced by 1.0 so the projective division cannot divide by zero.
      s += "  tex = texture(u_tex" + num(t.map) + ", " + tc + ".xy / (" + tc +
           ".z == 0.0 ? 1.0 : " + tc + ".z))" + swizzle(k.swap[t.tex_swap]) + ";\n";
    } else {
      s += "  tex = vec4(1.0);\n";
    }
    s += "  kc = " + konst_color(t.ksel_c) + ";\n  ka = " + konst_alpha(t.ksel_a) + ";\n";
    // Both results are computed before either register is written, so an argument such as prev.aaa
    // still sees the value from before this stage.
    s += "  { vec3 c = " +
         combine(kColorArg[t.c[0]], kColorArg[t.c[1]], kColorArg[t.c[2]], kColorArg[t.c[3]], t.cop,
                 t.cbias, t.cscale, t.cclamp) +
         ";\n";
    s += "    float a = " +
         combine(kAlphaArg[t.a[0]], kAlphaArg[t.a[1]], kAlphaArg[t.a[2]], kAlphaArg[t.a[3]], t.aop,
                 t.abias, t.ascale, t.aclamp) +
         ";\n";
    s += "    " + std::string(kReg[t.cout & 3]) + ".rgb = c;\n    " + kReg[t.aout & 3] +
         ".a = a; }\n";
  }
  // The output is always taken from prev, whichever register the last stage wrote.
  s += "  vec4 col = clamp(prev, 0.0, 1.0);\n";
  // Leaves the test out when it passes for every alpha, since a discard can cost the GPU its early
  // depth test. Two ALWAYS comparisons joined by XOR are not such a case: true != true is false,
  // so every fragment is dropped.
  bool test = !((k.acomp0 == GX_ALWAYS || k.acomp1 == GX_ALWAYS) && k.aop == GX_AOP_OR) &&
              !(k.acomp0 == GX_ALWAYS && k.acomp1 == GX_ALWAYS &&
                (k.aop == GX_AOP_AND || k.aop == GX_AOP_XNOR));
  if (test) {
    // Rounds alpha to a whole number from 0 to 255, so that == and != compare exactly. The
    // references in alphaRef must be on that same scale. An alpha of 0.5 becomes floor(128.0) =
    // 128.
    s += "  float a8 = floor(col.a * 255.0 + 0.5);\n";
    std::string p0 = compare(k.acomp0, "alphaRef.x"), p1 = compare(k.acomp1, "alphaRef.y");
    static const char* ops[4] = {" && ", " || ", " != ", " == "};
    s += "  if (!((" + p0 + ")" + ops[k.aop & 3] + "(" + p1 + "))) discard;\n";
  }
  // The low three bits choose the curve, and 0 and 1 mean no fog code at all.
  u8 fog = k.fog_type & 7;
  if (fog >= 2) {
    s +=
        "  float ft = clamp((v_ez - fogParam.x) / max(fogParam.y - fogParam.x, 1e-6), 0.0, 1.0);\n";
    // With a fog range of 10 to 110 and a fragment at 60, ft is 0.5. The curves then give 0.5 for
    // case 2, 0.9375 for case 4, 0.75 for case 5, 0.0625 for case 6 and 0.25 for the default.
    switch (fog) {
      case 2: s += "  float ff = ft;\n"; break;
      case 4: s += "  float ff = 1.0 - exp2(-8.0 * ft);\n"; break;
      case 5: s += "  float ff = 1.0 - exp2(-8.0 * ft * ft);\n"; break;
      case 6: s += "  float ff = exp2(-8.0 * (1.0 - ft));\n"; break;
      default: s += "  float ff = exp2(-8.0 * (1.0 - ft) * (1.0 - ft));\n"; break;
    }
    s += "  col.rgb = mix(col.rgb, fogColor.rgb, ff);\n";
  }
  return s + "  o_color = col;\n}\n";
}

// Returns 0 on failure, after reporting the log together with the generated source. On success the
// caller owns the shader object.
GLuint compile(GLenum type, const std::string& src) {
  GLuint sh = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(sh, 1, &p, nullptr);
  glCompileShader(sh);
  GLint ok = 0;
  glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(sh, sizeof log, nullptr, log);
    OSReport("GX: shader does not compile:\n%s\n%s\n", log, src.c_str());
    glDeleteShader(sh);
    return 0;
  }
  return sh;
}

GLuint link(const std::string& vs_src, const std::string& fs_src) {
  GLuint vs = compile(GL_VERTEX_SHADER, vs_src);
  GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fs_src) : 0;
  if (!fs) {
    if (vs) glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // A deleted shader stays alive while it is attached, so from here on the program alone keeps
  // both and they go when it is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    OSReport("GX: program does not link:\n%s\n", log);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace

// Returns the program for a state, or 0 if it cannot be built. It does not leave the result
// current: a fresh build ends with no program in use and a cache hit changes nothing, so the
// caller must bind it.
GLuint program_for(const ShaderKey& raw) {
  // A last_program of 0 never takes this shortcut, which covers the first call, a failed build and
  // the time after shutdown.
  if (last_program && raw == last_key) return last_program;
  ShaderKey k = normalised(raw);
  auto it = cache.find(k);
  GLuint p;
  if (it != cache.end()) {
    p = it->second;
  } else {
    p = link(vertex_source(k), fragment_source(k));
    if (p) {
      GLuint block = glGetUniformBlockIndex(p, "GXState");
      // Binding point 0 is where the buffer holding the GXState data has to be attached.
      if (block != GL_INVALID_INDEX) glUniformBlockBinding(p, block, 0);
      // glUniform1i acts on the current program. Sampler m is tied to texture unit m once, since
      // uniform values stay with the program.
      glUseProgram(p);
      for (int m = 0; m < 8; m++) {
        GLint loc = glGetUniformLocation(p, ("u_tex" + num(m)).c_str());
        if (loc >= 0) glUniform1i(loc, m);
      }
      compiled++;
    }
    cache.emplace(k, p);  // a failed key stays failed instead of being rebuilt every draw
    glUseProgram(0);
  }
  last_key = raw;
  last_program = p;
  return p;
}

u32 programs_compiled() { return compiled; }

void shaders_shutdown() {
  for (auto& e : cache)
    if (e.second) glDeleteProgram(e.second);
  cache.clear();
  // Without this reset, the shortcut in program_for could hand out a program that was just
  // deleted.
  last_program = 0;
}

// ---- Copy and presentation passes ----

namespace {
// Created on the first draw_pass. The vertex array holds no attributes, but a core profile refuses
// to draw without one bound.
GLuint pass_program = 0, pass_vao = 0;
GLint loc_rect, loc_size, loc_wts, loc_mode, loc_flip;

// Makes one triangle from gl_VertexID alone, with corners (-1, -1), (3, -1) and (-1, 3). It covers
// the whole viewport without a diagonal seam, and uv runs from 0 to 1 over the visible part.
const char kPassVs[] = R"(#version 330 core
uniform int u_flip;
out vec2 uv;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  uv = (p + 1.0) * 0.5;
  if (u_flip != 0) uv.y = 1.0 - uv.y;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// u_rect is in texels and the weights are in 64ths, for the row before, the row itself and the row
// after, so weights adding up to 64 keep the brightness. The modes then reduce the colour to what
// the target format could hold: in mode 1, a red of 0.5 becomes 16/31.
const char kPassFs[] = R"(#version 330 core
uniform sampler2D u_src;
uniform vec4 u_rect;
uniform vec2 u_size;
uniform vec3 u_wts;
uniform int u_mode;
in vec2 uv;
out vec4 o_color;
vec3 q(vec3 c, float n) { return floor(c * n + 0.5) / n; }
void main() {
  vec2 tc = (u_rect.xy + uv * u_rect.zw) / u_size;
  float dy = 1.0 / u_size.y;
  vec4 c = texture(u_src, tc) * u_wts.y;
  if (u_wts.x != 0.0) c += texture(u_src, tc - vec2(0.0, dy)) * u_wts.x;
  if (u_wts.z != 0.0) c += texture(u_src, tc + vec2(0.0, dy)) * u_wts.z;
  c = clamp(c / 64.0, 0.0, 1.0);
  float i = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  if (u_mode == 1) c = vec4(q(c.rgb, 31.0).r, q(c.rgb, 63.0).g, q(c.rgb, 31.0).b, 1.0);
  else if (u_mode == 2) c = c.a >= 224.0 / 255.0 ? vec4(q(c.rgb, 31.0), 1.0) : vec4(q(c.rgb, 15.0), floor(c.a * 7.0 + 0.5) / 7.0);
  else if (u_mode == 3) c = vec4(i);
  else if (u_mode == 4) c = vec4(vec3(i), c.a);
  else if (u_mode == 5) c = vec4(c.a);
  else if (u_mode == 6) c.a = 1.0;
  o_color = c;
}
)";
}  // namespace

// Draws the src rectangle of tex over the whole current viewport. The caller must have bound the
// target framebuffer and set the viewport, as neither is touched here.
void draw_pass(GLuint tex, u32 tex_w, u32 tex_h, const f32 src[4], const f32 weights[3],
               PassMode mode, bool flip) {
  if (!pass_program) {
    pass_program = link(kPassVs, kPassFs);
    if (!pass_program)
      OSPanic(__FILE__, __LINE__, "GX: the frame-buffer copy program cannot be built");
    glGenVertexArrays(1, &pass_vao);
    loc_rect = glGetUniformLocation(pass_program, "u_rect");
    loc_size = glGetUniformLocation(pass_program, "u_size");
    loc_wts = glGetUniformLocation(pass_program, "u_wts");
    loc_mode = glGetUniformLocation(pass_program, "u_mode");
    loc_flip = glGetUniformLocation(pass_program, "u_flip");
    GLint prev = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
    glUseProgram(pass_program);
    glUniform1i(glGetUniformLocation(pass_program, "u_src"), 0);
    glUseProgram(GLuint(prev));
  }
  GLint prev_vao = 0, prev_prog = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &prev_vao);
  glGetIntegerv(GL_CURRENT_PROGRAM, &prev_prog);
  glUseProgram(pass_program);
  glBindVertexArray(pass_vao);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_COLOR_LOGIC_OP);
  // The pass's vertex shader writes no clip distances, and clipping against unwritten ones is
  // undefined.
  glDisable(GL_CLIP_DISTANCE0);
  glDisable(GL_CLIP_DISTANCE1);
  glColorMask(1, 1, 1, 1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  // A bound sampler object would override the filter and wrap settings of the texture itself.
  glBindSampler(0, 0);
  glUniform4f(loc_rect, src[0], src[1], src[2], src[3]);
  glUniform2f(loc_size, f32(tex_w), f32(tex_h));
  glUniform3f(loc_wts, weights[0], weights[1], weights[2]);
  // Apart from PASS_OPAQUE, the enumerators' values are passed straight to the shader, so they
  // must match the u_mode numbers in kPassFs.
  glUniform1i(loc_mode, mode == PASS_OPAQUE ? 6 : GLint(mode));
  glUniform1i(loc_flip, flip ? 1 : 0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(GLuint(prev_vao));
  glUseProgram(GLuint(prev_prog));
  // Only the vertex array and the program are put back. Blending, depth, culling, scissor, colour
  // mask, clip distances and unit 0 stay as set above, so this call has to follow the pass.
  gl_state_touched();
}

void passes_shutdown() {
  if (pass_program) glDeleteProgram(pass_program);
  if (pass_vao) glDeleteVertexArrays(1, &pass_vao);
  // Zeroing the names makes the next draw_pass build everything again.
  pass_program = pass_vao = 0;
}

}  // namespace gx
