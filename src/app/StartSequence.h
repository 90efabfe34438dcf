#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class AppStore;
class QQuickWindow;
class SqliteUserDefaults;

// What follows the window's first frame: the window appears at once, then the store
// reads its records (the last days), the launch's reads leave the database's page
// cache, the defaults file's full check begins and the executable's pages that only
// its start read are given back. Should no frame come, the store
// still reads once `noFrameWait` has passed; the full check waits for a frame.
class StartSequence : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultNoFrameWait{500};

    StartSequence(QQuickWindow& window, AppStore& store, SqliteUserDefaults& defaults,
                  std::chrono::milliseconds noFrameWait = defaultNoFrameWait, QObject* parent = nullptr);

private:
    void afterFirstFrame();

    AppStore& m_store;
    SqliteUserDefaults& m_defaults;
    QTimer m_noFrame;
};
