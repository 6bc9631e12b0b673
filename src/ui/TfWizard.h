#pragma once

// The guided wizard: sign-in data and community address, the community's albums and topics to
// tick, then an ordinary run with the ticked items. It is created once and reused; it talks to
// the main window only through WizardHost.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace quorrel {

class LabeledEdit;
class WizardHost;

class TfWizard : public QDialog {
    Q_OBJECT
public:
    explicit TfWizard(QWidget *parent = nullptr);

    // Without a host the wizard shows its pages but builds and starts nothing.
    void setHost(WizardHost *host) { host_ = host; }

    // Resets buttons, "Все" boxes, activity bar and page, takes the sign-in data and community
    // from the main window, then shows the wizard modally; returns when it has closed.
    void MyShow();

    // The window fills the check lists while the lists are built: one unticked line per title,
    // replacing what the list held.
    void setAlbumLines(const QStringList &titles);
    void setTopicLines(const QStringList &titles);

    // The list building has ended, built or not: activity timer stopped, both buttons enabled.
    void catalogueFinished();

    static constexpr int kPageCount = 5;

    // Controls, by their designer names.
    QFrame *Panel2;  // header
    QLabel *Image8;
    QLabel *Label9;
    QStackedWidget *PageControl1;
    QWidget *TabSheet1; // sign-in data and community
    QLabel *Label1;
    LabeledEdit *LabeledEdit5; // login
    LabeledEdit *LabeledEdit6; // password, masked
    LabeledEdit *LabeledEdit1; // community
    QWidget *TabSheet2; // list building
    QLabel *Label2;
    QProgressBar *ProgressBar1;
    QWidget *TabSheet3; // albums
    QLabel *Label3;
    QListWidget *CheckListBox1;
    QCheckBox *CheckBox1;
    QWidget *TabSheet4; // topics
    QLabel *Label4;
    QListWidget *CheckListBox2;
    QCheckBox *CheckBox2;
    QWidget *TabSheet8; // what happens next
    QLabel *Label8;
    QFrame *Panel1; // footer
    QPushButton *Button3; // "Назад"
    QPushButton *Button1; // "Вперед" / "Собрать!"
    QTimer *Timer1;

public slots:
    void Button1Click();
    void Button3Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void Timer1Timer();

protected:
    // Every way of closing (close box, Escape, "Собрать!") ends here.
    void done(int result) override;

private:
    void CreateControls();
    void MoveToPage(int page);
    void BuildLists();
    void Collect();
    void FormClose();

    WizardHost *host_ = nullptr;
    bool showing_ = false; // inside MyShow's modal loop
};

} // namespace quorrel
