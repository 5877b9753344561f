// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TestSupport.h"
#include "WidgetSupport.h"

#include "app/Fr1.h"

#include <QFlags>

#include <functional>
#include <memory>

namespace testsupport {

// The program over a data folder that the test fills: its main window, with
// the message box, the end of the program and the random draw in the test's hands.
struct RunningProgram {
    // How start() leaves the program besides started.
    enum StartOption {
        Hidden = 0x0,
        // The main window shown and exposed, so that its boxes lay their text out.
        Shown = 0x1,
        // The timer stopped: the test delivers every tick itself, and a slow run
        // cannot add one.
        OwnTicks = 0x2,
    };
    Q_DECLARE_FLAGS(StartOptions, StartOption)

    RunningProgram() = default;
    // Data folder under the given parent, for tests that need its file system.
    explicit RunningProgram(const QString& parent) : folder(parent) {}

    DataFolder folder;
    Recorder recorder;
    ScriptedRandom random;
    std::unique_ptr<Fr1> window;

    // Writes sign.vlr and biblio.vlr.
    void write(const QByteArray& style, const QByteArray& library) const;
    // Creates the main window and runs its start-up with these draws; false
    // when the start-up ended the program (or a shown window never came up).
    bool start(QList<float> draws = {0.0f}, StartOptions options = Hidden);
    // One tick of the main window's timer, as the timer delivers it.
    void tick();
    // Sets the interval as the user does: Configuración, the slider, Aceptar.
    void setInterval(int minutes);
    // Temporary files of the safe replacement, had any been left behind.
    QStringList leftovers() const;
    // Runs a handler of the program; true when it ended the program.
    static bool ends(const std::function<void()>& handler);
    // Opens an error box (Siguiente with the library gone) and, while it is
    // open, runs press with the library back, sign.vlr gone and firma.txt a
    // marker: a handler that ran would write a file, open a second box or end
    // the program with its own status. Records the first of those as the
    // test's failure; the program ends with 1 once the box is closed.
    void checkNothingRunsUnderAnErrorBox(const std::function<void()>& press);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(RunningProgram::StartOptions)

// How many about windows are on the screen.
int aboutWindowsShown();

} // namespace testsupport
