#pragma once

#include "platform/UserDefaults.h"

#include <QHash>

// UserDefaults in memory with real all-or-nothing groups, and a switch that makes
// the next commit fail and roll back (as a full disk would).
class MemoryUserDefaults final : public UserDefaults
{
public:
    std::optional<Value> value(const QString& key) const override
    {
        const auto& values = m_depth ? m_staged : m_values;
        const auto it = values.constFind(key);
        return it == values.constEnd() ? std::nullopt : std::optional(*it);
    }
    bool setValue(const QString& key, const Value& value) override
    {
        (m_depth ? m_staged : m_values).insert(key, value);
        return true;
    }
    bool remove(const QString& key) override
    {
        (m_depth ? m_staged : m_values).remove(key);
        return true;
    }
    void beginGroup() override
    {
        if (m_depth++ == 0)
            m_staged = m_values;
    }
    bool endGroup() override
    {
        if (m_depth == 0 || --m_depth > 0)
            return true;
        if (std::exchange(m_failNextCommit, false))
            return false; // rolled back: the staged writes are gone
        m_values = m_staged;
        return true;
    }

    void failNextCommit() { m_failNextCommit = true; }

private:
    QHash<QString, Value> m_values;
    QHash<QString, Value> m_staged;
    int m_depth = 0;
    bool m_failNextCommit = false;
};
