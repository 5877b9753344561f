# SPDX-License-Identifier: GPL-3.0-or-later
"""python3 -m mailsetup NAME [...]: the same as frasalinda-launcher --mail-client NAME [...]."""

import sys

from .cli import main

sys.exit(main())
