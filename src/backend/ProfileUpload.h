#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

struct BackendContext;
class UserDefaults;

// Sends the profile answers that the backend has not received yet. The pending
// flag in the user defaults is the only memory between attempts; one attempt
// runs at a time, and a call made meanwhile runs once more after it, so an
// answer changed during an upload still goes out. Lives on the main thread.
class ProfileUpload : public QObject
{
    Q_OBJECT
public:
    // The body of POST "/profile": the answers given, an empty one left out.
    struct Body
    {
        std::optional<QString> role;
        std::optional<QString> useCase;
        std::optional<QString> source;
        template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
        {
            visit("role", r.role);
            visit("useCase", r.useCase);
            visit("source", r.source);
        }
        bool isEmpty() const { return !role && !useCase && !source; }
        friend bool operator==(const Body&, const Body&) = default;
    };

    struct Dependencies
    {
        const BackendContext* backend = nullptr;
        UserDefaults* defaults = nullptr;
    };

    explicit ProfileUpload(Dependencies deps, QObject* parent = nullptr);

    // The non-empty stored answers, whatever the flag says.
    static Body storedAnswers(const UserDefaults& defaults);
    // What an upload would send: none while nothing is pending or every answer is empty.
    static std::optional<Body> payload(const UserDefaults& defaults);

    // Never fails: a failed attempt leaves the answers pending for the next call.
    QCoro::Task<> upload(QString token);
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    void attemptEnded();

private:
    QCoro::Task<> attempt(QString token);

    Dependencies m_deps;
    bool m_running = false;
    std::optional<QString> m_again; // the token of a call that arrived while one ran
};
