/*
 * Takes a typed question through cleaning, one request at a time, to an answer or a failure text.
 */
#include "ui/reports/QuestionBarModel.h"

#include "backend/AIService.h"
#include "store/TextLimits.h"

#include <QLocale>

QuestionBarModel::QuestionBarModel(QObject* parent) : QObject(parent) {}

void QuestionBarModel::setServices(AIViewServices* services)
{
    if (m_services == services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
}

void QuestionBarModel::setQuestion(const QString& question)
{
    if (m_question == question)
        return;
    m_question = question;
    Q_EMIT questionChanged();
    // canAsk and atLimit depend on the text but notify through changed, so both signals are
    // needed.
    Q_EMIT changed();
}

QString QuestionBarModel::sent(const QString& question)
{
    return cleanTypedText(question, questionLimit);
}

QString QuestionBarModel::limitText()
{
    return QStringLiteral("A question holds at most %1 characters.")
        .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(questionLimit)));
}

void QuestionBarModel::ask()
{
    const QString question = sent(m_question);
    if (question.isEmpty() || m_loading || !m_services)
        return;
    // Set before changed is emitted, so a handler that calls ask again is turned away.
    m_loading = true;
    m_answer.reset();
    m_error.reset();
    Q_EMIT changed();
    run(question);
}

QCoro::Task<> QuestionBarModel::run(QString question)
{
    // The bar may be destroyed during the wait, so no member is touched after it until this
    // pointer is checked.
    QPointer<QuestionBarModel> self(this);
    const AIService& ai = m_services->ai();
    const AIService::Result<AIService::QueryAnswer> result = co_await ai.query(std::move(question));
    if (!self)
        co_return; // the bar went away meanwhile
    m_loading = false;
    // A silent error leaves answer and error both empty; the bar just stops loading.
    if (result)
        m_answer = result->answer; // the citations are not shown
    else if (!result.error().isSilent())
        m_error = failureText;
    Q_EMIT changed();
}
