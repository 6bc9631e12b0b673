// The wizard opened from the main window, against the demo site with the real web engine: the
// lists it offers come from the community, line for line with their items, and the ticked items
// reach the main window's memos before the run asks for its folder.

#include "ModalAnswer.h"
#include "support/Controls.h"
#include "support/HostedWindow.h"

#include "store/RegistryStore.h"
#include "store/RunProtocol.h"
#include "support/DemoSite.h"
#include "text/Cp1251.h"
#include "ui/LabeledEdit.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/MessageWindow.h"
#include "ui/SpinEdit.h"
#include "ui/WizardDialog.h"
#include "ui/WorkerCountDialog.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace quorrel;

namespace {

// Turns a JSON array into a string list in array order; a value that is not a string becomes an
// empty string.
QStringList Strings(const QJsonArray &array) {
    QStringList list;
    for (const QJsonValue &value : array)
        list << value.toString();
    return list;
}

// Collects the row texts in display order, so a comparison with the catalogue checks both the
// content and the order of the wizard's lines.
QStringList Lines(const QListWidget *list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// Reads the title kept for each item, in the order of items, so the result can be compared with
// the wizard's lines row by row; each item goes to CP1251 for the lookup and the title comes back
// from CP1251.
QStringList StoredTitles(RegistryStore &store, const QStringList &items) {
    QStringList titles;
    for (const QString &item : items)
        titles << FromCp1251(RunProtocol(store).title(ToCp1251(item)));
    return titles;
}

TEST(MainWindowWizard, ListsComeFromTheCommunityAndTickedItemsReachTheMemos) {
    // The catalogue of this site gives the album and topic items that the wizard's lists and the
    // stored titles are checked against.
    test::DemoSite site({"--albums", "3", "--topics", "3", "--comments", "2", "--posts", "2"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    // The variable is set before the window is built, so the copy talks to the demo site and not
    // to a real one.
    qputenv("QUORREL_SITE", site.base().toUtf8());
    const QJsonObject catalogue = QJsonDocument::fromJson(site.catalogue()).object();
    const QStringList albumItems = Strings(catalogue.value(QStringLiteral("albumItems")).toArray());
    const QStringList topicItems = Strings(catalogue.value(QStringLiteral("topicItems")).toArray());

    QTemporaryDir dir;
    RegistryStore store(dir.filePath(QStringLiteral("registry.sqlite")));
    MessageBox::setTestMode(true);
    test::HostedWindow hosted({QStringLiteral("quorrel")}, store, PortablePaths(dir.path()));
    MainWindow &w = *hosted;
    WorkerCountDialog workerCount;
    MessageWindow messages(false);
    WizardDialog wizard;
    w.setDialogs(&workerCount, &messages, &wizard);
    control<SpinEdit>(&w, "delaySpin")->setValue(200);
    w.show();

    QStringList albumLines, topicLines, storedAlbumTitles, storedTopicTitles;
    std::vector<std::string> albumIds, topicIds;
    int pageAfterBuilding = -1;
    QString folderDialogClass;
    // The script runs inside the wizard's own modal loop, so its findings go into the outer
    // variables and are checked only after the wizard button's click returns; a failed ASSERT here
    // leaves only this lambda.
    ModalAnswer wizardScript([&](QWidget *modal) {
        ASSERT_EQ(modal, &wizard);
        control<LabeledEdit>(&wizard, "loginEdit")->setText(QStringLiteral("demo@example.com"));
        control<LabeledEdit>(&wizard, "passwordEdit")->setText(QStringLiteral("demo"));
        control<LabeledEdit>(&wizard, "communityEdit")->setText(site.base() + QStringLiteral("club1"));
        control<QPushButton>(&wizard, "forwardButton")
            ->click(); // signs in and builds both lists, then shows the albums
        // Index 2 is the albums page that building both lists is expected to open.
        pageAfterBuilding = control<QStackedWidget>(&wizard, "pages")->currentIndex();
        albumLines = Lines(control<QListWidget>(&wizard, "albumList"));
        topicLines = Lines(control<QListWidget>(&wizard, "topicList"));
        // The ids are read before anything is ticked, so they must match the whole catalogue in
        // order.
        albumIds = w.host().wizardIds(true);
        topicIds = w.host().wizardIds(false);
        storedAlbumTitles = StoredTitles(store, albumItems);
        storedTopicTitles = StoredTitles(store, topicItems);
        // With too few rows, item(1) or item(0) would be null, so the wizard is rejected and the
        // later expectations fail instead.
        if (albumLines.size() < 2 || topicLines.size() < 1) {
            wizard.reject();
            return;
        }
        // The second album and the first topic are ticked, and exactly these must reach the memos.
        control<QListWidget>(&wizard, "albumList")->item(1)->setCheckState(Qt::Checked);
        control<QListWidget>(&wizard, "topicList")->item(0)->setCheckState(Qt::Checked);
        control<QPushButton>(&wizard, "forwardButton")->click(); // topics
        control<QPushButton>(&wizard, "forwardButton")->click(); // what happens next
        // "Собрать!" closes the wizard and starts the run, which first asks for the folder.
        ModalAnswer folderAnswer([&](QWidget *dialog) {
            // The class name shows which dialog asked for the folder, and the test expects Qt's
            // own QFileDialog.
            folderDialogClass = QString::fromLatin1(dialog->metaObject()->className());
            if (auto *d = qobject_cast<QDialog *>(dialog))
                d->reject();
        });
        control<QPushButton>(&wizard, "forwardButton")->click();
    });
    // This click returns only after the wizard has closed and the folder dialog has been answered.
    control<QPushButton>(&w, "wizardButton")->click();

    EXPECT_TRUE(wizardScript.answered());
    EXPECT_EQ(pageAfterBuilding, 2);
    auto asQStrings = [](const std::vector<std::string> &items) {
        QStringList list;
        for (const std::string &item : items)
            list << FromCp1251(item);
        return list;
    };
    EXPECT_EQ(asQStrings(albumIds), albumItems);
    EXPECT_EQ(asQStrings(topicIds), topicItems);
    EXPECT_EQ(albumLines, storedAlbumTitles);
    EXPECT_EQ(topicLines, storedTopicTitles);
    // This stops the title comparisons from passing on lists of empty strings.
    EXPECT_FALSE(albumLines.value(0).isEmpty());
    EXPECT_EQ(folderDialogClass, QStringLiteral("QFileDialog"));

    // The ticked items, and only they, are what the run would collect.
    EXPECT_EQ(control<QPlainTextEdit>(&w, "albumsText")->toPlainText(), albumItems.value(1));
    EXPECT_EQ(control<QPlainTextEdit>(&w, "topicsText")->toPlainText(), topicItems.value(0));
    EXPECT_TRUE(control<QCheckBox>(&w, "albumsBox")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(&w, "topicsBox")->isChecked());
    EXPECT_EQ(control<LabeledEdit>(&w, "communityEdit")->text(), site.base() + QStringLiteral("club1"));
    // The cancelled folder leaves the window idle.
    EXPECT_FALSE(control<QFrame>(&w, "waitPanel")->isVisible());
    EXPECT_TRUE(control<QToolButton>(&w, "collectButton")->isEnabled());
    EXPECT_TRUE(control<QPushButton>(&w, "wizardButton")->isEnabled());
    MessageBox::setTestMode(false);
}

} // namespace
