#include "ui/AboutBox.h"

#include "ui/MessageBox.h"

namespace quorrel {

QString AboutText(const QString &version) {
    const QString separator = QStringLiteral("\n\r");
    return QStringLiteral("Программа: \"Quorrel\"") + separator + QStringLiteral("Версия: ") + version + separator +
           QStringLiteral("Описание: \"Программа для сбора комментариев") + separator +
           QStringLiteral("к фотографиям и обсуждениям для групп сайта vkontakte\"");
}

void ShowAboutBox(const QString &version) {
    // Qt draws the CR of each separator as a blank at the start of the next line.
    QString shown = AboutText(version);
    shown.remove(QLatin1Char('\r'));
    MessageBox::show(QStringLiteral("О программе"), shown);
}

} // namespace quorrel
