#include "StartSequence.h"

#include "platform/ReadOncePages.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"

#include <QQuickWindow>

StartSequence::StartSequence(QQuickWindow& window, AppStore& store, SqliteUserDefaults& defaults,
                             std::chrono::milliseconds noFrameWait, QObject* parent)
    : QObject(parent), m_store(store), m_defaults(defaults)
{
    // The reads run in a turn of their own, after the frame has gone out.
    connect(
        &window, &QQuickWindow::frameSwapped, this,
        [this] { QTimer::singleShot(0, this, &StartSequence::afterFirstFrame); }, Qt::SingleShotConnection);
    m_noFrame.setSingleShot(true);
    connect(&m_noFrame, &QTimer::timeout, this, [this] { m_store.start(); });
    m_noFrame.start(noFrameWait);
}

void StartSequence::afterFirstFrame()
{
    m_noFrame.stop();
    m_store.start();
    m_defaults.releaseCache(); // the launch's reads are done
    m_defaults.startFullCheck();
    ReadOncePages::release(); // the loader and the crash handlers' warm-up are done with them
}
