// A class whose .cpp keeps a JSON field's key as a file-local constant.
#pragma once

#include <QJsonObject>

class Exporter
{
public:
    QJsonObject header() const;
};
