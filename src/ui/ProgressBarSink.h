#pragma once

// A progress bar of the window as the run's gauge.

#include "core/Host.h"

class QProgressBar;

namespace quorrel {

class ProgressBarSink : public ProgressSink {
public:
    explicit ProgressBarSink(QProgressBar *bar) : bar_(bar) {}
    void setRange(int maximum) override;
    void setPosition(int position) override;
    void advance() override;
    void fill();

private:
    QProgressBar *bar_;
};

} // namespace quorrel
