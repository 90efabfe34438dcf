#include "store/Records.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QUuid>

#include <cmath>

QString newRecordId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

namespace {

// ---- writing ----

void writeString(QByteArray& out, const QString& s)
{
    out.append('"');
    const QByteArray utf8 = s.toUtf8();
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default:
            if (u < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                out.append(buf);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

class ObjectWriter
{
public:
    explicit ObjectWriter(QByteArray& out) : m_out(out) { m_out.append('{'); }
    ~ObjectWriter() { m_out.append('}'); }

    void field(const char* key, const QString& value) { name(key); writeString(m_out, value); }
    void field(const char* key, qint64 value) { name(key); m_out.append(QByteArray::number(value)); }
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

class ObjectReader
{
public:
    explicit ObjectReader(const QJsonObject& o) : m_o(o) {}
    bool ok() const { return m_ok; }

    void required(const char* key, QString& out)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isString())
            out = v.toString();
        else
            m_ok = false;
    }
    void required(const char* key, bool& out)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isBool())
            out = v.toBool();
        else
            m_ok = false;
    }
    void required(const char* key, qint64& out)
    {
        if (!readInteger(m_o.value(QLatin1String(key)), out))
            m_ok = false;
    }
    void optional(const char* key, std::optional<QString>& out)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            out.reset();
        else if (v.isString())
            out = v.toString();
        else
            m_ok = false;
    }
    void optional(const char* key, std::optional<qint64>& out)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        qint64 n = 0;
        if (v.isUndefined() || v.isNull())
            out.reset();
        else if (readInteger(v, n))
            out = n;
        else
            m_ok = false;
    }

private:
    // A JSON number with no fractional part that fits in 64 bits.
    static bool readInteger(const QJsonValue& v, qint64& out)
    {
        if (!v.isDouble())
            return false;
        const QVariant raw = v.toVariant();
        if (raw.typeId() == QMetaType::LongLong) {
            out = raw.toLongLong();
            return true;
        }
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.2e18)
            return false;
        out = qint64(d);
        return true;
    }

    const QJsonObject& m_o;
    bool m_ok = true;
};

} // namespace

void RecordJson<TaskModel>::write(const TaskModel& r, QByteArray& out)
{
    ObjectWriter w(out);
    w.field("id", r.id);
    w.field("title", r.title);
    w.field("status", r.status);
    w.field("isActive", r.isActive);
    w.field("createdAt", r.createdAt);
    w.field("updatedAt", r.updatedAt);
    w.field("completedAt", r.completedAt);
    w.field("sortOrder", r.sortOrder);
    w.field("colorIndex", r.colorIndex);
    w.field("previousTaskId", r.previousTaskId);
    w.field("tagId", r.tagId);
}

std::optional<TaskModel> RecordJson<TaskModel>::read(const QJsonObject& o)
{
    TaskModel r;
    ObjectReader rd(o);
    rd.required("id", r.id);
    rd.required("title", r.title);
    rd.required("status", r.status);
    rd.required("isActive", r.isActive);
    rd.required("createdAt", r.createdAt);
    rd.required("updatedAt", r.updatedAt);
    rd.optional("completedAt", r.completedAt);
    rd.required("sortOrder", r.sortOrder);
    rd.required("colorIndex", r.colorIndex);
    rd.optional("previousTaskId", r.previousTaskId);
    rd.optional("tagId", r.tagId);
    return rd.ok() ? std::optional(r) : std::nullopt;
}

void RecordJson<TagModel>::write(const TagModel& r, QByteArray& out)
{
    ObjectWriter w(out);
    w.field("id", r.id);
    w.field("name", r.name);
    w.field("colorIndex", r.colorIndex);
    w.field("createdAt", r.createdAt);
    w.field("updatedAt", r.updatedAt);
}

std::optional<TagModel> RecordJson<TagModel>::read(const QJsonObject& o)
{
    TagModel r;
    ObjectReader rd(o);
    rd.required("id", r.id);
    rd.required("name", r.name);
    rd.required("colorIndex", r.colorIndex);
    rd.required("createdAt", r.createdAt);
    rd.required("updatedAt", r.updatedAt);
    return rd.ok() ? std::optional(r) : std::nullopt;
}

void RecordJson<TimeEntry>::write(const TimeEntry& r, QByteArray& out)
{
    ObjectWriter w(out);
    w.field("id", r.id);
    w.field("taskId", r.taskId);
    w.field("startedAt", r.startedAt);
    w.field("endedAt", r.endedAt);
    w.field("durationMs", r.durationMs);
    w.field("createdAt", r.createdAt);
}

std::optional<TimeEntry> RecordJson<TimeEntry>::read(const QJsonObject& o)
{
    TimeEntry r;
    ObjectReader rd(o);
    rd.required("id", r.id);
    rd.required("taskId", r.taskId);
    rd.required("startedAt", r.startedAt);
    rd.optional("endedAt", r.endedAt);
    rd.optional("durationMs", r.durationMs);
    rd.required("createdAt", r.createdAt);
    return rd.ok() ? std::optional(r) : std::nullopt;
}

void RecordJson<SwitchLog>::write(const SwitchLog& r, QByteArray& out)
{
    ObjectWriter w(out);
    w.field("id", r.id);
    w.field("fromTaskId", r.fromTaskId);
    w.field("toTaskId", r.toTaskId);
    w.field("switchedAt", r.switchedAt);
    w.field("reason", r.reason);
    w.field("source", r.source);
}

std::optional<SwitchLog> RecordJson<SwitchLog>::read(const QJsonObject& o)
{
    SwitchLog r;
    ObjectReader rd(o);
    rd.required("id", r.id);
    rd.optional("fromTaskId", r.fromTaskId);
    rd.required("toTaskId", r.toTaskId);
    rd.required("switchedAt", r.switchedAt);
    rd.optional("reason", r.reason);
    rd.required("source", r.source);
    return rd.ok() ? std::optional(r) : std::nullopt;
}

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
