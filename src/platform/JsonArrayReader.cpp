#include "platform/JsonArrayReader.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int maxDepth = 64;

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

const char* skipSpaceFrom(const char* p, const char* end)
{
    while (p < end && isSpace(*p))
        ++p;
    return p;
}
} // namespace

JsonArrayReader::JsonArrayReader(QByteArrayView json) : m_p(json.data()), m_end(json.data() + json.size())
{
    skipSpace();
    if (m_p < m_end && *m_p == '[') {
        ++m_p;
        m_isArray = true;
    }
    m_done = !m_isArray;
}

void JsonArrayReader::skipSpace()
{
    m_p = skipSpaceFrom(m_p, m_end);
}

bool JsonArrayReader::next(Object& object, bool& isObject)
{
    while (!m_done) {
        object.fields.clear();
        skipSpace();
        if (m_p >= m_end) { // cut short before the closing bracket
            m_done = m_failed = true;
            return false;
        }
        if (*m_p == ']') {
            if (skipSpaceFrom(m_p + 1, m_end) == m_end) {
                m_p = m_end;
                m_done = true;
                return false;
            }
            // More after the closing bracket: a stray one, or garbage after the end.
            resync(m_p + 1, m_p + 1);
            continue;
        }
        if (m_expectComma) {
            if (*m_p != ',') {
                // A missing comma: the next record may begin right here.
                resync(m_p, m_p);
                continue;
            }
            ++m_p;
            skipSpace();
        }
        const char* start = m_p;
        if (readElement(object, isObject)) {
            m_expectComma = true;
            return true;
        }
        resync(start, start + 1);
    }
    return false;
}

bool JsonArrayReader::readElement(Object& object, bool& isObject)
{
    isObject = m_p < m_end && *m_p == '{';
    if (!isObject)
        return readValue(nullptr, 1);
    ++m_p;
    skipSpace();
    if (m_p < m_end && *m_p == '}') {
        ++m_p;
        return true;
    }
    for (;;) {
        skipSpace();
        Field field;
        if (!readKey(field.key))
            return false;
        skipSpace();
        if (m_p >= m_end || *m_p != ':')
            return false;
        ++m_p;
        skipSpace();
        if (!readValue(&field, 1))
            return false;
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
        return false;
    }
}

// After damage: moves to the next record of the array, a '{' at the array's own
// level (not before `earliest`), else to the array's closing ']' or the end of the
// bytes. Strings and nesting are followed so that a brace in a title or a nested
// value is not taken for a record. Where the damage broke the nesting itself, the
// scan reads on as the writer must have meant: a string that cannot have ended at
// its next quote was unterminated, a '{' that cannot open an object is stray, and
// an object followed by a value where no key came before it was left unclosed.
void JsonArrayReader::resync(const char* from, const char* earliest)
{
    m_failed = true;
    m_expectComma = false;
    QVarLengthArray<char, maxDepth> open; // '{' and '[' opened since the array's own
    qsizetype braces = 0;                 // how many of them are '{'
    auto closeInnermost = [&] {
        if (open.back() == '{')
            --braces;
        open.removeLast();
    };
    // The last byte outside strings that is not space; the array's '[' comes before `from`.
    const char* before = from;
    while (isSpace(before[-1]))
        --before;
    char previous = before[-1];
    for (const char* p = from; p < m_end; ++p) {
        const char c = *p;
        if (isSpace(c))
            continue;
        switch (c) {
        case '\\':
            // Only a string has escapes: this is one whose opening quote was lost.
            if (p + 1 < m_end)
                ++p;
            continue;
        case '"':
            if (const char* close = endOfString(p))
                p = close;
            else
                continue; // an unterminated string: read on as if its quote were not there
            break;
        case '{':
            if (!startsObject(p))
                continue; // a stray brace
            // In an object a value follows its key's ':'; an object followed by
            // anything else was left unclosed.
            while (!open.isEmpty() && open.back() == '{' && previous != ':')
                closeInnermost();
            if (open.isEmpty() && p >= earliest) {
                m_p = p;
                return;
            }
            open.append('{');
            ++braces;
            break;
        case '[':
            if (open.isEmpty() ? previous != ',' && previous != '[' : open.back() == '{' && previous != ':')
                continue; // a stray bracket: a value follows a comma in an array, a ':' in an object
            open.append('[');
            break;
        case '}':
        case ']': {
            const char opener = c == '}' ? '{' : '[';
            const qsizetype openers = opener == '{' ? braces : open.size() - braces;
            if (openers > 0) {
                // Closes its opener and whatever was left open inside it.
                while (open.back() != opener)
                    closeInnermost();
                closeInnermost();
            } else if (c == ']' && open.isEmpty() && skipSpaceFrom(p + 1, m_end) == m_end) {
                m_p = p; // the array's own end
                return;
            }
            break; // else a stray closer
        }
        }
        previous = c;
    }
    m_p = m_end;
    m_done = true;
}

// The closing quote of the string opening at `quote`, or nullptr when it cannot
// close there: a control character or the end of the bytes comes first, or what
// follows the quote cannot follow a string.
const char* JsonArrayReader::endOfString(const char* quote) const
{
    for (const char* p = quote + 1; p < m_end; ++p) {
        if (static_cast<unsigned char>(*p) < 0x20)
            return nullptr;
        if (*p == '\\') {
            if (++p == m_end)
                break;
            continue;
        }
        if (*p == '"') {
            const char* after = skipSpaceFrom(p + 1, m_end);
            if (after == m_end || *after == ':' || *after == ',' || *after == '}' || *after == ']')
                return p;
            return nullptr;
        }
    }
    return nullptr;
}

bool JsonArrayReader::startsObject(const char* brace) const
{
    const char* after = skipSpaceFrom(brace + 1, m_end);
    return after < m_end && (*after == '"' || *after == '}');
}

bool JsonArrayReader::readKey(QByteArrayView& out)
{
    if (m_p >= m_end || *m_p != '"')
        return false;
    const char* start = m_p + 1;
    const char* q = start;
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
            auto hex4 = [this](const char* at, char32_t& v) {
                if (m_end - at < 4)
                    return false;
                v = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = at[i];
                    v <<= 4;
                    if (h >= '0' && h <= '9')
                        v |= char32_t(h - '0');
                    else if (h >= 'a' && h <= 'f')
                        v |= char32_t(h - 'a' + 10);
                    else if (h >= 'A' && h <= 'F')
                        v |= char32_t(h - 'A' + 10);
                    else
                        return false;
                }
                return true;
            };
            char32_t cp = 0;
            if (!hex4(m_p + 1, cp))
                return false;
            m_p += 4;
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
        default: return false;
        }
        ++m_p;
    }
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
    default: return readNumber(field);
    }
}

bool JsonArrayReader::readObject(QByteArrayView json, Object& object)
{
    // Read as the first element of an array whose "[" was already consumed.
    JsonArrayReader reader{QByteArrayView("[")};
    reader.m_p = json.data();
    reader.m_end = json.data() + json.size();
    bool isObject = false;
    if (!reader.next(object, isObject) || !isObject)
        return false;
    reader.skipSpace();
    return reader.m_p == reader.m_end;
}
