/*
 * Renders frames through the renderer on an offscreen OpenGL context and judges the result by the
 * pixels read back. A test starts the harness, hands the renderer a mesh frame directly or through
 * a frame source, draws, then reads the float framebuffer that stood in for the window. The
 * harness keeps the context, framebuffer and renderer together, and starting it must come first
 * because drawing, resizing and reading all use what it sets up. The renderer carries its picture
 * from one draw to the next, so the order of draws and resizes decides what a test sees.
 */
#include "KavroApp/Visualizer/VisualizerRenderer.h"

#include <cmath>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <gtest/gtest.h>

#include "Playback/Visualizer/MilkDrop/BundledMilkdropPresets.h"
#include "Playback/Visualizer/MilkDrop/MilkdropRuntime.h"

using namespace kavro;

namespace {

// An OpenGL 3.3 context current on an offscreen surface, and a float framebuffer standing in for
// the window's drawable, so the presented picture reads back exactly.
class RendererGlHarness {
public:
    // Members are destroyed in reverse order of declaration, so without the explicit reset the
    // renderer would outlive the context. It is released here while the context is still current,
    // as the GL deletes also need.
    ~RendererGlHarness()
    {
        // A context that was never created owns no GL objects, so a harness whose start failed
        // that early has nothing to free.
        if (!m_context.isValid())
            return;
        m_context.makeCurrent(&m_surface);
        renderer.reset();
        m_gl->glDeleteFramebuffers(1, &m_framebuffer);
        m_gl->glDeleteTextures(1, &m_texture);
        m_context.doneCurrent();
    }

    // Why no renderer could be made, or empty when it was.
    QString start(QSize drawable)
    {
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        m_context.setFormat(format);
        if (!m_context.create())
            return QStringLiteral("no OpenGL context (platform \"%1\")").arg(qEnvironmentVariable("QT_QPA_PLATFORM"));
        // The surface takes the format the context really got, which can differ from the one
        // requested; the two must be compatible for makeCurrent to work.
        m_surface.setFormat(m_context.format());
        m_surface.create();
        if (!m_context.makeCurrent(&m_surface))
            return QStringLiteral("the OpenGL context cannot be made current");
        m_gl = m_context.extraFunctions();
        renderer = VisualizerRenderer::create(&m_context);
        if (!renderer)
            return QStringLiteral("no renderer on OpenGL %1.%2")
                .arg(m_context.format().majorVersion())
                .arg(m_context.format().minorVersion());
        // Must follow the renderer's creation, because resize also tells the renderer the new
        // size.
        resize(drawable);
        return {};
    }

    void resize(QSize drawable)
    {
        // On the first call both names are 0, which GL ignores in deletes, so the same code serves
        // the first sizing and later ones.
        m_gl->glDeleteFramebuffers(1, &m_framebuffer);
        m_gl->glDeleteTextures(1, &m_texture);
        m_size = drawable;
        m_gl->glGenTextures(1, &m_texture);
        m_gl->glBindTexture(GL_TEXTURE_2D, m_texture);
        // Float storage keeps values such as 0.45 without rounding to 8 bits, and keeps values
        // above 1 or non-finite ones visible to the checks.
        m_gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, drawable.width(), drawable.height(), 0, GL_RGBA, GL_FLOAT, nullptr);
        m_gl->glGenFramebuffers(1, &m_framebuffer);
        m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        m_gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
        renderer->drawableSizeWillChange(drawable);
    }

    // Framebuffer name and size are passed on each draw because resize replaces both.
    void draw() { renderer->draw({m_framebuffer, m_size}); }

    // RGBA floats, rows from the bottom up (GL order).
    std::vector<float> pixels()
    {
        std::vector<float> out(size_t(m_size.width() * m_size.height() * 4));
        m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        m_gl->glReadPixels(0, 0, m_size.width(), m_size.height(), GL_RGBA, GL_FLOAT, out.data());
        return out;
    }
    // Red at a clip-space point (y up).
    float redAt(const std::vector<float>& picture, VisualizerPoint clip) const
    {
        // Maps -1..1 onto pixel columns: on an 80-wide picture, x = -0.5 gives 0.5 / 2 * 80 =
        // column 20. The clamp matters at x = 1, which would give column 80, one past the end.
        const int x = std::clamp(int((clip.x + 1) / 2 * float(m_size.width())), 0, m_size.width() - 1);
        const int y = std::clamp(int((clip.y + 1) / 2 * float(m_size.height())), 0, m_size.height() - 1);
        return picture[size_t((y * m_size.width() + x) * 4)];
    }

    // Reading the error also clears it, so a check covers the GL calls made since the previous
    // check.
    GLenum error() { return m_gl->glGetError(); }

    std::unique_ptr<VisualizerRenderer> renderer;

private:
    QOpenGLContext m_context;
    QOffscreenSurface m_surface;
    QOpenGLExtraFunctions* m_gl = nullptr;
    GLuint m_framebuffer = 0;
    GLuint m_texture = 0;
    QSize m_size;
};

// Skips with the reason when there is no GL here; under tools/run-with-software-gl.sh
// (KAVRO_REQUIRE_GL set) that is a failure instead.
#define START_RENDERER_GL(harness, size)                                                    \
    if (const QString why = (harness).start(size); !why.isEmpty()) {                        \
        if (qEnvironmentVariableIsSet("KAVRO_REQUIRE_GL"))                                  \
            FAIL() << why.toStdString();                                                    \
        GTEST_SKIP() << "OpenGL unavailable, renderer not tested: " << why.toStdString()    \
                     << " (tools/run-with-software-gl.sh gives it a display and llvmpipe)"; \
    }

// The 80 x 60 mesh that moves nothing: each vertex takes the colour that was under it.
VisualizerMeshFrame stillMeshFrame()
{
    // Positions and uvs must stay paired, 80 * 60 = 4800 of each, row by row from the top. Vertex
    // (0, 0) sits at clip (-1, 1) with uv (0, 0), and vertex (79, 59) at (1, -1) with uv (1, 1).
    VisualizerMeshFrame frame;
    frame.columns = 80;
    frame.rows = 60;
    for (int j = 0; j < 60; ++j) {
        for (int i = 0; i < 80; ++i) {
            const float u = float(i) / 79, v = float(j) / 59;
            frame.positions.append({2 * u - 1, 1 - 2 * v});
            frame.uvs.append({u, v});
        }
    }
    frame.values.gamma = 1;
    return frame;
}

bool pictureFinite(const std::vector<float>& picture)
{
    return std::all_of(picture.cbegin(), picture.cend(), [](float v) { return std::isfinite(v); });
}

// Looks at red, green and blue and skips alpha, so an opaque black picture gives 0. The vector
// must hold whole RGBA pixels.
float pictureBrightest(const std::vector<float>& picture)
{
    float most = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
        most = std::max({most, picture[i], picture[i + 1], picture[i + 2]});
    return most;
}

} // namespace

TEST(VisualizerRenderer, DrawsDeepZoomFiniteAndNotBlack)
{
    RendererGlHarness gl;
    START_RENDERER_GL(gl, QSize(160, 120));
    MilkdropPreset deepZoom;
    for (const MilkdropPreset& p : BundledMilkdropPresets::all())
        if (p.id == QLatin1String("deep-zoom"))
            deepZoom = p;
    // If no bundled preset has that id, the default-constructed one is left with an empty source
    // and the test stops here.
    ASSERT_FALSE(deepZoom.source.isEmpty());
    MilkdropRuntime runtime(deepZoom);
    int frame = 0;
    // The renderer calls this once per draw, which the count of 30 checks below. Time is taken
    // before the increment and the frame number after it, so the first call has time 0 and frame
    // 1, the last time 29/60 and frame 30.
    gl.renderer->frameSource = [&] {
        VisualizerAudioState audio;
        audio.time = float(frame) / 60;
        audio.frame = float(++frame);
        audio.bass = audio.bassAtt = 1.1f;
        audio.treb = audio.trebAtt = 0.7f;
        QList<float> waveform, spectrum;
        for (int k = 0; k < 576; ++k) {
            waveform.append(0.6f * std::sin(float(k) * 0.08f + audio.time * 9));
            spectrum.append(float(576 - k) / 576);
        }
        audio.waveform = waveform;
        audio.spectrum = spectrum;
        gl.renderer->currentFrame = runtime.evaluate(audio, 0);
        gl.renderer->lastAudio = audio;
    };
    gl.renderer->kavroEnhanced = true; // the particles pass too
    for (int i = 0; i < 30; ++i)
        gl.draw();
    EXPECT_EQ(frame, 30);
    EXPECT_EQ(gl.error(), GLenum(GL_NO_ERROR));
    const std::vector<float> picture = gl.pixels();
    EXPECT_TRUE(pictureFinite(picture));
    EXPECT_GT(pictureBrightest(picture), 0.1f);
}

TEST(VisualizerRenderer, FeedbackKeepsTheImageInPlaceAndDecaysIt)
{
    RendererGlHarness gl;
    START_RENDERER_GL(gl, QSize(80, 60));
    // A grey square in the top-left quadrant on the first frame only; 0.5 stays below the bloom.
    VisualizerMeshFrame first = stillMeshFrame();
    first.values.decay = 0.9f;
    const VisualizerColor grey{0.5f, 0.5f, 0.5f, 1};
    // Four sides turned by about a quarter of pi make an axis-aligned square centred at (-0.5,
    // 0.5).
    first.shapes.append({4, {-0.5f, 0.5f}, 0.2f, 0.785398f, grey, grey, {}, false, false});
    gl.renderer->currentFrame = first;
    gl.draw();
    const std::vector<float> once = gl.pixels();
    VisualizerMeshFrame second = first;
    // With the shape gone, grey in the second picture can come only from the first one. The decay
    // of 0.9 is kept by the copy, so 0.5 * 0.9 = 0.45 is expected.
    second.shapes.clear();
    gl.renderer->currentFrame = second;
    gl.draw();
    const std::vector<float> twice = gl.pixels();

    EXPECT_NEAR(gl.redAt(once, {-0.5f, 0.5f}), 0.5f, 0.01f);
    EXPECT_NEAR(gl.redAt(twice, {-0.5f, 0.5f}), 0.45f, 0.01f); // carried over by the warp, decayed
    // A vertical flip in the feedback would put the square here, and a horizontal flip would put
    // it at the point checked next.
    EXPECT_EQ(gl.redAt(twice, {-0.5f, -0.5f}), 0.0f);          // not mirrored on the way
    EXPECT_EQ(gl.redAt(twice, {0.5f, 0.5f}), 0.0f);
    // A size change starts again from black.
    gl.resize(QSize(64, 48));
    // The current frame still has no shapes, so any light left would have survived the resize.
    gl.draw();
    EXPECT_EQ(pictureBrightest(gl.pixels()), 0.0f);
    EXPECT_EQ(gl.error(), GLenum(GL_NO_ERROR));
}

TEST(VisualizerRenderer, BordersFrameThePicture)
{
    RendererGlHarness gl;
    START_RENDERER_GL(gl, QSize(100, 100));
    VisualizerMeshFrame frame; // nothing else: no mesh, no waves
    frame.values.gamma = 1;
    frame.values.obSize = 0.1f;
    frame.values.obA = 1;
    frame.values.obR = 1;
    frame.values.ibSize = 0.5f; // drawn at most 0.2 wide
    frame.values.ibA = 1;
    frame.values.ibG = 0.5f;
    frame.values.ibR = 0;
    frame.values.ibB = 0;
    gl.renderer->currentFrame = frame;
    gl.draw();
    const std::vector<float> picture = gl.pixels();
    EXPECT_NEAR(gl.redAt(picture, {-0.95f, 0}), 1, 0.01f);  // outer border
    EXPECT_NEAR(gl.redAt(picture, {0, -0.7f}), 0, 0.01f);   // inner border: green, not red
    // Green of column 50, row 15, the same pixel as the line above: y = -0.7 gives 0.3 / 2 * 100 =
    // 15. Offset 1 within the pixel selects green.
    EXPECT_NEAR(picture[size_t((15 * 100 + 50) * 4 + 1)], 0.5f, 0.01f);
    // The iterator pair copies just the four floats of the centre pixel, which neither border may
    // reach.
    EXPECT_EQ(pictureBrightest({picture.begin() + (50 * 100 + 50) * 4, picture.begin() + (50 * 100 + 51) * 4}), 0.0f);
}

TEST(VisualizerRenderer, DegenerateFramesDrawWithoutErrors)
{
    RendererGlHarness gl;
    START_RENDERER_GL(gl, QSize(1, 1));
    VisualizerMeshFrame shortMesh = stillMeshFrame();
    // Two whole rows would need 160 positions; the uvs stay at 4800.
    shortMesh.positions.resize(100); // fewer positions than uvs, not even two whole rows
    VisualizerMeshFrame lopsided = stillMeshFrame();
    // The opposite mismatch: 4800 positions but only 4000 uvs, which is 50 of the 60 rows.
    lopsided.uvs.resize(4000);
    VisualizerMeshFrame odd = stillMeshFrame();
    odd.values.mvA = 1;
    // Three points leave one without a partner if they are taken in pairs, and the single-point
    // waves below have no segment to draw.
    odd.motionVectorPoints = {{0, 0}, {0.5f, 0.5f}, {0.1f, 0.1f}};
    odd.wavePoints = {{0, 0}};
    odd.customWaves.append({{{0, 0}}, {1, 1, 1, 1}, true, true, false});
    odd.customWaves.append({{{0, 0}, {0.5f, 0}, {0.5f, 0.5f}}, {1, 1, 1, 1}, false, true, true});
    odd.shapes.append({100, {0, 0}, 0.3f, 0, {1, 0, 0, 1}, {}, {1, 1, 1, 0.03f}, true, true});
    odd.particles.append({{0, 0}, {1, 1, 1, 1}, 3});
    VisualizerMeshFrame nonFinite = stillMeshFrame();
    nonFinite.uvs[10] = {std::nanf(""), INFINITY};
    nonFinite.wavePoints = {{0, 0}, {std::nanf(""), 1}, {1, 1}};
    nonFinite.waveThick = true;

    const VisualizerMeshFrame frames[] = {VisualizerMeshFrame{}, shortMesh, lopsided, odd, nonFinite};
    for (const bool reduced : {false, true}) {
        gl.renderer->reduceMotion = reduced;
        gl.renderer->kavroEnhanced = true;
        for (const QSize size : {QSize(1, 1), QSize(33, 17)}) {
            gl.resize(size);
            for (const VisualizerMeshFrame& frame : frames) {
                gl.renderer->currentFrame = frame;
                gl.draw();
                // The second draw starts from the picture the first one left, so a NaN or infinity
                // that entered the feedback has a chance to show in the pixels.
                gl.draw();
                const std::vector<float> picture = gl.pixels();
                EXPECT_TRUE(pictureFinite(picture));
                EXPECT_EQ(gl.error(), GLenum(GL_NO_ERROR));
            }
        }
    }
    // An empty frame draws nothing over the black start.
    gl.renderer->currentFrame = {};
    // Resizing after the loop drops the picture carried over from the earlier frames; without it
    // their light could remain and the black check would fail.
    gl.resize(QSize(8, 8));
    gl.draw();
    EXPECT_EQ(pictureBrightest(gl.pixels()), 0.0f);
}
