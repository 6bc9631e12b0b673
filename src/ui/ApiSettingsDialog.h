#pragma once

// Where a run reads the community: the site's pages (the default) or its JSON API, with the
// user's access token and the requests a second it may send.

#include "core/SettingsFile.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace quorrel {

class SpinEdit;

// Its controls are private: tests and GUI drivers find them by objectName or accessible name.
class ApiSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ApiSettingsDialog(QWidget *parent = nullptr);

    // Shows the dialog modally over these settings; true, settings then holding the dialog's
    // choice, when closed with "Сохранить".
    bool edit(MainSettings &settings);

private:
    QCheckBox *apiBox_;
    QLineEdit *tokenEdit_;
    SpinEdit *rateSpin_;
};

} // namespace quorrel
