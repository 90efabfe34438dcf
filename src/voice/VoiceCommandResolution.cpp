/*
 * Decides what a transcript asks for and carries it out. A local parse comes first, and the
 * backend is turned to when its confidence is below the threshold; if no backend answer can be
 * had, an intent built from the local parse stands in, so a decision comes out either way.
 * transcribe() runs the parser on the preview, then resolveIntent on the final words, then
 * complete, which applies, logs and shows the outcome. The command can be destroyed during a wait,
 * so members are read after one only once the QPointer has been checked.
 */
#include "voice/VoiceCommand.h"

#include "store/AppStore.h"
#include "voice/IntentApplication.h"
#include "voice/VoiceCommandLog.h"
#include "voice/VoiceCommandParts.h"
#include "voice/VoiceContext.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

using namespace Qt::StringLiterals;

QCoro::Task<LocalVoiceParser::ParseResult> VoiceCommand::runLocalParser(QString transcript)
{
    // Read before the work starts, so the worker gets its own copies and never reaches into the
    // context or the store from another thread.
    const QList<LocalVoiceParser::TaskInfo> tasks = m_context.taskInfos();
    const QString vocabulary = m_context.vocabulary();
    const LocalVoiceParser* parser = m_context.deps().localParser;
    if (!parser)
        co_return LocalVoiceParser::ParseResult{VoiceAction::Start, std::nullopt, transcript, std::nullopt, 0,
                                                u"none"_s};

    // Off the main thread: the parse may compute sentence vectors. The work holds a
    // parser of its own: a command dropped meanwhile, and the app quitting, do not
    // wait for it.
    auto promise = std::make_shared<QPromise<LocalVoiceParser::ParseResult>>();
    QFuture<LocalVoiceParser::ParseResult> future = promise->future();
    promise->start();
    // QPromise can only be moved: sharing it keeps the lambda copyable and the promise alive until
    // the worker has finished it.
    m_context.workers()->start([promise, parser = *parser, transcript, tasks, vocabulary] {
        promise->addResult(parser.parse(transcript, tasks, vocabulary));
        promise->finish();
    });
    const LocalVoiceParser::ParseResult result = co_await future;
    co_return result;
}

QCoro::Task<IntentResolution> VoiceCommand::resolveIntent(QString transcript, std::shared_ptr<Speculation> speculative,
                                                          QString preview)
{
    QPointer<VoiceCommand> self(this);
    const LocalVoiceParser::ParseResult local = co_await runLocalParser(transcript);
    const double c = local.confidence;
    if (c >= IntentRules::confidenceThreshold) {
        if (speculative)
            speculative->cancel();
        co_return IntentResolution{IntentRules::localIntent(local), true, false, local.method, c};
    }
    // Built before the checks below because each later failure returns it; it needs nothing from
    // the command, so it also serves once that is gone.
    const VoiceParseService::VoiceIntent floor = IntentRules::floorIntent(local, transcript);
    if (!self || !m_context.token() || !m_context.deps().parseService)
        co_return IntentResolution{floor, true, false, local.method, c};

    if (speculative) {
        // A speculative answer is about the preview's words, so it counts only if the final words
        // compare equal to them. An empty answer falls through to a fresh request.
        if (IntentRules::normalizedForCompare(preview) == IntentRules::normalizedForCompare(transcript)) {
            const auto answer = co_await speculative->answer();
            if (answer)
                co_return IntentResolution{*answer, false, true, u"llm"_s, c};
        } else {
            speculative->cancel();
        }
    }
    if (!self)
        co_return IntentResolution{floor, true, true, local.method, c};
    const VoiceParseService::Result fresh =
        co_await m_context.deps().parseService->parse(transcript, m_context.taskRefs());
    if (fresh)
        co_return IntentResolution{fresh.value(), false, true, u"llm"_s, c};
    // Both flags true mark a command that went to the backend but was settled by the local parse.
    co_return IntentResolution{floor, true, true, local.method, c};
}

void VoiceCommand::complete(const QString& text, const IntentResolution& resolution, const QDateTime& resolutionStart,
                            qint64 transcribeMs)
{
    const VoiceDependencies& deps = m_context.deps();
    const AppliedIntent applied = applyIntent(deps.store, resolution.intent, text, m_context.token().has_value());
    if (applied.feedback)
        Q_EMIT feedback(*applied.feedback);
    // Taken after the intent is applied, so the latency covers deciding and applying.
    const QDateTime now = deps.clock->now();

    if (deps.log) {
        VoiceCommandRecord record;
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // The Z is literal text, hence the conversion first: 14:05:09.700 at UTC+2 becomes
        // 12:05:09Z.
        record.timestamp = now.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss'Z'"_s);
        record.transcript = text;
        record.action = rawValue(applied.intent.action);
        record.taskTitle = applied.intent.task;
        record.method = applied.intent.action == VoiceAction::None ? u"ignored"_s : resolution.method;
        record.confidence = resolution.confidence;
        record.resolvedLocally = resolution.resolvedLocally;
        record.llmFallback = resolution.llmFallback;
        record.latencyMs = resolutionStart.msecsTo(now);
        record.transcribeMs = transcribeMs;
        // Also set for a recording too small to keep: one of 3000 bytes is deleted, yet its size
        // is logged.
        record.audioBytes = m_size;
        deps.log->record(record);
    }

    if (m_stage != Stage::Deciding) {
        // Abandoned while it was being decided: the media it paused has had its
        // resume, and nothing is left to show.
        deleteLater();
        return;
    }
    m_stage = Stage::Showing;
    m_resetTimer = deps.clock->schedule(doneVisibleFor, this, [this] {
        m_resetTimer = 0;
        resumeMedia();
        end();
    });
}
