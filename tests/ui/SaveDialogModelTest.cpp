// The app's own save dialog's state: what a typed name saves to, and where the
// next question opens.
#include "ui/design/SaveDialogModel.h"
#include "support/EventLoop.h"
#include "support/FileContents.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Kind = FileChoice::Kind;

SaveFileQuestion csvQuestion()
{
    return {QStringLiteral("Export Report"),
            QStringLiteral("pendro-2025-03-01_2025-03-31.csv"),
            {QStringLiteral("Comma-separated values"), QStringLiteral("*.csv"), QStringLiteral("text/csv")},
            0};
}

} // namespace

// Save with the name typed: a folder's name opens it, a path below the folder is
// kept, the type's extension is added only when missing, and a name taken is
// asked about before anything is answered.
TEST(SaveDialogModelTest, TheTypedNameSavesWhereItSays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Reports/2025")));
    writeFile(dir.filePath(QStringLiteral("taken.csv")), "earlier");
    struct Case
    {
        const char* typed;
        const char* folderAfter; // below the temporary folder; empty: unchanged
        const char* replacing;   // asked about; empty: none
        const char* saved;       // below the temporary folder; empty: still asking
    };
    const Case cases[] = {
        {"march", "", "", "march.csv"},
        {"march.CSV", "", "", "march.CSV"},
        {"march.txt", "", "", "march.txt.csv"},
        {"Reports/2025/q1", "", "", "Reports/2025/q1.csv"},
        {"Reports", "Reports", "", ""},
        {"taken", "", "taken.csv", ""},
        {"   ", "", "", ""},
    };
    SaveDialogModel dialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto asked = dialog.chooseSaveFile(csvQuestion());
        ASSERT_TRUE(dialog.asking());
        dialog.setFolder(dir.path());
        dialog.setName(QString::fromUtf8(c.typed));
        dialog.save();
        const QString folderAfter = *c.folderAfter ? dir.filePath(QString::fromUtf8(c.folderAfter)) : dir.path();
        EXPECT_EQ(dialog.folder(), QDir::cleanPath(folderAfter));
        EXPECT_EQ(dialog.replacing(), QString::fromUtf8(c.replacing));
        if (*c.saved) {
            const FileChoice choice = finish(asked);
            EXPECT_EQ(choice, (FileChoice{Kind::Chosen, dir.filePath(QString::fromUtf8(c.saved))}));
            continue;
        }
        EXPECT_TRUE(dialog.asking());
        if (*c.replacing) {
            dialog.replace();
            EXPECT_EQ(finish(asked), (FileChoice{Kind::Chosen, dir.filePath(QString::fromUtf8(c.replacing))}));
        } else {
            dialog.cancel();
            EXPECT_EQ(finish(asked).kind, Kind::Cancelled);
        }
    }
}

// The next question opens where the last file went; a second question while one is
// open is not asked.
TEST(SaveDialogModelTest, OneQuestionAtATimeAndTheLastFolderKept)
{
    QTemporaryDir dir;
    SaveDialogModel dialog;
    auto first = dialog.chooseSaveFile(csvQuestion());
    EXPECT_EQ(finish(dialog.chooseSaveFile(csvQuestion())).kind, Kind::Cancelled) << "a second question at once";
    EXPECT_TRUE(dialog.asking());
    dialog.setFolder(dir.path());
    dialog.save();
    EXPECT_EQ(finish(first).path, dir.filePath(QStringLiteral("pendro-2025-03-01_2025-03-31.csv")));

    auto second = dialog.chooseSaveFile(csvQuestion());
    EXPECT_EQ(dialog.folder(), QDir::cleanPath(dir.path()));
    EXPECT_EQ(dialog.name(), "pendro-2025-03-01_2025-03-31.csv");
    dialog.cancel();
    EXPECT_EQ(finish(second).kind, Kind::Cancelled);
}
