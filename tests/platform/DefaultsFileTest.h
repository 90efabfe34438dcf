#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

// A test of the defaults database over a file of its own, in a folder of its own.
class DefaultsFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("defaults.sqlite")); }
};
