#include "store/Records.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QUuid>

#include <charconv>
#include <cmath>

void SharedStrings::share(QString& text)
{
    if (const auto known = m_strings.constFind(text); known != m_strings.cend())
        text = *known;
    else
        m_strings.insert(text);
}

namespace {

// A record made and never changed has two equal instants.
void shareEqual(QString& text, const QString& same)
{
    if (text == same)
        text = same;
}

} // namespace

void SharedStrings::keepIdsOf(const QList<TaskModel>& tasks)
{
    m_strings.reserve(m_strings.size() + tasks.size());
    for (const TaskModel& t : tasks)
        m_strings.insert(t.id);
}

void shareStrings(TaskModel& task, SharedStrings& shared)
{
    shared.share(task.status);
    shared.share(task.tagId);
    shareEqual(task.updatedAt, task.createdAt);
}

void shareStrings(TagModel& tag, SharedStrings&)
{
    shareEqual(tag.updatedAt, tag.createdAt);
}

void shareStrings(TimeEntry& entry, SharedStrings& shared)
{
    shared.share(entry.taskId);
    shareEqual(entry.createdAt, entry.startedAt);
}

void shareStrings(SwitchLog& log, SharedStrings& shared)
{
    shared.share(log.fromTaskId);
    shared.share(log.toTaskId);
    shared.share(log.reason);
    shared.share(log.source);
}

QString newRecordId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

namespace {

// ---- writing ----

// JSON string straight from UTF-16: ASCII runs are copied in bulk, the rest is
// encoded by hand (a lone surrogate becomes U+FFFD, as a UTF-8 conversion would).
void writeString(QByteArray& out, const QString& s)
{
    const qsizetype n = s.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype start = out.size();
    out.resize(start + n * 6 + 2); // worst case: every unit escaped as \uXXXX
    char* w = out.data() + start;
    *w++ = '"';
    static const char hex[] = "0123456789abcdef";
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                *w++ = char(c);
                continue;
            }
            *w++ = '\\';
            switch (c) {
            case '"': *w++ = '"'; break;
            case '\\': *w++ = '\\'; break;
            case '\n': *w++ = 'n'; break;
            case '\r': *w++ = 'r'; break;
            case '\t': *w++ = 't'; break;
            case '\b': *w++ = 'b'; break;
            case '\f': *w++ = 'f'; break;
            default:
                *w++ = 'u'; *w++ = '0'; *w++ = '0';
                *w++ = hex[c >> 4]; *w++ = hex[c & 0xF];
            }
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            *w++ = char(0xC0 | (c >> 6));
            *w++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *w++ = char(0xE0 | (c >> 12));
            *w++ = char(0x80 | ((c >> 6) & 0x3F));
            *w++ = char(0x80 | (c & 0x3F));
        } else {
            *w++ = char(0xF0 | (c >> 18));
            *w++ = char(0x80 | ((c >> 12) & 0x3F));
            *w++ = char(0x80 | ((c >> 6) & 0x3F));
            *w++ = char(0x80 | (c & 0x3F));
        }
    }
    *w++ = '"';
    out.resize(w - out.constData());
}

class ObjectWriter
{
public:
    explicit ObjectWriter(QByteArray& out) : m_out(out) { m_out.append('{'); }
    ~ObjectWriter() { m_out.append('}'); }

    void field(const char* key, const QString& value) { name(key); writeString(m_out, value); }
    void field(const char* key, qint64 value)
    {
        name(key);
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, value);
        m_out.append(buf, res.ptr - buf);
    }
    void field(const char* key, bool value) { name(key); m_out.append(value ? "true" : "false"); }
    template <typename T> void field(const char* key, const std::optional<T>& value)
    {
        if (value)
            field(key, *value);
    }

private:
    void name(const char* key)
    {
        if (m_first)
            m_first = false;
        else
            m_out.append(',');
        m_out.append('"').append(key).append("\":");
    }
    QByteArray& m_out;
    bool m_first = true;
};

// ---- reading ----

// One field's value as read from either JSON source.
struct ValueView
{
    enum class Type { Missing, Null, String, Integer, Double, Bool, Other };
    Type type = Type::Missing;
    QString string;
    qint64 integer = 0;
    double number = 0;
    bool boolean = false;
};

ValueView viewOf(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    ValueView out;
    switch (v.type()) {
    case QJsonValue::Undefined: out.type = ValueView::Type::Missing; break;
    case QJsonValue::Null: out.type = ValueView::Type::Null; break;
    case QJsonValue::String: out.type = ValueView::Type::String; out.string = v.toString(); break;
    case QJsonValue::Bool: out.type = ValueView::Type::Bool; out.boolean = v.toBool(); break;
    case QJsonValue::Double: {
        const QVariant raw = v.toVariant();
        if (raw.typeId() == QMetaType::LongLong) {
            out.type = ValueView::Type::Integer;
            out.integer = raw.toLongLong();
        } else {
            out.type = ValueView::Type::Double;
            out.number = v.toDouble();
        }
        break;
    }
    default: out.type = ValueView::Type::Other; break;
    }
    return out;
}

ValueView viewOf(const JsonArrayReader::Object& o, const char* key)
{
    using F = JsonArrayReader::Field::Type;
    ValueView out;
    const JsonArrayReader::Field* f = o.find(QByteArrayView(key));
    if (!f)
        return out;
    switch (f->type) {
    case F::Null: out.type = ValueView::Type::Null; break;
    case F::String: out.type = ValueView::Type::String; out.string = f->string; break;
    case F::Integer: out.type = ValueView::Type::Integer; out.integer = f->integer; break;
    case F::Double: out.type = ValueView::Type::Double; out.number = f->number; break;
    case F::Bool: out.type = ValueView::Type::Bool; out.boolean = f->boolean; break;
    case F::Other: out.type = ValueView::Type::Other; break;
    }
    return out;
}

// Reads fields by the decoding rules: required keys (plain members) present with
// their type, optionals missing or null, any wrong type fails the object.
template <typename Source> class ObjectReader
{
public:
    explicit ObjectReader(const Source& o) : m_o(o) {}
    bool ok() const { return m_ok; }

    void field(const char* key, QString& out)
    {
        ValueView v = viewOf(m_o, key);
        if (v.type == ValueView::Type::String)
            out = std::move(v.string);
        else
            m_ok = false;
    }
    void field(const char* key, bool& out)
    {
        const ValueView v = viewOf(m_o, key);
        if (v.type == ValueView::Type::Bool)
            out = v.boolean;
        else
            m_ok = false;
    }
    void field(const char* key, qint64& out)
    {
        if (!readInteger(viewOf(m_o, key), out))
            m_ok = false;
    }
    void field(const char* key, std::optional<QString>& out)
    {
        ValueView v = viewOf(m_o, key);
        if (v.type == ValueView::Type::Missing || v.type == ValueView::Type::Null)
            out.reset();
        else if (v.type == ValueView::Type::String)
            out = std::move(v.string);
        else
            m_ok = false;
    }
    void field(const char* key, std::optional<qint64>& out)
    {
        const ValueView v = viewOf(m_o, key);
        qint64 n = 0;
        if (v.type == ValueView::Type::Missing || v.type == ValueView::Type::Null)
            out.reset();
        else if (readInteger(v, n))
            out = n;
        else
            m_ok = false;
    }

private:
    // A JSON number with no fractional part that fits in 64 bits.
    static bool readInteger(const ValueView& v, qint64& out)
    {
        if (v.type == ValueView::Type::Integer) {
            out = v.integer;
            return true;
        }
        if (v.type != ValueView::Type::Double)
            return false;
        const double d = v.number;
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.2e18)
            return false;
        out = qint64(d);
        return true;
    }

    const Source& m_o;
    bool m_ok = true;
};

template <typename Record, typename Source> std::optional<Record> readRecord(const Source& o)
{
    Record r;
    ObjectReader rd(o);
    Record::fields(r, [&rd](const char* key, auto& value) { rd.field(key, value); });
    return rd.ok() ? std::optional(std::move(r)) : std::nullopt;
}

} // namespace

#define PENDRO_RECORD_JSON(Record)                                                                \
    void RecordJson<Record>::write(const Record& r, QByteArray& out)                              \
    {                                                                                             \
        ObjectWriter w(out);                                                                      \
        Record::fields(r, [&w](const char* key, const auto& value) { w.field(key, value); });     \
    }                                                                                             \
    std::optional<Record> RecordJson<Record>::read(const QJsonObject& o) { return readRecord<Record>(o); } \
    std::optional<Record> RecordJson<Record>::read(const JsonArrayReader::Object& o) { return readRecord<Record>(o); }
PENDRO_RECORD_JSON(TaskModel)
PENDRO_RECORD_JSON(TagModel)
PENDRO_RECORD_JSON(TimeEntry)
PENDRO_RECORD_JSON(SwitchLog)
#undef PENDRO_RECORD_JSON

template <typename Record> std::optional<QList<Record>> fromJsonArray(const QJsonArray& array)
{
    QList<Record> out;
    out.reserve(array.size());
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            return std::nullopt;
        auto r = RecordJson<Record>::read(v.toObject());
        if (!r)
            return std::nullopt;
        out.append(std::move(*r));
    }
    return out;
}

template std::optional<QList<TaskModel>> fromJsonArray(const QJsonArray&);
template std::optional<QList<TagModel>> fromJsonArray(const QJsonArray&);
template std::optional<QList<TimeEntry>> fromJsonArray(const QJsonArray&);
template std::optional<QList<SwitchLog>> fromJsonArray(const QJsonArray&);
