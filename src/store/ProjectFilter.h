#pragma once

#include <QString>

// The home page's project filter: one project, every task, or tasks without a project.
struct ProjectFilter
{
    enum class Kind { Tag, All, Unassigned };

    Kind kind = Kind::All;
    QString tagId; // only for Kind::Tag

    static ProjectFilter all() { return {}; }
    static ProjectFilter unassigned() { return {Kind::Unassigned, {}}; }
    static ProjectFilter tag(const QString& id) { return {Kind::Tag, id}; }

    template <typename Task> bool passes(const Task& task) const
    {
        switch (kind) {
        case Kind::All: return true;
        case Kind::Unassigned: return !task.tagId.has_value();
        case Kind::Tag: return task.tagId && *task.tagId == tagId;
        }
        return true;
    }

    friend bool operator==(const ProjectFilter& a, const ProjectFilter& b)
    {
        return a.kind == b.kind && (a.kind != Kind::Tag || a.tagId == b.tagId);
    }
};
