#pragma once

#include <functional>

// The server's change signals as the store uses them (the backend's change stream
// is one): the store opens and stops it, and pulls when it says something changed.
class ChangeStream
{
public:
    virtual ~ChangeStream() = default;

    // Opens the stream unless it is open or opening.
    virtual void connect() = 0;
    // Closes the stream and keeps it closed until the next `connect`.
    virtual void stop() = 0;
    // `onChange` runs when the server says something changed; `onConnect` on every
    // connection.
    virtual void setOnChange(std::function<void()> handler) = 0;
    virtual void setOnConnect(std::function<void()> handler) = 0;
};
