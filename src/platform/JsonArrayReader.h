#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVarLengthArray>

// A strict, allocation-light reader for a JSON array of objects, for the stored
// collections (tens of megabytes at launch). Each object is read as a flat list of
// its fields; nested values are checked and skipped. A syntax error costs only the
// element it is in: reading picks up again at the next record of the array.
class JsonArrayReader
{
public:
    struct Field
    {
        enum class Type { String, Integer, Double, Bool, Null, Other };
        QByteArrayView key; // raw key bytes (our keys never need unescaping)
        Type type = Type::Null;
        QString string;
        qint64 integer = 0;
        double number = 0;
        bool boolean = false;
    };

    // One object's fields; lookups are linear, objects are small.
    class Object
    {
    public:
        const Field* find(QByteArrayView key) const
        {
            for (const Field& f : fields)
                if (f.key == key)
                    return &f;
            return nullptr;
        }
        QVarLengthArray<Field, 12> fields;
    };

    explicit JsonArrayReader(QByteArrayView json);

    // False when the text does not begin with a JSON array.
    bool isArray() const { return m_isArray; }
    // Reads the next readable element, past any damage. Returns false at the end of
    // the array or of the bytes. `isObject` tells whether the element was an object.
    bool next(Object& object, bool& isObject);
    // True when some of the text could not be read (elements were lost).
    bool failed() const { return m_failed; }

    // Reads a text that holds exactly one object (a stored row). False when it does not.
    static bool readObject(QByteArrayView json, Object& object);

private:
    bool readElement(Object& object, bool& isObject);
    void resync(const char* from, const char* earliest);
    const char* endOfString(const char* quote) const;
    bool startsObject(const char* brace) const;
    void skipSpace();
    bool readString(QString* out);
    bool readKey(QByteArrayView& out);
    bool readValue(Field* field, int depth);
    bool readNumber(Field* field);
    bool literal(const char* word);

    const char* m_p;
    const char* m_end;
    bool m_isArray = false;
    bool m_expectComma = false;
    bool m_done = false;
    bool m_failed = false;
};
