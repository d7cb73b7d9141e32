#include "platform/qt/SystemPath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <filesystem>
#include <fstream>

// A file name that is not UTF-8 (0xE9, "é" in Latin-1) is kept as its bytes from a drop's URL and
// from what a file dialog gives, which Qt can only show with a replacement character.
TEST(SystemPath, NamesThatAreNotUtf8KeepTheirBytes)
{
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    ASSERT_TRUE(QDir().mkdir(dir.path() + "/sub\u00e9"));
    const std::string latin1 = folder + "/sub\xc3\xa9/caf\xe9 2.png";
    const std::string other = folder + "/sub\xc3\xa9/caf\xe8 2.png"; // shows the same in Qt
    std::ofstream(latin1) << "x";

    // A drop: the URL's bytes, percent-encoded.
    const QByteArray encoded = "file://" + QByteArray::fromStdString(latin1).toPercentEncoding("/");
    EXPECT_EQ(systempath::FromUrl(QUrl::fromEncoded(encoded)), latin1);
    EXPECT_EQ(systempath::FromUrl(QUrl::fromLocalFile(dir.path() + "/a b\u00e9.png")), folder + "/a b\xc3\xa9.png");

    // A dialog's choice: the entry Qt shows under that name, while there is one.
    const QString shown = QFile::decodeName(QByteArray::fromStdString(latin1));
    EXPECT_TRUE(shown.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(systempath::FromQString(shown), latin1);
    EXPECT_TRUE(systempath::IsFile(systempath::FromQString(shown)));
    std::ofstream(other) << "y";
    EXPECT_FALSE(systempath::IsFile(systempath::FromQString(shown))); // two match: neither is guessed
    // Names Qt can hold are only encoded, whether the file exists or not.
    EXPECT_EQ(systempath::FromQString(dir.path() + "/new\u00e9.png"), folder + "/new\xc3\xa9.png");

    QFile file;
    ASSERT_TRUE(systempath::OpenForReading(file, latin1));
    EXPECT_EQ(file.readAll(), QByteArray("x"));
    QFile missing;
    EXPECT_FALSE(systempath::OpenForReading(missing, folder + "/missing\xe9"));
    std::filesystem::remove_all(folder + "/sub\xc3\xa9"); // Qt cannot name what lies in it
}
