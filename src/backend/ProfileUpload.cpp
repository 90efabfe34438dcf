/*
 * Posts the stored profile answers as JSON and clears the pending flag once the backend has taken
 * them. upload() keeps to one attempt() at a time and loops while a further token waits in
 * m_again. attempt() gets its body from payload(), and each early return leaves the flag as it
 * was, so the next upload() tries again.
 */
#include "backend/ProfileUpload.h"

#include "net/BackendContext.h"
#include "net/HttpRequest.h"
#include "platform/JsonFields.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <utility>

ProfileUpload::ProfileUpload(Dependencies deps, QObject* parent) : QObject(parent), m_deps(deps) {}

ProfileUpload::Body ProfileUpload::storedAnswers(const UserDefaults& defaults)
{
    // A key that was never stored and one stored as an empty string both come out as no answer.
    auto answer = [&defaults](const QString& key) -> std::optional<QString> {
        QString text = defaults.string(key).value_or(QString());
        return text.isEmpty() ? std::nullopt : std::optional<QString>(std::move(text));
    };
    return {answer(SettingsKeys::profileRole), answer(SettingsKeys::profileUseCase),
            answer(SettingsKeys::profileSource)};
}

std::optional<ProfileUpload::Body> ProfileUpload::payload(const UserDefaults& defaults)
{
    if (!defaults.boolean(SettingsKeys::profilePendingSync).value_or(false))
        return std::nullopt;
    Body body = storedAnswers(defaults);
    if (body.isEmpty())
        return std::nullopt;
    return body;
}

QCoro::Task<> ProfileUpload::upload(QString token)
{
    if (m_running) {
        // Only the latest token is kept: three calls during one attempt lead to a single further
        // attempt, with the third token.
        m_again = token;
        co_return;
    }
    m_running = true;
    // This object may be destroyed while the coroutine is suspended, so no member is touched after
    // an await until the pointer is checked.
    QPointer<ProfileUpload> self(this);
    for (;;) {
        co_await attempt(token);
        if (!self)
            co_return;
        if (!m_again)
            break;
        // Emptied before the next attempt starts, so a call made during that attempt is noted
        // afresh.
        token = *std::exchange(m_again, std::nullopt);
    }
    // Cleared before the signal, so a slot may call upload() again and start a new run.
    m_running = false;
    Q_EMIT attemptEnded();
}

QCoro::Task<> ProfileUpload::attempt(QString token)
{
    if (!m_deps.backend || !m_deps.defaults)
        co_return;
    const std::optional<Body> body = payload(*m_deps.defaults);
    if (!body)
        co_return;
    const std::optional<QUrl> url = m_deps.backend->url(QStringLiteral("/profile"));
    if (!url || !m_deps.backend->isSecure())
        co_return; // nothing goes out over plain HTTP, with or without the token

    const QJsonObject json = JsonFields::toObject(*body);
    HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.setHeader("content-type", "application/json");
    request.setHeader("authorization", "Bearer " + token.toUtf8());
    request.body = QJsonDocument(json).toJson(QJsonDocument::Compact);
    if (json.isEmpty() || request.body->isEmpty())
        co_return; // an empty profile is never sent: the answers stay pending

    QPointer<ProfileUpload> self(this);
    const HttpResult result = co_await sendRequest(*m_deps.backend, std::move(request));
    if (!self || !result)
        co_return;
    const int status = result.value().status;
    // Any other status, a 500 for instance, leaves the flag set and the answers pending.
    if (status != 200 && status != 204)
        co_return;
    // Answers changed while the request was out have not been sent: they stay pending.
    if (storedAnswers(*m_deps.defaults) == *body)
        m_deps.defaults->setBool(SettingsKeys::profilePendingSync, false);
}
