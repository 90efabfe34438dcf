#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>

// The main window's pages. The raw value is the page's name, in analytics too.
enum class SidebarSection { Home, Projects, Reports, Dictionary, Settings, Account, SignIn };

QString rawValue(SidebarSection section);
// The section whose raw value is exactly `raw` (letter case included); none otherwise.
std::optional<SidebarSection> sidebarSectionFrom(const QString& raw);
// A section carried as a value, one of the cases above; none for anything else (its
// name as a text included).
std::optional<SidebarSection> sidebarSectionFrom(const QVariant& object);

// The pages of Ctrl+1 to Ctrl+5, in order.
inline constexpr std::array<SidebarSection, 5> numberedSections{SidebarSection::Home, SidebarSection::Projects,
                                                                SidebarSection::Reports, SidebarSection::Dictionary,
                                                                SidebarSection::Settings};

// A page in the sidebar's list: its symbol and its label.
struct SidebarEntry
{
    SidebarSection section;
    QString icon;
    QString label;
};

// The sidebar's list, in order: the pages of Ctrl+1 to Ctrl+5.
QList<SidebarEntry> sidebarEntries();

Q_DECLARE_METATYPE(SidebarSection)
