#pragma once

// Opening the real window on a data file inside a test.

#include "dialoganswerer.h"
#include "mywidget.h"
#include "windowprobe.h"

#include <QString>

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
