/*
 * Drives a QProgressBar as a ProgressSink: every range starts at 0, a new range resets the value,
 * and fill jumps to the maximum.
 */
#include "ui/ProgressBarSink.h"

#include <QProgressBar>

namespace quorrel {

void ProgressBarSink::setRange(int maximum) {
    bar_->setRange(0, maximum);
    bar_->setValue(0);
}

void ProgressBarSink::setPosition(int position) { bar_->setValue(position); }

void ProgressBarSink::advance() { bar_->setValue(bar_->value() + 1); }

void ProgressBarSink::fill() { bar_->setValue(bar_->maximum()); }

} // namespace quorrel
