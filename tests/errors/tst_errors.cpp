// SPDX-License-Identifier: GPL-3.0-or-later
#include "WidgetSupport.h"

#include "errors/ErrorReporter.h"
#include "errors/Guarded.h"
#include "platform/Integer.h"
#include "platform/RuntimeError.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using platform::Integer;
using platform::RuntimeError;
using testsupport::ProgramEnded;
using testsupport::Recorder;

using Body = std::function<void()>;
// Registering `std::function<void()>` as a metatype is what lets `guardedReports_data` use `Body`
// as a QTest data column.
Q_DECLARE_METATYPE(Body)

namespace {

// Every error box must carry this title. Both `reportShowsOneBoxThenEnds` and `guardedReports`
// compare it.
const QString Title = QStringLiteral("Control de errores de Ve-LoRu");

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// Reports the number as a guarded routine does; the status the program ended
// with, or -1 when the report returned.
int report(int number) {
    // With a `Recorder` alive, the end of the program comes back as a `ProgramEnded` exception
    // that carries the status. Catching it here lets the test go on after the report.
    try {
        errors::control_errores(Integer(number));
    } catch (const ProgramEnded& ended) {
        return ended.status;
    }
    // Reached only if `control_errores` returned. The tests expect status 1, so -1 makes that case
    // fail.
    return -1;
}

// Closes the real box the way a user would, while it runs modally.
class ClosingUser final : public platform::MessageBoxWaiter {
public:
    enum How { ClickOk, PressEscape, CloseButton };
    explicit ClosingUser(How how) : how_(how) {}

    // Both timers are queued before `exec` and fire inside its event loop. Parenting them to the
    // box drops them if the box goes away first.
    void wait(QMessageBox& box) override {
        // A zero-delay timer runs only once `box.exec()` below is spinning its loop. So the lambda
        // sees the box open, and can check that it is the active modal widget.
        QTimer::singleShot(0, &box, [this, &box] {
            modalWhileOpen = box.isVisible() && QApplication::activeModalWidget() == &box;
            // If no child label of that name is found, `labelText` stays empty and `plainText`
            // stays false. The test's checks then fail rather than crash.
            if (const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                labelText = label->text();
                plainText = label->textFormat() == Qt::PlainText;
            }
            // The test expects exactly one button, the OK that `reportShowsOneBoxThenEnds`
            // records.
            buttonCount = int(box.buttons().size());
            iconShown = !box.iconPixmap().isNull();
            switch (how_) {
            case ClickOk:
                QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
                break;
            case PressEscape:
                QTest::keyClick(&box, Qt::Key_Escape);
                break;
            case CloseButton:
                box.close();
                break;
            }
        });
        // A safety net, not a measurement: a box that ignored the user would
        // otherwise hang the suite until its time-out.
        QTimer::singleShot(20000, &box, [this, &box] {
            // Setting `stuck` lets the test report the hang by name. `done(0)` then ends `exec` so
            // the suite goes on.
            stuck = true;
            box.done(0);
        });
        // Blocks in the box's own event loop until one of the two timers above closes it.
        box.exec();
        // Checked only after `exec` returns, so it tells whether the box is really gone.
        closed = !box.isVisible();
    }

    // These fields are filled in by the zero-delay lambda. Each default is the value that makes
    // its check in `anyWayOfClosingEnds` fail if the lambda never ran.
    bool modalWhileOpen = false;
    QString labelText;
    bool plainText = false;
    int buttonCount = 0;
    bool iconShown = false;
    bool closed = false;
    bool stuck = false;

private:
    How how_;
};

} // namespace

// Needed so `anyWayOfClosingEnds_data` can use `How` as a data column.
Q_DECLARE_METATYPE(ClosingUser::How)

class ErrorReporterTest : public QObject {
    Q_OBJECT

private slots:
    // `messageFor` returns CR LF between the two lines of a message. The box text checked in
    // `reportShowsOneBoxThenEnds` has LF only; compare row 57 in both tables.
    void messages_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("message");

        QTest::newRow("2") << 2
                           << utf8("No  se encontró un archivo propio del programa.\r\n"
                                   "Verifique que el programa se ha instalado bien.");
        QTest::newRow("53") << 53 << utf8("No se ha encontrado el archivo.");
        QTest::newRow("55") << 55 << utf8("El archivo ya esta abierto.");
        QTest::newRow("57") << 57
                            << utf8("Error de lectura/escritura con el dispositivo.\r\n"
                                    "Verifique el disco con scandisk por favor.");
        QTest::newRow("61") << 61 << utf8("El disco esta lleno.");
        QTest::newRow("62") << 62 << utf8("Error en el archivo, se ha sobrepasado el final.");
        QTest::newRow("64") << 64 << utf8("Nombre de archivo no válido.");
        QTest::newRow("67") << 67
                            << utf8("Demasiados archivos abiertos\r\n"
                                    "Por favor cierre una o varias aplicaciones.");
        QTest::newRow("70") << 70
                            << utf8("Permiso denegado.\r\n"
                                    "Verifique que el disco no este protegido contra escritura.");
        QTest::newRow("71") << 71
                            << utf8("El dispositivo no esta listo.\r\n"
                                    "Verifique que ha introducido un disco.");
        QTest::newRow("76") << 76 << utf8("No se ha encontrado ruta de acceso.");

        // A number with no message of its own gets this text followed by its decimal value. The
        // rows include 54 and 75, which lie between numbered messages, as well as 0, negatives and
        // both 16-bit extremes.
        const char* fallback = "Por favor comunique a Ve-LoRu que ha ocurrido el error numero: ";
        for (int number : {54, 75, 6, 7, 0, 1, -1, 32767, -32768})
            QTest::addRow("%d (default)", number)
                << number << utf8(fallback) + QString::number(number);
    }

    void messages() {
        QFETCH(int, number);
        QFETCH(QString, message);
        QCOMPARE(errors::messageFor(Integer(number)), message);
    }

    void reportShowsOneBoxThenEnds_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");

        QTest::newRow("two lines") << 57
                                   << utf8("Error de lectura/escritura con el dispositivo.\n"
                                           "Verifique el disco con scandisk por favor.");
        QTest::newRow("one line") << 53 << utf8("No se ha encontrado el archivo.");
        QTest::newRow("default") << -1
                                 << utf8("Por favor comunique a Ve-LoRu que ha ocurrido el error "
                                         "numero: -1");
    }

    void reportShowsOneBoxThenEnds() {
        QFETCH(int, number);
        QFETCH(QString, text);
        Recorder recorder;

        // Status 1: the report shows its box and then ends the program.
        QCOMPARE(report(number), 1);
        QCOMPARE(recorder.boxes.size(), 1);
        const auto& box = recorder.boxes.first();
        QCOMPARE(box.title, Title);
        QCOMPARE(box.text, text);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(box.modal);
        QCOMPARE(recorder.endings, QList<int>{1});
    }

    // However the user closes the real box, the program ends after it.
    void anyWayOfClosingEnds_data() {
        QTest::addColumn<ClosingUser::How>("how");
        QTest::newRow("OK button") << ClosingUser::ClickOk;
        QTest::newRow("Esc") << ClosingUser::PressEscape;
        QTest::newRow("close button") << ClosingUser::CloseButton;
    }

    void anyWayOfClosingEnds() {
        QFETCH(ClosingUser::How, how);
        Recorder recorder; // keeps only the end of the program
        ClosingUser user(how);
        // Installing the waiter makes the real box appear, with `ClosingUser` closing it. It is
        // cleared before any check, so a failing check cannot leave the waiter pointing at `user`
        // after `user` is destroyed.
        platform::setMessageBoxWaiter(&user);

        // Error 70 has a two-line message, so the label check covers the line break.
        const int status = report(70);

        platform::setMessageBoxWaiter(nullptr);
        // Checked first: if the safety net fired, the remaining checks say nothing about how a
        // user closes the box.
        QVERIFY2(!user.stuck, "the box did not close");
        QVERIFY(user.closed);
        QCOMPARE(status, 1);
        QCOMPARE(recorder.endings, QList<int>{1});
        QVERIFY(user.modalWhileOpen);
        QCOMPARE(user.buttonCount, 1);
        QVERIFY(user.iconShown);
        QVERIFY(user.plainText);
        QCOMPARE(user.labelText,
                 utf8("Permiso denegado.\n"
                      "Verifique que el disco no este protegido contra escritura."));
    }

    // The real end of the program: the process stops with status 1 and no
    // exit-time handler runs. Done in a child, since it ends the process.
    void realEndOfProgram() {
        int pipeEnds[2];
        // The pipe lets the child tell the parent whether exit-time handlers ran. Any bytes
        // written mean they did.
        QCOMPARE(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            // The `atexit` handler must be a plain function, so it cannot capture. The descriptor
            // goes through a static instead.
            static int marker = -1;
            marker = pipeEnds[1];
            // Writes 6 bytes if the process ends through normal exit-time handling.
            std::atexit([] { (void)!::write(marker, "atexit", 6); });
            struct NoWait final : platform::MessageBoxWaiter {
                // Returns at once, so the box does not block the child that no one will click in.
                void wait(QMessageBox&) override {}
            } noWait;
            platform::setMessageBoxWaiter(&noWait);
            errors::control_errores(Integer(53));
            ::_exit(99); // never reached; keeps a returning report out of the suite
        }
        ::close(pipeEnds[1]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        char seen[16] = {};
        // With nothing written and the child gone, `read` returns 0. A run of the handler would
        // give 6.
        const ssize_t got = ::read(pipeEnds[0], seen, sizeof seen);
        ::close(pipeEnds[0]);
        QVERIFY(WIFEXITED(status));
        // Status 99 would mean `control_errores` returned instead of ending the process.
        QCOMPARE(WEXITSTATUS(status), 1);
        QCOMPARE(got, ssize_t(0));
    }

    void guardedReports_data() {
        QTest::addColumn<Body>("body");
        QTest::addColumn<QString>("text");

        QTest::newRow("run-time error 53")
            << Body([] { throw RuntimeError(53); }) << utf8("No se ha encontrado el archivo.");
        // 32767 is the largest 16-bit value, so adding 1 overflows. The guard reports this as
        // error 6.
        QTest::newRow("Integer overflow") << Body([] { (void)(Integer(32767) + Integer(1)); })
                                          << utf8("Por favor comunique a Ve-LoRu que ha ocurrido "
                                                  "el error numero: 6");
        // The number is narrowed to 16 bits before it is reported.
        QTest::newRow("65535 narrows to -1") << Body([] { throw RuntimeError(65535); })
                                             << utf8("Por favor comunique a Ve-LoRu que ha "
                                                     "ocurrido el error numero: -1");
        // 65536 + 70 = 65606, whose low 16 bits are 70, so the box shows error 70's message.
        QTest::newRow("65536 + 70 narrows to 70")
            << Body([] { throw RuntimeError(65536 + 70); })
            << utf8("Permiso denegado.\n"
                    "Verifique que el disco no este protegido contra escritura.");
        // 32768 is 0x8000, which read as a signed 16-bit value is -32768. That has no message of
        // its own.
        QTest::newRow("32768 narrows to -32768")
            << Body([] { throw RuntimeError(32768); })
            << utf8("Por favor comunique a Ve-LoRu que ha ocurrido el error numero: -32768");
        // Running out of memory is reported as error 7.
        QTest::newRow("out of memory") << Body([] { throw std::bad_alloc(); })
                                       << utf8("Por favor comunique a Ve-LoRu que ha ocurrido "
                                               "el error numero: 7");
    }

    void guardedReports() {
        QFETCH(Body, body);
        QFETCH(QString, text);
        Recorder recorder;
        // The three flags show that the body ran up to the throw, and that neither its remainder
        // nor the code after `guarded` ran.
        bool before = false;
        bool afterThrow = false;
        bool afterGuarded = false;
        int status = -1;

        try {
            errors::guarded([&] {
                before = true;
                body();
                afterThrow = true;
            });
            afterGuarded = true;
        } catch (const ProgramEnded& ended) {
            status = ended.status;
        }

        QVERIFY(before);
        QVERIFY(!afterThrow);
        // `guarded` never returns after an error: the program ends and `ProgramEnded` unwinds past
        // this line.
        QVERIFY(!afterGuarded);
        QCOMPARE(status, 1);
        QCOMPARE(recorder.boxes.size(), 1);
        QCOMPARE(recorder.boxes.first().title, Title);
        QCOMPARE(recorder.boxes.first().text, text);
        QCOMPARE(recorder.endings, QList<int>{1});
    }

    void guardedPassesOtherExceptions() {
        Recorder recorder;
        // Exceptions `guarded` does not handle pass through it unchanged, with no box and no end
        // of the program.
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 errors::guarded([] { throw std::logic_error("not ours"); }));
        QVERIFY(recorder.boxes.isEmpty());
        QVERIFY(recorder.endings.isEmpty());
    }

    void guardedWithoutError() {
        Recorder recorder;
        int steps = 0;
        // Without an error the body runs once to its end and `guarded` returns normally.
        errors::guarded([&] {
            ++steps;
            ++steps;
        });
        QCOMPARE(steps, 2);
        QVERIFY(recorder.boxes.isEmpty());
        QVERIFY(recorder.endings.isEmpty());
    }
};

QTEST_MAIN(ErrorReporterTest)
#include "tst_errors.moc"
