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

class DialogAnswerer : public QObject
{
public:
    explicit DialogAnswerer(QObject *parent = nullptr);

    void acceptFile(const QString &path);
    void acceptText(const QString &text);
    void cancel();

    // Called with each dialog just before it is answered.
    std::function<void(QWidget *dialog)> onDialog;

    int pending() const { return int(answers.size()); }
    // Window titles of the dialogs answered so far, and what each of them offered:
    // the start folder of a file dialog, the default text of a text dialog.
    QStringList titles;
    QStringList offered;

private:
    enum class Kind { File, Text, Cancel };
    struct Answer
    {
        Kind kind;
        QString value;
    };

    void poll();

    QQueue<Answer> answers;
    QTimer timer;
    QPointer<QWidget> lastAnswered;
};
