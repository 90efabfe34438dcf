#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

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
    // The most a question holds, and the line that says so once the field is full.
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
    Q_PROPERTY(bool atLimit READ atLimit NOTIFY changed)
    Q_PROPERTY(QString limitText READ limitText CONSTANT)
public:
    static inline const QString failureText = QStringLiteral("Couldn't reach the assistant. Try again.");
    // A question about one's time fits in a few sentences; this leaves room for
    // many more, and keeps one paste from becoming a request of megabytes.
    static constexpr qsizetype questionLimit = 1000;

    explicit QuestionBarModel(QObject* parent = nullptr);

    AIViewServices* services() const { return m_services; }
    void setServices(AIViewServices* services);

    QString question() const { return m_question; }
    void setQuestion(const QString& question);
    QString answer() const { return m_answer.value_or(QString()); }
    bool answerShown() const { return m_answer && !m_answer->isEmpty(); }
    bool loading() const { return m_loading; }
    QString error() const { return m_error.value_or(QString()); }
    bool canAsk() const { return !m_loading && !sent(m_question).isEmpty(); }
    static int maxLength() { return int(questionLimit); }
    bool atLimit() const { return m_question.size() >= questionLimit; }
    static QString limitText();

    // What is sent: the rule of every typed line (`cleanTypedText`), at most
    // `questionLimit` UTF-16 units.
    static QString sent(const QString& question);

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
