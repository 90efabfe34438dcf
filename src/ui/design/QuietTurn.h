#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QQuickWindow;

// Runs a step in a later turn of the event loop, never in a turn that has begun a
// frame of the window it follows: with the renderer on the main thread that turn
// has drawn already, and the step there would make one long turn of both.
class QuietTurn : public QObject
{
public:
    explicit QuietTurn(std::function<void()> step, QObject* parent = nullptr);

    // A frame of this window keeps the step out of its turn.
    void followFrames(QQuickWindow* window);
    // The step once, in the next quiet turn; asking again meanwhile adds nothing.
    void request();
    bool isRequested() const { return m_nextTurn.isActive(); }

private:
    void turn();

    std::function<void()> m_step;
    QTimer m_nextTurn;
    QMetaObject::Connection m_frames;
    bool m_frameSinceStep = false;
};
