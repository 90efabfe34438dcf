/*
 * Three models hand the home page its greeting, its day strip and its task input. The greeting is
 * kept as a string and compared on each refresh, while the strip and the input keep no copies:
 * their getters read the store, the settings or the voice engine at the moment of the call.
 * Signals from those sources are joined into a few notify signals, so bound views know when to
 * read again. Day steps and filter choices go straight to the store, and a submitted title starts
 * a task there.
 */
#include "HomeModels.h"

#include "HomeTexts.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsKeys.h"
#include "platform/SystemEvents.h"
#include "platform/UserDefaults.h"
#include "store/AppStore.h"
#include "store/TaskLifecycle.h"
#include "store/TextLimits.h"
#include "store/UnsavedChanges.h"
#include "store/ViewedDays.h"
#include "ui/design/MenuItems.h"
#include "ui/voice/VoiceStatus.h"
#include "voice/PushToTalkHotkey.h"

GreetingModel::GreetingModel(Clock* clock, UserDefaults* defaults, NotificationCenter* notifications,
                             SystemEvents* systemEvents, QObject* parent)
    : QObject(parent), m_clock(clock), m_defaults(defaults)
{
    // Set directly and without a signal, since nothing can be connected to an object still being
    // constructed.
    m_greeting = greetingNow();
    if (notifications) {
        connect(notifications, &NotificationCenter::posted, this, [this](const QString& name) {
            if (name == QLatin1String(NotificationCenter::ProfileChanged)
                || name == QLatin1String(NotificationCenter::AuthStateChanged))
                refreshGreeting();
        });
    }
    // Coming to the front is what catches a new part of the day: an app left open from 11:00 to
    // 13:00 says "morning" until one of these signals arrives.
    if (systemEvents)
        connect(systemEvents, &SystemEvents::didBecomeActive, this, &GreetingModel::refreshGreeting);
}

QString GreetingModel::greetingNow() const
{
    // The hour is taken in the clock's own time zone; with no clock the system's local time
    // serves.
    const QDateTime now = m_clock ? m_clock->now().toTimeZone(m_clock->timeZone()) : QDateTime::currentDateTime();
    const std::optional<QString> name = m_defaults ? m_defaults->string(SettingsKeys::authName) : std::nullopt;
    // A missing name stays apart from a stored one up to here; greetingText treats none and empty
    // alike.
    return greetingText(now.time().hour(), name ? std::optional(shownLine(*name)) : std::nullopt);
}

void GreetingModel::refreshGreeting()
{
    const QString next = greetingNow();
    // Activation may come often with the same hour and name, so bindings are told only of a text
    // that differs.
    if (next == m_greeting)
        return;
    m_greeting = next;
    Q_EMIT greetingChanged();
}

DayStripModel::DayStripModel(AppStore* store, QObject* parent) : QObject(parent), m_store(store)
{
    if (!store)
        return;
    // These signals share one pointer type, which lets a loop connect them. Each is forwarded as
    // the same `changed`, so every property of the strip is read again whichever part of the store
    // moved.
    for (auto signal : {&ViewedDays::currentDateChanged, &ViewedDays::endDateChanged, &ViewedDays::tasksToShowChanged,
                        &ViewedDays::projectFilterChanged})
        connect(&store->days(), signal, this, &DayStripModel::changed);
    // Names and colours are looked up by id in a map apart from the list, so changes of both have
    // to reach the strip.
    for (auto signal : {&StoreRecords::tagsChanged, &StoreRecords::tagsByIdChanged})
        connect(&store->records(), signal, this, &DayStripModel::changed);
}

QString DayStripModel::label() const
{
    return m_store ? dayStripLabel(m_store->days().currentDate(), m_store->days().endDate(), m_store->todayKey())
                   : QString();
}

bool DayStripModel::nextDayEnabled() const
{
    // Off only for today viewed as a single day. With an end date set the step stays on, even when
    // the viewed day is today.
    return m_store && !(m_store->days().isViewingToday() && !m_store->days().endDate());
}

bool DayStripModel::showsFilter() const
{
    return m_store && !m_store->tags().isEmpty();
}

QString DayStripModel::taskCount() const
{
    return taskCountText(m_store ? m_store->days().tasksToShow().size() : 0);
}

QString DayStripModel::filterKind() const
{
    if (!m_store)
        return QStringLiteral("all");
    switch (m_store->days().projectFilter().kind) {
    case ProjectFilter::Kind::All: return QStringLiteral("all");
    case ProjectFilter::Kind::Unassigned: return QStringLiteral("unassigned");
    case ProjectFilter::Kind::Tag: return QStringLiteral("tag");
    }
    // Reached only by a value outside the enumerators, which then counts as no filter.
    return QStringLiteral("all");
}

QString DayStripModel::filterLabel() const
{
    if (!m_store)
        return QString();
    const ProjectFilter& filter = m_store->days().projectFilter();
    switch (filter.kind) {
    case ProjectFilter::Kind::All: return QStringLiteral("All Projects");
    case ProjectFilter::Kind::Unassigned: return QStringLiteral("Unassigned");
    case ProjectFilter::Kind::Tag: {
        // The filter holds just an id, so a project that is not in the map gives an empty label
        // while `filterKind` still answers "tag".
        const auto it = m_store->tagsById().constFind(filter.tagId);
        return it == m_store->tagsById().constEnd() ? QString() : bidiIsolated(it->name);
    }
    }
    return QString();
}

void DayStripModel::previousDay()
{
    if (m_store)
        m_store->days().stepDay(-1);
}

void DayStripModel::nextDay()
{
    if (m_store)
        m_store->days().stepDay(1);
}

// Takes the values that `filterMenu` puts in its rows: the two fixed words, and otherwise a
// project id.
void DayStripModel::setFilter(const QString& choice)
{
    if (!m_store)
        return;
    if (choice == u"all")
        m_store->days().setProjectFilter(ProjectFilter::all());
    else if (choice == u"unassigned")
        m_store->days().setProjectFilter(ProjectFilter::unassigned());
    else
        m_store->days().setProjectFilter(ProjectFilter::tag(choice));
    // Comes after the filter is set, so that the lists are rebuilt with the new choice and not the
    // previous one.
    m_store->recomputeDerived();
}

InputBarModel::InputBarModel(AppStore* store, UserDefaults* defaults, NotificationCenter* notifications,
                             QObject* parent)
    : QObject(parent), m_store(store), m_defaults(defaults)
{
    if (notifications) {
        connect(notifications, &NotificationCenter::posted, this, [this](const QString& name) {
            if (name == QLatin1String(NotificationCenter::FocusInput))
                Q_EMIT focusRequested();
        });
    }
    if (defaults) {
        connect(defaults, &UserDefaults::changed, this, [this](const QString& key) {
            if (key == SettingsKeys::hotkeyModifiers)
                Q_EMIT hotkeyChanged();
        });
    }
}

bool InputBarModel::submit(const QString& text)
{
    // Blank text is turned away before the store is touched, so no task starts from spaces alone.
    const auto title = typedTaskTitle(text);
    if (!title)
        return false;
    if (!m_store)
        return false;
    // A task that could not be saved keeps its title in the field, to be tried again.
    return m_store->lifecycle().startTask(*title).has_value() && m_store->unsaved().saveError().isEmpty();
}

QString InputBarModel::fitted(const QString& text) const
{
    return typedFieldText(text);
}

QStringList InputBarModel::hotkeyKeys() const
{
    // A setting never stored is passed on as none, and `fromStored` settles which hotkey that
    // means.
    const auto stored = m_defaults ? m_defaults->integer(SettingsKeys::hotkeyModifiers) : std::nullopt;
    return PushToTalkHotkey::fromStored(stored).glyphs();
}

void InputBarModel::setVoice(VoiceManager* voice)
{
    // Setting the same engine again must not connect its signals twice, as each change would then
    // be announced twice.
    if (m_voice == voice)
        return;
    // Cuts every connection from the previous engine to this model; otherwise its later changes
    // would still be announced here. An engine already destroyed reads as null and needs no
    // disconnecting.
    if (m_voice)
        disconnect(m_voice, nullptr, this, nullptr);
    m_voice = voice;
    if (voice) {
        for (const auto changed : {&VoiceManager::phaseChanged, &VoiceManager::transcriptChanged,
                                   &VoiceManager::doneTextChanged, &VoiceManager::errorChanged})
            connect(voice, changed, this, &InputBarModel::voiceChanged);
    }
    // Also sent when the engine is taken away, so that views drop the status of the one that left.
    Q_EMIT voiceChanged();
}

namespace {

// No engine counts as Idle, which makes `voiceActive`, `listening` and `voiceDone` all false
// without a check of their own.
VoicePhase phaseOf(const VoiceManager* voice)
{
    return voice ? voice->phase() : VoicePhase::Idle;
}

} // namespace

bool InputBarModel::voiceActive() const
{
    return phaseOf(m_voice) != VoicePhase::Idle;
}

bool InputBarModel::listening() const
{
    return phaseOf(m_voice) == VoicePhase::Listening;
}

bool InputBarModel::voiceDone() const
{
    return phaseOf(m_voice) == VoicePhase::Done;
}

QString InputBarModel::voiceStatus() const
{
    if (!m_voice)
        return {};
    const VoicePhase phase = phaseOf(m_voice);
    const QString error = m_voice->errorText();
    // The error takes the place of the phase's text. `showsVoiceError` asks the same question with
    // the same inputs, so line and flag agree.
    return voiceErrorShown(phase, error) ? error : voiceStatusText(phase, m_voice->transcript(), m_voice->doneText());
}

bool InputBarModel::showsVoiceError() const
{
    return m_voice && voiceErrorShown(phaseOf(m_voice), m_voice->errorText());
}

void InputBarModel::toggleListening()
{
    if (m_voice)
        m_voice->toggleListening();
}

int DayStripModel::filterColorIndex() const
{
    if (!m_store || m_store->days().projectFilter().kind != ProjectFilter::Kind::Tag)
        return -1;
    // A project missing from the map gives -1, just as the other filter kinds do, so a caller has
    // one value to test for "no tone".
    const auto found = m_store->tagsById().constFind(m_store->days().projectFilter().tagId);
    return found == m_store->tagsById().cend() ? -1 : int(found->colorIndex);
}

QVariantList DayStripModel::filterMenu() const
{
    QVariantList out;
    if (!m_store)
        return out;
    const ProjectFilter& filter = m_store->days().projectFilter();
    out.append(MenuItems::entry(QStringLiteral("All Projects"), QStringLiteral("all"),
                                filter.kind == ProjectFilter::Kind::All));
    out.append(MenuItems::entry(QStringLiteral("Unassigned"), QStringLiteral("unassigned"),
                                filter.kind == ProjectFilter::Kind::Unassigned));
    out.append(MenuItems::divider());
    // The kind is compared as well as the id, so a project's row is checked only under a project
    // filter. If the filtered id is not in the list, no row is checked.
    for (const TagModel& tag : m_store->tags())
        out.append(MenuItems::entry(bidiIsolated(tag.name), tag.id,
                                    filter.kind == ProjectFilter::Kind::Tag && filter.tagId == tag.id));
    return out;
}
