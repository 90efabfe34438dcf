#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class AppStore;
class Clock;
class DictionaryManager;
class QThreadPool;

// What the projects page and the dictionary page work with, made once by the
// app; each page makes its own model over it.
class ProjectPagesServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
public:
    // `workers` read large pastes off the window's thread; none: Qt's global pool.
    ProjectPagesServices(AppStore& store, DictionaryManager& dictionary, Clock& clock, QThreadPool* workers = nullptr,
                         QObject* parent = nullptr)
        : QObject(parent), m_store(store), m_dictionary(dictionary), m_clock(clock), m_workers(workers)
    {
    }

    AppStore& store() const { return m_store; }
    DictionaryManager& dictionary() const { return m_dictionary; }
    Clock& clock() const { return m_clock; }
    QThreadPool* workers() const { return m_workers; }

private:
    AppStore& m_store;
    DictionaryManager& m_dictionary;
    Clock& m_clock;
    QThreadPool* m_workers;
};
