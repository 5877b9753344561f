// SPDX-License-Identifier: GPL-3.0-or-later
#include "errors/ErrorMessages.h"

#include "platform/Numbers.h"

namespace errors {

namespace {

QString twoLines(const char* first, const char* second) {
    return QString::fromUtf8(first) + QStringLiteral("\r\n") + QString::fromUtf8(second);
}

} // namespace

QString messageFor(platform::Integer number) {
    switch (number.value()) {
    case 2:
        return twoLines("No  se encontró un archivo propio del programa.",
                        "Verifique que el programa se ha instalado bien.");
    case 53:
        return QStringLiteral("No se ha encontrado el archivo.");
    case 55:
        return QStringLiteral("El archivo ya esta abierto.");
    case 57:
        return twoLines("Error de lectura/escritura con el dispositivo.",
                        "Verifique el disco con scandisk por favor.");
    case 61:
        return QStringLiteral("El disco esta lleno.");
    case 62:
        return QStringLiteral("Error en el archivo, se ha sobrepasado el final.");
    case 64:
        return QString::fromUtf8("Nombre de archivo no válido.");
    case 67:
        return twoLines("Demasiados archivos abiertos",
                        "Por favor cierre una o varias aplicaciones.");
    case 70:
        return twoLines("Permiso denegado.",
                        "Verifique que el disco no este protegido contra escritura.");
    case 71:
        return twoLines("El dispositivo no esta listo.", "Verifique que ha introducido un disco.");
    case 76:
        return QStringLiteral("No se ha encontrado ruta de acceso.");
    default:
        return QStringLiteral("Por favor comunique a Ve-LoRu que ha ocurrido") +
               QStringLiteral(" el error numero: ") + platform::numberToText(number.value());
    }
}

} // namespace errors
