#pragma once

#include "platform/CodePage.h"
#include "platform/RandomSource.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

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

// The bytes of text in Windows-1252 (the text is given as UTF-8 in the source).
QByteArray cp1252(const char* utf8);

// Library lines joined by CR LF, each line ended.
QByteArray lines(const QStringList& lines);

// True when the process may mount file systems (root on this machine); the
// reason is set otherwise.
bool canMount(QString* reason);

// A small tmpfs mounted for a test, unmounted on destruction.
class ScratchMount {
public:
    ScratchMount(const QString& where, const QString& options);
    ~ScratchMount();
    bool ok() const { return ok_; }
    QString error() const { return error_; }
    bool remount(const QString& options);

private:
    QString where_;
    bool ok_ = false;
    QString error_;
};

} // namespace testsupport
