// The simulator's window for people: the device's display line and its MODE, SETUP and FUNC
// keys, the cable, the identity the device reports, the fault to show and the live log. It
// operates the device through the Simulator only, like the headless console does.
#pragma once

#include "Simulator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

namespace sim {

class SimWindow : public QWidget {
    Q_OBJECT

public:
    explicit SimWindow(Simulator& simulator, QWidget* parent = nullptr);

private:
    void refresh();
    void applySettings();
    void appendLog(const QString& line);
    [[nodiscard]] QDoubleSpinBox* versionBox(double maximum);

    Simulator& simulator_;
    QLabel* display_ = nullptr;
    QCheckBox* cable_ = nullptr;
    QLabel* link_ = nullptr;
    // The "Identity" group: one box for each setting the device reports.
    struct IdentityBoxes {
        QSpinBox* model = nullptr;
        QSpinBox* serial = nullptr;
        QSpinBox* submodel = nullptr;
        QDoubleSpinBox* firmware = nullptr;
        QDoubleSpinBox* mainVersion = nullptr;
        QDoubleSpinBox* displayVersion = nullptr;
    } identity_;
    QComboBox* fault_ = nullptr;
    QCheckBox* auto_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    // Keeps the flashing countdown moving between events.
    QTimer ticker_;
    bool refreshing_ = false;
};

} // namespace sim
