#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class AppStore;
class Clock;
class DictionaryManager;

// What the projects page and the dictionary page work with, made once by the
// app; each page makes its own model over it.
class ProjectPagesServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
public:
    ProjectPagesServices(AppStore& store, DictionaryManager& dictionary, Clock& clock, QObject* parent = nullptr)
        : QObject(parent), m_store(store), m_dictionary(dictionary), m_clock(clock)
    {
    }

    AppStore& store() const { return m_store; }
    DictionaryManager& dictionary() const { return m_dictionary; }
    Clock& clock() const { return m_clock; }

private:
    AppStore& m_store;
    DictionaryManager& m_dictionary;
    Clock& m_clock;
};
