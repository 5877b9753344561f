// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "platform/RuntimeError.h"
#include "platform/TextChannel.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace testsupport {

int errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const platform::RuntimeError& error) {
        return error.number();
    }
    return 0;
}

ScriptedRandom::ScriptedRandom(QList<float> scripted) : draws(std::move(scripted)) {
    platform::setRandomSource(this);
}

ScriptedRandom::~ScriptedRandom() {
    platform::setRandomSource(nullptr);
}

float ScriptedRandom::draw() {
    if (draws.isEmpty())
        qFatal("ScriptedRandom: the test did not script enough draws");
    ++drawn;
    return draws.takeFirst();
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}

QStringList listing(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString programPath(const QString& folder, const QString& name) {
    return folder + QLatin1Char('\\') + name;
}

DataFolder::DataFolder() : previous_(QDir::currentPath()) {
    if (!dir_.isValid())
        qFatal("cannot create a temporary folder");
    QDir::setCurrent(dir_.path());
}

DataFolder::DataFolder(const QString& parent)
    : dir_(parent + QStringLiteral("/frasalinda-XXXXXX")), previous_(QDir::currentPath()) {
    if (!dir_.isValid())
        qFatal("cannot create a temporary folder under %s", qPrintable(parent));
    QDir::setCurrent(dir_.path());
}

DataFolder::~DataFolder() {
    QDir::setCurrent(previous_);
}

void DataFolder::write(const QString& name, const QByteArray& bytes) const {
    writeBytes(file(name), bytes);
}

QByteArray DataFolder::read(const QString& name) const {
    return readBytes(file(name));
}

bool DataFolder::exists(const QString& name) const {
    return QFile::exists(file(name));
}

QStringList DataFolder::entries() const {
    return listing(path());
}

QStringList readAllLines(const QString& path) {
    platform::TextChannel channel(1, path, platform::TextChannel::Mode::Input);
    QStringList lines;
    while (!channel.atEnd())
        lines << channel.readLine();
    channel.close();
    return lines;
}

void writeAllLines(const QString& path, const QStringList& lines) {
    platform::TextChannel channel(1, path, platform::TextChannel::Mode::Output);
    for (const QString& line : lines)
        channel.writeLine(line);
    channel.close();
}

int modeOf(const QString& path, bool ofLink) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if ((ofLink ? ::lstat(native.constData(), &info) : ::stat(native.constData(), &info)) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

bool isSymlink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

QString linkText(const QString& path) {
    QByteArray text(4096, '\0');
    const ssize_t length =
        ::readlink(QFile::encodeName(path).constData(), text.data(), text.size());
    if (length < 0)
        return QString();
    text.truncate(length);
    return QFile::decodeName(text);
}

FolderSnapshot FolderSnapshot::of(const QString& folder) {
    FolderSnapshot snapshot;
    snapshot.names = listing(folder);
    for (const QString& name : snapshot.names) {
        const QString path = QDir(folder).filePath(name);
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
            snapshot.contents.insert(name, readBytes(path));
            snapshot.modes.insert(name, int(info.st_mode & 07777));
        }
    }
    return snapshot;
}

ScopedUmask::ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}

ScopedUmask::~ScopedUmask() {
    ::umask(previous_);
}

ScratchMount::ScratchMount(const QString& where, const QString& options) : where_(where) {
    QDir().mkpath(where);
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                 QStringLiteral("tmpfs"), where});
    ok_ = mount.waitForFinished() && mount.exitStatus() == QProcess::NormalExit &&
          mount.exitCode() == 0;
    if (!ok_)
        error_ = mount.error() == QProcess::FailedToStart
                     ? QStringLiteral("the mount command cannot be run")
                     : QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
}

bool ScratchMount::remount(const QString& options) {
    return QProcess::execute(
               QStringLiteral("mount"),
               {QStringLiteral("-o"), QStringLiteral("remount,") + options, where_}) == 0;
}

ScratchMount::~ScratchMount() {
    if (ok_)
        QProcess::execute(QStringLiteral("umount"), {where_});
}

std::unique_ptr<ScratchMount> mountScratch(const QString& where, const QString& options,
                                           QString* why) {
    if (::geteuid() != 0) {
        *why = QStringLiteral("mounting a scratch file system needs root");
        return nullptr;
    }
    auto mount = std::make_unique<ScratchMount>(where, options);
    struct statfs info {};
    if (!mount->ok() || ::statfs(QFile::encodeName(where).constData(), &info) != 0 ||
        info.f_type != TMPFS_MAGIC) {
        *why = QStringLiteral("cannot mount a tmpfs on %1: %2")
                   .arg(where, mount->ok() ? QStringLiteral("not a tmpfs") : mount->error());
        return nullptr;
    }
    return mount;
}

namespace {

bool isMounted(const QString& where) {
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    const QByteArray needle = ' ' + QFile::encodeName(QDir(where).absolutePath()) + ' ';
    return mounts.readAll().contains(needle);
}

const QByteArray Separator = QByteArray(48, '-') + "\r\n";

} // namespace

bool unmountLeftover(const QString& where) {
    if (!isMounted(where))
        return false;
    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), where});
    return true;
}

QByteArray cp1252(const char* utf8) {
    return platform::CodePage(platform::CodePage::Kind::Windows1252)
        .encode(QString::fromUtf8(utf8));
}

QByteArray lines(const QStringList& list) {
    QByteArray bytes;
    for (const QString& line : list)
        bytes += platform::CodePage(platform::CodePage::Kind::Windows1252).encode(line) + "\r\n";
    return bytes;
}

QByteArray firma(const QByteArray& signatureBlock, const QByteArray& quote,
                 platform::CodePage::Kind kind) {
    const char* const credit = "Frasalinda © Ve-LoRu - una cita distinta cada día";
    return signatureBlock + "\r\n" + Separator + quote + "\r\n" + Separator +
           (kind == platform::CodePage::Kind::Utf8 ? QByteArray(credit) : cp1252(credit)) + "\r\n";
}

QByteArray quoteOf(const QByteArray& firma) {
    const QByteArray around = "\r\n" + Separator;
    const qsizetype second = firma.lastIndexOf(around);
    const qsizetype first = second <= 0 ? -1 : firma.lastIndexOf(around, second - 1);
    if (first < 0)
        return QByteArrayLiteral("<firma.txt out of shape>");
    const qsizetype start = first + around.size();
    return firma.mid(start, second - start);
}

} // namespace testsupport
