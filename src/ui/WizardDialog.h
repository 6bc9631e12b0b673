#pragma once

// The guided wizard: sign-in data and community address, the community's albums and topics to
// tick, then an ordinary run with the ticked items. It is created once and reused; it talks to
// the run host only through WizardHost (the main window shows what it sets).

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

// Its controls are private: tests and GUI drivers find them by objectName or accessible name.
class WizardDialog : public QDialog {
    Q_OBJECT
public:
    explicit WizardDialog(QWidget *parent = nullptr);

    // Without a host the wizard shows its pages but builds and starts nothing.
    void setHost(WizardHost *host) { host_ = host; }

    // Resets buttons, "Все" boxes, activity bar and page, takes the sign-in data and community
    // from the host, then shows the wizard modally; returns when it has closed.
    void showWizard();

    // The window fills the check lists while the lists are built: one unticked line per title,
    // replacing what the list held.
    void setAlbumLines(const QStringList &titles);
    void setTopicLines(const QStringList &titles);

    // The list building has ended, built or not: activity timer stopped, both buttons enabled.
    void catalogueFinished();

    static constexpr int kPageCount = 5;

protected:
    // Every way of closing (close box, Escape, "Собрать!") ends here.
    void done(int result) override;

private slots:
    // "Вперед" turns the page; on the last page the same button reads "Собрать!" and collects.
    void goForward();
    void goBack();
    // A "Все" box ticks or unticks every line of its list, whoever changed the box.
    void tickAllAlbums();
    void tickAllTopics();
    void advanceActivityBar();

private:
    void createControls();
    void moveToPage(int page);
    void buildLists();
    void collect();

    QFrame *header;
    QLabel *headerIcon;
    QLabel *greetingLabel;
    QStackedWidget *pages;
    QWidget *signInPage;
    QLabel *signInLabel;
    LabeledEdit *loginEdit;
    LabeledEdit *passwordEdit; // masked
    LabeledEdit *communityEdit;
    QWidget *listingPage;
    QLabel *listingLabel;
    QProgressBar *activityBar;
    QWidget *albumsPage;
    QLabel *albumsLabel;
    QListWidget *albumList;
    QCheckBox *allAlbumsBox;
    QWidget *topicsPage;
    QLabel *topicsLabel;
    QListWidget *topicList;
    QCheckBox *allTopicsBox;
    QWidget *finalPage; // what happens after "Собрать!"
    QLabel *instructionsLabel;
    QFrame *footer;
    QPushButton *backButton;
    QPushButton *forwardButton;
    QTimer *activityTimer;

    WizardHost *host_ = nullptr;
    bool showing_ = false; // inside showWizard's modal loop
};

} // namespace quorrel
