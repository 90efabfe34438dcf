/*
 * Builds the typed getters and setters on the virtual value() and setValue(). Setters turn each
 * value into bytes with its kind; getters check the kind and parse the bytes back. Data and
 * strings must match exactly, while booleans, integers and doubles convert among themselves.
 */
#include "platform/UserDefaults.h"

namespace {

std::optional<QByteArray> bytesOfKind(const std::optional<UserDefaults::Value>& v, UserDefaults::Kind kind)
{
    if (!v || v->kind != kind)
        return std::nullopt;
    return v->bytes;
}

} // namespace

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    return bytesOfKind(value(key), Kind::Data);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    if (auto b = bytesOfKind(value(key), Kind::String))
        return QString::fromUtf8(*b);
    return std::nullopt;
}

// Numbers count as true unless zero, so an integer "2" gives true; a stored boolean is true only
// as "1". Strings and data give nullopt, not false.
std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    switch (v->kind) {
    case Kind::Bool: return v->bytes == "1";
    case Kind::Integer: return v->bytes.toLongLong() != 0;
    case Kind::Double: return v->bytes.toDouble() != 0.0;
    default: return std::nullopt;
    }
}

std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    switch (v->kind) {
    case Kind::Integer:
    case Kind::Bool: return v->bytes.toLongLong();
    // The cast cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    case Kind::Double: return qint64(v->bytes.toDouble());
    default: return std::nullopt;
    }
}

std::optional<double> UserDefaults::number(const QString& key) const
{
    const auto v = value(key);
    if (!v || (v->kind != Kind::Double && v->kind != Kind::Integer && v->kind != Kind::Bool))
        return std::nullopt;
    return v->bytes.toDouble();
}

bool UserDefaults::setData(const QString& key, const QByteArray& bytes)
{
    return setValue(key, {Kind::Data, bytes});
}

bool UserDefaults::setString(const QString& key, const QString& text)
{
    return setValue(key, {Kind::String, text.toUtf8()});
}

bool UserDefaults::setBool(const QString& key, bool on)
{
    return setValue(key, {Kind::Bool, on ? QByteArray("1") : QByteArray("0")});
}

bool UserDefaults::setInteger(const QString& key, qint64 n)
{
    return setValue(key, {Kind::Integer, QByteArray::number(n)});
}

bool UserDefaults::setDouble(const QString& key, double x)
{
    // 17 significant digits bring back the same double when parsed; 0.1 is stored as
    // 0.10000000000000001.
    return setValue(key, {Kind::Double, QByteArray::number(x, 'g', 17)});
}
