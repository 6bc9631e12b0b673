#include "ui/MessageBox.h"

#include <QPointer>

#include <algorithm>
#include <deque>

namespace quorrel {

namespace {

// The boxes' test mode, and the boxes open now.
struct BoxState {
    bool on = false; // test mode
    std::deque<QMessageBox::StandardButton> answers;
    std::vector<MessageBox::Shown> shown;
    // Boxes shown at this moment (one inside another as boxes nest), and whether the copy ends.
    std::vector<QPointer<QMessageBox>> open;
    bool dismissed = false;
};

BoxState &boxState() {
    static BoxState state;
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
    BoxState &test = boxState();
    if (test.on) {
        test.shown.push_back({title, text, icon});
        if (test.answers.empty())
            return firstButton(buttons);
        const QMessageBox::StandardButton answer = test.answers.front();
        test.answers.pop_front();
        return answer;
    }
    if (test.dismissed)
        return QMessageBox::NoButton;
    // No parent: the box stays visible even over a minimised window, centred on the screen.
    QMessageBox box(icon, title, text, buttons);
    box.setTextFormat(Qt::PlainText);
    test.open.emplace_back(&box);
    const int answer = box.exec();
    std::vector<QPointer<QMessageBox>> &open = boxState().open;
    open.erase(std::remove(open.begin(), open.end(), QPointer<QMessageBox>(&box)), open.end());
    return boxState().dismissed ? QMessageBox::NoButton : QMessageBox::StandardButton(answer);
}

void MessageBox::dismissAll() {
    BoxState &state = boxState();
    state.dismissed = true;
    // Each box's own loop ends when the handler that called this returns to it.
    for (const QPointer<QMessageBox> &box : state.open)
        if (box)
            box->done(QMessageBox::NoButton);
}

void MessageBox::setTestMode(bool on) {
    BoxState &test = boxState();
    test.on = on;
    test.dismissed = false;
    test.answers.clear();
    test.shown.clear();
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) { boxState().answers.push_back(answer); }

std::vector<MessageBox::Shown> MessageBox::takeShown() {
    std::vector<Shown> shown;
    shown.swap(boxState().shown);
    return shown;
}

} // namespace quorrel
