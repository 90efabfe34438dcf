#include "QuickRenderer.h"

#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThreadPool>

namespace QuickRenderer {

bool isSoftwareRasterizer(QByteArrayView glRenderer)
{
    const QByteArray name = glRenderer.toByteArray().toLower();
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
        if (name.contains(software))
            return true;
    }
    return false;
}

Choice choose(const Machine& machine)
{
    if (!machine.quickBackend.isEmpty() || !machine.rhiBackend.isEmpty())
        return Choice::Default;
    if (!machine.renderNode)
        return Choice::Software;
    const QByteArray renderer = machine.glRenderer ? machine.glRenderer() : QByteArray();
    // no context at all: OpenGL would not draw either
    return renderer.isEmpty() || isSoftwareRasterizer(renderer) ? Choice::Software : Choice::Default;
}

bool hasRenderNode(const QString& driDir)
{
    return !QDir(driDir).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files).isEmpty();
}

QByteArray probeGlRenderer()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray renderer(name ? name : "");
    context.doneCurrent();
    return renderer;
}

Choice applyForThisMachine()
{
    const Choice choice =
        choose({qgetenv("QT_QUICK_BACKEND"), qgetenv("QSG_RHI_BACKEND"), hasRenderNode(), probeGlRenderer});
    if (choice == Choice::Software) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // Qt's raster painter splits a fill of more than ~96 rows over the global
        // pool's threads and waits for them. For the thin bands a frame repaints,
        // waking a thread per core costs more than the painting (twice the CPU of
        // a running task's window here); one thread keeps it to one hand-off. The
        // app's own background work has a pool of its own.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    }
    return choice;
}

} // namespace QuickRenderer
