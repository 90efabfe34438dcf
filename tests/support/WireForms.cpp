/*
 * Checks requests and JSON values against forms read from JSON files in the Qt resources. all()
 * loads the files once; violation() picks those that name a request's route and runs
 * payloadProblems() on each, which hands JSON bodies and queries to problems() and multipart
 * bodies to keyProblems(). Findings are gathered as text, each with the path to its place, so an
 * empty list means a fit. headerProblems() stands apart: violation() does not call it. A form that
 * cannot be understood ends the program instead of counting as a mismatch.
 */
#include "WireForms.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

#include <cmath>

namespace WireForms {

namespace {

const QString folder = QStringLiteral(":/wire");

// Renders a value for a message. A QJsonDocument is built from an object or an array, so a plain
// value is wrapped in an array and the brackets are cut off again: [5] gives 5.
QString shown(const QJsonValue& value)
{
    QString text;
    if (value.isUndefined())
        text = QStringLiteral("nothing");
    else if (value.isObject())
        text = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    else if (value.isArray())
        text = QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    else
        text = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    // An 81-character text becomes 77 characters and three dots, 80 in all.
    return text.size() > 80 ? text.left(77) + QStringLiteral("...") : text;
}

// The pattern is wrapped in a group before it is anchored, so "a|b" has to match the whole text in
// either branch, not only at one end.
bool matchesWhole(const QString& pattern, const QString& text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

// JSON numbers are read as doubles, so 3.0 counts as an integer and 3.5 does not. The limit is
// 2^53, up to which a double holds every whole number exactly.
bool isInteger(const QJsonValue& v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::trunc(d) && std::abs(d) <= 9007199254740992.0;
}

bool fitsType(const QString& type, const QJsonValue& v)
{
    // These check the shape alone: "2025-99-99" passes as a day. Base64 goes in groups of four, so
    // "TQ==" fits and "TQ=" does not, while an empty text does.
    static const QList<std::pair<QString, QString>> texts = {
        {QStringLiteral("uuid"), QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")},
        {QStringLiteral("utc-seconds"), QStringLiteral("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z")},
        {QStringLiteral("timestamp-ms"), QStringLiteral("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z")},
        {QStringLiteral("day"), QStringLiteral("\\d{4}-\\d{2}-\\d{2}")},
        {QStringLiteral("base64"), QStringLiteral("(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?")},
    };
    if (type == u"string")
        return v.isString();
    if (type == u"integer")
        return isInteger(v);
    if (type == u"number")
        return v.isDouble();
    if (type == u"boolean")
        return v.isBool();
    if (type == u"null")
        return v.isNull();
    if (type == u"object")
        return v.isObject();
    if (type == u"array")
        return v.isArray();
    for (const auto& [name, pattern] : texts)
        if (type == name)
            return v.isString() && matchesWhole(pattern, v.toString());
    // Reached for a type name that is not listed above. problems() tries the names of "a|b" from
    // the left and stops at the first that fits, so a later name is looked up only when the
    // earlier ones fail.
    qFatal("wire forms: no type \"%s\"", qPrintable(type));
}

QString joined(const QString& at, const QString& key)
{
    return at.isEmpty() ? key : at + u'.' + key;
}

// An object of exactly the keys the form names; `check` judges one present value.
template <typename Value, typename Check>
QStringList keyProblems(const QJsonObject& form, const QMap<QString, Value>& given, const QString& at, Check check)
{
    // JSON members and multipart parts share this walk and differ only in `check`. The first loop
    // finds what is missing, the second judges what is there; a key named in both groups is held
    // to its required form.
    QStringList out;
    const QJsonObject required = form.value(QStringLiteral("required")).toObject();
    const QJsonObject optional = form.value(QStringLiteral("optional")).toObject();
    for (auto it = required.begin(); it != required.end(); ++it) {
        if (!given.contains(it.key()))
            out << QStringLiteral("%1: the required key \"%2\" is missing").arg(at, it.key());
    }
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        if (required.contains(it.key()))
            out << check(required.value(it.key()), it.value(), joined(at, it.key()));
        else if (optional.contains(it.key()))
            out << check(optional.value(it.key()), it.value(), joined(at, it.key()));
        else
            out << QStringLiteral("%1: unknown key \"%2\"").arg(at, it.key());
    }
    if (form.value(QStringLiteral("at least one")).toBool() && given.isEmpty())
        out << QStringLiteral("%1: none of the keys is present").arg(at);
    return out;
}

// keyProblems() deduces its value type from a QMap, which a QJsonObject is not.
QMap<QString, QJsonValue> members(const QJsonObject& object)
{
    QMap<QString, QJsonValue> out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// A part counts as a file when it has a file name. An object form yields an empty toString(), so
// it passes the "text" test by and is read for its "file" type, which must equal the part's
// content type in full.
QStringList partProblems(const QJsonValue& form, const FakeBackend::Request::Part& part, const QString& at)
{
    if (form.toString() == u"text")
        return part.fileName ? QStringList{at + QStringLiteral(": a file where text belongs")} : QStringList{};
    const QByteArray type = form.toObject().value(QStringLiteral("file")).toString().toUtf8();
    QStringList out;
    if (!part.fileName || part.fileName->isEmpty())
        out << at + QStringLiteral(": no file name");
    if (part.contentType != type)
        out << QStringLiteral("%1: content type \"%2\", not \"%3\"")
                   .arg(at, QString::fromUtf8(part.contentType), QString::fromUtf8(type));
    return out;
}

QList<Golden> load()
{
    QList<Golden> out;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& file : names) {
        QFile f(folder + u'/' + file);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("wire forms: cannot read %s", qPrintable(file));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
        // A failed parse leaves the document null, so this catches broken JSON as well as a file
        // whose root is an array.
        if (!doc.isObject())
            qFatal("wire forms: %s is not a JSON object: %s", qPrintable(file), qPrintable(error.errorString()));
        out.append({file.chopped(5), doc.object()});
    }
    // With no files, violation() would find no route to hold a request against and would let every
    // one through, so an empty folder ends the program.
    if (out.isEmpty())
        qFatal("wire forms: none found");
    return out;
}

} // namespace

QByteArray Golden::method() const
{
    return text.value(QStringLiteral("request")).toString().section(u' ', 0, 0).toUtf8();
}

bool Golden::names(const QByteArray& requestMethod, const QByteArray& path) const
{
    if (!isRequest() || requestMethod != method())
        return false;
    const QString route = text.value(QStringLiteral("request")).toString().section(u' ', 1);
    // escape() also puts backslashes before the braces, so the placeholder is looked up in its
    // escaped form. "/tasks/{id}" then matches "/tasks/T1", but neither "/tasks/" nor
    // "/tasks/T1/x".
    QString pattern = QRegularExpression::escape(route);
    pattern.replace(QStringLiteral("\\{id\\}"), QStringLiteral("[^/]+"));
    return matchesWhole(pattern, QString::fromLatin1(path));
}

const QList<Golden>& all()
{
    // The list does not change after loading, so references into it, such as those named()
    // returns, hold until the program ends.
    static const QList<Golden> goldens = load();
    return goldens;
}

const Golden& named(const QString& name)
{
    for (const Golden& g : all())
        if (g.name == name)
            return g;
    qFatal("wire forms: no file %s.json", qPrintable(name));
}

// Calls itself for nested forms and lengthens `at` on the way, giving places such as
// "body.items[1].id". The kinds are tried in the order below and the first key word found decides;
// others beside it are not read.
QStringList problems(const QJsonValue& form, const QJsonValue& value, const QString& at)
{
    if (form.isString()) {
        const QStringList types = form.toString().split(u'|');
        if (std::any_of(types.begin(), types.end(), [&](const QString& t) { return fitsType(t, value); }))
            return {};
        return {QStringLiteral("%1: %2 is not %3").arg(at, shown(value), types.join(QStringLiteral(" or ")))};
    }
    const QJsonObject f = form.toObject();
    // The key's presence is tested, not its value, so {"is": null} works as a form.
    if (f.contains(QStringLiteral("is"))) {
        if (value == f.value(QStringLiteral("is")))
            return {};
        return {QStringLiteral("%1: %2, not %3").arg(at, shown(value), shown(f.value(QStringLiteral("is"))))};
    }
    if (f.contains(QStringLiteral("one of"))) {
        if (f.value(QStringLiteral("one of")).toArray().contains(value))
            return {};
        return {QStringLiteral("%1: %2 is none of %3").arg(at, shown(value), shown(f.value(QStringLiteral("one of"))))};
    }
    if (f.contains(QStringLiteral("matches"))) {
        if (value.isString() && matchesWhole(f.value(QStringLiteral("matches")).toString(), value.toString()))
            return {};
        return {QStringLiteral("%1: %2 does not match %3")
                    .arg(at, shown(value), f.value(QStringLiteral("matches")).toString())};
    }
    if (f.contains(QStringLiteral("list of"))) {
        if (!value.isArray())
            return {QStringLiteral("%1: %2 is not a list").arg(at, shown(value))};
        QStringList out;
        const QJsonArray list = value.toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            out << problems(f.value(QStringLiteral("list of")), list[i], QStringLiteral("%1[%2]").arg(at).arg(i));
        return out;
    }
    if (f.contains(QStringLiteral("map of"))) {
        if (!value.isObject())
            return {QStringLiteral("%1: %2 is not an object").arg(at, shown(value))};
        QStringList out;
        const QJsonObject map = value.toObject();
        for (auto it = map.begin(); it != map.end(); ++it)
            out << problems(f.value(QStringLiteral("map of")), it.value(), joined(at, it.key()));
        return out;
    }
    // One of the two keys is enough: keyProblems() reads the absent one as an empty object.
    if (f.contains(QStringLiteral("required")) || f.contains(QStringLiteral("optional"))) {
        if (!value.isObject())
            return {QStringLiteral("%1: %2 is not an object").arg(at, shown(value))};
        return keyProblems(f, members(value.toObject()), at, &problems);
    }
    qFatal("wire forms: a form of no kind at %s", qPrintable(at));
}

QStringList payloadProblems(const Golden& golden, const FakeBackend::Request& request)
{
    QStringList out;
    const QJsonValue body = golden.text.value(QStringLiteral("body"));
    if (body.isUndefined()) {
        if (!request.body.isEmpty() || !request.parts.isEmpty())
            out << QStringLiteral("body: %1 bytes where none belong").arg(request.body.size());
    } else if (const QJsonObject multipart = body.toObject().value(QStringLiteral("multipart")).toObject();
               !multipart.isEmpty()) {
        // A form given as a type name, or an object without "multipart", yields an empty object in
        // the condition above and goes on to the JSON branch.
        QMap<QString, FakeBackend::Request::Part> parts;
        for (const FakeBackend::Request::Part& part : request.parts) {
            if (parts.contains(part.name))
                out << QStringLiteral("body: the part \"%1\" given twice").arg(part.name);
            // A repeated part is reported and then replaces the first, so the last one is judged.
            parts.insert(part.name, part);
        }
        // Only the start is compared, because the boundary parameter follows the type. For another
        // type the parts are not judged at all.
        if (!request.header("content-type").value_or(QByteArray()).startsWith("multipart/form-data"))
            out << QStringLiteral("body: not a multipart form");
        else
            out << keyProblems(multipart, parts, QStringLiteral("body"), &partProblems);
    } else {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError)
            out << QStringLiteral("body: not JSON (%1)").arg(error.errorString());
        else
            out << problems(body, doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()),
                            QStringLiteral("body"));
    }

    const QJsonValue query = golden.text.value(QStringLiteral("query"));
    if (query.isUndefined()) {
        if (!request.query.isEmpty())
            out << QStringLiteral("query: \"%1\" where none belongs").arg(QString::fromLatin1(request.query));
    } else {
        // The items become a JSON object so that problems() can judge them. Each value is text:
        // "limit=5" fits "string" or a {"matches": ...} form, but not "integer".
        QJsonObject items;
        for (const auto& [key, value] : QUrlQuery(QString::fromLatin1(request.query)).queryItems(QUrl::FullyDecoded)) {
            if (items.contains(key))
                out << QStringLiteral("query: \"%1\" given twice").arg(key);
            items.insert(key, value);
        }
        out << problems(query, items, QStringLiteral("query"));
    }
    return out;
}

QStringList headerProblems(const Golden& golden, const FakeBackend::Request& request, const QString& token)
{
    QStringList out;
    // Only the headers the file lists are looked at; others may be sent freely.
    const QJsonObject headers = golden.text.value(QStringLiteral("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const std::optional<QByteArray> sent = request.header(it.key().toUtf8());
        const QString where = QStringLiteral("header \"%1\"").arg(it.key());
        if (it.value().isNull()) {
            if (sent)
                out << QStringLiteral("%1: \"%2\" where none belongs").arg(where, QString::fromUtf8(*sent));
        } else if (!sent) {
            out << where + QStringLiteral(": missing");
        } else if (it.value().isString()) {
            // A string here is the literal text to expect, not a type name as it is in problems().
            const QString wanted = it.value().toString().replace(QStringLiteral("{token}"), token);
            if (QString::fromUtf8(*sent) != wanted)
                out << QStringLiteral("%1: \"%2\", not \"%3\"").arg(where, QString::fromUtf8(*sent), wanted);
        } else {
            out << problems(it.value(), QString::fromUtf8(*sent), where);
        }
    }
    return out;
}

std::optional<QString> violation(const FakeBackend::Request& request)
{
    // Stays unset until a file names the route, which tells an unknown route from one whose files
    // were all broken.
    std::optional<QStringList> closest;
    for (const Golden& golden : all()) {
        if (!golden.names(request.method, request.path))
            continue;
        const QStringList found = payloadProblems(golden, request);
        if (found.isEmpty())
            return std::nullopt;
        // The strict comparison keeps the earlier file on a tie, and load() sorts by name: with 3,
        // 1 and 1 problems, the second file's is reported.
        if (!closest || found.size() < closest->size())
            closest = found;
    }
    if (!closest)
        return std::nullopt;
    // All three texts go in with a single arg() call, so the "%20" of a path is not taken for a
    // place marker.
    return QStringLiteral("%1 %2: %3")
        .arg(QString::fromLatin1(request.method), QString::fromLatin1(request.path),
             closest->join(QStringLiteral("; ")));
}

} // namespace WireForms
