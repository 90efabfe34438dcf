#pragma once

#include "platform/JsonArrayReader.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

// A record's JSON form made from its one field list: `Record::fields(r, visit)`
// names each member once under its key, and the writer and the reader below both
// walk that list, so a key is never spelt twice. A record may name more after the
// member (`visit(key, member, tags...)`) for its own readers; only a body's
// choice below sees them.
//
// Rules: plain members are required (present, of their type), `std::optional`
// members are left out when absent and read as absent when missing or null, and
// `Defaulted` members are always written but an older file may lack them. Bytes are
// Base64 text; an instant (`QDateTime`) is seconds since 2001-01-01 00:00:00 UTC,
// to the millisecond; a value with a text form (`text()`, made from a `QString`) is
// that text. A `QList` of records is an array of their objects; a
// `QJsonArray` or `QJsonObject` member is taken as it is (read from a `QJsonObject`
// only). Unknown keys are ignored; any wrong type fails the object.
namespace JsonFields {

// A member that is always written but read as its current value when missing or null.
template <typename T> struct Defaulted
{
    T& value;
};
template <typename T> Defaulted<T> defaulted(T& value)
{
    return {value};
}

// A value kept as its text: made from a QString, giving it back by `text()`.
template <typename T>
concept TextForm =
    std::constructible_from<T, QString> && std::same_as<decltype(std::declval<const T&>().text()), QString>;

template <typename T> struct IsOptional : std::false_type
{
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type
{
};

// JSON string straight from UTF-16 (a lone surrogate becomes U+FFFD).
void writeString(QByteArray& out, const QString& text);

template <typename Record> void write(const Record& record, QByteArray& out);
template <typename Record> void writeArray(const QList<Record>& records, QByteArray& out);

class ObjectWriter
{
public:
    // A stored record leaves an absent optional out; a request body sends it as
    // null, so that the peer clears it.
    enum class Absent { LeftOut, Null };

    explicit ObjectWriter(QByteArray& out, Absent absent = Absent::LeftOut) : m_out(out), m_absent(absent)
    {
        m_out.append('{');
    }
    ~ObjectWriter() { m_out.append('}'); }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    void field(const char* key, const QString& value);
    void field(const char* key, qint64 value);
    void field(const char* key, double value);
    void field(const char* key, bool value);
    void field(const char* key, const QByteArray& bytes);
    void field(const char* key, const QDateTime& instant);
    void field(const char* key, const QJsonArray& array);
    void field(const char* key, const QJsonObject& object);
    template <typename Record> void field(const char* key, const QList<Record>& records)
    {
        name(key);
        JsonFields::writeArray(records, m_out);
    }
    template <typename T> void field(const char* key, const std::optional<T>& value)
    {
        if (value)
            field(key, *value);
        else if (m_absent == Absent::Null)
            null(key);
    }
    template <typename T> void field(const char* key, Defaulted<T> member) { field(key, std::as_const(member.value)); }
    template <TextForm T> void field(const char* key, const T& value) { field(key, value.text()); }

private:
    void name(const char* key);
    void null(const char* key);
    QByteArray& m_out;
    Absent m_absent;
    bool m_first = true;
};

// One field's value as either JSON source holds it.
struct ValueView
{
    enum class Type { Missing, Null, String, Integer, Double, Bool, Array, Object, Other };
    Type type = Type::Missing;
    QString string;
    qint64 integer = 0;
    double number = 0;
    bool boolean = false;
    QJsonValue nested; // an array or an object

    bool isAbsent() const { return type == Type::Missing || type == Type::Null; }
};
ValueView viewOf(const QJsonObject& object, const char* key);
ValueView viewOf(const JsonArrayReader::Object& object, const char* key);

// Each reads a present value of its type; false for anything else.
bool readValue(ValueView&& v, QString& out);
bool readValue(ValueView&& v, qint64& out);
bool readValue(ValueView&& v, double& out);
bool readValue(ValueView&& v, bool& out);
bool readValue(ValueView&& v, QByteArray& out);
bool readValue(ValueView&& v, QDateTime& out);
bool readValue(ValueView&& v, QJsonArray& out);
bool readValue(ValueView&& v, QJsonObject& out);
template <TextForm T> bool readValue(ValueView&& v, T& out)
{
    if (v.type != ValueView::Type::String)
        return false;
    out = T(v.string);
    return true;
}

template <typename Record, typename Source>
bool readInto(Record& record, const Source& object, QString* failedKey = nullptr);

// An array whose every element is an object of the record.
template <typename Record> bool readValue(ValueView&& v, QList<Record>& out)
{
    if (v.type != ValueView::Type::Array)
        return false;
    const QJsonArray array = v.nested.toArray();
    QList<Record> records;
    records.reserve(array.size());
    for (const QJsonValue& element : array) {
        Record r;
        if (!element.isObject() || !JsonFields::readInto(r, element.toObject()))
            return false;
        records.append(std::move(r));
    }
    out = std::move(records);
    return true;
}

template <typename T> struct IsList : std::false_type
{
};
template <typename T> struct IsList<QList<T>> : std::true_type
{
};

// What a member of type T must hold, in a reader's words ("a string").
template <typename T> constexpr const char* kindName()
{
    if constexpr (std::is_same_v<T, QString> || TextForm<T>)
        return "a string";
    else if constexpr (std::is_same_v<T, qint64>)
        return "an integer";
    else if constexpr (std::is_same_v<T, double>)
        return "a number";
    else if constexpr (std::is_same_v<T, bool>)
        return "a boolean";
    else if constexpr (std::is_same_v<T, QByteArray>)
        return "Base64 text";
    else if constexpr (std::is_same_v<T, QDateTime>)
        return "a number of seconds";
    else if constexpr (std::is_same_v<T, QJsonArray>)
        return "an array";
    else if constexpr (std::is_same_v<T, QJsonObject>)
        return "an object";
    else if constexpr (IsList<T>::value)
        return "an array of objects";
    else
        return "a value";
}

// Reads every field it can: one that fails leaves its member as it was.
template <typename Source> class ObjectReader
{
public:
    explicit ObjectReader(const Source& object) : m_object(object) {}
    bool ok() const { return !m_failed; }
    const char* failedKey() const { return m_failed; } // the first, or null
    // The first failure in words: "\"key\" is missing or null" or "\"key\" is not a string"; empty when none.
    QString why() const
    {
        if (!m_failed)
            return {};
        const QString key = QLatin1Char('"') + QLatin1String(m_failed) + QLatin1Char('"');
        return m_failedAbsent ? key + QLatin1String(" is missing or null")
                              : key + QLatin1String(" is not ") + QLatin1String(m_failedKind);
    }

    template <typename T> void field(const char* key, T& out)
    {
        ValueView v = viewOf(m_object, key);
        const bool absent = v.isAbsent();
        if (!readValue(std::move(v), out))
            fail(key, absent, kindName<T>());
    }
    template <typename T> void field(const char* key, std::optional<T>& out)
    {
        ValueView v = viewOf(m_object, key);
        if (v.isAbsent()) {
            out.reset();
            return;
        }
        T value{};
        if (readValue(std::move(v), value))
            out = std::move(value);
        else
            fail(key, false, kindName<T>());
    }
    template <typename T> void field(const char* key, Defaulted<T> member)
    {
        ValueView v = viewOf(m_object, key);
        if (!v.isAbsent() && !readValue(std::move(v), member.value))
            fail(key, false, kindName<T>());
    }

private:
    void fail(const char* key, bool absent, const char* kind)
    {
        if (m_failed)
            return;
        m_failed = key;
        m_failedAbsent = absent;
        m_failedKind = kind;
    }
    const Source& m_object;
    const char* m_failed = nullptr;
    bool m_failedAbsent = false;
    const char* m_failedKind = nullptr;
};

// The record's JSON object, every field.
template <typename Record> void write(const Record& record, QByteArray& out)
{
    ObjectWriter w(out);
    Record::fields(record, [&w](const char* key, auto&& value, auto&&...) { w.field(key, value); });
}
// A JSON array of the records' objects, in order.
template <typename Record> void writeArray(const QList<Record>& records, QByteArray& out)
{
    out.append('[');
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i)
            out.append(',');
        JsonFields::write(records[i], out);
    }
    out.append(']');
}
template <typename Record> QByteArray toJson(const Record& record)
{
    QByteArray out;
    write(record, out);
    return out;
}
// For stores and requests that hold QJsonObjects: the writer's bytes, parsed.
QJsonObject toObject(const QByteArray& json);
template <typename Record> QJsonObject toObject(const Record& record)
{
    return toObject(JsonFields::toJson(record));
}

// Only the required fields: what a peer that knows no optional key receives.
template <typename Record> QByteArray requiredToJson(const Record& record)
{
    QByteArray out;
    {
        ObjectWriter w(out);
        Record::fields(record, [&w](const char* key, auto&& value, auto&&...) {
            if constexpr (!IsOptional<std::remove_cvref_t<decltype(value)>>::value)
                w.field(key, value);
        });
    }
    return out;
}

// A request body: the fields `chosen(member, tags...)` is true for, an absent
// optional as null.
template <typename Record, typename Choice> QJsonObject body(const Record& record, Choice&& chosen)
{
    QByteArray out;
    {
        ObjectWriter w(out, ObjectWriter::Absent::Null);
        Record::fields(record, [&w, &chosen](const char* key, const auto& value, const auto&... tags) {
            if (chosen(value, tags...))
                w.field(key, value);
        });
    }
    return toObject(out);
}
// Every field.
template <typename Record> QJsonObject body(const Record& record)
{
    return body(record, [](const auto&...) { return true; });
}
// The choice of the (plain or optional) members at these addresses.
inline auto only(QList<const void*> members)
{
    return [members = std::move(members)](const auto& member, const auto&...) {
        return members.contains(static_cast<const void*>(&member));
    };
}

// Reads into `record` as it stands (its values are the defaults of what is
// missing), each field that can be read; false when one cannot, whose key
// `failedKey` then names.
template <typename Record, typename Source> bool readInto(Record& record, const Source& object, QString* failedKey)
{
    ObjectReader<Source> reader(object);
    Record::fields(record, [&reader](const char* key, auto&& value, auto&&...) { reader.field(key, value); });
    if (failedKey && !reader.ok())
        *failedKey = QLatin1String(reader.failedKey());
    return reader.ok();
}

// Reads as `readInto` does; the first failure in words (see `ObjectReader::why`), empty when none.
template <typename Record, typename Source> QString readExplaining(Record& record, const Source& object)
{
    ObjectReader<Source> reader(object);
    Record::fields(record, [&reader](const char* key, auto&& value, auto&&...) { reader.field(key, value); });
    return reader.why();
}

template <typename Record, typename Source> std::optional<Record> read(const Source& object)
{
    Record r;
    return readInto(r, object) ? std::optional<Record>(std::move(r)) : std::nullopt;
}

} // namespace JsonFields
