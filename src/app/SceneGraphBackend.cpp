/*
 * Decides on the renderer by going from cheap checks to costly ones: environment variables, the
 * platform's name, the render nodes in /dev/dri, and only then a temporary OpenGL context that is
 * asked for its renderer's name. It needs the application object for the platform's name and has
 * to run before the first window, since the graphics API can't be changed after that.
 */
#include "app/SceneGraphBackend.h"

#include "common/Logging.h"

#include <QDir>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

QString chooseSceneGraphBackend()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return {};
    // The offscreen platform draws in software already.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return {};

    // Without a GPU render node OpenGL can only be a software rasteriser; no need to load it.
    if (QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty()) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        qCInfo(lcApp) << "drawing with the software renderer; no GPU render node";
        return {};
    }

    QOpenGLContext context;
    QOffscreenSurface surface;
    // The surface takes the context's format because makeCurrent() needs the two to be compatible.
    surface.setFormat(context.format());
    surface.create();
    QString renderer;
    if (context.create() && context.makeCurrent(&surface)) {
        renderer = QString::fromLatin1(
            reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)));
        context.doneCurrent();
    }
    static const char *const rasterisers[] = {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"};
    // An empty name means no context could be made current or it gave no name, which is treated
    // like a software rasteriser.
    bool software = renderer.isEmpty();
    for (const char *name : rasterisers)
        software = software || renderer.contains(QLatin1String(name), Qt::CaseInsensitive);
    if (software) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        qCInfo(lcApp) << "drawing with the software renderer; OpenGL is"
                      << (renderer.isEmpty() ? QStringLiteral("unavailable") : renderer);
    }
    return renderer;
}
