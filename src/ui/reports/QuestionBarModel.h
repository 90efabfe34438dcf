#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

#include "ui/reports/AIViewServices.h"

// The question bar's state: the question as typed, the latest answer or the
// failure text, and whether a question is out. One question at a time: asking
// again while one is out does nothing, so Return held down or Return then the
// button sends one request. A bar made anew starts empty.
class QuestionBarModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AIViewServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged)
    Q_PROPERTY(QString answer READ answer NOTIFY changed)
    Q_PROPERTY(bool answerShown READ answerShown NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canAsk READ canAsk NOTIFY changed)
public:
    static inline const QString failureText = QStringLiteral("Couldn't reach the assistant. Try again.");

    explicit QuestionBarModel(QObject* parent = nullptr);

    AIViewServices* services() const { return m_services; }
    void setServices(AIViewServices* services);

    QString question() const { return m_question; }
    void setQuestion(const QString& question);
    QString answer() const { return m_answer.value_or(QString()); }
    bool answerShown() const { return m_answer && !m_answer->isEmpty(); }
    bool loading() const { return m_loading; }
    QString error() const { return m_error.value_or(QString()); }
    bool canAsk() const { return !m_loading && !trimmed(m_question).isEmpty(); }

    // Leading and trailing space separators and tabs go; line breaks stay.
    static QString trimmed(const QString& question);

    // The Ask button and Return in the field.
    Q_INVOKABLE void ask();

Q_SIGNALS:
    void servicesChanged();
    void questionChanged();
    void changed();

private:
    QCoro::Task<> run(QString question);

    QPointer<AIViewServices> m_services;
    QString m_question;
    std::optional<QString> m_answer;
    bool m_loading = false;
    std::optional<QString> m_error;
};
