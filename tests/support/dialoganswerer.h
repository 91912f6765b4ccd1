#pragma once

// Answers the modal dialogs the window opens, in order: a file dialog with a path, a text
// dialog with a text, or either with Cancel. Arm it before the call that opens the dialog.

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QDialog;

class DialogAnswerer : public QObject
{
public:
    explicit DialogAnswerer(QObject *parent = nullptr);

    // A file dialog answered with `path`, under the dialog's name filter `nameFilter` when it
    // is given (as the user picks one of the dialog's filters before choosing the file).
    void acceptFile(const QString &path, const QString &nameFilter = QString());
    void acceptText(const QString &text);
    void cancel();
    // Accepts a dialog of any other kind as it stands, after `edit` has acted on it.
    void acceptAsShown(std::function<void(QDialog *dialog)> edit = {});

    // Called with each dialog just before it is answered.
    std::function<void(QWidget *dialog)> onDialog;

    int pending() const { return int(answers.size()); }
    // Window titles of the dialogs answered so far, and what each of them offered:
    // the start folder of a file dialog, the default text of a text dialog.
    QStringList titles;
    QStringList offered;

private:
    enum class Kind { File, Text, Cancel, AsShown };
    struct Answer
    {
        Kind kind;
        QString value;
        std::function<void(QDialog *dialog)> edit = {};
        QString nameFilter = {};
    };

    void poll();

    QQueue<Answer> answers;
    QTimer timer;
    QPointer<QWidget> lastAnswered;
};
