/*
 * Checks the text side of speech recognition: commands and strings become word sentences, these
 * become an ARPA trigram model, and words become phone sequences. The model is tested through its
 * text: Arpa::parse reads it back into tables and Arpa::conditional evaluates them, so that sums
 * and single probabilities can be set against values worked out by hand. Sentences and
 * pronunciations are compared with literal lists, where order counts as well as content. The tests
 * share no fixture and need no order among themselves.
 */
#include "platform/speech/PhraseModel.h"
#include "platform/speech/Pronouncer.h"

#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The model as read back: log10 probabilities and back-off weights by n-gram text.
struct Arpa
{
    // Keys are the words joined by single spaces, as in "switch to the". One table serves all
    // orders, since the number of words in a key tells its order.
    QHash<QString, double> probability;
    // Holds an entry only where the line had a field after its words; a missing weight is read as
    // log10 0, a factor of 1.
    QHash<QString, double> backOff;
    // The unigrams in the order of the text, with <s> and </s> among them.
    QStringList vocabulary;

    // Reads section by section: a heading such as "\2-grams:" sets how many words the following
    // lines hold. Input is taken on trust, so a malformed number becomes 0 rather than an error.
    static Arpa parse(const QByteArray& text)
    {
        Arpa arpa;
        int order = 0;
        for (const QString& line : QString::fromUtf8(text).split(u'\n')) {
            static const QRegularExpression section(QStringLiteral(R"(^\\(\d)-grams:$)"));
            if (const auto match = section.match(line); match.hasMatch()) {
                order = match.captured(1).toInt();
                continue;
            }
            const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
            // Order is still 0 in the header, so its lines are skipped. Blank lines and the
            // closing "\end\" fall out because even a unigram needs two fields, its probability
            // and its word.
            if (order == 0 || fields.size() < order + 1)
                continue;
            // For order 2, "-0.3 switch to -0.1" gives probability -0.3, the gram "switch to" from
            // fields 1 and 2, and the back-off weight -0.1 from field 3.
            const QString gram = fields.mid(1, order).join(u' ');
            arpa.probability[gram] = fields[0].toDouble();
            if (fields.size() > order + 1)
                arpa.backOff[gram] = fields[order + 1].toDouble();
            if (order == 1)
                arpa.vocabulary << gram;
        }
        return arpa;
    }

    // P(word | context) as a back-off model reads it.
    double conditional(const QStringList& context, const QString& word) const
    {
        // An unknown word must come out as practically impossible. Without the explicit -99 the
        // hash would return 0, which as a log10 means certainty.
        if (context.isEmpty())
            return std::pow(10.0, probability.value(word, -99));
        const QString gram = (context + QStringList{word}).join(u' ');
        if (probability.contains(gram))
            return std::pow(10.0, probability[gram]);
        // An unlisted n-gram costs the weight of its context and is looked up again without the
        // oldest word: "switch to email" becomes weight("switch to") times P(email | to). The
        // context loses one word per call, so the recursion ends at the unigram.
        return std::pow(10.0, backOff.value(context.join(u' '), 0)) * conditional(context.mid(1), word);
    }
};

} // namespace

TEST(PhraseModelTest, SpokenWordsAreLowerCaseWordsWithoutPunctuation)
{
    // An apostrophe stays inside a word but goes when it quotes one, while dashes and slashes
    // split words. Text without letters or digits gives an empty list, not a list with an empty
    // word.
    const QList<QPair<QString, QStringList>> cases{
        {QStringLiteral("Q3 Planning — Draft"), {"q3", "planning", "draft"}},
        {QStringLiteral("don't  'quoted' words"), {"don't", "quoted", "words"}},
        {QStringLiteral("Café-Menü/2"), {"café", "menü", "2"}},
        {QStringLiteral("  ...  "), {}},
        {QStringLiteral("𝔘nicode 𝟚"), {"𝔘nicode", "𝟚"}}, // letters and digits beyond 16 bits
        {QStringLiteral("'' it's ''"), {"it's"}},
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(PhraseModel::spokenWords(text), words) << text.toStdString();
}

TEST(PhraseModelTest, CommandsAreFilledWithEveryStringOnceEach)
{
    // The third command differs from the first only in case and spacing, so it must add no
    // sentences.
    const auto sentences =
        PhraseModel::Corpus(
            {QStringLiteral("switch to {}"), QStringLiteral("stop the timer"), QStringLiteral("Switch  to {}")},
            {QStringLiteral("Email"), QStringLiteral("the Email"), QStringLiteral("Budget Review")})
            .sentences();
    // A slot takes a string both bare and after "the". "Email" already gives "switch to the
    // email", so from "the Email" only the doubled "the the email" is new. The strings by
    // themselves come last.
    const QList<QStringList> expected{
        {"switch", "to", "email"},
        {"switch", "to", "the", "email"},
        {"switch", "to", "the", "the", "email"},
        {"switch", "to", "budget", "review"},
        {"switch", "to", "the", "budget", "review"},
        {"stop", "the", "timer"},
        {"email"},
        {"the", "email"},
        {"budget", "review"},
    };
    EXPECT_EQ(sentences, expected);
}

// A slot glued to a word fills as the text reads, not as separate words.
TEST(PhraseModelTest, ASlotBesideAWordJoinsIt)
{
    // The slot is filled in the text before it is split into words, so "pre{}post" with "the
    // Budget" reads "prethe Budgetpost", two words. Two slots in one command get the same filling,
    // never one with "the" and one without.
    const QList<QPair<QString, QList<QStringList>>> cases{
        {QStringLiteral("{}'s notes"), {{"budget's", "notes"}, {"the", "budget's", "notes"}, {"budget"}}},
        {QStringLiteral("pre{}post"), {{"prebudgetpost"}, {"prethe", "budgetpost"}, {"budget"}}},
        {QStringLiteral("{} and {}"),
         {{"budget", "and", "budget"}, {"the", "budget", "and", "the", "budget"}, {"budget"}}},
    };
    for (const auto& [command, expected] : cases) {
        EXPECT_EQ(PhraseModel::Corpus({command}, {QStringLiteral("Budget")}).sentences(), expected)
            << command.toStdString();
    }
}

// With proper back-off weights every context's distribution sums to one.
TEST(PhraseModelTest, EveryContextSumsToOne)
{
    // Three strings, bare and after "the", make six sentences with "switch to", three of which go
    // on with "the". With a discount of 0.5 that is (3 - 0.5) / 6, about 0.417, the value expected
    // at the end.
    const PhraseModel::Corpus corpus(
        {QStringLiteral("switch to {}"), QStringLiteral("start {}"), QStringLiteral("stop the timer")},
        {QStringLiteral("quarterly report"), QStringLiteral("report review"), QStringLiteral("email")});
    const Arpa arpa = Arpa::parse(PhraseModel::arpaTrigrams(corpus));
    ASSERT_TRUE(arpa.vocabulary.contains(QStringLiteral("quarterly")));
    // Contexts of no, one and two words, so that the sums run through entries of different orders
    // and the back-off weights between them. In this corpus "timer" is followed by nothing but the
    // sentence end.
    const QList<QStringList> contexts{{},
                                      {"<s>"},
                                      {"to"},
                                      {"the"},
                                      {"report"},
                                      {"<s>", "switch"},
                                      {"switch", "to"},
                                      {"to", "the"},
                                      {"quarterly", "report"},
                                      {"timer"}};
    for (const QStringList& context : contexts) {
        double sum = 0;
        for (const QString& word : arpa.vocabulary) {
            // The sentence start is context and never a predicted word, so its entry is no part of
            // the distribution. The sentence end is predicted and stays in the sum.
            if (word != QLatin1String("<s>"))
                sum += arpa.conditional(context, word);
        }
        EXPECT_NEAR(sum, 1.0, 1e-3) << context.join(u' ').toStdString();
    }
    // A seen continuation keeps its count less the discount: "the" follows "switch to"
    // in three of its six sentences.
    EXPECT_NEAR(arpa.conditional({"switch", "to"}, QStringLiteral("the")), 2.5 / 6, 1e-4);
}

// Words of earlier lists stay in the vocabulary, so that the search built with them
// can stay: with a vanishing probability, and every context still sums to one.
TEST(PhraseModelTest, KeptWordsStayInTheVocabularyFaintly)
{
    const PhraseModel::Corpus corpus({QStringLiteral("switch to {}")}, {QStringLiteral("email")});
    const Arpa arpa =
        Arpa::parse(PhraseModel::arpaTrigrams(corpus, {QStringLiteral("grafana"), QStringLiteral("email")}));
    ASSERT_TRUE(arpa.vocabulary.contains(QStringLiteral("grafana")));
    // "email" is both in the corpus and among the kept words. A second listing would also count
    // its probability twice in the sums below.
    EXPECT_EQ(arpa.vocabulary.count(QStringLiteral("email")), 1);
    // With no context this is the unigram itself, a log10 of about -4 in the text.
    EXPECT_NEAR(arpa.conditional({}, QStringLiteral("grafana")), 1e-4, 1e-9);
    // The faint word takes part in these sums too. It never follows these contexts in the corpus,
    // so its share there comes through the back-off weights.
    for (const QStringList& context : QList<QStringList>{{}, {"<s>"}, {"switch", "to"}}) {
        double sum = 0;
        for (const QString& word : arpa.vocabulary) {
            if (word != QLatin1String("<s>"))
                sum += arpa.conditional(context, word);
        }
        EXPECT_NEAR(sum, 1.0, 1e-3) << context.join(u' ').toStdString();
    }
}

// The model a new search is built over while the phrase model is counted: each word
// and the sentence end alike.
TEST(PhraseModelTest, TheWordModelGivesEveryWordTheSameShare)
{
    const Arpa arpa = Arpa::parse(PhraseModel::arpaUnigrams({QStringLiteral("grafana"), QStringLiteral("don't")}));
    EXPECT_EQ(arpa.vocabulary, (QStringList{"<s>", "</s>", "grafana", "don't"}));
    // Two words and the sentence end make three outcomes, hence 1/3 each. <s> is listed but takes
    // no share, since nothing predicts it.
    for (const char* word : {"</s>", "grafana", "don't"})
        EXPECT_NEAR(arpa.conditional({}, QString::fromLatin1(word)), 1.0 / 3, 1e-5) << word;
}

// The grammar takes the commands and strings as the corpus holds them.
TEST(PhraseModelTest, TheCorpusHoldsCommandsAndStringsAsWordIds)
{
    const PhraseModel::Corpus corpus(
        {QStringLiteral("mark {} as done"), QStringLiteral("stop"), QStringLiteral("{}'s notes")},
        {QStringLiteral("Email"), QStringLiteral("email"), QStringLiteral("..."), QStringLiteral("Budget review")});
    // Ids are indexes into the corpus's vocabulary. Turning them back into words keeps the
    // expectations free of how the ids happen to be numbered.
    const auto words = [&](const QList<int>& ids) {
        QStringList out;
        for (const int id : ids)
            out << corpus.vocabulary()[id];
        return out;
    };
    ASSERT_EQ(corpus.commands().size(), 2); // the glued slot makes sentences only
    // The slot divides a command into the words before it, the head, and those after it, the tail.
    // A command without a slot has its words in the head, as "stop" shows below.
    EXPECT_EQ(words(corpus.commands()[0].head), QStringList{"mark"});
    EXPECT_EQ(words(corpus.commands()[0].tail), (QStringList{"as", "done"}));
    EXPECT_TRUE(corpus.commands()[0].hasSlot);
    EXPECT_EQ(words(corpus.commands()[1].head), QStringList{"stop"});
    EXPECT_FALSE(corpus.commands()[1].hasSlot);
    ASSERT_EQ(corpus.strings().size(), 2); // each list once, none empty
    EXPECT_EQ(words(corpus.strings()[0]), QStringList{"email"});
    EXPECT_EQ(words(corpus.strings()[1]), (QStringList{"budget", "review"}));
}

TEST(PronouncerTest, IpaMapsOntoArpabet)
{
    // Sounds written with two symbols have to be taken before their parts: in "pˈəʊstɡəz" the
    // first ə belongs to əʊ and gives OW, the later one stands alone and gives AH. Stress and
    // length marks give no phone, so a text of marks alone gives an empty string.
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("ɹᵻpˈoːɹt"), QStringLiteral("R IH P AO R T")},
        {QStringLiteral("tʃˈɜːtʃ"), QStringLiteral("CH ER CH")},
        {QStringLiteral("dʒˈʌdʒ"), QStringLiteral("JH AH JH")},
        {QStringLiteral("fˈaɪɚ"), QStringLiteral("F AY ER")},
        {QStringLiteral("θˈɪŋ ðɛɹ"), QStringLiteral("TH IH NG DH EH R")},
        {QStringLiteral("mˈɛʒɚ"), QStringLiteral("M EH ZH ER")},
        {QStringLiteral("kwˈɔːɹɾɚli"), QStringLiteral("K W AO R T ER L IY")},
        {QStringLiteral("pˈəʊstɡəz"), QStringLiteral("P OW S T G AH Z")},
        {QStringLiteral("tˈɛɹafˌɔəm"), QStringLiteral("T EH R AA F AO M")},
        {QStringLiteral("ˈˌː"), QString()},
    };
    for (const auto& [ipa, phones] : cases)
        EXPECT_EQ(Pronouncer::ipaToArpabet(ipa), phones) << ipa.toStdString();
}

TEST(PronouncerTest, NamesAreReadAsWritten)
{
    // Place in the word matters: x is Z at the start of "xcode" but K S at the end of "checkbox",
    // and the lone "e" keeps the sound that a final e loses. A word with a digit or an accented
    // letter gives nothing at all, not a partial reading.
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("Grafana"), QStringLiteral("G R AA F AA N AA")},
        {QStringLiteral("kubernetes"), QStringLiteral("K UW B EH R N EH T EH S")},
        {QStringLiteral("zephyrine"), QStringLiteral("Z EH F IY R IY N")}, // ph, y as a vowel, silent final e
        {QStringLiteral("cicero"), QStringLiteral("S IY S EH R OW")},      // c before i
        {QStringLiteral("jenkins"), QStringLiteral("JH EH N K IY N S")},
        {QStringLiteral("xcode"), QStringLiteral("Z K OW D")},
        {QStringLiteral("yaml"), QStringLiteral("Y AA M L")},
        {QStringLiteral("trello"), QStringLiteral("T R EH L OW")}, // a doubled consonant once
        {QStringLiteral("quay"), QStringLiteral("K W EY")},
        {QStringLiteral("checkbox"), QStringLiteral("CH EH K B OW K S")}, // groups before their letters
        {QStringLiteral("e"), QStringLiteral("EH")},
        {QStringLiteral("q3"), QString()},
        {QStringLiteral("café"), QString()},
        {QString(), QString()},
    };
    for (const auto& [word, phones] : cases)
        EXPECT_EQ(Pronouncer::asWritten(word), phones) << word.toStdString();
}

TEST(PronouncerTest, NewWordsGetEveryDistinctPronunciationInTheModelsPhoneSet)
{
    // These phones carry no stress digits, so a pronunciation such as "F IH1 G M AH" would fail
    // the check.
    static const QSet<QString> phoneSet{"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D", "DH", "EH", "ER", "EY",
                                        "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M", "N",  "NG", "OW", "OY",
                                        "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V", "W",  "Y",  "Z",  "ZH"};
    // "42" has no letters to read as written and must still get a pronunciation. The second
    // "figma" checks that a repeated request does not repeat its pronunciations.
    const QStringList words{"figma", "zephyrine", "kubectl", "grafana", "postgres", "42", "figma"};
    const auto found = Pronouncer::pronunciations(words);
    for (const QString& word : words) {
        const QStringList phones = found.value(word);
        ASSERT_FALSE(phones.isEmpty()) << word.toStdString();
        // A set smaller than the list means that a pronunciation occurs twice, as could happen
        // where two accents agree on a word.
        EXPECT_EQ(QSet<QString>(phones.begin(), phones.end()).size(), phones.size()) << word.toStdString();
        for (const QString& pronunciation : phones) {
            for (const QString& phone : pronunciation.split(u' '))
                EXPECT_TRUE(phoneSet.contains(phone)) << word.toStdString() << ": " << phone.toStdString();
        }
    }
    // The US accent first, the others and the written form after it.
    EXPECT_EQ(found.value("figma").first(), QStringLiteral("F IH G M AH"));
    // One entry is the first accent's and one is the reading that asWritten gives in the test
    // above, so a count of three demands at least one more that differs from both.
    const QStringList grafana = found.value("grafana");
    EXPECT_GE(grafana.size(), 3) << grafana.join(u',').toStdString();
    EXPECT_EQ(grafana.first(), QStringLiteral("G R AE F AA N AH"));
    EXPECT_TRUE(grafana.contains(QStringLiteral("G R AA F AA N AA")));
    EXPECT_TRUE(found.value("postgres").contains(QStringLiteral("P OW S T G AH Z"))); // British
    // The same answer the second time, from the cache.
    EXPECT_EQ(Pronouncer::pronunciations({"grafana"}).value("grafana"), grafana);
}
