#include "TestSupport.h"

#include "platform/CodePage.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace testsupport {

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
    QFile f(file(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(name));
}

QByteArray DataFolder::read(const QString& name) const {
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool DataFolder::exists(const QString& name) const {
    return QFile::exists(file(name));
}

QStringList DataFolder::entries() const {
    return QDir(path()).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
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

bool canMount(QString* reason) {
    if (::geteuid() != 0) {
        *reason = QStringLiteral("mounting a scratch file system needs root");
        return false;
    }
    return true;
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

} // namespace testsupport
