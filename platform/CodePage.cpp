#include "platform/CodePage.h"

#include <QtGlobal>

namespace platform {

namespace {

const char* converterName(CodePage::Kind kind) {
    return kind == CodePage::Kind::Utf8 ? "UTF-8" : "windows-1252";
}

// Stateless, and the UTF-8 byte-order mark stays a character: a line is
// decoded on its own and must come back as the same bytes.
constexpr auto converterFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

const CodePage& pageOf(CodePage::Kind kind) {
    static const CodePage windows1252(CodePage::Kind::Windows1252);
    static const CodePage utf8(CodePage::Kind::Utf8);
    return kind == CodePage::Kind::Utf8 ? utf8 : windows1252;
}

CodePage::Kind activeKind = CodePage::Kind::Windows1252;

} // namespace

CodePage::CodePage(Kind kind)
    : kind_(kind), decoder_(converterName(kind), converterFlags),
      encoder_(converterName(kind), converterFlags) {
    Q_ASSERT(decoder_.isValid() && encoder_.isValid());
}

QString CodePage::decode(QByteArrayView bytes) const {
    // Plain ASCII is the same in both code pages and is most of any library.
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    decoder_.resetState();
    return decoder_.decode(bytes);
}

QByteArray CodePage::convert(QStringView text) const {
    encoder_.resetState();
    return encoder_.encode(text);
}

QByteArray CodePage::encode(QStringView text) const {
    // The converter's own error count cannot be trusted (Qt 6.4's ICU
    // converters keep it across resets and lose it once moved), so text is
    // known to fit when its bytes decode back to it.
    QByteArray bytes = convert(text);
    if (decode(bytes) == text)
        return bytes;
    // Redo it character by character so that each one that does not fit,
    // whatever the converter put in its place, becomes a '?'.
    bytes.clear();
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width =
            (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2
                                                                                               : 1;
        const QStringView piece = text.mid(i, width);
        const QByteArray one = convert(piece);
        bytes += decode(one) == piece ? one : QByteArray("?");
        i += width;
    }
    return bytes;
}

const CodePage& CodePage::active() {
    return pageOf(activeKind);
}

void CodePage::setActive(Kind kind) {
    activeKind = kind;
}

bool CodePage::configureFromEnvironment(QString* problem) {
    const QString value = qEnvironmentVariable("FRASALINDA_CODEPAGE");
    if (value.isEmpty()) {
        setActive(Kind::Windows1252);
        return true;
    }
    if (value.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0) {
        setActive(Kind::Utf8);
        return true;
    }
    if (problem)
        *problem = QStringLiteral("FRASALINDA_CODEPAGE=%1 is not supported; leave it unset for "
                                  "Windows-1252 files or set it to UTF-8.")
                       .arg(value);
    return false;
}

} // namespace platform
