/*
 * Chooses font sizes in pixels so that texts fit their controls. UseDesignedFonts comes first and
 * notes each control's designed size as a property; the fitting functions start from that size,
 * not from the current font, so a short text after a long one grows back. Fitting steps down one
 * pixel at a time until Qt's size hint fits or the minimum is reached.
 */
#include "TextFit.h"

#include "WindowFace.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace TextFit {
namespace {

const char* const DesignedSize = "designedPixelSize";

bool AutoSized(const QLabel& label)
{
    return label.property("autoSize").toBool();
}

int DesignedPixelSize(const QWidget& control)
{
    // A control without the property counts its current font as designed, so repeated fitting
    // could then only shrink it.
    const QVariant designed = control.property(DesignedSize);
    return designed.isValid() ? designed.toInt() : control.font().pixelSize();
}

void SetPixelSize(QWidget& control, int pixels)
{
    if (control.font().pixelSize() == pixels)
        return;
    QFont font = control.font();
    font.setPixelSize(pixels);
    control.setFont(font);
}

bool TextFitsNow(const QLabel& label)
{
    if (label.wordWrap())
        return label.heightForWidth(label.width()) <= label.height();
    // A self-sizing label is measured against the room up to its parent's edge, because its
    // present width only reflects the text it had before.
    const int limit = AutoSized(label) ? AvailableWidth(label) : label.width();
    return label.sizeHint().width() <= limit;
}

void FollowText(QLabel& label)
{
    if (AutoSized(label))
        label.resize(label.sizeHint().width(), label.height());
}

} // namespace

void UseDesignedFonts(QWidget& window)
{
    const auto designed = [](const QFont& font) {
        // Other point sizes are multiplied by 4/3 and cut: 10 pt gives 13. By that rule 8 pt would
        // give 10, so it has its own case. A font set in pixels has no positive point size and
        // keeps its height, so a second run changes nothing.
        switch (font.pointSize()) {
        case 8: return 11;
        case 12: return 16;
        case 24: return 32;
        default: return font.pointSize() > 0 ? font.pointSize() * 4 / 3 : font.pixelSize();
        }
    };
    const QString face = WindowFace::ForThisSystem();
    QList<QWidget*> controls = window.findChildren<QWidget*>();
    controls.prepend(&window);
    for (QWidget* control : controls) {
        QFont font = control->font();
        const int pixels = designed(font);
        if (font.family() == QLatin1String(WindowFace::Designed))
            font.setFamily(face);
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(pixels);
        control->setFont(font);
        control->setProperty(DesignedSize, pixels);
    }
}

void UseDesignedFontsAt(QWidget& window, double share)
{
    const char* const AsDesigned = "designedPixelSizeAsDesigned";
    QList<QWidget*> controls = window.findChildren<QWidget*>();
    controls.prepend(&window);
    for (QWidget* control : controls) {
        if (!control->property(DesignedSize).isValid())
            continue;
        // The first size is kept under a second name because DesignedSize is overwritten below for
        // the fitting functions. 11 px at 0.8 is 8.8, so 8; back at 1 it is 11 again, not a share
        // of 8.
        if (!control->property(AsDesigned).isValid())
            control->setProperty(AsDesigned, control->property(DesignedSize));
        // Rounded down: a font rounded up outgrows its control, which is rounded to the share.
        const int pixels =
            std::max(1, static_cast<int>(control->property(AsDesigned).toInt() * share + 1e-6));
        control->setProperty(DesignedSize, pixels);
        SetPixelSize(*control, pixels);
    }
    for (QLabel* label : window.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            FitLabel(*label);
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (!button->text().isEmpty())
            FitButton(*button);
}

int AvailableWidth(const QLabel& label)
{
    const QWidget* parent = label.parentWidget();
    // QRect's right() is the last pixel inside, hence the 1: with contents from 0 to 199, a label
    // at 150 has 50 pixels.
    return parent ? parent->contentsRect().right() + 1 - label.x() : label.width();
}

void FitLabel(QLabel& label)
{
    int pixels = DesignedPixelSize(label);
    SetPixelSize(label, pixels);
    // A size already at or below the minimum is left as it is, even if the text is cut.
    while (pixels > MinimumPixelSize && !TextFitsNow(label))
        SetPixelSize(label, --pixels);
    FollowText(label);
}

void MatchFonts(const QList<QLabel*>& labels)
{
    // Only a ceiling above real font sizes. The labels must have been fitted before; fitting one
    // again afterwards starts from its own designed size and breaks the match.
    int smallest = 1000;
    for (const QLabel* label : labels)
        smallest = std::min(smallest, label->font().pixelSize());
    for (QLabel* label : labels) {
        SetPixelSize(*label, smallest);
        FollowText(*label);
    }
}

void FitButton(QPushButton& button)
{
    int pixels = DesignedPixelSize(button);
    SetPixelSize(button, pixels);
    while (pixels > MinimumPixelSize && !Fits(button))
        SetPixelSize(button, --pixels);
}

bool Fits(const QLabel& label)
{
    // A self-sizing label may have room up to its parent's edge and still be cut, if it has not
    // been resized to its text; so its own width is checked too.
    return TextFitsNow(label) && (label.wordWrap() || label.sizeHint().width() <= label.width());
}

bool Fits(const QPushButton& button)
{
    const QSize needed = button.sizeHint();
    return needed.width() <= button.width() && needed.height() <= button.height();
}

} // namespace TextFit
