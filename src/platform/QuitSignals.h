#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT end the event loop the orderly way, as a quit from the app
// itself does: what runs at quit (the last save retry) still runs. The handler
// only writes a byte; the loop reads it. One per process.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    QSocketNotifier* m_notifier = nullptr;
};
