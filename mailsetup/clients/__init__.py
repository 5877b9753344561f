# SPDX-License-Identifier: GPL-3.0-or-later
"""One module per mail client: where its settings are, which identities it
has, and the plan that makes one take its signature from firma.txt."""

from . import claws, evolution, kmail, mutt, thunderbird

MODULES = {"thunderbird": thunderbird, "claws-mail": claws, "evolution": evolution, "kmail": kmail,
           "mutt": mutt, "neomutt": mutt}
CLIENTS = tuple(MODULES)
