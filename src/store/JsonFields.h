#pragma once

#include "store/JsonArrayReader.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <type_traits>

// A record's JSON form made from its one field list: `Record::fields(r, visit)`
// names each member once under its key, and the writer and the reader below both
// walk that list, so a key is never spelt twice.
//
// Rules: plain members are required (present, of their type), `std::optional`
// members are left out when absent and read as absent when missing or null, and
// `Defaulted` members are always written but an older file may lack them. Bytes are
// Base64 text; an instant (`QDateTime`) is seconds since 2001-01-01 00:00:00 UTC,
// to the millisecond. Unknown keys are ignored; any wrong type fails the object.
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

template <typename T> struct IsOptional : std::false_type
{
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type
{
};

// JSON string straight from UTF-16 (a lone surrogate becomes U+FFFD).
void writeString(QByteArray& out, const QString& text);

class ObjectWriter
{
public:
    explicit ObjectWriter(QByteArray& out) : m_out(out) { m_out.append('{'); }
    ~ObjectWriter() { m_out.append('}'); }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    void field(const char* key, const QString& value);
    void field(const char* key, qint64 value);
    void field(const char* key, double value);
    void field(const char* key, bool value);
    void field(const char* key, const QByteArray& bytes);
    void field(const char* key, const QDateTime& instant);
    template <typename T> void field(const char* key, const std::optional<T>& value)
    {
        if (value)
            field(key, *value);
    }
    template <typename T> void field(const char* key, Defaulted<T> member) { field(key, std::as_const(member.value)); }

private:
    void name(const char* key);
    QByteArray& m_out;
    bool m_first = true;
};

// One field's value as either JSON source holds it.
struct ValueView
{
    enum class Type { Missing, Null, String, Integer, Double, Bool, Other };
    Type type = Type::Missing;
    QString string;
    qint64 integer = 0;
    double number = 0;
    bool boolean = false;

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

template <typename Source> class ObjectReader
{
public:
    explicit ObjectReader(const Source& object) : m_object(object) {}
    bool ok() const { return m_ok; }

    template <typename T> void field(const char* key, T& out)
    {
        if (!readValue(viewOf(m_object, key), out))
            m_ok = false;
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
            m_ok = false;
    }
    template <typename T> void field(const char* key, Defaulted<T> member)
    {
        ValueView v = viewOf(m_object, key);
        if (!v.isAbsent() && !readValue(std::move(v), member.value))
            m_ok = false;
    }

private:
    const Source& m_object;
    bool m_ok = true;
};

// The record's JSON object, every field.
template <typename Record> void write(const Record& record, QByteArray& out)
{
    ObjectWriter w(out);
    Record::fields(record, [&w](const char* key, auto&& value) { w.field(key, value); });
}
template <typename Record> QByteArray toJson(const Record& record)
{
    QByteArray out;
    write(record, out);
    return out;
}
// Only the required fields: what a peer that knows no optional key receives.
template <typename Record> QByteArray requiredToJson(const Record& record)
{
    QByteArray out;
    {
        ObjectWriter w(out);
        Record::fields(record, [&w](const char* key, auto&& value) {
            if constexpr (!IsOptional<std::remove_cvref_t<decltype(value)>>::value)
                w.field(key, value);
        });
    }
    return out;
}

template <typename Record, typename Source> std::optional<Record> read(const Source& object)
{
    Record r;
    ObjectReader<Source> reader(object);
    Record::fields(r, [&reader](const char* key, auto&& value) { reader.field(key, value); });
    return reader.ok() ? std::optional<Record>(std::move(r)) : std::nullopt;
}

// For stores that hold QJsonObjects: the writer's bytes, parsed.
QJsonObject toObject(const QByteArray& json);

} // namespace JsonFields
