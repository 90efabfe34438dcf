#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppStore;
class Clock;
class DictionaryImport;
class DictionaryManager;
class QThreadPool;

// What the projects page and the dictionary page work with, made once by the
// app; each page makes its own model over it. The dictionary's bulk import lives
// here, not on its page: it outlasts the page that started it.
class ProjectPagesServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
public:
    // `workers` read large pastes off the window's thread; none: Qt's global pool.
    ProjectPagesServices(AppStore& store, DictionaryManager& dictionary, Clock& clock, QThreadPool* workers = nullptr,
                         QObject* parent = nullptr);
    ~ProjectPagesServices() override;

    AppStore& store() const { return m_store; }
    DictionaryManager& dictionary() const { return m_dictionary; }
    DictionaryImport& dictionaryImport() const { return *m_import; }
    Clock& clock() const { return m_clock; }
    QThreadPool* workers() const { return m_workers; }

private:
    AppStore& m_store;
    DictionaryManager& m_dictionary;
    Clock& m_clock;
    QThreadPool* m_workers;
    std::unique_ptr<DictionaryImport> m_import;
};
