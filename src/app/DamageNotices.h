#pragma once

#include <QObject>

class AppNotices;
class AppStore;
class SqliteUserDefaults;

// What the user hears of damage to the data: what opening the file found (salvaged,
// or kept aside for a fresh one), damage found while running (salvaged at once, or
// by the full check) and records the store could not read and kept aside.
class DamageNotices : public QObject
{
    Q_OBJECT
public:
    DamageNotices(SqliteUserDefaults& defaults, AppStore& store, AppNotices& notices, QObject* parent = nullptr);

    // What opening the file found, once the window is there to show it.
    void postStartNotices();

private:
    void tellDamage();
    void tellKeptAside();

    SqliteUserDefaults& m_defaults;
    AppStore& m_store;
    AppNotices& m_notices;
};
