/*
 * Writes C++ values out as JSON text and reads JSON values back into them, one overload per C++
 * type. Each `ObjectWriter::field` appends its key through `name` and then its value, straight to
 * the byte array the writer refers to. Reading takes two steps: `viewOf` turns a field of either
 * source into a `ValueView`, and the `readValue` overload picked by the target's type accepts or
 * refuses it. A refused value leaves the target untouched, which the header's readers rely on to
 * keep defaults.
 */
#include "platform/JsonFields.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QTimeZone>
#include <QVariant>

#include <charconv>
#include <cmath>

namespace JsonFields {

namespace {

// Subtracted when an instant is written and added when it is read, so both sides must use the same
// value. 2001-01-01T00:00:01.5Z is 978307201500 ms and is written as 1.500.
constexpr qint64 referenceEpochMs = 978307200000; // 2001-01-01T00:00:00Z

} // namespace

// JSON string straight from UTF-16: ASCII runs are copied in bulk, the rest is
// encoded by hand (a lone surrogate becomes U+FFFD, as a UTF-8 conversion would).
void writeString(QByteArray& out, const QString& s)
{
    const qsizetype n = s.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype start = out.size();
    // The loop writes through `w` without bounds checks, so this size must cover everything. UTF-8
    // needs at most three bytes per unit, less than an escape; the extra 2 are the quotes.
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
                *w++ = 'u';
                *w++ = '0';
                *w++ = '0';
                *w++ = hex[c >> 4];
                *w++ = hex[c & 0xF];
            }
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            // The units D83D DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The second unit is
            // consumed here, or it would be taken for a lone surrogate next time round.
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
    // Cuts off the unused part of the worst-case size; the length counts from the start of `out`,
    // so earlier text stays.
    out.resize(w - out.constData());
}

// Puts the comma before every field but the first, so a skipped optional leaves no stray comma.
// The key is copied unescaped and must not need escaping.
void ObjectWriter::name(const char* key)
{
    if (m_first)
        m_first = false;
    else
        m_out.append(',');
    m_out.append('"').append(key).append("\":");
}

void ObjectWriter::null(const char* key)
{
    name(key);
    m_out.append("null");
}

void ObjectWriter::field(const char* key, const QString& value)
{
    name(key);
    writeString(m_out, value);
}

void ObjectWriter::field(const char* key, qint64 value)
{
    name(key);
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    m_out.append(buf, res.ptr - buf);
}

void ObjectWriter::field(const char* key, double value)
{
    name(key);
    // The fewest digits that read back as the same double. 3.0 comes out as 3 and may return as an
    // integer, which the double reader accepts.
    m_out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

void ObjectWriter::field(const char* key, bool value)
{
    name(key);
    m_out.append(value ? "true" : "false");
}

void ObjectWriter::field(const char* key, const QByteArray& bytes)
{
    name(key);
    m_out.append('"').append(bytes.toBase64()).append('"');
}

void ObjectWriter::field(const char* key, const QDateTime& instant)
{
    name(key);
    const qint64 ms = instant.toMSecsSinceEpoch() - referenceEpochMs;
    m_out.append(QByteArray::number(double(ms) / 1000.0, 'f', 3));
}

void ObjectWriter::field(const char* key, const QJsonArray& array)
{
    name(key);
    m_out.append(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void ObjectWriter::field(const char* key, const QJsonObject& object)
{
    name(key);
    m_out.append(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

ValueView viewOf(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    ValueView out;
    switch (v.type()) {
    case QJsonValue::Undefined: out.type = ValueView::Type::Missing; break;
    case QJsonValue::Null: out.type = ValueView::Type::Null; break;
    case QJsonValue::String:
        out.type = ValueView::Type::String;
        out.string = v.toString();
        break;
    case QJsonValue::Bool:
        out.type = ValueView::Type::Bool;
        out.boolean = v.toBool();
        break;
    case QJsonValue::Double: {
        // QJsonValue has a single number type; the variant shows whether it holds a 64-bit
        // integer. Going through double would round integers beyond 2^53.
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
    case QJsonValue::Array:
        out.type = ValueView::Type::Array;
        out.nested = v;
        break;
    case QJsonValue::Object:
        out.type = ValueView::Type::Object;
        out.nested = v;
        break;
    default: out.type = ValueView::Type::Other; break;
    }
    return out;
}

// Nested values come from this source as `Other`, never `Array` or `Object`, so list, array and
// object members cannot be read from it.
ValueView viewOf(const JsonArrayReader::Object& o, const char* key)
{
    using F = JsonArrayReader::Field::Type;
    ValueView out;
    const JsonArrayReader::Field* f = o.find(QByteArrayView(key));
    if (!f)
        return out;
    switch (f->type) {
    case F::Null: out.type = ValueView::Type::Null; break;
    case F::String:
        out.type = ValueView::Type::String;
        out.string = f->string;
        break;
    case F::Integer:
        out.type = ValueView::Type::Integer;
        out.integer = f->integer;
        break;
    case F::Double:
        out.type = ValueView::Type::Double;
        out.number = f->number;
        break;
    case F::Bool:
        out.type = ValueView::Type::Bool;
        out.boolean = f->boolean;
        break;
    case F::Other: out.type = ValueView::Type::Other; break;
    }
    return out;
}

bool readValue(ValueView&& v, QString& out)
{
    if (v.type != ValueView::Type::String)
        return false;
    out = std::move(v.string);
    return true;
}

// A JSON number with no fractional part that fits in 64 bits.
bool readValue(ValueView&& v, qint64& out)
{
    if (v.type == ValueView::Type::Integer) {
        out = v.integer;
        return true;
    }
    if (v.type != ValueView::Type::Double)
        return false;
    const double d = v.number;
    // The limit lies just under 2^63 (about 9.223e18), because casting a larger double to qint64
    // is undefined. 3.0 passes as 3; 3.5 is refused.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.2e18)
        return false;
    out = qint64(d);
    return true;
}

// Integers are accepted too, since a whole number may be written without a decimal point.
bool readValue(ValueView&& v, double& out)
{
    if (v.type == ValueView::Type::Integer)
        out = double(v.integer);
    else if (v.type == ValueView::Type::Double)
        out = v.number;
    else
        return false;
    return true;
}

bool readValue(ValueView&& v, bool& out)
{
    if (v.type != ValueView::Type::Bool)
        return false;
    out = v.boolean;
    return true;
}

bool readValue(ValueView&& v, QByteArray& out)
{
    if (v.type != ValueView::Type::String)
        return false;
    // Without the abort option, Qt skips invalid characters and returns whatever is left as if it
    // were good data.
    auto decoded = QByteArray::fromBase64Encoding(v.string.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    out = std::move(decoded.decoded);
    return true;
}

// Seconds as a number: finite and within a few thousand years of the reference.
bool readValue(ValueView&& v, QDateTime& out)
{
    double seconds = 0;
    // The finite test is needed because a NaN would pass the range comparison. The range keeps the
    // milliseconds within 1e14, far from overflowing the rounding or the sum below.
    if (!readValue(std::move(v), seconds) || !std::isfinite(seconds) || std::abs(seconds) > 1.0e11)
        return false;
    out = QDateTime::fromMSecsSinceEpoch(referenceEpochMs + std::llround(seconds * 1000.0), QTimeZone::utc());
    return true;
}

bool readValue(ValueView&& v, QJsonArray& out)
{
    if (v.type != ValueView::Type::Array)
        return false;
    out = v.nested.toArray();
    return true;
}

bool readValue(ValueView&& v, QJsonObject& out)
{
    if (v.type != ValueView::Type::Object)
        return false;
    out = v.nested.toObject();
    return true;
}

QJsonObject toObject(const QByteArray& json)
{
    // Text that does not parse, or whose root is not an object, gives an empty object with no sign
    // of the error.
    return QJsonDocument::fromJson(json).object();
}

} // namespace JsonFields
