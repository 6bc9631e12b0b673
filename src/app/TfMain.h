/*
 * Declares a plain widget class with a constructor whose parent defaults to none.
 */
#pragma once
#include <QWidget>
namespace quorrel {
class TfMain : public QWidget {
    Q_OBJECT
public:
    explicit TfMain(QWidget *parent = nullptr);
};
} // namespace quorrel
