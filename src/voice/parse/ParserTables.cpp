// The parser's word, phrase and pattern tables. Order matters wherever a list is
// walked; several entries end or begin with a blank on purpose.
#include "voice/parse/LocalVoiceParser.h"

using namespace Qt::StringLiterals;

// Built on the first call and kept until the program ends, like the other tables here, so callers
// may hold the reference. Lookups are case-sensitive and the entries lower case: lower a word
// before looking it up.
const QSet<QString>& LocalVoiceParser::fillerWords()
{
    static const QSet<QString> words{
        u"um"_s,   u"uh"_s,   u"so"_s,      u"actually"_s, u"basically"_s, u"literally"_s,
        u"well"_s, u"okay"_s, u"alright"_s, u"yeah"_s,     u"hmm"_s,       u"like"_s,
    };
    return words;
}

// "third" and "three" both give 3. Values count from 1; matchTask takes 1 off a task number to
// index its list. A word past "twelve" would also have to go into switchPatterns and the number
// list in spokenCommands.
const QHash<QString, int>& LocalVoiceParser::numberWords()
{
    static const QHash<QString, int> words{
        {u"first"_s, 1},   {u"second"_s, 2}, {u"third"_s, 3}, {u"fourth"_s, 4}, {u"fifth"_s, 5},     {u"sixth"_s, 6},
        {u"seventh"_s, 7}, {u"eighth"_s, 8}, {u"ninth"_s, 9}, {u"tenth"_s, 10}, {u"eleventh"_s, 11}, {u"twelfth"_s, 12},
        {u"one"_s, 1},     {u"two"_s, 2},    {u"three"_s, 3}, {u"four"_s, 4},   {u"five"_s, 5},      {u"six"_s, 6},
        {u"seven"_s, 7},   {u"eight"_s, 8},  {u"nine"_s, 9},  {u"ten"_s, 10},   {u"eleven"_s, 11},   {u"twelve"_s, 12},
    };
    return words;
}

// Words that never name a task.
const QSet<QString>& LocalVoiceParser::commandWords()
{
    static const QSet<QString> words{
        u"start"_s,  u"starting"_s,  u"started"_s, u"begin"_s,    u"stop"_s,     u"stopping"_s, u"stopped"_s,
        u"pause"_s,  u"paused"_s,    u"done"_s,    u"finish"_s,   u"finished"_s, u"complete"_s, u"completed"_s,
        u"switch"_s, u"switching"_s, u"resume"_s,  u"continue"_s, u"back"_s,     u"working"_s,  u"work"_s,
        u"with"_s,   u"task"_s,      u"tasks"_s,   u"previous"_s, u"last"_s,     u"next"_s,     u"first"_s,
        u"second"_s, u"third"_s,     u"one"_s,     u"two"_s,      u"three"_s,    u"four"_s,     u"five"_s,
        u"the"_s,    u"and"_s,       u"for"_s,     u"now"_s,      u"please"_s,   u"again"_s,    u"this"_s,
        u"that"_s,   u"mark"_s,      u"close"_s,   u"wrap"_s,     u"ship"_s,
    };
    return words;
}

// Words that only point at the current task.
const QSet<QString>& LocalVoiceParser::referenceWords()
{
    // titleInPart drops these words, and the determiners, from the spoken words and from each
    // title: "the current report" is compared as "report", and "this one" leaves nothing to match.
    // A word added here stops counting in titles as well.
    static const QSet<QString> words{
        u"it"_s,  u"this"_s, u"that"_s, u"with"_s,    u"the"_s, u"task"_s,
        u"one"_s, u"now"_s,  u"here"_s, u"current"_s, u"up"_s,  u"timer"_s,
    };
    return words;
}

// spokenCommands puts "switch to " and "go back to " before each entry. "last task" has no place
// here: matchTask tests it separately and, when no task is marked ranLast, takes the end of the
// list for it, but the second task for a previous reference.
const QSet<QString>& LocalVoiceParser::previousPhrases()
{
    static const QSet<QString> phrases{
        u"previous"_s,         u"previous task"_s,       u"previous one"_s,
        u"the previous one"_s, u"the previous task"_s,   u"one before"_s,
        u"the one before"_s,   u"before this"_s,         u"the one before this"_s,
        u"one before this"_s,  u"the one before that"_s, u"one before that"_s,
        u"prior task"_s,       u"the prior one"_s,
    };
    return phrases;
}

// Longer phrases stand before the shorter ones they begin with.
const QStringList& LocalVoiceParser::commandPhrases()
{
    // The closing blank keeps "start " from matching "started". If "start " stood ahead of "start
    // working on ", a walk over "start working on invoices" would leave "working on invoices".
    // spokenCommands trims the blank and adds a title slot: "switch to {}".
    static const QStringList phrases{
        u"let me get back to "_s,
        u"let me go back to "_s,
        u"let me switch to "_s,
        u"let me work on "_s,
        u"i want to work on "_s,
        u"i want to switch to "_s,
        u"switch back to "_s,
        u"going back to "_s,
        u"heading back to "_s,
        u"moving back to "_s,
        u"hopping back to "_s,
        u"jumping back to "_s,
        u"start working on "_s,
        u"begin working on "_s,
        u"go back to "_s,
        u"get back to "_s,
        u"switch to "_s,
        u"back to "_s,
        u"go to "_s,
        u"move to "_s,
        u"return to "_s,
        u"returning to "_s,
        u"resume "_s,
        u"continue "_s,
        u"picking up "_s,
        u"working on "_s,
        u"done with "_s,
        u"finished with "_s,
        u"close out "_s,
        u"finish "_s,
        u"completed "_s,
        u"complete "_s,
        u"start "_s,
        u"begin "_s,
        u"create "_s,
        u"new task "_s,
        u"add "_s,
        u"open "_s,
    };
    return phrases;
}

const QStringList& LocalVoiceParser::trailingFillers()
{
    // The opening blank makes a match begin at a word, so "know" does not end in " now". If " now"
    // stood before " right now", "fix login right now" would keep its "right".
    static const QStringList fillers{
        u" right now"_s, u" real quick"_s, u" quickly"_s, u" please"_s, u" again"_s, u" now"_s,
    };
    return fillers;
}

const QStringList& LocalVoiceParser::articles()
{
    // The blank belongs to the entry, so "a " does not match the start of "answer".
    static const QStringList words{u"the "_s, u"a "_s, u"an "_s};
    return words;
}

const QStringList& LocalVoiceParser::determiners()
{
    // No blank here, unlike articles: withoutLeadingDeterminer checks for it itself, and
    // titleInPart compares whole words. "my report" becomes "report", while "theme" stays whole.
    static const QStringList words{u"the"_s, u"my"_s, u"our"_s, u"your"_s, u"an"_s, u"a"_s, u"this"_s, u"that"_s};
    return words;
}

// Walked in order: a longer lead-in stands before a shorter one it begins with.
const QList<LocalVoiceParser::LeadIn>& LocalVoiceParser::leadIns()
{
    // Each entry holds the text before a title, the text after it and the action. The "mark "
    // entry stands before the one with only an ending, or "mark report as finished" would match
    // that one first, with "mark" counted into the title.
    static const QList<LeadIn> leadIns{
        {u"carry on"_s, {}, VoiceAction::Switch},
        {u"continue"_s, {}, VoiceAction::Switch},
        // Not a pause, though it ends like one.
        {u"unpause"_s, {}, VoiceAction::Switch},
        {u"unpause the timer"_s, {}, VoiceAction::Switch},
        {u"i'm back"_s, {}, VoiceAction::Switch},
        {u"i am back"_s, {}, VoiceAction::Switch},
        {u"let's do "_s, {}, VoiceAction::Start},
        {u"let us do "_s, {}, VoiceAction::Start},
        {u"it's time for "_s, {}, VoiceAction::Start},
        {u"time for "_s, {}, VoiceAction::Start},
        {u"pick up "_s, {}, VoiceAction::Start},
        {u"start a new task called "_s, {}, VoiceAction::Start},
        {u"create a new task called "_s, {}, VoiceAction::Start},
        {u"add a new task called "_s, {}, VoiceAction::Start},
        {u"a new task called "_s, {}, VoiceAction::Start},
        {u"new task called "_s, {}, VoiceAction::Start},
        {u"a task called "_s, {}, VoiceAction::Start},
        {u"mark "_s, u" as finished"_s, VoiceAction::Done},
        {{}, u" as finished"_s, VoiceAction::Done},
        // Stopping for the day: the timer stops, the task stays open.
        {u"done for today"_s, {}, VoiceAction::Stop},
        {u"done for the day"_s, {}, VoiceAction::Stop},
        {u"i'm done for today"_s, {}, VoiceAction::Stop},
        {u"i'm done for the day"_s, {}, VoiceAction::Stop},
        {u"that's it for today"_s, {}, VoiceAction::Stop},
        {u"that's it for the day"_s, {}, VoiceAction::Stop},
    };
    return leadIns;
}

const QString& LocalVoiceParser::taskNumberPattern()
{
    // Group 1 holds the digits: "task number 3" and "task3" both give 3. Number words such as
    // "three" do not match.
    static const QString pattern = uR"(task\s*(?:number\s*)?(\d+))"_s;
    return pattern;
}

namespace {

// spokenCommands also reads these patterns as text. It drops the anchors and keeps an entry only
// if lower-case letters, apostrophes and blanks remain, trying "(the )?" both ways. "^stop (the
// )?timer" yields "stop the timer" and "stop timer"; "^wrap(ping)? up for now\b" yields nothing.
const QStringList& stopPatterns()
{
    // "^" keeps "unpause" from matching "^pause\b", and "$" in "^i'm done$" leaves "i'm done with
    // the report" to donePatterns. "wrap up for now" matches in both lists, so the order in which
    // the actions are tried decides.
    static const QStringList patterns{
        uR"(^stop$)"_s,
        uR"(^stop\b)"_s,
        uR"(^pause$)"_s,
        uR"(^pause\b)"_s,
        uR"(^break$)"_s,
        uR"(^take a break)"_s,
        uR"(^stepping away)"_s,
        uR"(^done for now)"_s,
        uR"(^stopping)"_s,
        uR"(^i'm done$)"_s,
        uR"(^that's it$)"_s,
        uR"(^enough$)"_s,
        uR"(^hold on$)"_s,
        uR"(^brb$)"_s,
        uR"(^be right back)"_s,
        uR"(^taking a break)"_s,
        uR"(^need a break)"_s,
        uR"(^going on break)"_s,
        uR"(^i need to stop)"_s,
        uR"(^let me stop)"_s,
        uR"(^stop (the )?timer)"_s,
        uR"(^pause (the )?timer)"_s,
        uR"(^stop tracking)"_s,
        uR"(^end (the )?day)"_s,
        uR"(^calling it( for (today|now|the day))?$)"_s,
        uR"(^wrap(ping)? up for now\b)"_s,
        uR"(^put(ting)? (this|it) down\b)"_s,
        uR"(^i'?m out$)"_s,
        uR"(^heading out\b)"_s,
    };
    return patterns;
}

const QStringList& donePatterns()
{
    // Bare "done" needs its "$": "done for now" matches nothing here and stays a stop. The blank
    // ending "^finish " asks for something after the verb, and spokenCommands turns it into
    // "finish {}". "^mark .* (as )?done" is not plain words, so spokenCommands lists its two forms
    // by hand.
    static const QStringList patterns{
        uR"(^done$)"_s,
        uR"(^done with)"_s,
        uR"(^done (the )?task\b)"_s,
        uR"(^done the\b)"_s,
        uR"(^i am done$)"_s,
        uR"(^all done$)"_s,
        uR"(^done (it|now|here|this|that|this one|that one)$)"_s,
        uR"(^finished with)"_s,
        uR"(^finished\b)"_s,
        uR"(^completed\b)"_s,
        uR"(^close out)"_s,
        uR"(^mark .* (as )?done)"_s,
        uR"(^finish )"_s,
        uR"(^i'm done with)"_s,
        uR"(^that's done)"_s,
        uR"(^wrap up)"_s,
        uR"(^closing out)"_s,
        uR"(^checked off)"_s,
        uR"(^complete )"_s,
        uR"(^finalize)"_s,
        uR"(^ship it)"_s,
        uR"(^knock(ed|ing)? out\b)"_s,
        uR"(^that'?s a wrap\b)"_s,
        uR"(^check(ing)? off\b)"_s,
        uR"(^ship(ped|ping)? )"_s,
        uR"(^shipped\b)"_s,
        uR"(^landed\b)"_s,
    };
    return patterns;
}

// The patterns without "^" match anywhere in the text.
const QStringList& switchPatterns()
{
    // "let's go back to the report" matches through the unanchored "go" entry. "working on
    // something new" and "open a new task" match both here and in startPatterns, so their action
    // depends on which list is tried first.
    static const QStringList patterns{
        uR"(switch (back )?(to|over))"_s,
        uR"(^back to)"_s,
        uR"(go (back )?(to|on))"_s,
        uR"(^move (back )?to)"_s,
        uR"(^resume\b)"_s,
        uR"(^continue\b)"_s,
        uR"(^return(ing)? to)"_s,
        uR"(^pick(ing)? (it |back )?up)"_s,
        uR"(^hop(ping)? (back )?(on|to))"_s,
        uR"(^jump(ing)? (back )?(to|on))"_s,
        uR"(^working on\b)"_s,
        uR"(^let me (get back|go back|switch|work on))"_s,
        uR"(^(going|heading|moving) back)"_s,
        uR"(^(re)?open(ing)?\b)"_s,
        uR"(previous task)"_s,
        uR"(last task)"_s,
        uR"(first task)"_s,
        uR"(task (one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|\d+))"_s,
        uR"(^(the )?(one|task) (before|i was))"_s,
        uR"(^swap(ping)? to\b)"_s,
        uR"(^flip(ping)? to\b)"_s,
        uR"(^i'?ll (do|work on)\b)"_s,
        uR"(^do(ing)? .* (instead|now)$)"_s,
    };
    return patterns;
}

const QStringList& startPatterns()
{
    // The blank after "^add(ing)? " keeps "address the bug" out; for the same reason a bare
    // "start" does not match. "let'?s" also takes "lets".
    static const QStringList patterns{
        uR"(^start(ing)? )"_s,
        uR"(^begin(ning)? )"_s,
        uR"(^new task\b)"_s,
        uR"(^create )"_s,
        uR"(^add(ing)? )"_s,
        uR"(^open(ing)? a new)"_s,
        uR"(^let me start)"_s,
        uR"(^kicking off)"_s,
        uR"(^spinning up)"_s,
        uR"(^working on something new)"_s,
        uR"(^let'?s (start|begin|do|kick off|tackle)\b)"_s,
        uR"(^fire (it )?up\b)"_s,
        uR"(^firing up\b)"_s,
        uR"(^launch(ing)? )"_s,
        uR"(^spin up\b)"_s,
        uR"(^gonna (start|begin|do|work on|tackle)\b)"_s,
        uR"(^going to (start|work on|tackle)\b)"_s,
        uR"(^tackl(e|ing) )"_s,
    };
    return patterns;
}

} // namespace

// The switch has no default, so a compiler that checks enum switches can point to an action added
// without a list.
const QStringList& LocalVoiceParser::patterns(VoiceAction action)
{
    switch (action) {
    case VoiceAction::Start: return startPatterns();
    case VoiceAction::Switch: return switchPatterns();
    case VoiceAction::Stop: return stopPatterns();
    case VoiceAction::Done: return donePatterns();
    case VoiceAction::None: break;
    }
    // A reference is returned, so None needs an object that outlives the call; the empty list
    // gives callers a loop with no turns.
    static const QStringList none;
    return none;
}

// These phrases serve twice: SentenceVectors::sampleVectors computes a vector for each, and
// spokenCommands offers them word for word to the recognizer. A new one has to be something a
// speaker would say.
const QStringList& LocalVoiceParser::samplePhrases(VoiceAction action)
{
    switch (action) {
    case VoiceAction::Start: {
        static const QStringList phrases{u"start a new task"_s,         u"begin working on this"_s,
                                         u"create a new task"_s,        u"let me start something"_s,
                                         u"fire up the work"_s,         u"launch this project"_s,
                                         u"kick off the new feature"_s, u"spin up a new task"_s};
        return phrases;
    }
    case VoiceAction::Stop: {
        static const QStringList phrases{u"stop the timer"_s,       u"pause for now"_s,
                                         u"take a break"_s,         u"stepping away from this"_s,
                                         u"calling it for today"_s, u"putting this down for a bit"_s,
                                         u"wrapping up for now"_s,  u"ending the work session"_s};
        return phrases;
    }
    case VoiceAction::Done: {
        static const QStringList phrases{u"this task is finished"_s, u"i finished that one"_s,
                                         u"mark the task as done"_s, u"knocked out the work"_s,
                                         u"shipped the feature"_s,   u"completed the implementation"_s,
                                         u"checked off the task"_s,  u"that's a wrap on this"_s};
        return phrases;
    }
    case VoiceAction::Switch: {
        static const QStringList phrases{u"switch to a different task"_s,        u"go back to the previous task"_s,
                                         u"let me work on something else now"_s, u"swap over to the other task"_s,
                                         u"flip to the integration work"_s,      u"move on to the next thing"_s,
                                         u"resume the earlier task"_s,           u"do the other one instead"_s};
        return phrases;
    }
    case VoiceAction::None: break;
    }
    static const QStringList none;
    return none;
}

const QString& LocalVoiceParser::stopPhrasePattern()
{
    // At most one joining phrase is taken after the verb: "stop working on the report" matches up
    // to "stop working on " and leaves "the report".
    static const QString pattern = uR"(^(?:stop|pause|stopping|pausing)(?:\s+(?:working on|work on|the|on))?\s*)"_s;
    return pattern;
}

const QString& LocalVoiceParser::donePhrasePattern()
{
    // "completed" stands before "complete" because all that follows the verb is optional: the
    // shorter form would match first and leave "d". "i'm done with the report" leaves "the
    // report"; "all done" leaves nothing.
    static const QString pattern =
        uR"(^(?:(?:i'?m|i am|that'?s|it'?s|all)\s+)?(?:done|finished|completed|complete|finalized|finalize|wrapped up|wrap up|checked off|check off|shipped|landed)(?:\s+(?:with|on))?\s*)"_s;
    return pattern;
}
