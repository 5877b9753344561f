#include "RunningProgram.h"

#include <QtTest>

namespace testsupport {

void RunningProgram::write(const QByteArray& style, const QByteArray& library) const {
    folder.write(QStringLiteral("sign.vlr"), style);
    folder.write(QStringLiteral("biblio.vlr"), library);
}

bool RunningProgram::start(QList<float> draws) {
    random.draws = std::move(draws);
    window = std::make_unique<Fr1>();
    return !ends([&] { window->load(); });
}

void RunningProgram::tick() {
    if (!QMetaObject::invokeMethod(window->reloj1, "timeout"))
        QTest::qFail("the timer's tick could not be delivered", __FILE__, __LINE__);
}

bool RunningProgram::ends(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const ProgramEnded&) {
        return true;
    }
    return false;
}

QString quoteLine(const QByteArray& firma) {
    const QList<QByteArray> fileLines = firma.split('\n');
    const qsizetype separator = fileLines.indexOf(QByteArray(48, '-') + '\r');
    return separator < 0 ? QStringLiteral("<no separator>")
                         : QString::fromLatin1(fileLines.value(separator + 1)).chopped(1);
}

} // namespace testsupport
