# SPDX-License-Identifier: GPL-3.0-or-later
"""The sample data folder the scenarios start from, the windows' controls in
client coordinates, and a program on an X display with its main window up."""

from program import CONF_TITLE, MAIN_TITLE, WRITTEN, DataFolder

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
# The main window's buttons as a screen reader names them, in order.
BUTTONS = ["Siguiente", "Configuración", "Acerca de...", "Salir"]


def sample_folder():
    folder = DataFolder()
    folder.write("sign.vlr", STYLE)
    folder.write("biblio.vlr", LIBRARY)
    return folder


class Session:
    """The program started on a data folder of an X display, its main window
    up; what a user does with the mouse and the keyboard. Made by the
    x_session fixture."""

    def __init__(self, desktop, folder=None, faketime=None, env=None):
        self.desktop = desktop
        self.folder = folder or sample_folder()
        self.program = desktop.run(self.folder, faketime=faketime, **(env or {}))
        self.main = desktop.wait_window(MAIN_TITLE)

    def click(self, where, window=None):
        self.desktop.click(window or self.main, *where)

    def siguiente_and_read(self, by):
        """One Siguiente press; the firma.txt it wrote."""
        self.folder.mark()
        if by == "mouse":
            self.click(SIGUIENTE)
        else:
            self.desktop.key(self.main, "space")  # the focus stays on bt1
        return self.folder.wait_rewritten()

    def open_conf(self):
        self.click(CONFIGURACION)
        return self.desktop.wait_window(CONF_TITLE)

    def end_with_salir(self):
        self.click(SALIR)
        assert self.program.wait_exit() == 0, "exit status after Salir"
