/*
 * Sets a widget's font to Tahoma, when installed, at the given point size, keeping its other font
 * properties.
 */
#include "ui/FormFont.h"

#include <QFont>
#include <QFontDatabase>
#include <QWidget>

namespace quorrel {

void ApplyFormFont(QWidget *form, int pointSize) {
    QFont font = form->font();
    // Looked up once, at the first call; a font installed later is not seen.
    static const bool hasTahoma = QFontDatabase::families().contains(QStringLiteral("Tahoma"));
    if (hasTahoma)
        font.setFamily(QStringLiteral("Tahoma"));
    font.setPointSize(pointSize);
    form->setFont(font);
}

} // namespace quorrel
