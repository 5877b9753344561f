// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CodePage.h"

#include "platform/SystemCodePage.h"
#include "platform/Utf8.h"
#include "platform/Windows1252.h"

#include <QStringDecoder>

namespace platform {

namespace {

const CodePage& pageOf(CodePage::Kind kind) {
    static const CodePage windows1252(CodePage::Kind::Windows1252);
    static const CodePage utf8(CodePage::Kind::Utf8);
    return kind == CodePage::Kind::Utf8 ? utf8 : windows1252;
}

CodePage::Kind& activeKind() {
    static CodePage::Kind kind = systemCodePage();
    return kind;
}

bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

bool CodePage::readsAsWindows1252(QByteArrayView bytes) const {
    return !isAscii(bytes) && (kind_ == Kind::Windows1252 || !isValidUtf8(bytes));
}

QString CodePage::decode(QByteArrayView bytes) const {
    // Plain ASCII reads the same in both and is most of any library.
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    if (kind_ == Kind::Utf8 && isValidUtf8(bytes)) {
        // Qt's own UTF-8 decoder (no converter library). A byte-order mark at
        // the start of a line is a character of it: the channel skips only
        // the one that starts the file.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                        QStringConverter::Flag::ConvertInitialBom);
        return utf8.decode(bytes);
    }
    return decodeWindows1252(bytes);
}

QByteArray CodePage::encode(QStringView text) const {
    return kind_ == Kind::Utf8 ? text.toUtf8() : encodeWindows1252(text);
}

const CodePage& CodePage::active() {
    return pageOf(activeKind());
}

void CodePage::setActive(Kind kind) {
    activeKind() = kind;
}

bool CodePage::configureFromEnvironment(QString* problem) {
    const QString value = qEnvironmentVariable("FRASALINDA_CODEPAGE");
    const auto is = [&value](const char* name) {
        return value.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (value.isEmpty()) {
        setActive(systemCodePage());
        return true;
    }
    if (is("UTF-8")) {
        setActive(Kind::Utf8);
        return true;
    }
    if (is("WINDOWS-1252") || is("CP1252")) {
        setActive(Kind::Windows1252);
        return true;
    }
    if (problem)
        *problem =
            QStringLiteral("FRASALINDA_CODEPAGE=%1 is not supported; leave it unset (UTF-8, "
                           "with Windows-1252 lines read as such) or set it to WINDOWS-1252.")
                .arg(value);
    return false;
}

} // namespace platform
