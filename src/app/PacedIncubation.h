#pragma once

#include "ui/design/QuietTurn.h"

#include <QObject>
#include <QQmlIncubationController>

#include <chrono>

class QQuickWindow;

// Makes what QML makes asynchronously (a Loader's item and the delegates made
// within it) a slice at a time: one slice per turn of the event loop, and none in
// a turn that has begun a frame of the window it follows. Qt's own controller for
// a window gives 10 ms at each 5 ms timer, and with the renderer on the main
// thread often in the turn that also drew a frame: one long turn of both.
class PacedIncubation : public QObject, public QQmlIncubationController
{
public:
    explicit PacedIncubation(std::chrono::milliseconds slice, QObject* parent = nullptr);

    // A frame of this window keeps the next slice out of its turn.
    void followFrames(QQuickWindow* window) { m_turn.followFrames(window); }

protected:
    void incubatingObjectCountChanged(int count) override;

private:
    void nextSlice();

    std::chrono::milliseconds m_slice;
    QuietTurn m_turn;
};
