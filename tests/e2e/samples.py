# SPDX-License-Identifier: GPL-3.0-or-later
"""The sample data folder the scenarios start from, and the windows' controls
in client coordinates."""

from program import ABOUT_TITLE, CONF_TITLE, MAIN_TITLE, WRITTEN, DataFolder

# The sample files as made on Windows: Windows-1252 with CR LF.
STYLE_TEXT = "Lucía Pérez\r\nCalle Mayor 1\r\nÁvila\r\n"
STYLE = STYLE_TEXT.encode("cp1252")
STEPPED = ["Más vale pájaro en mano que ciento volando.",
           "A quien madruga, Dios le ayuda.",
           "En boca cerrada no entran moscas."]
AFTER_END = "Después de la tormenta llega la calma."
LIBRARY = "\r\n".join(STEPPED + ["-.-", AFTER_END, ""]).encode("cp1252")
# What firma.txt holds of them: UTF-8 on Linux, Windows-1252 on Windows.
STYLE_BLOCK = STYLE_TEXT.encode(WRITTEN)
QUOTES = [q.encode(WRITTEN) for q in STEPPED + [AFTER_END]]

# Controls in client coordinates, as the windows are designed.
SIGUIENTE, CONFIGURACION, ACERCA, SALIR = (48, 124), (136, 124), (224, 124), (316, 124)
CONF_ESTILO, CONF_CANCELAR, CONF_ACEPTAR = (100, 130), (60, 228), (172, 228)
ABOUT_ACEPTAR = (328, 244)
# The buttons by window and caption.
BUTTONS_AT = {(MAIN_TITLE, "Siguiente"): SIGUIENTE, (MAIN_TITLE, "Configuración"): CONFIGURACION,
              (MAIN_TITLE, "Acerca de..."): ACERCA, (MAIN_TITLE, "Salir"): SALIR,
              (CONF_TITLE, "Cancelar"): CONF_CANCELAR, (CONF_TITLE, "Aceptar"): CONF_ACEPTAR,
              (ABOUT_TITLE, "Aceptar"): ABOUT_ACEPTAR}
# The main window's buttons as a screen reader names them, in order.
BUTTONS = ["Siguiente", "Configuración", "Acerca de...", "Salir"]


def sample_folder():
    folder = DataFolder()
    folder.write("sign.vlr", STYLE)
    folder.write("biblio.vlr", LIBRARY)
    return folder
