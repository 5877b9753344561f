// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "platform/RuntimeError.h"
#include "platform/TextChannel.h"

#include <QDir>
#include <QFile>

namespace testsupport {

// Only platform::RuntimeError is caught and turned into its number. Any other exception passes
// through to the caller, and a body that returns normally gives 0.
int errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const platform::RuntimeError& error) {
        return error.number();
    }
    return 0;
}

// The object installs itself as the platform's random source for as long as it lives. The
// destructor then installs null.
ScriptedRandom::ScriptedRandom(QList<float> scripted) : draws(std::move(scripted)) {
    platform::setRandomSource(this);
}

ScriptedRandom::~ScriptedRandom() {
    platform::setRandomSource(nullptr);
}

// Draws are taken from the front. Scripted {0.5, 0.9} gives 0.5 and then 0.9, with drawn counting
// 1 and then 2. A third draw stops the process through qFatal.
float ScriptedRandom::draw() {
    if (draws.isEmpty())
        qFatal("ScriptedRandom: the test did not script enough draws");
    ++drawn;
    return draws.takeFirst();
}

// A file that cannot be opened gives an empty array, so to the caller a missing file looks the
// same as an empty one.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Truncate means a rewrite that is shorter than the old fixture leaves none of the old tail
// behind. A short write is treated as a failure, just like a failed open.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}

// Hidden and System are included so dot-files and leftovers show up. "." and ".." are left out, so
// an empty folder lists as empty. Sorting by name keeps two listings comparable.
QStringList listing(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The backslash is used on every system. Folder "/tmp/x" with name "a.txt" gives "/tmp/x\a.txt",
// which the system need not resolve; DataFolder::file is the form for real file operations.
QString programPath(const QString& folder, const QString& name) {
    return folder + QLatin1Char('\\') + name;
}

// The current directory is saved before the switch so the destructor can return to it.
DataFolder::DataFolder() : previous_(QDir::currentPath()) {
    if (!dir_.isValid())
        qFatal("cannot create a temporary folder");
    QDir::setCurrent(dir_.path());
}

StateHome::StateHome() {
    if (!dir_.isValid())
        qFatal("cannot create a temporary folder");
    for (const char* name : {"XDG_STATE_HOME", "LOCALAPPDATA"}) {
        // Keeping an optional separates an unset variable (nullopt) from one that is set but
        // empty, so the destructor can restore each one exactly.
        previous_[name] =
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        qputenv(name, QFile::encodeName(QDir::toNativeSeparators(dir_.path())));
    }
}

// A saved value is put back. A variable that was unset before is removed again rather than left
// naming the scratch folder.
StateHome::~StateHome() {
    for (auto it = previous_.cbegin(); it != previous_.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
}

// QTemporaryDir replaces the XXXXXX tail with unique characters. The parent decides which file
// system the folder lives on.
DataFolder::DataFolder(const QString& parent)
    : dir_(parent + QStringLiteral("/frasalinda-XXXXXX")), previous_(QDir::currentPath()) {
    if (!dir_.isValid())
        qFatal("cannot create a temporary folder under %s", qPrintable(parent));
    QDir::setCurrent(dir_.path());
}

// Only the working directory is restored in this body. The dir_ member is destroyed after it and
// removes the folder, which by then is no longer the current directory.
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

// atEnd is checked before each readLine, so an empty file gives an empty list. Channel 1 is closed
// explicitly before returning.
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

namespace {

// The separator is 48 dashes plus CR LF, making 50 bytes. firma and quoteOf share it so that both
// agree on the layout.
const QByteArray Separator = QByteArray(48, '-') + "\r\n";

} // namespace

QByteArray cp1252(const char* utf8) {
    return platform::CodePage(platform::CodePage::Kind::Windows1252)
        .encode(QString::fromUtf8(utf8));
}

// Every line, the last one included, is encoded as Windows-1252 and ended by CR LF. An empty list
// gives no bytes.
QByteArray lines(const QStringList& list) {
    QByteArray bytes;
    for (const QString& line : list)
        bytes += platform::CodePage(platform::CodePage::Kind::Windows1252).encode(line) + "\r\n";
    return bytes;
}

// Only the credit line depends on kind. The signature block and the quote are inserted as the
// given bytes, unchanged.
QByteArray firma(const QByteArray& signatureBlock, const QByteArray& quote,
                 platform::CodePage::Kind kind) {
    const char* const credit = "Frasalinda © Ve-LoRu - una cita distinta cada día";
    return signatureBlock + "\r\n" + Separator + quote + "\r\n" + Separator +
           (kind == platform::CodePage::Kind::Utf8 ? QByteArray(credit) : cp1252(credit)) + "\r\n";
}

// The search uses around, which is 52 bytes. With signature "S", first is 1 and start is 1+52=53,
// and second falls right after the quote, so mid returns the quote. If fewer than two are found,
// or the only one is at offset 0, the function returns the placeholder text.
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
