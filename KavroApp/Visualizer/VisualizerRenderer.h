// Draws native MilkDrop frames (VisualizerMeshFrame) with OpenGL: the previous image pulled through
// the warp mesh into the other of two RGBA16F feedback textures, the waves, shapes, particles,
// motion vectors and borders drawn on top, then a field, a bloom and a present pass to the target.
// Only the feedback texture carries over to the next frame. Lives on the thread of its GL context;
// every call (the destructor too) needs that context current. The owner changes the settable
// fields between draws. Nothing in the application creates one yet: the visualizer window renders
// through its web page.
#pragma once

#include <functional>
#include <memory>
#include <QOpenGLExtraFunctions>
#include <QSize>

#include "Playback/Visualizer/VisualizerAudioState.h"
#include "Playback/Visualizer/MilkDrop/VisualizerMeshFrame.h"

class QOpenGLContext;

namespace kavro {

class VisualizerRenderer {
public:
    // Where a frame is presented: a framebuffer of the current context (0 for the default one)
    // and its size in pixels. An empty size means there is no drawable.
    struct Drawable {
        GLuint framebuffer = 0;
        QSize pixelSize;
    };

    // Needs `context` current; it must be OpenGL 3.3 or OpenGL ES 3.0 or later. No renderer when
    // the context is older or a shader does not build.
    static std::unique_ptr<VisualizerRenderer> create(QOpenGLContext* context);
    ~VisualizerRenderer();
    VisualizerRenderer(const VisualizerRenderer&) = delete;
    VisualizerRenderer& operator=(const VisualizerRenderer&) = delete;

    // The drawable is about to change size: the textures are rebuilt and the next warp starts
    // from black.
    void drawableSizeWillChange(QSize pixelSize);
    // Draws one frame into the drawable; without a drawable or textures nothing is drawn.
    void draw(const Drawable& drawable);

    // Called at the start of every draw: the owner's chance to update currentFrame and lastAudio.
    std::function<void()> frameSource;
    VisualizerMeshFrame currentFrame;
    VisualizerAudioState lastAudio; // the shaders read bassAtt, midAtt, trebAtt and time
    float motion = 1.0f;            // strength of the echo and the post effects
    bool kavroEnhanced = false;     // particles, and a stronger bloom
    bool reduceMotion = false;

private:
    struct Gl;
    explicit VisualizerRenderer(std::unique_ptr<Gl> gl);

    void rebuildTextures(QSize size);
    void encodeWarp(GLuint source, GLuint dest, const VisualizerMeshFrame& frame);
    void updateMeshVertices(const VisualizerMeshFrame& frame);
    void encodeWaves(const VisualizerMeshFrame& frame);
    void encodeCustomWaves(const VisualizerMeshFrame& frame);
    void drawStroke(const VisualizerStroke& stroke);
    struct PolylineStyle {
        float dotSize;
        float glowWidth;
        float coreWidth;
        float glowAlpha;
        float lineWidth;
    };
    void drawPolyline(const QList<VisualizerPoint>& points, VisualizerColor color, bool dots, bool thick,
                      const PolylineStyle& style);
    void encodeShapes(const VisualizerMeshFrame& frame);
    void encodeParticles(const VisualizerMeshFrame& frame);
    void encodeMotionVectors(const VisualizerMeshFrame& frame);
    void encodeBorders(const VisualizerMeshFrame& frame);
    void encodeField(GLuint program, int source, int dest, const VisualizerMeshFrame& frame);
    void encodePresent(const Drawable& drawable, const VisualizerMeshFrame& frame);
    void uploadWaveVertices(const QList<VisualizerPoint>& points);
    void postBlock(float* block, QSize sourceSize, const VisualizerMeshFrame& frame) const;

    std::unique_ptr<Gl> m_gl;
    QSize m_textureSize;      // of ping, pong, scene and bloom; empty while they are absent
    bool m_usingPing = true;  // this frame reads ping and writes pong
    bool m_didClear = false;  // false after a size change: the next warp clears to black first
    QSize m_targetSize;       // the render target of the pass being encoded
};

} // namespace kavro
