#pragma once

// Answers the next modal window from inside its own event loop, so no test waits on a user.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class ModalAnswer {
public:
    // Runs action on the next modal widget that is shown while this object lives.
    explicit ModalAnswer(std::function<void(QWidget *)> action) : timer_(std::make_unique<QTimer>()) {
        timer_->setInterval(5);
        QObject::connect(timer_.get(), &QTimer::timeout, [this, action = std::move(action)] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                timer_->stop();
                answered_ = true;
                action(modal);
            }
        });
        timer_->start();
    }
    bool answered() const { return answered_; }

private:
    std::unique_ptr<QTimer> timer_;
    bool answered_ = false;
};
