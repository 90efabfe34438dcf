#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// Which of Qt Quick's renderers draws the windows. Without a GPU, OpenGL is a
// software rasteriser (llvmpipe) that redraws every frame whole; Qt Quick's own
// software renderer repaints only what changed, at a fraction of the CPU.
namespace QuickRenderer {

enum class Choice {
    Default,  // Qt's own choice (OpenGL on this platform)
    Software, // Qt Quick's software renderer
};

struct Machine
{
    QByteArray quickBackend; // QT_QUICK_BACKEND
    QByteArray rhiBackend;   // QSG_RHI_BACKEND
    bool renderNode = false; // a GPU render node (/dev/dri/renderD*) exists
    // The OpenGL renderer's name; empty when no context can be made. Asked only
    // when a render node exists, since making a context costs start-up time.
    std::function<QByteArray()> glRenderer;
};

// Mesa's software rasterisers, by the name OpenGL gives.
bool isSoftwareRasterizer(QByteArrayView glRenderer);

// A backend set in the environment is the user's choice and stays.
Choice choose(const Machine& machine);

bool hasRenderNode(const QString& driDir = QStringLiteral("/dev/dri"));
QByteArray probeGlRenderer();

// Called once the QGuiApplication exists, before any window is made.
Choice applyForThisMachine();

} // namespace QuickRenderer
