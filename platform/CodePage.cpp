#include "platform/CodePage.h"

#include <QtGlobal>

namespace platform {

namespace {

const char* converterName(CodePage::Kind kind) {
    return kind == CodePage::Kind::Utf8 ? "UTF-8" : "windows-1252";
}

// Stateless, and the UTF-8 byte-order mark stays a character: a line is
// decoded on its own and must come back as the same bytes.
constexpr auto converterFlags = QStringConverter::Flag::Stateless |
                                QStringConverter::Flag::ConvertInitialBom;

CodePage& activeCodePage() {
    static CodePage page(CodePage::Kind::Windows1252);
    return page;
}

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
    QString text = decoder_.decode(bytes);
    if (decoder_.hasError()) // the converter stays in error until it is made anew
        decoder_ = QStringDecoder(converterName(kind_), converterFlags);
    return text;
}

QByteArray CodePage::encode(QStringView text) const {
    QByteArray bytes = encoder_.encode(text);
    if (!encoder_.hasError())
        return bytes;
    // The converter marks what it cannot hold with a substitute of its own, and
    // stays in error until it is made anew: redo the text character by
    // character so that each of those becomes a '?'.
    bytes.clear();
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width =
            (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2
                                                                                             : 1;
        QStringEncoder single(converterName(kind_), converterFlags);
        const QByteArray one = single.encode(text.mid(i, width));
        bytes += single.hasError() ? QByteArray("?") : one;
        i += width;
    }
    encoder_ = QStringEncoder(converterName(kind_), converterFlags);
    return bytes;
}

const CodePage& CodePage::active() { return activeCodePage(); }

void CodePage::setActive(Kind kind) {
    CodePage& page = activeCodePage();
    if (page.kind() != kind)
        page = CodePage(kind);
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
