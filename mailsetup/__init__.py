# SPDX-License-Identifier: GPL-3.0-or-later
"""Sets a mail client up to take its signature from Frasalinda's firma.txt.

    frasalinda-launcher --mail-client NAME [--identity ADDRESS] [--keep-wrap] [--dry-run]
    frasalinda-launcher --mail-client NAME --undo
    frasalinda-launcher --mail-client list

cli reads the command line; engine records each key it writes, writes files
whole beside them and renames, and undoes key by key; formats reads and
writes the settings files' syntaxes; clients/ holds one module per client.
"""
