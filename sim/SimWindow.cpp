// Builds the window in code; it is small and its layout is not meant to be designed. Settings
// the device changes itself (new versions after flashing) flow back into the boxes.
#include "SimWindow.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace sim {

namespace {

// RX lines of a whole read run to kilobytes; the file keeps them whole.
constexpr qsizetype ShownLineLength = 160;

// Converts a version shown as 1.30 into the whole hundredths the device keeps, here 130. Rounding
// matters because 2.55 * 100.0 comes out just below 255 in binary floating point, and a plain cast
// would cut it to 254.
std::uint16_t Hundredths(const QDoubleSpinBox* box)
{
    return static_cast<std::uint16_t>(std::lround(box->value() * 100.0));
}

} // namespace

// Builds the controls, connects them to the simulator and fills them from the device by calling
// refresh() last. The simulator is held by reference, so it has to outlive the window.
SimWindow::SimWindow(Simulator& simulator, QWidget* parent)
    : QWidget(parent)
    , simulator_(simulator)
{
    setWindowTitle(QStringLiteral("Virerora simulator — %1")
                       .arg(QString::fromStdString(simulator_.cable().path())));

    // The widgets get the window as their parent, so Qt deletes them with it and the pointer
    // members own nothing.
    display_ = new QLabel(this);
    display_->setAlignment(Qt::AlignCenter);
    display_->setMinimumHeight(56);
    QFont lcd = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    lcd.setPointSize(20);
    lcd.setBold(true);
    display_->setFont(lcd);
    display_->setStyleSheet(
        QStringLiteral("background: #1d2b1d; color: #9fef7f; border-radius: 6px; padding: 6px;"));

    auto* mode = new QPushButton(QStringLiteral("MODE"), this);
    auto* setup = new QPushButton(QStringLiteral("SETUP"), this);
    auto* func = new QPushButton(QStringLiteral("FUNC"), this);
    connect(mode, &QPushButton::clicked, this, [this] { simulator_.pressMode(); });
    connect(setup, &QPushButton::clicked, this, [this] { simulator_.pressSetup(); });
    connect(func, &QPushButton::clicked, this, [this] { simulator_.pressFunc(); });
    auto* keys = new QHBoxLayout;
    keys->addWidget(mode);
    keys->addWidget(setup);
    keys->addWidget(func);

    cable_ = new QCheckBox(QStringLiteral("USB cable connected"), this);
    link_ = new QLabel(this);
    connect(cable_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_)
            return;
        if (!on) {
            simulator_.unplug();
            return;
        }
        // A failed plug() emits no changed(), so without the refresh() below the box would stay
        // ticked although no cable is in.
        const QString error = simulator_.plug();
        if (!error.isEmpty())
            QMessageBox::warning(this, windowTitle(), error);
        refresh();
    });
    auto* cableRow = new QHBoxLayout;
    cableRow->addWidget(cable_);
    cableRow->addStretch();
    cableRow->addWidget(link_);

    identity_.model = new QSpinBox(this);
    // The ranges match the integer widths that applySettings() casts to, so no entry can be cut
    // off: 65535 is the largest 16-bit value and 255 the largest 8-bit one.
    identity_.model->setRange(0, 65535);
    identity_.serial = new QSpinBox(this);
    identity_.serial->setRange(0, 65535);
    identity_.submodel = new QSpinBox(this);
    identity_.submodel->setRange(0, 255);
    // The limits are the largest stored integers in hundredths: 255 for the one-byte version and
    // 65535 for the two-byte ones.
    identity_.firmware = versionBox(2.55);
    identity_.mainVersion = versionBox(655.35);
    identity_.displayVersion = versionBox(655.35);
    for (QSpinBox* box : {identity_.model, identity_.serial, identity_.submodel}) {
        // One change per finished entry, not one per keystroke.
        box->setKeyboardTracking(false);
        // The boxes stay at their initial 0 until the final refresh(), so applySettings() is not
        // called while some of the boxes are still null.
        connect(box, &QSpinBox::valueChanged, this, &SimWindow::applySettings);
    }
    auto* identity = new QGroupBox(QStringLiteral("Identity"), this);
    auto* form = new QFormLayout(identity);
    form->addRow(QStringLiteral("Model:"), identity_.model);
    form->addRow(QStringLiteral("Serial number:"), identity_.serial);
    form->addRow(QStringLiteral("Submodel:"), identity_.submodel);
    form->addRow(QStringLiteral("Flash-update program:"), identity_.firmware);
    form->addRow(QStringLiteral("Main version:"), identity_.mainVersion);
    form->addRow(QStringLiteral("Display version:"), identity_.displayVersion);

    fault_ = new QComboBox(this);
    // The enum value travels as item data, so both directions work by value and the order of
    // AllFaults() does not matter.
    for (const Fault fault : AllFaults())
        fault_->addItem(QString::fromStdString(std::string(FaultName(fault))),
                        static_cast<int>(fault));
    // Connected after the list is filled: adding the first item selects it, and that signal would
    // replace the fault the simulator was started with.
    connect(fault_, &QComboBox::currentIndexChanged, this, [this] {
        if (!refreshing_)
            simulator_.setFault(static_cast<Fault>(fault_->currentData().toInt()));
    });
    auto_ = new QCheckBox(QStringLiteral("Answer without FUNC"), this);
    connect(auto_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_)
            simulator_.setAutoFunc(on);
    });
    auto* behaviour = new QGroupBox(QStringLiteral("Behaviour"), this);
    auto* behaviourForm = new QFormLayout(behaviour);
    behaviourForm->addRow(QStringLiteral("Fault:"), fault_);
    behaviourForm->addRow(auto_);

    log_ = new QPlainTextEdit(this);
    log_->setReadOnly(true);
    log_->setMaximumBlockCount(5000);
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // First the lines already written, then the live signal. Nothing returns to the event loop in
    // between, so no line is lost or shown twice.
    for (const QString& line : simulator_.recentLog())
        appendLog(line);
    connect(&simulator_, &Simulator::logLine, this, &SimWindow::appendLog);

    auto* settingsRow = new QHBoxLayout;
    settingsRow->addWidget(identity);
    settingsRow->addWidget(behaviour, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(display_);
    layout->addLayout(keys);
    layout->addLayout(cableRow);
    layout->addLayout(settingsRow);
    layout->addWidget(log_, 1);
    resize(720, 640);

    connect(&simulator_, &Simulator::changed, this, &SimWindow::refresh);
    ticker_.setInterval(250);
    // The display text depends on the time passed in, so it can change without a changed() signal.
    // Updating the label alone leaves the entry boxes untouched.
    connect(&ticker_, &QTimer::timeout, this, [this] {
        display_->setText(QString::fromStdString(simulator_.device().display(simulator_.now())));
    });
    ticker_.start();
    refresh();
}

// Makes a box whose step of 0.01 is one unit of the stored integer, already connected to
// applySettings(). Like the integer boxes, it reports a finished entry, not each keystroke.
QDoubleSpinBox* SimWindow::versionBox(double maximum)
{
    auto* box = new QDoubleSpinBox(this);
    box->setDecimals(2);
    box->setSingleStep(0.01);
    box->setRange(0.0, maximum);
    box->setKeyboardTracking(false);
    connect(box, &QDoubleSpinBox::valueChanged, this, &SimWindow::applySettings);
    return box;
}

// Sends the six boxes as one settings value. It starts from a copy of the device's settings, so a
// field without a box would keep its value. setSettings() ignores a result equal to the current
// one.
void SimWindow::applySettings()
{
    if (refreshing_)
        return;
    DeviceSettings settings = simulator_.device().settings();
    settings.model = static_cast<std::uint16_t>(identity_.model->value());
    settings.serial = static_cast<std::uint16_t>(identity_.serial->value());
    settings.submodel = static_cast<std::uint8_t>(identity_.submodel->value());
    settings.firmwareVersion = static_cast<std::uint8_t>(Hundredths(identity_.firmware));
    settings.mainVersion = Hundredths(identity_.mainVersion);
    settings.displayVersion = Hundredths(identity_.displayVersion);
    simulator_.setSettings(settings);
}

// Copies the simulator's state into the controls. Their setters emit the same signals as a user's
// edit, so refreshing_ is set throughout. Without it, the first changed box would run
// applySettings() while later boxes still held old values, and those would overwrite the device's
// new ones.
void SimWindow::refresh()
{
    refreshing_ = true;
    const DeviceModel& device = simulator_.device();
    display_->setText(QString::fromStdString(device.display(simulator_.now())));
    cable_->setChecked(simulator_.cable().isPlugged());
    link_->setText(!simulator_.cable().isPlugged()    ? QString()
                   : simulator_.cable().isConnected() ? QStringLiteral("updater connected")
                                                      : QStringLiteral("waiting for the updater"));
    // Only boxes whose value really changed, so an entry being typed is left alone.
    const DeviceSettings& settings = device.settings();
    const auto put = [](auto* box, auto value) {
        if (box->value() != value)
            box->setValue(value);
    };
    put(identity_.model, int{settings.model});
    put(identity_.serial, int{settings.serial});
    put(identity_.submodel, int{settings.submodel});
    // Dividing by 100 reverses Hundredths(): a stored 255 shows as 2.55 and is read back as 255.
    put(identity_.firmware, settings.firmwareVersion / 100.0);
    put(identity_.mainVersion, settings.mainVersion / 100.0);
    put(identity_.displayVersion, settings.displayVersion / 100.0);
    fault_->setCurrentIndex(fault_->findData(static_cast<int>(device.fault())));
    auto_->setChecked(device.autoFunc());
    refreshing_ = false;
}

// Shortens only the copy on screen: a line of 160 characters stays whole, one of 161 becomes its
// first 160 and an ellipsis.
void SimWindow::appendLog(const QString& line)
{
    log_->appendPlainText(
        line.size() > ShownLineLength ? line.left(ShownLineLength) + QStringLiteral("…") : line);
}

} // namespace sim
