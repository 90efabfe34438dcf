/*
 * Retries the save and, if that fails, posts a notice, brings the window forward and blocks in a
 * local event loop until no notice is pending.
 */
#include "QuitGuard.h"

#include "ui/shell/AppNotices.h"

#include <QEventLoop>
#include <QWindow>

QuitGuard::QuitGuard(Dependencies deps) : m_deps(std::move(deps)) {}

bool QuitGuard::saveBeforeQuit()
{
    if (m_deps.retrySave())
        return true;
    qCritical("Pendro could not save your latest changes before quitting.");
    m_deps.notices->post(AppNotices::appTitle,
                         QStringLiteral("Your latest changes could not be saved before quitting."));
    if (QWindow* shown = m_deps.window ? m_deps.window() : nullptr) {
        shown->show();
        shown->raise();
        shown->requestActivate();
    }
    waitUntilRead();
    return false;
}

void QuitGuard::waitUntilRead()
{
    AppNotices& notices = *m_deps.notices;
    QEventLoop loop;
    // The loop is the connection's context, so the lambda and its references to locals are
    // disconnected with it.
    QObject::connect(&notices, &AppNotices::changed, &loop, [&] {
        if (!notices.pending())
            loop.quit();
    });
    if (notices.pending())
        loop.exec();
}
