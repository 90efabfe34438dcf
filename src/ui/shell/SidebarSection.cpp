#include "SidebarSection.h"

namespace {

struct Name
{
    SidebarSection section;
    const char16_t* raw;
};

constexpr Name names[] = {
    {SidebarSection::Home, u"home"},           {SidebarSection::Projects, u"projects"},
    {SidebarSection::Reports, u"reports"},     {SidebarSection::Dictionary, u"dictionary"},
    {SidebarSection::Settings, u"settings"},   {SidebarSection::Account, u"account"},
    {SidebarSection::SignIn, u"signIn"},
};

} // namespace

QString rawValue(SidebarSection section)
{
    for (const Name& name : names) {
        if (name.section == section)
            return QString::fromUtf16(name.raw);
    }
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
