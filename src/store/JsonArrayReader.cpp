/*
 * Reads a JSON array one element at a time straight from the caller's bytes, without building a
 * document. The constructor steps over the "[", then each call of next gives one object's fields,
 * or checks and passes over an element that is no object. The reading methods share one cursor,
 * m_p, bounded by m_end, and a syntax error sets m_done and m_failed, after which next only
 * returns false. Plain keys are views into the input, so those bytes must outlive the fields,
 * while string values are converted copies.
 */
#include "store/JsonArrayReader.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {
// Nested values are read by recursion, so this bounds the stack. A field's own value is at depth
// 1; a value at depth 65 fails the whole read.
constexpr int maxDepth = 64;
}

JsonArrayReader::JsonArrayReader(QByteArrayView json)
    : m_p(json.data()), m_end(json.data() + json.size())
{
    skipSpace();
    if (m_p < m_end && *m_p == '[') {
        ++m_p;
        m_isArray = true;
    }
    // Input that does not begin with "[" is done at once but not marked as failed here, so
    // m_isArray is what tells it from an empty array.
    m_done = !m_isArray;
}

void JsonArrayReader::skipSpace()
{
    while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
        ++m_p;
}

bool JsonArrayReader::next(Object& object, bool& isObject)
{
    object.fields.clear();
    if (m_done)
        return false;
    skipSpace();
    if (m_p < m_end && *m_p == ']') {
        ++m_p;
        skipSpace();
        m_done = true;
        m_failed = m_p != m_end; // trailing garbage
        return false;
    }
    // A comma must be followed by an element: in "[{},]" the "]" after the comma is read as a
    // value and refused.
    if (!m_first) {
        if (m_p >= m_end || *m_p != ',') {
            m_done = m_failed = true;
            return false;
        }
        ++m_p;
        skipSpace();
    }
    m_first = false;

    isObject = m_p < m_end && *m_p == '{';
    // Still returns true, with no fields and isObject false, so the caller can count or skip the
    // element and go on.
    if (!isObject) {
        if (!readValue(nullptr, 1)) {
            m_done = m_failed = true;
            return false;
        }
        return true;
    }
    ++m_p;
    skipSpace();
    // The empty object is settled here because the loop below demands a key each time round, which
    // also refuses a comma before the "}".
    if (m_p < m_end && *m_p == '}') {
        ++m_p;
        return true;
    }
    for (;;) {
        skipSpace();
        Field field;
        if (!readKey(field.key)) {
            m_done = m_failed = true;
            return false;
        }
        skipSpace();
        if (m_p >= m_end || *m_p != ':') {
            m_done = m_failed = true;
            return false;
        }
        ++m_p;
        skipSpace();
        // After a failure the object may still hold the fields read before it, so callers must go
        // by the return value.
        if (!readValue(&field, 1)) {
            m_done = m_failed = true;
            return false;
        }
        // A repeated key: the last one wins, as in Qt's reader.
        bool replaced = false;
        for (Field& f : object.fields)
            if (f.key == field.key) {
                f = std::move(field);
                replaced = true;
                break;
            }
        if (!replaced)
            object.fields.append(std::move(field));
        skipSpace();
        if (m_p < m_end && *m_p == ',') {
            ++m_p;
            continue;
        }
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        m_done = m_failed = true;
        return false;
    }
}

bool JsonArrayReader::readKey(QByteArrayView& out)
{
    if (m_p >= m_end || *m_p != '"')
        return false;
    const char* start = m_p + 1;
    const char* q = start;
    // Scans with q and leaves m_p on the opening quote, so that readString can start over when a
    // backslash, a control character or the end stops the scan.
    while (q < m_end && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20)
        ++q;
    if (q < m_end && *q == '"') {
        out = QByteArrayView(start, q - start);
        m_p = q + 1;
        return true;
    }
    // An escaped key is never one of ours: read it and keep a key that matches nothing.
    if (!readString(nullptr))
        return false;
    // The literal has static storage, so the view stays valid after the return. Several escaped
    // keys in one object share this key, and the last of them replaces the others.
    out = QByteArrayView("\x01");
    return true;
}

bool JsonArrayReader::readString(QString* out)
{
    if (m_p >= m_end || *m_p != '"')
        return false;
    ++m_p;
    const char* start = m_p;
    while (m_p < m_end && *m_p != '"' && *m_p != '\\') {
        if (static_cast<unsigned char>(*m_p) < 0x20)
            return false;
        ++m_p;
    }
    if (m_p >= m_end)
        return false;
    if (*m_p == '"') {
        if (out)
            *out = QString::fromUtf8(start, m_p - start);
        ++m_p;
        return true;
    }
    // Escapes: collect UTF-8 bytes, then convert once.
    QByteArray bytes(start, m_p - start);
    while (m_p < m_end && *m_p != '"') {
        const char c = *m_p;
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
        if (c != '\\') {
            bytes.append(c);
            ++m_p;
            continue;
        }
        if (++m_p >= m_end)
            return false;
        switch (*m_p) {
        case '"': bytes.append('"'); break;
        case '\\': bytes.append('\\'); break;
        case '/': bytes.append('/'); break;
        case 'b': bytes.append('\b'); break;
        case 'f': bytes.append('\f'); break;
        case 'n': bytes.append('\n'); break;
        case 'r': bytes.append('\r'); break;
        case 't': bytes.append('\t'); break;
        case 'u': {
            // Looks ahead without moving the cursor, so a failed try at the second half of a pair
            // costs nothing.
            auto hex4 = [this](const char* at, char32_t& v) {
                if (m_end - at < 4)
                    return false;
                v = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = at[i];
                    v <<= 4;
                    if (h >= '0' && h <= '9') v |= char32_t(h - '0');
                    else if (h >= 'a' && h <= 'f') v |= char32_t(h - 'a' + 10);
                    else if (h >= 'A' && h <= 'F') v |= char32_t(h - 'A' + 10);
                    else return false;
                }
                return true;
            };
            char32_t cp = 0;
            if (!hex4(m_p + 1, cp))
                return false;
            // Moves from the "u" to the last hex digit only; the shared step after the switch
            // passes that digit.
            m_p += 4;
            // With m_p on the last digit, a second escape takes m_p[1] to m_p[6], hence more than
            // 6 bytes. For D83D then DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. If the second
            // is no low surrogate it is left in place and read as its own escape.
            if (cp >= 0xD800 && cp <= 0xDBFF && m_end - m_p > 6 && m_p[1] == '\\' && m_p[2] == 'u') {
                char32_t low = 0;
                if (hex4(m_p + 3, low) && low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    m_p += 6;
                }
            }
            if (cp >= 0xD800 && cp <= 0xDFFF)
                cp = 0xFFFD; // a lone surrogate cannot be represented
            bytes.append(QString::fromUcs4(&cp, 1).toUtf8());
            break;
        }
        default:
            return false;
        }
        ++m_p;
    }
    // The loop also ends when the input runs out, and a string without its closing quote is
    // refused.
    if (m_p >= m_end)
        return false;
    ++m_p;
    if (out)
        *out = QString::fromUtf8(bytes);
    return true;
}

bool JsonArrayReader::literal(const char* word)
{
    const size_t n = std::strlen(word);
    // The length is compared first so that memcmp stays within the input. What follows the word is
    // checked by the caller, which accepts only a comma or a closing bracket after a value.
    if (size_t(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
        return false;
    m_p += n;
    return true;
}

bool JsonArrayReader::readNumber(Field* field)
{
    const char* start = m_p;
    const char* q = m_p;
    if (q < m_end && *q == '-')
        ++q;
    if (q >= m_end || *q < '0' || *q > '9')
        return false;
    // A leading zero ends the integer part: "012" is read as 0, and the caller then refuses the
    // "12" left over.
    if (*q == '0')
        ++q;
    else
        while (q < m_end && *q >= '0' && *q <= '9')
            ++q;
    bool integral = true;
    if (q < m_end && *q == '.') {
        integral = false;
        ++q;
        if (q >= m_end || *q < '0' || *q > '9')
            return false;
        while (q < m_end && *q >= '0' && *q <= '9')
            ++q;
    }
    if (q < m_end && (*q == 'e' || *q == 'E')) {
        integral = false;
        ++q;
        if (q < m_end && (*q == '+' || *q == '-'))
            ++q;
        if (q >= m_end || *q < '0' || *q > '9')
            return false;
        while (q < m_end && *q >= '0' && *q <= '9')
            ++q;
    }
    m_p = q;
    if (!field)
        return true;
    // Only digits without fraction or exponent can be an Integer, so "1.0" and "1e3" become
    // Double. So does 9223372036854775808, one beyond qint64, because from_chars reports it as out
    // of range.
    if (integral) {
        qint64 v = 0;
        const auto [end, ec] = std::from_chars(start, q, v);
        if (ec == std::errc() && end == q) {
            field->type = Field::Type::Integer;
            field->integer = v;
            return true;
        }
    }
    field->type = Field::Type::Double;
    // Not strtod: it reads by LC_NUMERIC, and under a comma locale "1.5" is 1.
    // A value out of range stays NaN, which no record takes for a number.
    double number = std::numeric_limits<double>::quiet_NaN();
    std::from_chars(start, q, number);
    field->number = number;
    return true;
}

// A null field means check and skip: the syntax is still enforced and the cursor moves on, but
// nothing is stored.
bool JsonArrayReader::readValue(Field* field, int depth)
{
    if (depth > maxDepth || m_p >= m_end)
        return false;
    switch (*m_p) {
    case '"':
        if (field)
            field->type = Field::Type::String;
        return readString(field ? &field->string : nullptr);
    case 't':
        if (field) {
            field->type = Field::Type::Bool;
            field->boolean = true;
        }
        return literal("true");
    case 'f':
        if (field) {
            field->type = Field::Type::Bool;
            field->boolean = false;
        }
        return literal("false");
    case 'n':
        if (field)
            field->type = Field::Type::Null;
        return literal("null");
    case '{':
    case '[': {
        if (field)
            field->type = Field::Type::Other;
        // One loop serves both containers; objects only read a key and colon before each value.
        // The contents are checked, not kept.
        const char close = *m_p == '{' ? '}' : ']';
        const bool isObject = close == '}';
        ++m_p;
        skipSpace();
        if (m_p < m_end && *m_p == close) {
            ++m_p;
            return true;
        }
        for (;;) {
            skipSpace();
            if (isObject) {
                if (!readString(nullptr))
                    return false;
                skipSpace();
                if (m_p >= m_end || *m_p != ':')
                    return false;
                ++m_p;
                skipSpace();
            }
            if (!readValue(nullptr, depth + 1))
                return false;
            skipSpace();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == close) {
                ++m_p;
                return true;
            }
            return false;
        }
    }
    default:
        // Also takes any unexpected character, which readNumber refuses unless it is a minus sign
        // or a digit.
        return readNumber(field);
    }
}

bool JsonArrayReader::readObject(QByteArrayView json, Object& object)
{
    // Read as the first element of an array whose "[" was already consumed.
    JsonArrayReader reader{QByteArrayView("[")};
    // The "[" given to the constructor leaves the reader ready for a first element; the cursor
    // then moves to the real bytes.
    reader.m_p = json.data();
    reader.m_end = json.data() + json.size();
    bool isObject = false;
    if (!reader.next(object, isObject) || !isObject)
        return false;
    reader.skipSpace();
    // Only whitespace may follow the object. On false, the object may already hold fields.
    return reader.m_p == reader.m_end;
}
