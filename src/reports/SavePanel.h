#pragma once

#include <QString>

#include <optional>

// Where the user wants a file saved. The app asks through a modal dialog; tests
// answer with a path of their own.
class SavePanel
{
public:
    virtual ~SavePanel() = default;

    // `nameFilter` as Qt's file dialogs take it ("CSV files (*.csv)"); none when the
    // user cancelled.
    virtual std::optional<QString> chooseSaveLocation(const QString& proposedName, const QString& nameFilter) = 0;
};
