#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

// The one place where text crosses the file boundary. Windows-1252 by default,
// so the library and signature files written on Windows read as they were
// meant; FRASALINDA_CODEPAGE=UTF-8 switches every file to UTF-8.
class CodePage {
public:
    enum class Kind { Windows1252, Utf8 };

    explicit CodePage(Kind kind);
    // Qt's ICU converters point back at their own state: a page is built in
    // place and never copied or moved.
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    Kind kind() const { return kind_; }
    QString decode(QByteArrayView bytes) const;
    // Characters the code page cannot hold become '?'.
    QByteArray encode(QStringView text) const;

    // The code page in use by the file services.
    static const CodePage& active();
    static void setActive(Kind kind);

    // Reads FRASALINDA_CODEPAGE; false with a reason for a value we do not know.
    static bool configureFromEnvironment(QString* problem);

private:
    QByteArray convert(QStringView text) const;

    Kind kind_;
    mutable QStringDecoder decoder_;
    mutable QStringEncoder encoder_;
};

} // namespace platform
