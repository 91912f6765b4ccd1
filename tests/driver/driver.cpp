// Builds the real window and acts on it as its arguments say, so the tests can watch a whole
// run from outside: exit status, standard error, the log, and the state it prints.
//
//   file=PATH | text=NAME | cancel   answers for the dialogs, in the order they appear
//   filtered=N:PATH                  answers a file dialog with PATH under its N-th name filter
//                                    (0 is the first)
//   columns=C,P,V | accept           answers "Open with columns…" with these columns (1-based),
//                                    or as it is shown
//   open=leads|qq|help               opens that separate window, as its shortcut does
//   open-columns                     opens a file with its columns chosen (as Ctrl+O does)
//   click=NAME                       clicks the push button with that object name
//   toggle=NAME                      toggles the check box with that object name
//   edit=NAME:TEXT                   sets the text of a line edit
//   drag=X1,Y1,X2,Y2                 drags a box over the plot, in its pixels
//   dump                             prints the program's state as key=value lines, and the
//                                    titles of the dialogs answered so far
//   run-exit | run-close             runs the event loop and ends it by "&Exit" or by
//                                    closing the window
// Like the program, it shows the window once the first file is open, before any action.

#include "columnsdialog.h"
#include "dialoganswerer.h"
#include "filefilters.h"
#include "mouse.h"
#include "mywidget.h"
#include "progresswindow.h"
#include "sharedstate.h"
#include "shortcuts.h"
#include "windowprobe.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

namespace {

template <typename T> QString joined(const QList<T> &values)
{
    QStringList parts;
    for (const T &v : values)
        parts.append(QString::number(v, 'g', 17));
    return parts.join(QLatin1Char(','));
}

void dump(MyWidget &window, bool visibleAtFirstDialog, const QString &atFirstDialog,
          const QStringList &dialogs)
{
    WindowProbe probe(&window);
    QStringList lines;
    lines << QStringLiteral("globaldisplay=%1").arg(globaldisplay)
          << QStringLiteral("selected_chromosome=%1").arg(selected_chromosome)
          << QStringLiteral("globaltimes=%1").arg(globaltimes)
          << QStringLiteral("stripes=%1").arg(stripes) << QStringLiteral("line=%1").arg(line)
          << QStringLiteral("minX=%1").arg(minX) << QStringLiteral("maxX=%1").arg(maxX)
          << QStringLiteral("fwidth=%1").arg(fwidth) << QStringLiteral("fheight=%1").arg(fheight)
          << QStringLiteral("tags=%1").arg(Tag.join(QLatin1Char(',')))
          << QStringLiteral("points=%1").arg(Pos_list.size())
          << QStringLiteral("pos=%1").arg(joined(Pos_list.mid(0, 100)))
          << QStringLiteral("pos2=%1").arg(joined(Pos_list2.mid(0, 100)))
          << QStringLiteral("shortname=%1").arg(QString::fromLocal8Bit(shortname))
          << QStringLiteral("defaultname=%1").arg(QString::fromLocal8Bit(defaultname))
          << QStringLiteral("list=%1").arg(probe.list().join(QLatin1Char('|')))
          << QStringLiteral("lastDir=%1").arg(probe.lastDir().absolutePath())
          << QStringLiteral("fileLabel=%1").arg(probe.fileLabel()->text())
          << QStringLiteral("visible_at_first_dialog=%1").arg(visibleAtFirstDialog ? 1 : 0)
          << QStringLiteral("at_first_dialog=%1").arg(atFirstDialog)
          << QStringLiteral("dialogs=%1").arg(dialogs.join(QLatin1Char('|')));
    std::fputs(qPrintable(lines.join(QLatin1Char('\n')) + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int runEventLoop(MyWidget &window, bool byExit)
{
    QTimer::singleShot(50, &window, [&window, byExit] {
        if (byExit)
            WindowProbe(&window).button("exitButton")->click();
        else
            window.close();
    });
    return QApplication::exec();
}

void chooseColumns(QDialog *dialog, const QString &numbers)
{
    auto *columns = qobject_cast<ColumnsDialog *>(dialog);
    const QStringList n = numbers.split(QLatin1Char(','));
    if (!columns || n.size() != 3)
        return;
    quorvel::ColumnChoice c = columns->choice();
    c.chromosome = n[0].toInt() - 1;
    c.position = n[1].toInt() - 1;
    c.pvalue = n[2].toInt() - 1;
    columns->setChoice(c);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The scenarios compare what runs write on standard error; a read slowed by a loaded
    // machine must not bring up the progress window (and the platform's notes on it) in one
    // run and not in the other. The progress window has tests of its own.
    setProgressWindowDelay(24 * 60 * 60 * 1000);
    const QStringList args = app.arguments().mid(1);

    DialogAnswerer answerer;
    bool visibleAtFirstDialog = false;
    bool firstDialog = true;
    QString atFirstDialog;
    answerer.onDialog = [&](QWidget *dialog) {
        if (firstDialog) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<MyWidget *>(w);
                if (!window)
                    continue;
                visibleAtFirstDialog = window->isVisible();
                WindowProbe probe(window);
                const QSize picture = probe.pixmapLabel()->pixmap().size();
                atFirstDialog = QStringLiteral("%1x%2 globaldisplay=%3 stripes=%4 line=%5 "
                                               "fileLabel='%6' textLabel='%7' dialogParent=%8")
                                    .arg(picture.width())
                                    .arg(picture.height())
                                    .arg(globaldisplay)
                                    .arg(stripes)
                                    .arg(line)
                                    .arg(probe.fileLabel()->text(), probe.textLabel()->text())
                                    .arg(dialog->parentWidget() == window ? 1 : 0);
            }
        }
        firstDialog = false;
    };
    for (const QString &a : args) {
        if (a.startsWith(QLatin1String("file=")))
            answerer.acceptFile(a.mid(5));
        else if (a.startsWith(QLatin1String("text=")))
            answerer.acceptText(a.mid(5));
        else if (a == QLatin1String("cancel"))
            answerer.cancel();
        else if (a.startsWith(QLatin1String("filtered=")))
            answerer.acceptFile(a.mid(9).section(QLatin1Char(':'), 1),
                                filefilters::forDataFiles().value(
                                    a.mid(9).section(QLatin1Char(':'), 0, 0).toInt()));
        else if (a.startsWith(QLatin1String("columns=")))
            answerer.acceptAsShown([numbers = a.mid(8)](QDialog *d) { chooseColumns(d, numbers); });
        else if (a == QLatin1String("accept"))
            answerer.acceptAsShown();
    }

    MyWidget window(nullptr);
    WindowProbe probe(&window);
    window.setWindowTitle(QStringLiteral("QUORVEL 0.1 by Pelnor"));
    window.move(5, 5);
    window.show();

    for (const QString &a : args) {
        const QString value = a.section(QLatin1Char('='), 1);
        if (a.startsWith(QLatin1String("click="))) {
            probe.button(value.toLatin1().constData())->click();
        } else if (a.startsWith(QLatin1String("toggle="))) {
            window.findChild<QCheckBox *>(value)->toggle();
        } else if (a.startsWith(QLatin1String("edit="))) {
            window.findChild<QLineEdit *>(value.section(QLatin1Char(':'), 0, 0))
                ->setText(value.section(QLatin1Char(':'), 1));
        } else if (a.startsWith(QLatin1String("drag="))) {
            const QStringList c = value.split(QLatin1Char(','));
            mouse::drag(&window, probe.pixmapLabel(), QPoint(c[0].toInt(), c[1].toInt()),
                        QPoint(c[2].toInt(), c[3].toInt()));
        } else if (a == QLatin1String("open-columns")) {
            window.openWithColumns();
        } else if (a.startsWith(QLatin1String("open="))) {
            if (value == QLatin1String("leads"))
                openLeadsWindow(&window);
            else if (value == QLatin1String("qq"))
                openQqWindow(&window);
            else if (value == QLatin1String("help"))
                openShortcutHelp(&window);
        } else if (a == QLatin1String("dump")) {
            dump(window, visibleAtFirstDialog, atFirstDialog, answerer.titles);
        } else if (a == QLatin1String("run-exit") || a == QLatin1String("run-close")) {
            return runEventLoop(window, a == QLatin1String("run-exit"));
        }
    }
    return 0;
}
