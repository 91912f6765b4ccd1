// The entry point: the command line decides between the window and plotting headless.

#include "applog.h"
#include "filesystem.h"
#include "headless.h"
#include "mywidget.h"
#include "options.h"
#include "sharedstate.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace {

QStringList argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << quorvel::pathFromNative(argv[i]); // file names kept byte for byte
    return arguments;
}

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = quorvel::nativePath(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int openWindow(int argc, char **argv, const QStringList &files)
{
    QApplication app(argc, argv);
    // The file dialog gives absolute paths; a file named here is opened the same way.
    if (!files.isEmpty())
        commandLineFile = QFileInfo(files.first()).absoluteFilePath();
    MyWidget window(nullptr);
    window.setWindowTitle(QStringLiteral("QUORVEL 0.1 by Pelnor  (quorvel@pelnor.example)"));
    window.move(5, 5);
    window.show();
    return app.exec();
}

// The offscreen platform asks for a runtime folder it never uses; without XDG_RUNTIME_DIR
// that is a warning on standard error, where the plot mode's own messages go.
QtMessageHandler defaultHandler = nullptr;

void quietRuntimeWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    defaultHandler(type, context, text);
}

int plot(int argc, char **argv, const quorvel::cli::Request &request)
{
    // Plotting needs no display: the offscreen platform draws the same pictures.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    defaultHandler = qInstallMessageHandler(quietRuntimeWarning);
    QGuiApplication app(argc, argv);
    return quorvel::cli::runPlot(request);
}

} // namespace

int main(int argc, char **argv)
{
    using quorvel::cli::Request;
    const Request request = quorvel::cli::parseCommandLine(argumentsOf(argc, argv));
    switch (request.action) {
    case Request::Action::Help:
        print(stdout, quorvel::cli::helpText());
        return 0;
    case Request::Action::Version:
        print(stdout, quorvel::cli::versionText());
        return 0;
    case Request::Action::Manual:
        print(stdout, quorvel::cli::manualPage());
        return 0;
    case Request::Action::UsageError:
        print(stderr,
              QStringLiteral("quorvel: %1\n%2").arg(request.error, quorvel::cli::usageLine()));
        return 2;
    case Request::Action::Plot:
        return plot(argc, argv, request);
    case Request::Action::Window:
        break;
    }
    // The window starts its log before it reads the file: a data file that is the log would
    // be emptied before it is read.
    if (!request.files.isEmpty() && quorvel::isSameFile(request.files.first(), kLogName)) {
        print(stderr, QStringLiteral("quorvel: %1 is the window's log, which it empties when it "
                                     "starts: copy or rename the data file first\n")
                          .arg(request.files.first()));
        return 1;
    }
    commandLineColumns = request.view.columns;
    commandLineChooseColumns = request.chooseColumns;
    return openWindow(argc, argv, request.files);
}
