#pragma once

// Opening the real window on a data file inside a test.

#include "dialoganswerer.h"
#include "mywidget.h"
#include "sharedstate.h"
#include "windowprobe.h"

#include <QDir>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <memory>

inline QString testData(const QString &relative)
{
    return QStringLiteral(QUORVEL_TEST_DATA "/") + relative;
}

// Builds the window, answering its first file dialog with `path`, and shows it as the
// program does.
inline std::unique_ptr<MyWidget> openWindow(DialogAnswerer &answerer, const QString &path)
{
    answerer.acceptFile(path);
    auto window = std::make_unique<MyWidget>(nullptr);
    window->move(5, 5);
    window->show();
    return window;
}

// The windows' settings (QSettings: the files they remember) and cache go below `folder`
// instead of the user's. Call it from initTestCase().
inline void keepSettingsIn(const QString &folder)
{
    qputenv("XDG_CACHE_HOME", QDir(folder).filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(folder).filePath(QStringLiteral("config")).toUtf8());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QDir(folder).filePath(QStringLiteral("config")));
}

// A fresh temporary folder made the current one for the span of a test (the log and relative
// output names go there). The current folder is left again before the folder is removed.
class WorkFolder
{
public:
    WorkFolder()
    {
        if (dir.isValid())
            QDir::setCurrent(dir.path());
    }
    ~WorkFolder() { QDir::setCurrent(QDir::tempPath()); }
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    bool isValid() const { return dir.isValid(); }
    QString path() const { return dir.path(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
};

// Where every window test starts, whatever ran before it in the process: the program-wide
// variables as the program starts with them, and a fresh work folder made the current one.
// Call it from init() and check the folder's isValid().
inline std::unique_ptr<WorkFolder> startWindowTest()
{
    resetSharedState();
    return std::make_unique<WorkFolder>();
}
