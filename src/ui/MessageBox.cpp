#include "ui/MessageBox.h"

#include <deque>

namespace quorrel {

namespace {

struct TestState {
    bool on = false;
    std::deque<QMessageBox::StandardButton> answers;
    std::vector<MessageBox::Shown> shown;
};

TestState &testState() {
    static TestState state;
    return state;
}

QMessageBox::StandardButton firstButton(QMessageBox::StandardButtons buttons) {
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1)
        if (buttons & QMessageBox::StandardButton(bit))
            return QMessageBox::StandardButton(bit);
    return QMessageBox::NoButton;
}

} // namespace

QMessageBox::StandardButton MessageBox::show(const QString &title, const QString &text, QMessageBox::Icon icon,
                                             QMessageBox::StandardButtons buttons) {
    TestState &test = testState();
    if (test.on) {
        test.shown.push_back({title, text, icon});
        if (test.answers.empty())
            return firstButton(buttons);
        const QMessageBox::StandardButton answer = test.answers.front();
        test.answers.pop_front();
        return answer;
    }
    // No parent: the box stays visible even over a minimised window, centred on the screen.
    QMessageBox box(icon, title, text, buttons);
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}

void MessageBox::setTestMode(bool on) {
    TestState &test = testState();
    test.on = on;
    test.answers.clear();
    test.shown.clear();
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) { testState().answers.push_back(answer); }

std::vector<MessageBox::Shown> MessageBox::takeShown() {
    std::vector<Shown> shown;
    shown.swap(testState().shown);
    return shown;
}

} // namespace quorrel
