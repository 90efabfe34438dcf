#pragma once

#include "store/StoreOperation.h"

// Creates, deletes and assigns projects, each one operation on the records, and
// names the project a new task joins (`AppStore::projects`).
class StoreProjects : public StoreOperation
{
public:
    explicit StoreProjects(AppStore& records) : StoreOperation(records) {}

    QString createTag(const QString& name);
    void deleteTag(QString tagId);
    void assignTag(QString taskId, std::optional<QString> tagId);
    // The dictionary's active project, unless it was deleted.
    std::optional<QString> activeProjectTagId() const;
};
