/*
 * Draws one frame of a Milkdrop-style visualizer with OpenGL. create() builds the programs and
 * vertex stores, and draw() then runs every pass. The previous image is warped and faded from one
 * feedback texture into the other, and strokes, shapes and borders are painted on top, so they
 * become part of what the next frame warps. Colour filters and bloom go through two further
 * textures to the caller's framebuffer and never return to the feedback. The passes share the Gl
 * object's stores and m_targetSize, and draw() must run them in its order. The context must be
 * current for each call.
 */
#include "KavroApp/Visualizer/VisualizerRenderer.h"

#include <algorithm>
#include <array>
#include <vector>
#include <QLoggingCategory>
#include <QOpenGLContext>

namespace kavro {

namespace {

Q_LOGGING_CATEGORY(lcVisualizerRenderer, "kavro.visualizer")

// GL_PROGRAM_POINT_SIZE (desktop only: ES always takes gl_PointSize).
constexpr GLenum kProgramPointSize = 0x8642;

// Indexes both the texture and the framebuffer arrays in Gl. kPing and kPong swap between source
// and target each frame; kScene holds the filtered picture and kBloom the one that is presented.
// kTextureCount sizes the arrays, so it has to stay last.
enum FeedbackTexture { kPing, kPong, kScene, kBloom, kTextureCount };

// Our own shaders: the look is ours to choose, so each stays short. The parameter blocks travel as
// one float array uniform P per draw, laid out as the blocks below say.

constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
out vec2 vUv;
void main() { vUv = uv; gl_Position = vec4(position, 0.0, 1.0); }
)";

// Warp block: 0 decay, 1 wrap, 2 gamma, 3 echo zoom, 4 echo alpha, 5 echo orientation, 6 darken
// centre, 7 motion, 8 bass, 9 time, 10 enhanced, 12-13 texel size of the target.
// The echo mixes a zoomed, optionally mirrored copy of the previous image into the trail; the
// sum stays below decay, so the feedback cannot grow. Values that are not finite become black so
// one bad frame cannot poison every later one.
constexpr const char* kWarpFragment = R"(
uniform float P[14];
uniform sampler2D source;
in vec2 vUv;
out vec4 fragColor;
vec3 fetch(vec2 p) {
    vec2 t = vec2(p.x, 1.0 - p.y); // texture space runs down, GL rows run up
    vec2 half_texel = 0.5 * vec2(P[12], P[13]);
    t = P[1] > 0.5 ? fract(t) : clamp(t, half_texel, 1.0 - half_texel);
    return texture(source, t).rgb;
}
void main() {
    vec3 c = fetch(vUv);
    float echo = clamp(P[4], 0.0, 1.0) * 0.5;
    if (echo > 0.0) {
        vec2 e = (vUv - 0.5) / max(P[3], 0.05) + 0.5;
        float orient = P[5];
        if (orient == 1.0 || orient == 3.0) e.x = 1.0 - e.x;
        if (orient == 2.0 || orient == 3.0) e.y = 1.0 - e.y;
        c = mix(c, fetch(e), echo);
    }
    if (P[6] > 0.5)
        c *= mix(0.9, 1.0, smoothstep(0.0, 0.15, length(vUv - 0.5)));
    c *= P[0];
    if (any(isnan(c)) || any(isinf(c)))
        c = vec3(0.0);
    fragColor = vec4(clamp(c, 0.0, 64.0), 1.0);
}
)";

// Stroke block: 0-3 colour, 4 point size (dots), 5 dot flag, 6-7 target size (motion vectors).
constexpr const char* kStrokeVertex = R"(
layout(location = 0) in vec2 position;
uniform float P[8];
void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    gl_PointSize = P[5] > 0.5 ? P[4] : 1.0;
}
)";
// gl_PointCoord has a meaning only for points, so the dot flag is tested first and lines and
// triangles skip the cut. Within a point it runs from 0 to 1: the corner (1, 1) is 0.71 from the
// centre and is discarded, while the edge middle (1, 0.5) is at 0.5 and stays.
constexpr const char* kStrokeFragment = R"(
uniform float P[8];
out vec4 fragColor;
void main() {
    if (P[5] > 0.5 && length(gl_PointCoord - 0.5) > 0.5)
        discard; // round dots
    fragColor = vec4(P[0], P[1], P[2], P[3]);
}
)";

// The locations must match the attributes create() sets on the shapes store: 0 for the position
// and 2 for the colour.
constexpr const char* kShapeVertex = R"(
layout(location = 0) in vec2 position;
layout(location = 2) in vec4 color;
out vec4 vColor;
void main() { vColor = color; gl_Position = vec4(position, 0.0, 1.0); }
)";
// The vertex colours are interpolated over each triangle, alpha included, and the blend function
// then uses that alpha.
constexpr const char* kShapeFragment = R"(
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// One triangle over the whole target, its corners from the vertex number; vTex runs 0 ... 1.
constexpr const char* kFullScreenVertex = R"(
out vec2 vTex;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vTex = 0.5 * (p + 1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Border block: 0 outer size, 1 outer alpha, 2 inner size, 3 inner alpha, 4-7 outer colour, 8-11
// inner colour, 12-13 texel size. Sizes are fractions of the picture from each edge.
constexpr const char* kBorderFragment = R"(
uniform float P[16];
in vec2 vTex;
out vec4 fragColor;
void main() {
    float edge = min(min(vTex.x, 1.0 - vTex.x), min(vTex.y, 1.0 - vTex.y));
    if (edge < P[0])
        fragColor = vec4(P[4], P[5], P[6], P[1]);
    else if (edge < P[0] + P[2])
        fragColor = vec4(P[8], P[9], P[10], P[3]);
    else
        discard;
}
)";

// Post block: 0 motion, 1-4 bass, mid, treble, time, 5 enhanced, 6 gamma, 7 invert, 8 bloom
// strength, 9 solarize, 10 brighten, 11 darken, 12-13 texel size of the source.
// Field: the preset's colour filters. Gamma brightens as a gain, as the preset format means it;
// the enhanced look splits red and blue a little with the bass.
constexpr const char* kFieldFragment = R"(
uniform float P[14];
uniform sampler2D source;
in vec2 vTex;
out vec4 fragColor;
void main() {
    vec3 c = texture(source, vTex).rgb;
    if (P[5] > 0.5) {
        vec2 split = vec2(P[12], 0.0) * P[0] * (1.0 + P[1]);
        c.r = texture(source, vTex + split).r;
        c.b = texture(source, vTex - split).b;
    }
    c = max(c * P[6], 0.0);
    if (P[10] > 0.5) c = sqrt(c);
    if (P[11] > 0.5) c = c * c;
    if (P[9] > 0.5) c = clamp(c, 0.0, 1.0) * (1.0 - clamp(c, 0.0, 1.0)) * 4.0;
    if (P[7] > 0.5) c = 1.0 - clamp(c, 0.0, 1.0);
    fragColor = vec4(c, 1.0);
}
)";
// Bloom: what is brighter than 0.6 spreads over a 5 x 5 neighbourhood, swelling with the bass.
constexpr const char* kBloomFragment = R"(
uniform float P[14];
uniform sampler2D source;
in vec2 vTex;
out vec4 fragColor;
void main() {
    vec2 texel = vec2(P[12], P[13]);
    vec3 glow = vec3(0.0);
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
            glow += max(texture(source, vTex + vec2(i, j) * 2.0 * texel).rgb - 0.6, 0.0);
    vec3 c = texture(source, vTex).rgb + glow / 25.0 * P[8] * (1.0 + 0.25 * P[1]);
    fragColor = vec4(c, 1.0);
}
)";
// The earlier passes work in half floats and can exceed 1; this is where the picture is cut to the
// displayable range, with an opaque alpha.
constexpr const char* kPresentFragment = R"(
uniform float P[14];
uniform sampler2D source;
in vec2 vTex;
out vec4 fragColor;
void main() { fragColor = vec4(clamp(texture(source, vTex).rgb, 0.0, 1.0), 1.0); }
)";

} // namespace

// The GL entry points together with the names of all the GL objects the renderer owns. It has no
// destructor that frees them: ~VisualizerRenderer() does that, so a Gl holding live names has to
// be handed to a renderer.
struct VisualizerRenderer::Gl : QOpenGLExtraFunctions {
    // A linked program; id stays 0 when compiling or linking failed, which is what create() tests.
    struct Program {
        GLuint id = 0;
        // The uniform P. It is -1 for a program without one, and GL silently ignores writes to
        // location -1.
        GLint block = -1; // the uniform P
    };
    // A vertex array with the one buffer it reads. bytes is the allocated capacity, not the amount
    // of data last uploaded, so draw calls must take their counts from the data.
    struct VertexStore {
        GLuint vao = 0;
        GLuint buffer = 0;
        qsizetype bytes = 0;
    };

    // Picks the shader header in compile(), so it must be set before the first link().
    bool es = false;
    Program warp, stroke, shape, border, field, bloom, present;
    // Has no attributes. The full-screen passes compute their corners from gl_VertexID, but a core
    // profile still refuses to draw without a bound vertex array.
    GLuint emptyVao = 0;
    VertexStore mesh, wave, motion, shapes;
    GLuint meshIndexBuffer = 0;
    // The index count of the full grid, an upper limit: encodeWarp() draws fewer when the frame
    // has fewer vertices.
    GLsizei meshIndexCount = 0;
    std::array<GLuint, kTextureCount> textures{};
    std::array<GLuint, kTextureCount> framebuffers{};

    // Returns the shader, or 0 after logging the compiler's message.
    GLuint compile(GLenum type, const char* body)
    {
        // The version directive has to come before any other code, so the bodies carry none and
        // get it here. ES fragment shaders have no default float precision, hence the extra line
        // there.
        const QByteArray source = (es ? QByteArray("#version 300 es\nprecision highp float;\n")
                                      : QByteArray("#version 330 core\n")) + body;
        const GLuint shader = glCreateShader(type);
        const char* text = source.constData();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            qCWarning(lcVisualizerRenderer) << "visualizer shader did not compile:" << log;
            glDeleteShader(shader);
            return 0;
        }
        return shader;
    }

    // Builds a program from two bodies and looks up its uniforms. On any failure the id is 0 and
    // nothing is left allocated.
    Program link(const char* vertexBody, const char* fragmentBody)
    {
        const GLuint vertex = compile(GL_VERTEX_SHADER, vertexBody);
        const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentBody);
        Program program;
        if (vertex && fragment) {
            program.id = glCreateProgram();
            glAttachShader(program.id, vertex);
            glAttachShader(program.id, fragment);
            glLinkProgram(program.id);
            GLint ok = 0;
            glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
            if (!ok) {
                qCWarning(lcVisualizerRenderer) << "visualizer shader program did not link";
                glDeleteProgram(program.id);
                program.id = 0;
            }
        }
        // A shader attached to a program is only marked for deletion and goes with it, so both can
        // be released here. GL ignores the 0 of a shader that did not compile.
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        if (program.id) {
            program.block = glGetUniformLocation(program.id, "P");
            // glUniform calls act on the program in use, so it has to be bound before the sampler
            // is set. The sampler stays on unit 0 for good, which is why the passes bind their
            // source texture to GL_TEXTURE0.
            glUseProgram(program.id);
            if (const GLint sampler = glGetUniformLocation(program.id, "source"); sampler >= 0)
                glUniform1i(sampler, 0);
        }
        return program;
    }

    // Works before any texture exists and when called twice: the names are reset to 0, and GL
    // ignores 0 in deletions.
    void deleteTextures()
    {
        glDeleteFramebuffers(kTextureCount, framebuffers.data());
        glDeleteTextures(kTextureCount, textures.data());
        framebuffers = {};
        textures = {};
    }

    // Grows (never shrinks) the store to hold `bytes` and copies the data in. `minimum` is the
    // smallest size a new buffer gets.
    void upload(VertexStore& store, const void* data, qsizetype bytes, qsizetype minimum)
    {
        // The array buffer binding is not part of a vertex array, so this works whichever one is
        // bound.
        glBindBuffer(GL_ARRAY_BUFFER, store.buffer);
        // The wave store, with a minimum of 4096, gets 4096 bytes for a first upload of 800 and
        // keeps them until more is needed; 5000 bytes then make it exactly 5000. The buffer name
        // stays the same, so the attributes set in create() remain valid after it grows.
        if (store.bytes < bytes) {
            store.bytes = std::max(bytes, minimum);
            glBufferData(GL_ARRAY_BUFFER, store.bytes, nullptr, GL_DYNAMIC_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, data);
    }

    // Makes the program current and sends its parameter block. The shape program has no P and is
    // passed a null block with a count of 0.
    void use(const Program& program, const float* block, int count)
    {
        glUseProgram(program.id);
        glUniform1fv(program.block, count, block);
    }

    // Sets the viewport along with the framebuffer, since the viewport is separate state and the
    // drawable need not share the textures' size by the time it is drawn to.
    void bindTarget(GLuint framebuffer, QSize size)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, size.width(), size.height());
    }

    // With a target value of 0.5 and a source of 0.4 at alpha 0.5, additive blending gives 0.2 +
    // 0.5 = 0.7 and alpha blending gives 0.2 + 0.25 = 0.45. It also switches blending on, which
    // passes that overwrite their target must switch off again.
    void blendAdditive(bool additive)
    {
        glEnable(GL_BLEND);
        // The target's alpha stays 1: only colour blends.
        if (additive)
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    }
};

// Returns null when the context is unsuitable or a shader fails to build. No textures are made
// here: they wait until a size is known.
std::unique_ptr<VisualizerRenderer> VisualizerRenderer::create(QOpenGLContext* context)
{
    // initializeOpenGLFunctions() below resolves against the current context, so a context that is
    // merely valid is not enough.
    if (!context || QOpenGLContext::currentContext() != context)
        return nullptr;
    const QSurfaceFormat format = context->format();
    const bool es = context->isOpenGLES();
    // The pairs compare major first, then minor: 3.2 fails on desktop and 4.0 passes, while ES
    // passes from 3.0.
    if (format.version() < (es ? std::pair(3, 0) : std::pair(3, 3))) {
        qCWarning(lcVisualizerRenderer) << "visualizer renderer needs OpenGL 3.3 or OpenGL ES 3.0, got" << format.version();
        return nullptr;
    }
    auto gl = std::make_unique<Gl>();
    gl->initializeOpenGLFunctions();
    gl->es = es;
    gl->warp = gl->link(kMeshVertex, kWarpFragment);
    gl->stroke = gl->link(kStrokeVertex, kStrokeFragment);
    gl->shape = gl->link(kShapeVertex, kShapeFragment);
    gl->border = gl->link(kFullScreenVertex, kBorderFragment);
    gl->field = gl->link(kFullScreenVertex, kFieldFragment);
    gl->bloom = gl->link(kFullScreenVertex, kBloomFragment);
    gl->present = gl->link(kFullScreenVertex, kPresentFragment);
    for (const Gl::Program* p : {&gl->warp, &gl->stroke, &gl->shape, &gl->border, &gl->field, &gl->bloom, &gl->present}) {
        if (!p->id) {
            // Wrapping the half-built Gl in a renderer lets its destructor delete the programs
            // that did link. The names not yet created are 0 and are ignored.
            std::unique_ptr<VisualizerRenderer> cleanup(new VisualizerRenderer(std::move(gl)));
            return nullptr;
        }
    }
    // Desktop GL ignores gl_PointSize unless this is enabled. It is set only once, so it has to
    // stay on in this context for dots and particles to keep their size.
    if (!es)
        gl->glEnable(kProgramPointSize);

    gl->glGenVertexArrays(1, &gl->emptyVao);
    for (Gl::VertexStore* store : {&gl->mesh, &gl->wave, &gl->motion, &gl->shapes}) {
        gl->glGenVertexArrays(1, &store->vao);
        gl->glGenBuffers(1, &store->buffer);
    }
    // Mesh vertex: position at 0, uv at 8, 16 bytes. Wave and motion vertices: a position, 8 bytes.
    // Shape vertex: position at 0, pad at 8, colour at 16, 32 bytes.
    const auto attribute = [&](Gl::VertexStore& store, GLuint index, GLint size, GLsizei stride, quintptr offset) {
        // glVertexAttribPointer() records the buffer bound at that moment into the bound vertex
        // array, so both must be bound first.
        gl->glBindVertexArray(store.vao);
        gl->glBindBuffer(GL_ARRAY_BUFFER, store.buffer);
        gl->glEnableVertexAttribArray(index);
        gl->glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    };
    attribute(gl->mesh, 0, 2, 16, 0);
    attribute(gl->mesh, 1, 2, 16, 8);
    attribute(gl->wave, 0, 2, 8, 0);
    attribute(gl->motion, 0, 2, 8, 0);
    attribute(gl->shapes, 0, 2, 32, 0);
    attribute(gl->shapes, 2, 4, 32, 16);

    // Two triangles per cell of the 80 x 60 grid, row by row, so a prefix of the indices covers
    // whole rows of cells.
    constexpr int columns = 80, rows = 60;
    std::vector<GLuint> indices;
    indices.reserve(size_t(columns - 1) * (rows - 1) * 6);
    for (int j = 0; j + 1 < rows; ++j) {
        for (int i = 0; i + 1 < columns; ++i) {
            // a and b are neighbours in one row, c and d lie below them in the next. The first
            // cell has a = 0, b = 1, c = 80, d = 81 and gives the triangles 0, 1, 80 and 1, 81,
            // 80. The whole grid has 79 x 59 cells, so 27966 indices.
            const GLuint a = GLuint(j * columns + i), b = a + 1, c = a + columns, d = c + 1;
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    }
    // The element buffer binding is stored in the vertex array, so the mesh's must be bound here;
    // encodeWarp() then gets the indices just by binding it.
    gl->glBindVertexArray(gl->mesh.vao);
    gl->glGenBuffers(1, &gl->meshIndexBuffer);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl->meshIndexBuffer);
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, qsizetype(indices.size() * sizeof(GLuint)), indices.data(), GL_STATIC_DRAW);
    gl->meshIndexCount = GLsizei(indices.size());
    // Unbound so that a later element buffer binding elsewhere cannot replace the mesh's.
    gl->glBindVertexArray(0);
    return std::unique_ptr<VisualizerRenderer>(new VisualizerRenderer(std::move(gl)));
}

VisualizerRenderer::VisualizerRenderer(std::unique_ptr<Gl> gl) : m_gl(std::move(gl)) {}

// Deletes GL objects, so the context must be current when the renderer is destroyed. It also
// cleans up after a failed create(), where many names are still 0.
VisualizerRenderer::~VisualizerRenderer()
{
    Gl& gl = *m_gl;
    gl.deleteTextures();
    for (const Gl::Program* p : {&gl.warp, &gl.stroke, &gl.shape, &gl.border, &gl.field, &gl.bloom, &gl.present})
        gl.glDeleteProgram(p->id);
    for (Gl::VertexStore* store : {&gl.mesh, &gl.wave, &gl.motion, &gl.shapes}) {
        gl.glDeleteBuffers(1, &store->buffer);
        gl.glDeleteVertexArrays(1, &store->vao);
    }
    gl.glDeleteBuffers(1, &gl.meshIndexBuffer);
    gl.glDeleteVertexArrays(1, &gl.emptyVao);
}

// Drops the trail: the new textures start black, and clearing m_didClear makes the next warp clear
// its target as well.
void VisualizerRenderer::drawableSizeWillChange(QSize pixelSize)
{
    rebuildTextures(pixelSize);
    m_didClear = false;
}

// Replaces all four textures and framebuffers. m_textureSize is the success flag: it is emptied
// first and set only at the end, so after a failure draw() skips the frame and tries again on the
// next one.
void VisualizerRenderer::rebuildTextures(QSize size)
{
    Gl& gl = *m_gl;
    gl.deleteTextures();
    m_textureSize = {};
    // At least 2 x 2, so a zero or negative size still gives valid textures.
    const QSize target(std::max(size.width(), 2), std::max(size.height(), 2));
    gl.glGenTextures(kTextureCount, gl.textures.data());
    gl.glGenFramebuffers(kTextureCount, gl.framebuffers.data());
    bool complete = true;
    for (int t = 0; t < kTextureCount; ++t) {
        gl.glBindTexture(GL_TEXTURE_2D, gl.textures[t]);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, target.width(), target.height(), 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The feedback textures repeat, so a wrapping warp blends across the seam; the shader
        // clamps when the preset does not wrap.
        const GLint wrap = t == kPing || t == kPong ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffers[t]);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gl.textures[t], 0);
        // Not every ES 3.0 context can render to RGBA16F, so this is checked. After one failure
        // the && skips the remaining checks and clears, as everything is deleted below anyway.
        complete = complete && gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // New texture memory is undefined; the first warp reads the feedback texture it did not clear.
        if (complete) {
            gl.glViewport(0, 0, target.width(), target.height());
            gl.glClearColor(0, 0, 0, 1);
            gl.glClear(GL_COLOR_BUFFER_BIT);
        }
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        qCWarning(lcVisualizerRenderer) << "visualizer feedback textures (RGBA16F) cannot be rendered to";
        gl.deleteTextures();
        return;
    }
    m_textureSize = target;
}

void VisualizerRenderer::draw(const Drawable& drawable)
{
    // Runs before currentFrame is read, so a frame it stores there is drawn in this same call. It
    // runs even when the drawable turns out to be empty.
    if (frameSource)
        frameSource();
    if (drawable.pixelSize.isEmpty())
        return;
    // Catches the first frame and any size change that was not announced through
    // drawableSizeWillChange().
    if (m_textureSize.isEmpty() || m_textureSize != drawable.pixelSize)
        rebuildTextures(drawable.pixelSize);
    if (m_textureSize.isEmpty())
        return;

    Gl& gl = *m_gl;
    // A texture cannot be read and rendered to at once, so the warp reads one of the pair and
    // writes the other. With m_usingPing set it reads kPing and writes kPong; the flip at the end
    // makes kPong the next source.
    const int source = m_usingPing ? kPing : kPong;
    const int dest = m_usingPing ? kPong : kPing;
    const VisualizerMeshFrame frame = currentFrame;

    m_targetSize = m_textureSize;
    encodeWarp(gl.textures[source], gl.framebuffers[dest], frame);
    gl.bindTarget(gl.framebuffers[dest], m_textureSize);
    encodeWaves(frame);
    encodeCustomWaves(frame);
    encodeShapes(frame);
    encodeParticles(frame);
    encodeMotionVectors(frame);
    encodeBorders(frame);
    gl.glDisable(GL_BLEND);
    // From here on the feedback image is only read. Filters such as invert therefore apply once to
    // the picture shown instead of piling up frame after frame.
    encodeField(gl.field.id, dest, kScene, frame);
    encodeField(gl.bloom.id, kScene, kBloom, frame);
    encodePresent(drawable, frame);

    gl.glBindVertexArray(0);
    gl.glUseProgram(0);
    m_usingPing = !m_usingPing;
    m_didClear = true;
}

void VisualizerRenderer::updateMeshVertices(const VisualizerMeshFrame& frame)
{
    // Extra positions or uvs without a partner are dropped. With no vertices the store keeps its
    // old contents, and encodeWarp() then draws nothing.
    const qsizetype n = std::min(frame.positions.size(), frame.uvs.size());
    if (n == 0)
        return;
    std::vector<float> vertices;
    vertices.reserve(size_t(n) * 4);
    for (qsizetype k = 0; k < n; ++k) {
        const VisualizerPoint p = frame.positions[k];
        const VisualizerPoint uv = frame.uvs[k];
        vertices.insert(vertices.end(), {p.x, p.y, uv.x, uv.y});
    }
    // 16 bytes per vertex, four floats, matching the attributes set in create().
    m_gl->upload(m_gl->mesh, vertices.data(), n * 16, 0);
}

void VisualizerRenderer::encodeWarp(GLuint source, GLuint dest, const VisualizerMeshFrame& frame)
{
    Gl& gl = *m_gl;
    updateMeshVertices(frame);
    gl.bindTarget(dest, m_targetSize);
    gl.glDisable(GL_BLEND);
    // Only the first warp after start or an announced resize clears; later ones draw over the old
    // image.
    if (!m_didClear) {
        gl.glClearColor(0, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    const qsizetype vertices = std::min(frame.positions.size(), frame.uvs.size());
    // The indices run row by row over the 80-wide grid: draw only the rows of cells whose
    // vertices all exist, so a short frame never reads past its vertices.
    const qsizetype wholeRows = std::max<qsizetype>(vertices / 80 - 1, 0);
    // A full frame of 4800 vertices gives 4800 / 80 - 1 = 59 rows and all 27966 indices. A frame
    // of 200 gives 200 / 80 - 1 = 1 row, 474 indices, which reach no further than vertex 159.
    // Below 160 vertices nothing is drawn.
    const GLsizei count = GLsizei(std::min<qsizetype>(gl.meshIndexCount, wholeRows * 79 * 6));
    if (gl.mesh.bytes == 0 || count <= 0 || frame.positions.isEmpty())
        return;

    const MilkdropPresetValues& v = frame.values;
    float block[14] = {};
    // The upper limit below 1 makes the trail fade however the preset is set: a decay of 1.0
    // becomes 0.995. With reduced motion 0.98 becomes 0.97, so trails are shorter.
    block[0] = std::clamp(v.decay - (reduceMotion ? 0.01f : 0.0f), 0.82f, 0.995f);
    block[1] = v.wrap ? 1 : 0;
    block[2] = v.gamma;
    block[3] = v.echoZoom;
    // At full motion the preset's value passes unchanged; at motion 0 an alpha of 0.5 drops to
    // 0.325. The shader then halves it again, so the echo is at most half of the mix.
    block[4] = v.echoAlpha * (0.65f + 0.35f * motion);
    block[5] = float(v.echoOrient);
    block[6] = v.darkenCenter ? 1 : 0;
    block[7] = motion;
    block[8] = lastAudio.bassAtt;
    block[9] = lastAudio.time;
    block[10] = kavroEnhanced ? 1 : 0;
    block[12] = 1.0f / float(std::max(m_targetSize.width(), 1));
    block[13] = 1.0f / float(std::max(m_targetSize.height(), 1));
    gl.use(gl.warp, block, 14);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, source);
    gl.glBindVertexArray(gl.mesh.vao);
    gl.glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
}

// Waves, custom strokes and particles share this one store, each upload overwriting the last.
// Every draw therefore has to be issued before the next upload. The 4096-byte minimum holds 512
// points.
void VisualizerRenderer::uploadWaveVertices(const QList<VisualizerPoint>& points)
{
    static_assert(sizeof(VisualizerPoint) == 8);
    m_gl->upload(m_gl->wave, points.constData(), points.size() * 8, 4096);
}

namespace {

// The stroke block: colour, size, dot flag and (for motion vectors) the target size.
std::array<float, 8> strokeBlock(VisualizerColor color, float size, bool dots, QSize target = {})
{
    return {color.r, color.g, color.b, color.a, size, dots ? 1.0f : 0.0f, float(target.width()),
            float(target.height())};
}

} // namespace

void VisualizerRenderer::encodeWaves(const VisualizerMeshFrame& frame)
{
    if (frame.wavePoints.size() < 2)
        return;
    Gl& gl = *m_gl;
    gl.blendAdditive(frame.waveAdditive);
    const float l = reduceMotion ? 0.7f : 1.0f;
    VisualizerColor color = frame.waveColor;
    // Reduced motion dims the wave as well as narrowing its glow: an alpha of 0.8 becomes 0.56.
    color.a *= l;
    gl.glBindVertexArray(gl.wave.vao);
    const float glowWidth = reduceMotion ? 0.0165f : 0.03f;
    drawPolyline(frame.wavePoints, color, frame.waveDots, frame.waveThick,
                 {frame.waveThick ? 3.2f : 1.8f, glowWidth, 0.007f * l, 0.28f, 1.2f});
}

void VisualizerRenderer::encodeCustomWaves(const VisualizerMeshFrame& frame)
{
    if (frame.customWaves.isEmpty())
        return;
    m_gl->glBindVertexArray(m_gl->wave.vao);
    for (const VisualizerStroke& stroke : frame.customWaves) {
        if (stroke.points.size() < 2)
            continue;
        // Each stroke chooses its own blending, so it is set per stroke and not once for the loop.
        m_gl->blendAdditive(stroke.additive);
        drawStroke(stroke);
    }
}

void VisualizerRenderer::drawStroke(const VisualizerStroke& stroke)
{
    VisualizerColor color = stroke.color;
    color.a *= reduceMotion ? 0.7f : 1.0f;
    drawPolyline(stroke.points, color, stroke.dots, stroke.thick,
                 {stroke.thick ? 3.0f : 1.6f, reduceMotion ? 0.0132f : 0.024f, 0.006f, 0.26f, 1.1f});
}

// Dots, a thick line (a faint wide glow under a narrow core, both as triangle strips) or a plain line.
void VisualizerRenderer::drawPolyline(const QList<VisualizerPoint>& points, VisualizerColor color, bool dots, bool thick,
                                      const PolylineStyle& style)
{
    Gl& gl = *m_gl;
    // The caller must already have bound the wave vertex array and chosen the blending. Dots take
    // precedence when both flags are set.
    if (dots) {
        uploadWaveVertices(points);
        // strokeBlock() returns a temporary that lives until the end of the statement, by which
        // time GL has copied the values.
        gl.use(gl.stroke, strokeBlock(color, style.dotSize, true).data(), 8);
        gl.glDrawArrays(GL_POINTS, 0, GLsizei(points.size()));
    } else if (thick) {
        const QList<VisualizerPoint> glow = VisualizerGeometry::thickened(points, style.glowWidth);
        const QList<VisualizerPoint> core = VisualizerGeometry::thickened(points, style.coreWidth);
        // Both strips go up in one upload, glow first, because a second one would overwrite the
        // first. With 200 glow points the core starts at vertex 200, hence the offset in its draw
        // call.
        uploadWaveVertices(glow + core);
        VisualizerColor glowColor = color;
        glowColor.a *= style.glowAlpha;
        if (glow.size() >= 2) {
            gl.use(gl.stroke, strokeBlock(glowColor, 1, false).data(), 8);
            gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(glow.size()));
        }
        if (core.size() >= 2) {
            gl.use(gl.stroke, strokeBlock(color, 1, false).data(), 8);
            gl.glDrawArrays(GL_TRIANGLE_STRIP, GLint(glow.size()), GLsizei(core.size()));
        }
    } else {
        uploadWaveVertices(points);
        gl.use(gl.stroke, strokeBlock(color, style.lineWidth, false).data(), 8);
        gl.glDrawArrays(GL_LINE_STRIP, 0, GLsizei(points.size()));
    }
}

void VisualizerRenderer::encodeShapes(const VisualizerMeshFrame& frame)
{
    if (frame.shapes.isEmpty())
        return;
    // Height over width, 0.5625 for 1920 x 1080, handed to the tessellation because clip space is
    // square whatever the shape of the target.
    const float aspect = float(m_targetSize.height()) / float(std::max(m_targetSize.width(), 1));
    QList<VisualizerShapeVertex> vertices;
    struct Range {
        GLint first;
        GLsizei count;
    };
    QList<Range> additive, alpha;
    for (const VisualizerShape& shape : frame.shapes) {
        // The vertices of all shapes collect in one list for a single upload, and each shape
        // remembers its part. If the first adds 12 and the second 6, the ranges are {0, 12} and
        // {12, 6}. A shape that adds nothing gets no range.
        const qsizetype first = vertices.size();
        VisualizerGeometry::tessellate(shape, aspect, vertices);
        const Range range{GLint(first), GLsizei(vertices.size() - first)};
        if (range.count > 0)
            (shape.additive ? additive : alpha).append(range);
    }
    if (vertices.isEmpty())
        return;
    Gl& gl = *m_gl;
    static_assert(sizeof(VisualizerShapeVertex) == 32);
    gl.upload(gl.shapes, vertices.constData(), vertices.size() * 32, 8192);
    gl.glBindVertexArray(gl.shapes.vao);
    gl.use(gl.shape, nullptr, 0);
    // Additive shapes first, so alpha-blended ones always lie over them.
    gl.blendAdditive(true);
    for (const Range& r : additive)
        gl.glDrawArrays(GL_TRIANGLES, r.first, r.count);
    gl.blendAdditive(false);
    for (const Range& r : alpha)
        gl.glDrawArrays(GL_TRIANGLES, r.first, r.count);
}

void VisualizerRenderer::encodeParticles(const VisualizerMeshFrame& frame)
{
    if (!kavroEnhanced || reduceMotion || frame.particles.isEmpty())
        return;
    Gl& gl = *m_gl;
    QList<VisualizerPoint> positions;
    positions.reserve(frame.particles.size());
    float sizeSum = 0;
    for (const VisualizerParticle& particle : frame.particles) {
        positions.append(particle.position);
        sizeSum += particle.size;
    }
    gl.glBindVertexArray(gl.wave.vao);
    gl.blendAdditive(true);
    uploadWaveVertices(positions);
    if (positions.size() < 2)
        return;
    // All particles are drawn in one call, so they share one size and the first one's colour. The
    // size is a quarter of the average, at least 1.6: sizes 8 and 16 give 3, while 4 and 8 give
    // 1.5 and are raised to 1.6.
    const float size = std::max(0.25f * sizeSum / float(positions.size()), 1.6f);
    gl.use(gl.stroke, strokeBlock(frame.particles.first().color, size, true).data(), 8);
    gl.glDrawArrays(GL_POINTS, 0, GLsizei(positions.size()));
}

void VisualizerRenderer::encodeMotionVectors(const VisualizerMeshFrame& frame)
{
    const QList<VisualizerPoint> quads = VisualizerGeometry::thickenedSegments(frame.motionVectorPoints, 0.0035f);
    // Six vertices make the two triangles of one segment; fewer cannot form a quad.
    if (quads.size() < 6)
        return;
    Gl& gl = *m_gl;
    const MilkdropPresetValues& v = frame.values;
    // Keeps the alpha between 0.04 and 1: 0 becomes 0.04, 0.5 stays and 3 becomes 1. Reduced
    // motion scales the result afterwards, so it can go down to 0.024.
    float alpha = v.mvA < 1 ? std::max(v.mvA, 0.04f) : 1.0f;
    if (reduceMotion)
        alpha *= 0.6f;
    gl.blendAdditive(true);
    gl.glBindVertexArray(gl.motion.vao);
    gl.upload(gl.motion, quads.constData(), quads.size() * 8, 4096);
    gl.use(gl.stroke, strokeBlock({v.mvR, v.mvG, v.mvB, alpha}, 1, false, m_targetSize).data(), 8);
    gl.glDrawArrays(GL_TRIANGLES, 0, GLsizei(quads.size()));
}

void VisualizerRenderer::encodeBorders(const VisualizerMeshFrame& frame)
{
    const MilkdropPresetValues& v = frame.values;
    // Written as a negated comparison so that an alpha that is not a number counts as invisible
    // too. One visible border is enough to draw, since a single pass handles both.
    if (!(v.obA > 0.01f) && !(v.ibA > 0.01f))
        return;
    Gl& gl = *m_gl;
    // The order must match the border block in the shader. Each size is held to 0 ... 0.2; with an
    // outer size of 0.05 and an inner one of 0.1, the outer colour covers the first 5 % from every
    // edge and the inner one the stretch from 5 % to 15 %.
    const float block[16] = {
        std::max(std::min(v.obSize, 0.2f), 0.0f), std::max(v.obA, 0.0f),
        std::max(std::min(v.ibSize, 0.2f), 0.0f), std::max(v.ibA, 0.0f),
        v.obR, v.obG, v.obB, v.obA,
        v.ibR, v.ibG, v.ibB, v.ibA,
        1.0f / float(std::max(m_targetSize.width(), 1)), 1.0f / float(std::max(m_targetSize.height(), 1)),
        0, 0,
    };
    gl.blendAdditive(false);
    gl.use(gl.border, block, 16);
    gl.glBindVertexArray(gl.emptyVao);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Fills all 14 values, so callers may pass an uninitialised array. The indices must match the post
// block described above the field shader.
void VisualizerRenderer::postBlock(float* block, QSize sourceSize, const VisualizerMeshFrame& frame) const
{
    const MilkdropPresetValues& v = frame.values;
    block[0] = motion * (reduceMotion ? 0.35f : 1.0f);
    block[1] = lastAudio.bassAtt;
    block[2] = lastAudio.midAtt;
    block[3] = lastAudio.trebAtt;
    block[4] = lastAudio.time;
    block[5] = kavroEnhanced ? 1 : 0;
    // The field shader multiplies by this, so the floor keeps a preset with a low gamma from
    // darkening the picture by more than a fifth.
    block[6] = std::max(v.gamma, 0.8f);
    block[7] = v.invert ? 1 : 0;
    block[8] = motion * (kavroEnhanced ? 0.62f : 0.28f);
    block[9] = v.solarize ? 1 : 0;
    block[10] = v.brighten ? 1 : 0;
    block[11] = v.darken ? 1 : 0;
    block[12] = 1.0f / float(std::max(sourceSize.width(), 1));
    block[13] = 1.0f / float(std::max(sourceSize.height(), 1));
}

// One full-screen pass from texture source to texture dest, which must differ. Both arguments are
// FeedbackTexture indices, while program is a GL name that selects between the field and the bloom
// program.
void VisualizerRenderer::encodeField(GLuint program, int source, int dest, const VisualizerMeshFrame& frame)
{
    Gl& gl = *m_gl;
    gl.bindTarget(gl.framebuffers[dest], m_textureSize);
    gl.glDisable(GL_BLEND);
    float block[14];
    postBlock(block, m_textureSize, frame);
    gl.use(program == gl.field.id ? gl.field : gl.bloom, block, 14);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, gl.textures[source]);
    gl.glBindVertexArray(gl.emptyVao);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Copies the bloom result to the caller's framebuffer, which stays bound afterwards. Source and
// target may differ in size, as the linear filter scales the picture.
void VisualizerRenderer::encodePresent(const Drawable& drawable, const VisualizerMeshFrame& frame)
{
    Gl& gl = *m_gl;
    gl.bindTarget(drawable.framebuffer, drawable.pixelSize);
    gl.glDisable(GL_BLEND);
    gl.glClearColor(0, 0, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    float block[14];
    postBlock(block, m_textureSize, frame);
    gl.use(gl.present, block, 14);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, gl.textures[kBloom]);
    gl.glBindVertexArray(gl.emptyVao);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
}

} // namespace kavro
