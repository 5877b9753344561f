// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every suite shares that needs no widget: data folders, files and their
// bits, scratch file systems, the code page, the random draw, the run-time
// errors of the platform layer and the bytes of firma.txt.

#include "platform/CodePage.h"
#include "platform/RandomSource.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace testsupport {

// The number of the run-time error the body raised, 0 when it raised none.
int errorOf(const std::function<void()>& body);

// Draws that a test chooses; reseeds are counted.
class ScriptedRandom final : public platform::RandomSource {
public:
    explicit ScriptedRandom(QList<float> draws = {});
    ~ScriptedRandom() override;

    void reseed() override { ++reseeds; }
    float draw() override;

    QList<float> draws;
    int reseeds = 0;
    int drawn = 0;
};

// Makes a code page the active one while it lives, then puts back the one before.
class CodePageScope {
public:
    explicit CodePageScope(platform::CodePage::Kind kind)
        : previous_(platform::CodePage::active().kind()) {
        platform::CodePage::setActive(kind);
    }
    ~CodePageScope() { platform::CodePage::setActive(previous_); }
    CodePageScope(const CodePageScope&) = delete;
    CodePageScope& operator=(const CodePageScope&) = delete;

private:
    platform::CodePage::Kind previous_;
};

// The bytes of a file; none when it cannot be read (a missing file reads as nothing).
QByteArray readBytes(const QString& path);
// Writes a fixture file; a fixture that cannot be written stops the suite.
void writeBytes(const QString& path, const QByteArray& bytes);
// Every name in a folder, hidden ones included: a forgotten temporary file shows here.
QStringList listing(const QString& folder);

// A file's path as the program forms it: the folder, a backslash, the name.
QString programPath(const QString& folder, const QString& name);

// A fresh temporary folder that is the working directory while the object lives.
class DataFolder {
public:
    DataFolder();
    // A folder under the given parent, for tests that need a particular file system.
    explicit DataFolder(const QString& parent);
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    QString path() const { return dir_.path(); }
    // A file's path as the program forms it: the folder, a backslash, the name.
    QString path(const QString& name) const { return programPath(path(), name); }
    // A file's path as the system names it, for the test's own file operations.
    QString file(const QString& name) const { return dir_.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    bool exists(const QString& name) const;
    // Names in the folder, hidden ones included (temporary files would show here).
    QStringList entries() const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

// A scratch state folder while the object lives: what the program remembers
// for itself (the pick cycle) goes there, on every system, and the variables
// that named the one before are put back afterwards.
class StateHome {
public:
    StateHome();
    ~StateHome();
    StateHome(const StateHome&) = delete;
    StateHome& operator=(const StateHome&) = delete;

    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QMap<QByteArray, std::optional<QByteArray>> previous_;
};

// Every line of a file read through channel #1, as the program reads it.
QStringList readAllLines(const QString& path);
// Writes lines through channel #1 and closes it, as a routine writing a file does.
void writeAllLines(const QString& path, const QStringList& lines);

// Permission bits as the file system reports them (of the link itself when
// asked); on Windows the read-only, hidden and system attributes.
int modeOf(const QString& path, bool ofLink = false);

// The regular files of a folder with their bytes and modes, to show that a
// failure touched nothing. Anything else (links, FIFOs, folders) is listed by name only.
struct FolderSnapshot {
    QStringList names;
    QMap<QString, QByteArray> contents;
    QMap<QString, int> modes;

    static FolderSnapshot of(const QString& folder);
    bool operator==(const FolderSnapshot&) const = default;
};

// POSIX only, from here to the scratch file systems.
bool isSymlink(const QString& path);
// What a symbolic link says, exactly as it was written.
QString linkText(const QString& path);

// Sets the process's file creation mask for one test and puts it back.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

// A small tmpfs mounted for a test, unmounted on destruction.
class ScratchMount {
public:
    ScratchMount(const QString& where, const QString& options);
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    bool ok() const { return ok_; }
    QString error() const { return error_; }
    bool remount(const QString& options);

private:
    QString where_;
    bool ok_ = false;
    QString error_;
};

// A tmpfs for one test, or null with the reason this machine cannot give one.
// The mount is checked to be a real tmpfs, so a silently failed mount cannot
// pass for one.
std::unique_ptr<ScratchMount> mountScratch(const QString& where, const QString& options,
                                           QString* why);
// Unmounts what a failed test may have left behind; true when something was left.
bool unmountLeftover(const QString& where);

// The bytes of text in Windows-1252 (the text is given as UTF-8 in the source).
QByteArray cp1252(const char* utf8);

// Library lines joined by CR LF, each line ended.
QByteArray lines(const QStringList& lines);

// firma.txt as the program writes it: the signature block, a line end, the
// separator, the quote line, the separator and the credit line, the credit
// line in the given code page.
QByteArray firma(const QByteArray& signatureBlock, const QByteArray& quote,
                 platform::CodePage::Kind kind = platform::CodePage::Kind::Utf8);

// The quote line of a firma.txt. It sits between the two separators; the
// signature block above may hold anything, so it is looked for from the end,
// where the layout is fixed.
QByteArray quoteOf(const QByteArray& firma);

} // namespace testsupport
