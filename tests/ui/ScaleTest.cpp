// The window at other pixel densities: run under QT_SCALE_FACTOR, it scales as a whole.
// SCREENSHOT_DIR, where set, receives a picture of it.
#include "FlUpdate.h"
#include "FormTestAccess.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(Scale, theWindowScalesAsAWholeWithTheFactor)
{
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble();
    TForm1 form;
    const FormWidgets ui = TForm1TestAccess::widgets(form);
    form.show();
    QCoreApplication::processEvents();

    EXPECT_DOUBLE_EQ(form.devicePixelRatio(), factor);
    const QPixmap picture = form.grab();
    EXPECT_EQ(picture.size(), (QSizeF(form.size()) * factor).toSize());
    // Logical geometry is the same at every factor, so nothing moves or is cut.
    EXPECT_EQ(ui.GoBtn->geometry(), QRect(16, 512, 313, 89));
    EXPECT_TRUE(form.rect().contains(ui.GBtn->geometry()));
    for (const QLabel* label : form.findChildren<QLabel*>()) {
        if (!label->wordWrap() && label->isVisible()) {
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        }
    }

    const QString folder = qEnvironmentVariable("SCREENSHOT_DIR");
    if (!folder.isEmpty())
        picture.save(QDir(folder).filePath(QStringLiteral("window-x%1.png").arg(factor)));
}
