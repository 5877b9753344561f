#pragma once

#include "TestSupport.h"
#include "WidgetSupport.h"

#include "app/Fr1.h"

#include <functional>
#include <memory>

namespace testsupport {

// The program over a data folder that the test fills: its main window, with
// the message box, the end of the program and the random draw in the test's hands.
struct RunningProgram {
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
    // when the start-up ended the program.
    bool start(QList<float> draws = {0.0f});
    // One tick of the main window's timer, as the timer delivers it.
    void tick();
    // Runs a handler of the program; true when it ended the program.
    static bool ends(const std::function<void()>& handler);
};

// The quote line of a firma.txt: the line after the first separator.
QString quoteLine(const QByteArray& firma);

} // namespace testsupport
