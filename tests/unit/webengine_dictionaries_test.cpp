// Where an installed client points the web engine for its spelling dictionaries.

#include "platform/ui/webengine_dictionaries.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Each case builds an install prefix in a temporary folder, with bin standing for the program's
// folder, creates the listed files empty and asks for the folder. The share folder is expected
// only when no folder was given by the user, bin has no .bdic file, and share has at least one.
// Any language counts, as fr-FR shows.
TEST(WebEngineDictionariesTest, TheInstalledFolderIsUsedOnlyWhereTheEngineWouldFindNone) {
    const struct {
        const char* name;
        QString environment;
        QStringList files; // below the installation's prefix
        bool pointed;
    } cases[] = {
        {"installed in share", {}, {"share/varno/qtwebengine_dictionaries/en-US.bdic"}, true},
        {"next to the program (a build)",
         {},
         {"bin/qtwebengine_dictionaries/en-US.bdic", "share/varno/qtwebengine_dictionaries/en-US.bdic"},
         false},
        {"a folder the user named", "/elsewhere", {"share/varno/qtwebengine_dictionaries/en-US.bdic"}, false},
        {"an empty folder next to the program",
         {},
         {"bin/qtwebengine_dictionaries/readme.txt", "share/varno/qtwebengine_dictionaries/fr-FR.bdic"},
         true},
        {"no dictionary installed", {}, {"share/varno/qtwebengine_dictionaries/readme.txt"}, false},
        {"nothing installed", {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new prefix for each case keeps one case's files out of the next. The folder is removed
        // when the iteration ends.
        QTemporaryDir prefix;
        ASSERT_TRUE(prefix.isValid());
        const QDir root(prefix.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("bin")));
        for (const QString& file : c.files) {
            // Parent folders are made first, because opening a QFile for writing does not create
            // them.
            ASSERT_TRUE(root.mkpath(QFileInfo(root.filePath(file)).path()));
            QFile made(root.filePath(file));
            // Opening for writing creates an empty file. Only the file's name and extension matter
            // to the lookup.
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        }
        const QString folder =
            webengine::installedDictionariesFor(c.environment, root.filePath(QStringLiteral("bin")));
        EXPECT_EQ(folder, c.pointed ? root.filePath(QStringLiteral("share/varno/qtwebengine_dictionaries"))
                                    : QString());
    }
}

} // namespace
