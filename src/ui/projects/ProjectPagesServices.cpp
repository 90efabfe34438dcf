/*
 * Holds references to services owned elsewhere, which must outlive it, and creates the dictionary
 * import that it owns itself.
 */
#include "ProjectPagesServices.h"

#include "store/AppStore.h"
#include "store/DictionaryImport.h"

ProjectPagesServices::ProjectPagesServices(AppStore& store, DictionaryManager& dictionary, Clock& clock,
                                           QThreadPool* workers, QObject* parent)
    : QObject(parent), m_store(store), m_dictionary(dictionary), m_clock(clock), m_workers(workers),
      m_import(
          std::make_unique<DictionaryImport>(DictionaryImport::Dependencies{&dictionary, &store.records(), workers}))
{
}

// Defined here because unique_ptr needs the complete DictionaryImport type to delete it.
ProjectPagesServices::~ProjectPagesServices() = default;
