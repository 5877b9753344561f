// SPDX-License-Identifier: GPL-3.0-or-later
#include "errors/ErrorMessages.h"

#include "platform/Numbers.h"
#include "platform/RuntimeError.h"

namespace errors {

namespace {

// Both halves are read as UTF-8, so accented letters such as the one in the first message keep
// their form.
QString twoLines(const char* first, const char* second) {
    return QString::fromUtf8(first) + QStringLiteral("\r\n") + QString::fromUtf8(second);
}

} // namespace

QString messageFor(platform::Integer number) {
    // Only the numbers named below get their own text. Any other number, OutOfMemory and Overflow
    // among them, falls to the default.
    switch (number.value()) {
    case platform::ProgramFileMissing:
        return twoLines("No  se encontró un archivo propio del programa.",
                        "Verifique que el programa se ha instalado bien.");
    case platform::FileNotFound:
        return QStringLiteral("No se ha encontrado el archivo.");
    case platform::FileAlreadyOpen:
        return QStringLiteral("El archivo ya esta abierto.");
    // When the report goes to standard error, control_errores turns this CR LF into a plain LF, so
    // each half prints as its own line.
    case platform::DeviceIOError:
        return twoLines("Error de lectura/escritura con el dispositivo.",
                        "Verifique el disco con scandisk por favor.");
    case platform::DiskFull:
        return QStringLiteral("El disco esta lleno.");
    case platform::InputPastEndOfFile:
        return QStringLiteral("Error en el archivo, se ha sobrepasado el final.");
    case platform::BadFileName:
        return QString::fromUtf8("Nombre de archivo no válido.");
    case platform::TooManyFiles:
        return twoLines("Demasiados archivos abiertos",
                        "Por favor cierre una o varias aplicaciones.");
    case platform::PermissionDenied:
        return twoLines("Permiso denegado.",
                        "Verifique que el disco no este protegido contra escritura.");
    case platform::DeviceUnavailable:
        return twoLines("El dispositivo no esta listo.", "Verifique que ha introducido un disco.");
    case platform::PathNotFound:
        return QStringLiteral("No se ha encontrado ruta de acceso.");
    // The raw number is appended as numberToText writes it, so an error without its own text is
    // still identified in the box or on standard error.
    default:
        return QStringLiteral("Por favor comunique a Ve-LoRu que ha ocurrido") +
               QStringLiteral(" el error numero: ") + platform::numberToText(number.value());
    }
}

} // namespace errors
