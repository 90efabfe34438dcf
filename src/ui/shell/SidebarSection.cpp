/*
 * Converts pages to and from their raw names and builds the sidebar's list, all from one table.
 * Each lookup scans that table from the top, so a section without a row has no raw name, is
 * refused when carried in a variant and is not listed. The list takes its order from
 * numberedSections, while the table supplies the icons and labels.
 */
#include "SidebarSection.h"

namespace {

struct Name
{
    SidebarSection section;
    const char16_t* raw;
    // in the sidebar's list: its symbol and label (none: not listed)
    const char16_t* icon;
    const char16_t* label;
};

constexpr Name names[] = {
    {SidebarSection::Home, u"home", u"house", u"Home"},
    {SidebarSection::Projects, u"projects", u"folder", u"Projects"},
    {SidebarSection::Reports, u"reports", u"chart.bar", u"Reports"},
    {SidebarSection::Dictionary, u"dictionary", u"text.book.closed", u"Dictionary"},
    {SidebarSection::Settings, u"settings", u"gearshape", u"Settings"},
    {SidebarSection::Account, u"account", nullptr, nullptr},
    {SidebarSection::SignIn, u"signIn", nullptr, nullptr},
};

} // namespace

QString rawValue(SidebarSection section)
{
    for (const Name& name : names) {
        if (name.section == section)
            return QString::fromUtf16(name.raw);
    }
    // Reached for an enum value that has no row in the table; the caller gets a null string.
    return QString();
}

std::optional<SidebarSection> sidebarSectionFrom(const QString& raw)
{
    for (const Name& name : names) {
        if (raw == QStringView(name.raw))
            return name.section;
    }
    return std::nullopt;
}

std::optional<SidebarSection> sidebarSectionFrom(const QVariant& object)
{
    // The stored type must match exactly: an int or a text is refused here, before QVariant could
    // try to convert it.
    if (object.metaType() != QMetaType::fromType<SidebarSection>())
        return std::nullopt;
    // a value cast from any number is no page
    const SidebarSection section = object.value<SidebarSection>();
    for (const Name& name : names) {
        if (name.section == section)
            return section;
    }
    return std::nullopt;
}

QList<SidebarEntry> sidebarEntries()
{
    QList<SidebarEntry> entries;
    for (const SidebarSection section : numberedSections) {
        for (const Name& name : names) {
            // The label decides whether a numbered page is listed, so a row with a null label is
            // skipped.
            if (name.section == section && name.label)
                entries.append({section, QString::fromUtf16(name.icon), QString::fromUtf16(name.label)});
        }
    }
    return entries;
}
