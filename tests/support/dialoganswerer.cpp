/*
 * Queues answers and plays them out from a 10 ms timer, which goes on firing in the nested event
 * loop of a modal dialog's exec(). Each tick answers at most one visible modal dialog, using the
 * oldest queued answer, so answers must be queued in the order the dialogs will open.
 */
#include "dialoganswerer.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

DialogAnswerer::DialogAnswerer(QObject *parent) : QObject(parent)
{
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, &DialogAnswerer::poll);
    timer.start();
}

void DialogAnswerer::acceptFile(const QString &path, const QString &nameFilter)
{
    answers.enqueue({Kind::File, path, {}, nameFilter});
}

void DialogAnswerer::acceptText(const QString &text)
{
    answers.enqueue({Kind::Text, text});
}

void DialogAnswerer::cancel()
{
    answers.enqueue({Kind::Cancel, QString()});
}

void DialogAnswerer::acceptAsShown(std::function<void(QDialog *dialog)> edit)
{
    answers.enqueue({Kind::AsShown, QString(), std::move(edit)});
}

void DialogAnswerer::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    // An answered dialog may still be the active modal one at the next tick; without the
    // lastAnswered test it would use up the following answer.
    if (!modal || answers.isEmpty() || modal == lastAnswered || !modal->isVisible())
        return;
    auto *dialog = qobject_cast<QDialog *>(modal);
    if (!dialog)
        return;

    // Dequeued and recorded before the callbacks run, so a poll nested in one of them cannot
    // answer this dialog again.
    const Answer answer = answers.dequeue();
    lastAnswered = modal;
    titles.append(dialog->windowTitle());
    if (auto *files = qobject_cast<QFileDialog *>(dialog))
        offered.append(files->directory().absolutePath());
    else if (auto *input = qobject_cast<QInputDialog *>(dialog))
        offered.append(input->textValue());
    else
        offered.append(QString());
    if (onDialog)
        onDialog(dialog);

    switch (answer.kind) {
    case Kind::Cancel:
        dialog->reject();
        break;
    case Kind::File:
        // The filter goes first, since choosing one in a save dialog can change the suffix of the
        // name already entered.
        if (auto *files = qobject_cast<QFileDialog *>(dialog);
            files && !answer.nameFilter.isEmpty())
            files->selectNameFilter(answer.nameFilter);
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(answer.value);
        dialog->accept();
        break;
    case Kind::Text:
        if (auto *input = qobject_cast<QInputDialog *>(dialog))
            input->setTextValue(answer.value);
        dialog->accept();
        break;
    case Kind::AsShown:
        if (answer.edit)
            answer.edit(dialog);
        dialog->accept();
        break;
    }
}
