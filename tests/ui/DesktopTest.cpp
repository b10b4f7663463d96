// What a desktop program is expected to do beyond the designed window: show progress, say why a
// plugged-in cable cannot be opened or may not be the one opened, work from the keyboard, and
// draw every text whole.
#include "FormFixture.h"
#include "PhysicalKeys.h"

#include "Application.h"
#include "FormScale.h"
#include "ScrolledWindow.h"

#include "Texts.h"
#include "WindowFace.h"
#include "WindowFit.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using Call = FakeFtdiDriver::Call;

class Desktop : public FormFixture {};

TEST_F(Desktop, theProgressBarCountsImageBytesThenTheSecondsOfFlashing)
{
    upToTransfer();
    EXPECT_FALSE(ui.TransferProgress->isVisible());
    std::vector<int> seen;
    duringWait = [&] {
        if (ui.TransferProgress->isVisible())
            seen.push_back(ui.TransferProgress->value());
    };
    press();
    // Shown from the start of the transfer, and moving with each image write: the window is
    // kept alive before every write, so it shows each piece's progress.
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{0, 32768, 32768 + 14754}));
    EXPECT_EQ(ui.TransferProgress->maximum(), 43) << "now the countdown";
    EXPECT_EQ(ui.TransferProgress->value(), 43);
    EXPECT_EQ(ui.TransferProgress->text(), "43 s");
    EXPECT_TRUE(ui.FlashCountdown->isActive());

    flashWaitPasses();
    EXPECT_FALSE(ui.TransferProgress->isVisible());
    EXPECT_FALSE(ui.FlashCountdown->isActive());
}

TEST_F(Desktop, theProgressBarGoesWhenTheTransferFails)
{
    upToTransfer();
    fake->failCall(Call::Write, 4, {ftdi::Ok, 10});
    press();
    EXPECT_FALSE(ui.TransferProgress->isVisible());
    EXPECT_FALSE(ui.FlashCountdown->isActive());
}

TEST_F(Desktop, theProgressBarCoversNoDesignedControl)
{
    const QRect bar = ui.TransferProgress->geometry();
    for (QWidget* control :
         {static_cast<QWidget*>(ui.GroupBox3), static_cast<QWidget*>(ui.SoftwareBox),
          static_cast<QWidget*>(ui.GoBtn), static_cast<QWidget*>(ui.UKBtn)})
        EXPECT_FALSE(bar.intersects(control->geometry())) << control->objectName().toStdString();
    EXPECT_TRUE(form->rect().contains(bar));
}

TEST_F(Desktop, aCableThatCannotBeOpenedGetsAHintUntilItOpens)
{
    const struct {
        ftdi::OpenProblem problem;
        const char* english;
        const char* danish;
    } cases[] = {
        {ftdi::OpenProblem::NoPermission, "udev rule", "udev-regel"},
        {ftdi::OpenProblem::Busy, "another program", "et andet program"},
        {ftdi::OpenProblem::Failed, "could not be opened", "kunne ikke åbnes"},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        start();
        form->Timer1Timer();
        EXPECT_FALSE(ui.UsbHint->isVisible()) << "an absent device shows no hint";

        fake->plug();
        fake->refuseOpen(ftdi::DeviceNotOpened, c.problem);
        const QString comment = ui.Comment->text();
        form->Timer1Timer();
        EXPECT_TRUE(ui.UsbHint->isVisible());
        EXPECT_TRUE(ui.UsbHint->text().contains(c.english)) << ui.UsbHint->text().toStdString();
        EXPECT_EQ(ui.Lap1->text(), "looking...");
        EXPECT_EQ(form->windowTitle(), "ZANTRO VIRERORA UPDATER");
        EXPECT_EQ(ui.Comment->text(), comment);
        EXPECT_FALSE(ui.UsbHint->geometry().intersects(ui.GoBtn->geometry()));

        ui.DKBtn->click();
        EXPECT_TRUE(ui.UsbHint->text().contains(QString::fromUtf8(c.danish)));

        fake->clearFailures();
        form->Timer1Timer();
        EXPECT_TRUE(form->connected());
        EXPECT_FALSE(ui.UsbHint->isVisible());
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(unhandled.empty());
    }
}

// Another USB-serial adapter on the PC may be the first device, the one the updater opens.
TEST_F(Desktop, severalAdaptersAtTheConnectGetAHintThatOnlyTheFirstIsUsed)
{
    start();
    fake->plug({"Virerora", "FT232R USB UART"});
    form->Timer1Timer();
    ASSERT_TRUE(form->connected());
    EXPECT_TRUE(ui.UsbHint->isVisible());
    EXPECT_EQ(ui.UsbHint->text(),
              "2 USB serial adapters are plugged in. The updater talks only to the first, which "
              "may not be the Virerora: unplug the others, then unplug the Virerora's cable and "
              "plug it in again.");
    EXPECT_EQ(ui.Lap1->text(), "found") << "the device is there all the same";

    ui.DKBtn->click();
    EXPECT_EQ(ui.UsbHint->text(),
              QString::fromUtf8("2 USB-serieladaptere er tilsluttet. Opdateringsprogrammet taler "
                                "kun med den første, som måske ikke er Virerora: tag de andre ud, "
                                "og tag så Vireroras kabel ud og sæt det i igen."));

    fake->unplug();
    form->Timer1Timer();
    EXPECT_FALSE(ui.UsbHint->isVisible()) << "gone with the device";

    fake->plug();
    form->Timer1Timer();
    ASSERT_TRUE(form->connected());
    EXPECT_FALSE(ui.UsbHint->isVisible()) << "one adapter";
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(unhandled.empty());
}

// Windows without FTDI's driver: no backend at all. The window says so from the start, cable or
// not, instead of searching for a device it can never see.
TEST_F(Desktop, withoutAnyUsbBackendTheWindowSaysTheDriverIsMissing)
{
    D2XXUnit::UseDriver(nullptr);
    start();
    EXPECT_TRUE(ui.UsbHint->isVisible());
    EXPECT_EQ(ui.UsbHint->text(),
              "The USB driver for the cable is not installed on this computer. Install FTDI's "
              "D2XX driver, then start the updater again.");
    form->Timer1Timer();
    EXPECT_TRUE(ui.UsbHint->isVisible());
    EXPECT_FALSE(form->connected());
    EXPECT_FALSE(ui.UsbHint->geometry().intersects(ui.GoBtn->geometry()));

    ui.DKBtn->click();
    EXPECT_EQ(ui.UsbHint->text(),
              QString::fromUtf8("USB driveren til kablet er ikke installeret på denne computer. "
                                "Installér FTDI's D2XX driver, og start så "
                                "opdateringsprogrammet igen."));
    EXPECT_TRUE(unhandled.empty());
}

TEST_F(Desktop, enterAndSpacePressTheButtonOnlyWhileItIsEnabled)
{
    start();
    ui.DKBtn->click();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    PhysicalKeys keys(form.get());
    keys.tap(Qt::Key_Return, Qt::NoModifier, form.get());
    EXPECT_EQ(form->step(), WizardStep::ConnectCable);
    keys.tap(Qt::Key_Space, Qt::NoModifier, form.get());
    EXPECT_EQ(form->step(), WizardStep::SelectPcSetup);
    EXPECT_FALSE(ui.GoBtn->isEnabled()) << "waits for the cable";

    keys.tap(Qt::Key_Space);
    EXPECT_EQ(form->language(), Language::Danish)
        << "the Space meant for the wizard switched no language";
    EXPECT_EQ(form->step(), WizardStep::SelectPcSetup);

    fake->plug();
    form->Timer1Timer();
    keys.tap(Qt::Key_Space);
    EXPECT_EQ(form->step(), WizardStep::ReadIdentity);
}

// Once the window is up: the names come from the translations, which its first frame does
// without.
TEST_F(Desktop, flagButtonsCarryTheirLanguagesNames)
{
    start();
    const std::pair<QPushButton*, const char*> flags[] = {
        {ui.UKBtn, "English"}, {ui.DKBtn, "Dansk"}, {ui.GBtn, "Deutsch"}};
    for (auto [button, name] : flags) {
        EXPECT_EQ(button->toolTip(), name);
        EXPECT_EQ(button->accessibleName(), name);
    }
}

// Every language-dependent text, drawn into its control in the font this machine has, must not
// be cut: word-wrapped texts within their height, others within their width, and self-sizing
// labels within their parent.
class TextsFit : public FormFixture {
protected:
    // VIRERORA_CONTROLS_AT: the share the controls are laid out at on a screen too small for the
    // window at its own pixels (0.97 on a 1024x630 screen at 100 %), or "floor", the smallest.
    void layOutAtTheShareAsked()
    {
        if (const char* asked = std::getenv("VIRERORA_CONTROLS_AT")) {
            const double share =
                std::string(asked) == "floor" ? WindowFit::FloorControlsShare : std::atof(asked);
            FormScale::DrawControlsAt(*form, share);
            EXPECT_NEAR(FormScale::ControlsAt(*form), share, 1e-9);
        }
    }
    static bool Whole(const QLabel& label)
    {
        const QFontMetrics metrics(label.font());
        const QRect inside = label.contentsRect();
        if (label.wordWrap()) {
            const QRect drawn = metrics.boundingRect(
                QRect(0, 0, inside.width(), 10000), Qt::TextWordWrap | Qt::AlignLeft, label.text());
            return drawn.height() <= inside.height();
        }
        const int width = metrics.horizontalAdvance(label.text());
        const QWidget* parent = label.parentWidget();
        // A line taller than the label loses its descenders: "Displav", "Tarqet".
        return width <= inside.width() && metrics.height() <= inside.height() &&
               label.geometry().right() <= parent->contentsRect().right();
    }
    static bool Whole(const QPushButton& button)
    {
        const QFontMetrics metrics(button.font());
        return metrics.horizontalAdvance(button.text()) + 16 <= button.width() &&
               metrics.height() <= button.height();
    }
    void expectWhole(QLabel* label, const QString& text)
    {
        TForm1TestAccess::setCaption(*form, label, text);
        EXPECT_TRUE(Whole(*label))
            << label->objectName().toStdString() << ": " << text.toStdString() << " at "
            << label->font().pixelSize() << " px";
        EXPECT_GE(label->font().pixelSize(), 8) << text.toStdString();
        expectMeasuredIn(*label);
    }
    // Where a platform may stand another font in for the designed one (Windows' own plugin
    // under Wine), VIRERORA_EXPECTED_FONT names the face the texts must be measured in: the one
    // the program chose, and, unless it is the designed bitmap face, drawn from outlines at the
    // very size asked for.
    static void expectMeasuredIn(const QWidget& control)
    {
        const char* const expected = std::getenv("VIRERORA_EXPECTED_FONT");
        if (expected == nullptr)
            return;
        const QFont font = control.font();
        const QFontInfo measured(font);
        EXPECT_EQ(measured.family().toStdString(), expected) << "the face measured";
        EXPECT_EQ(font.family().toStdString(), expected) << "the face the program chose";
        if (font.family() == QLatin1String(WindowFace::Designed))
            return;
        EXPECT_TRUE(QFontDatabase::isSmoothlyScalable(measured.family(), measured.styleName()))
            << measured.family().toStdString() << " " << measured.styleName().toStdString()
            << " is a bitmap face";
        EXPECT_EQ(measured.pixelSize(), font.pixelSize()) << measured.family().toStdString();
    }
};

TEST_F(TextsFit, everyTextOfEveryLanguageIsDrawnWhole)
{
    start();
    layOutAtTheShareAsked();
    // Under Wine at the scaling the test set up, or every text would be measured at 100 %.
    if (const char* scale = std::getenv("VIRERORA_EXPECTED_SCALE_MILLI")) {
        EXPECT_EQ(qRound(form->screen()->devicePixelRatio() * 1000), std::atoi(scale));
    }
    using L = Texts::Table;
    const char* L::*const comments[] = {
        &L::intro,          &L::switchOnInServiceMode, &L::connectCable,  &L::selectPcSetup,
        &L::pressFunc,      &L::lastWarning,           &L::sending,       &L::updateStarts,
        &L::removeCable,    &L::switchOnAndRead,       &L::wrongSubmodel, &L::wrongModel,
        &L::programDamaged, &L::cableLostWhileStarting};
    const std::pair<Caption, const char * L::*> captions[] = {{Caption::NextStep, &L::nextStep},
                                                              {Caption::Update, &L::update},
                                                              {Caption::Finish, &L::finish}};
    for (Language language : {Language::Danish, Language::English, Language::German}) {
        SCOPED_TRACE(int(language));
        const L& texts = *Texts::For(language);
        TForm1TestAccess::setLanguage(*form, language);
        for (bool connected : {false, true}) {
            const Texts::Connection& c = connected ? texts.connected : texts.searching;
            expectWhole(ui.Lap1, Texts::Q(c.status));
        }
        TForm1TestAccess::applyLanguage(*form);
        for (QLabel* step :
             {ui.Step1, ui.Step2, ui.Step3, ui.Step4, ui.Step5, ui.Step6, ui.Step7, ui.Step8}) {
            EXPECT_TRUE(Whole(*step)) << step->text().toStdString();
            expectMeasuredIn(*step);
            EXPECT_EQ(step->font().pixelSize(), ui.Step1->font().pixelSize())
                << "the step lines read evenly";
        }
        expectWhole(ui.Label4, Texts::Q(texts.sentCaption));
        expectWhole(ui.Lap12, Texts::Q(texts.serialCaption));
        for (auto comment : comments)
            expectWhole(ui.Comment, Texts::Q(texts.*comment));
        expectWhole(ui.Comment,
                    Texts::Q(texts.firmwareTooOld) + ' ' + Texts::FirmwareDownloadAddress());
        expectWhole(ui.Comment, Texts::Q(texts.transferFailed).arg(71283));
        expectWhole(ui.Comment, Texts::Q(texts.startNotConfirmed).arg(71284));
        // With a report named after it, as long as a Windows user's data folder makes it.
        const QString report = Texts::Q(texts.reportSaved)
                                   .arg("C:\\Users\\Owner of the Virerora\\AppData\\Local\\"
                                        "ZANTRO FLASH UPDATER\\reports\\"
                                        "report-2026-12-17-204406_002.txt");
        expectWhole(ui.Comment, Texts::Q(texts.transferFailed).arg(71283) + "\n" + report);
        expectWhole(ui.Comment, Texts::Q(texts.startNotConfirmed).arg(71284) + "\n" + report);
        for (auto [caption, text] : captions) {
            TForm1TestAccess::setGoCaption(*form, caption);
            EXPECT_EQ(ui.GoBtn->text(), Texts::Q(texts.*text));
            EXPECT_TRUE(Whole(*ui.GoBtn)) << texts.*text;
            expectMeasuredIn(*ui.GoBtn);
        }
    }
    // Values the panels show, at their widest.
    for (const char* value :
         {"Main + Disp + Firmwares", "71280 Bytes", "65535", "655.35", "Corrupt!"})
        expectWhole(value == std::string("Main + Disp + Firmwares") ? ui.SW3 : ui.SW4, value);
    for (QLabel* name : {ui.Lap10, ui.Lap11, ui.Lap13, ui.Lap14, ui.Lap15, ui.Label1, ui.Label2,
                         ui.Label3, ui.Label5, ui.Label6, ui.Label7}) {
        EXPECT_TRUE(Whole(*name)) << name->text().toStdString();
        expectMeasuredIn(*name);
    }
}

// The hints below the buttons, each shown as the window shows it and in every language: whole,
// at the window's own font size (a bitmap font has no smaller one), inside the window and clear
// of the Start/Next button; the window is as designed again once the hint has gone. Under Wine
// this runs again in Windows' fonts (tests/ui/CMakeLists.txt). With
// VIRERORA_HINT_PICTURE naming a file, the window with the German missing-driver hint is saved
// there.
// The window is sizeable: the monitor's ticks, and a hint that comes and goes, leave the height
// the owner gave it, but for the lines the hint needs while it shows.
TEST_F(TextsFit, aWindowTheOwnerMadeTallerKeepsItsHeightAsAHintComesAndGoes)
{
    start();
    const QSize taller = form->size() + QSize(0, 120);
    form->resize(taller);
    form->Timer1Timer();
    form->Timer1Timer();
    EXPECT_EQ(form->size(), taller) << "ticks without a hint";

    D2XXUnit::UseDriver(nullptr); // no USB backend: the longest hint
    form->Timer1Timer();
    ui.GBtn->click();
    ASSERT_TRUE(ui.UsbHint->isVisible());
    const int lines = ui.UsbHint->height();
    EXPECT_GE(form->height(), taller.height());
    EXPECT_TRUE(form->rect().contains(ui.UsbHint->geometry()));
    form->Timer1Timer();
    EXPECT_EQ(ui.UsbHint->height(), lines) << "a tick while the hint shows";

    D2XXUnit::UseDriver(fake);
    form->Timer1Timer();
    EXPECT_FALSE(ui.UsbHint->isVisible());
    EXPECT_EQ(form->size(), taller) << "the hint gone";
}

TEST_F(TextsFit, everyHintOfEveryLanguageIsDrawnWholeInsideTheWindow)
{
    std::vector<std::string> adapters(10, "FT232R USB UART");
    adapters.front() = "Virerora";
    const auto refused = [](ftdi::OpenProblem problem) {
        return [problem](FakeFtdiDriver& f) {
            f.plug();
            f.refuseOpen(ftdi::DeviceNotOpened, problem);
        };
    };
    const auto opens = [](FakeFtdiDriver& f) {
        f.clearFailures();
    };
    const struct {
        const char* hint;
        std::function<void(FakeFtdiDriver&)> show;  // none: no USB backend at all
        std::function<void(FakeFtdiDriver&)> clear; // none: it stays
    } cases[] = {
        {"no permission", refused(ftdi::OpenProblem::NoPermission), opens},
        {"busy", refused(ftdi::OpenProblem::Busy), opens},
        {"failed", refused(ftdi::OpenProblem::Failed), opens},
        {"ten adapters", [&](FakeFtdiDriver& f) { f.plug(adapters); },
         [](FakeFtdiDriver& f) {
             f.unplug();
         }},
        {"no driver", nullptr, nullptr},
    };
    const char* const picture = std::getenv("VIRERORA_HINT_PICTURE");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        TearDown();
        SetUp();
        if (!c.show)
            D2XXUnit::UseDriver(nullptr);
        start();
        layOutAtTheShareAsked();
        const QSize designed = form->size();
        if (c.show) {
            c.show(*fake);
            form->Timer1Timer();
        }
        for (QPushButton* flag : {ui.UKBtn, ui.DKBtn, ui.GBtn}) {
            flag->click();
            SCOPED_TRACE(flag->toolTip().toStdString());
            ASSERT_TRUE(ui.UsbHint->isVisible());
            const QFont font = ui.UsbHint->font();
            EXPECT_TRUE(Whole(*ui.UsbHint))
                << ui.UsbHint->text().toStdString() << " in " << ui.UsbHint->height() << " px, "
                << QFontInfo(font).family().toStdString() << " " << QFontInfo(font).pixelSize()
                << " px";
            EXPECT_EQ(font.pixelSize(), form->font().pixelSize());
            expectMeasuredIn(*ui.UsbHint);
            EXPECT_TRUE(form->rect().contains(ui.UsbHint->geometry()));
            EXPECT_FALSE(ui.UsbHint->geometry().intersects(ui.GoBtn->geometry()));
        }
        if (picture != nullptr && !c.show) {
            EXPECT_TRUE(form->grab().save(QString::fromLocal8Bit(picture))) << picture;
        }
        if (c.clear) {
            c.clear(*fake);
            form->Timer1Timer();
            EXPECT_FALSE(ui.UsbHint->isVisible());
            EXPECT_EQ(form->size(), designed);
        }
        EXPECT_TRUE(unhandled.empty());
    }
}

TEST_F(Desktop, theApplicationIsNamedItsWindowCentredAndItsErrorBoxesAreErrorBoxes)
{
    SetUpApplication(*qApp);
    EXPECT_EQ(QCoreApplication::applicationName(), "ZANTRO FLASH UPDATER");

    CentreOnScreen(*form);
    start();
    // Qt's offscreen screen, 800x800, holds the window as designed.
    EXPECT_EQ(WindowFit::DrawnAt(*form->screen()), 1.0);
    const QRect screen = form->screen()->availableGeometry();
    const QRect window = form->geometry();
    EXPECT_LE(std::abs((window.left() - screen.left()) - (screen.right() - window.right())), 1);
    EXPECT_LE(std::abs((window.top() - screen.top()) - (screen.bottom() - window.bottom())), 1);

    // The USB layer's box as the program shows it, looked at while it is open.
    struct Shown {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QList<QAbstractButton*> buttons;
        QMessageBox::StandardButton ok = QMessageBox::NoButton;
    } shown;
    std::function<void()> inspect = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, inspect);
            return;
        }
        shown = {box->windowTitle(), box->text(), box->icon(), box->buttons(),
                 box->standardButton(box->buttons().value(0))};
        box->accept();
    };
    QTimer::singleShot(0, inspect);
    D2XXUnit::ReportErrors = true;
    D2XXUnit::ReportFTStatus("FT_Write", ftdi::IoError);
    EXPECT_EQ(shown.title, "Error");
    EXPECT_EQ(shown.text, "FT_Write - General IO Error...");
    EXPECT_EQ(shown.icon, QMessageBox::Critical);
    EXPECT_EQ(shown.buttons.size(), 1);
    EXPECT_EQ(shown.ok, QMessageBox::Ok);
    ErrorBoxes::SetUnhandledPresenter({});
}

// Below the floor the window is shown in a scroll area as high as the work area: the Start button
// and the flags in view from the start, the title following the language, and the window's own
// close, from the wizard or the close box, closing the scroll area with it.
TEST_F(Desktop, belowTheFloorTheScrollAreaShowsStartAndClosesWithTheWindow)
{
    ScrolledWindow scrolled(*form, QRect(0, 0, 430, 320), form->size());
    scrolled.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scrolled));
    QCoreApplication::processEvents();
    QTest::qWait(20);
    const QRect view = scrolled.viewport()->rect();
    for (QWidget* lowest : {static_cast<QWidget*>(ui.GoBtn), static_cast<QWidget*>(ui.GBtn)}) {
        const QRect shown(lowest->mapTo(scrolled.viewport(), QPoint()), lowest->size());
        EXPECT_TRUE(view.contains(shown)) << lowest->objectName().toStdString();
    }
    EXPECT_EQ(scrolled.windowTitle(), form->windowTitle());
    ui.DKBtn->click();
    EXPECT_EQ(scrolled.windowTitle(), form->windowTitle()) << "the Danish title";

    // The close box: the window decides, and closes.
    EXPECT_TRUE(scrolled.close());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(scrolled.isVisible());

    // The wizard's own close of the window takes the scroll area with it.
    scrolled.show();
    form->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(scrolled.isVisible());
    form->close();
    QTest::qWait(20);
    EXPECT_FALSE(scrolled.isVisible());
}
