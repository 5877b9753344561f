#include "errors/ErrorReporter.h"

#include "platform/Numbers.h"
#include "platform/Services.h"

namespace errors {

namespace {

QString twoLines(const char* first, const char* second) {
    return QString::fromUtf8(first) + QStringLiteral("\r\n") + QString::fromUtf8(second);
}

bool reporting = false;

// Down again only when a stand-in for the end of the program unwinds through
// the report; the real end never comes back.
struct OpenReport {
    OpenReport() { reporting = true; }
    ~OpenReport() { reporting = false; }
    OpenReport(const OpenReport&) = delete;
    OpenReport& operator=(const OpenReport&) = delete;
};

} // namespace

bool reportOpen() {
    return reporting;
}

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

void control_errores(const platform::Integer& number) {
    const OpenReport open;
    platform::showMessage(messageFor(number), ErrorTitle);
    platform::endProgram(1);
}

} // namespace errors
