#pragma once

// The API's check that a person is there: the captcha's picture and a field for the text read
// off it. The run goes on with the answer, or stops as without one when the dialog is cancelled.

#include <QByteArray>
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace quorrel {

// Its controls are private: tests and GUI drivers find them by objectName or accessible name.
class ApiCaptchaDialog : public QDialog {
    Q_OBJECT
public:
    explicit ApiCaptchaDialog(QWidget *parent = nullptr);

    // Shows the picture (its address when the bytes are no picture) modally; the text typed, or
    // empty when cancelled.
    QString ask(const QByteArray &picture, const QString &address);

private:
    QLabel *pictureLabel_;
    QLineEdit *answerEdit_;
};

} // namespace quorrel
