# SPDX-License-Identifier: GPL-3.0-or-later
"""What the docs show can be run and found, and what they state is true: each
command in a doc's sh blocks exists, each preset a command names is in
CMakePresets.json, each script and Python file a command runs is in the tree,
each repository path a doc names (in backticks or as a link) is there; and
the numbers, lists and diagrams the docs state are those of the code, the
build tree and the built library tool.

Run by ctest (label format) as python3 -m pytest; the repository is the one
this file is in.
"""

import ast
import fnmatch
import json
import os
import re
import shlex
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]

# The docs a reader follows: the README, the developer guide, docs/ (the
# user reference among them, which the manual page is made from) and the
# manual page that only points to it.
DOCS = sorted(
    [ROOT / "README.md", ROOT / "CONTRIBUTING.md"]
    + list((ROOT / "docs").glob("*.md"))
    + list((ROOT / "packaging").glob("*.1"))
)

# Shell words that are no program on PATH.
BUILTINS = {"cd", "exec", "export", "set", "source", ".", "time", "env"}


def tracked_files(root):
    """The tree as git keeps it (a copy without git: every file but build folders)."""
    done = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], capture_output=True)
    if done.returncode == 0 and done.stdout:
        return {name for name in done.stdout.decode().split("\0") if name}
    files = set()
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = [d for d in subfolders if not d.startswith(("build", ".git"))]
        for name in names:
            files.add(os.path.relpath(os.path.join(folder, name), root))
    return files


class Tree:
    """The repository's files and folders, and what its build makes."""

    def __init__(self, root, files):
        self.root = root
        self.files = set(files)
        self.folders = set()
        for name in self.files:
            parts = name.split("/")[:-1]
            for i in range(1, len(parts) + 1):
                self.folders.add("/".join(parts[:i]))
        self.top = {name.split("/")[0] for name in self.files}
        presets = json.loads((root / "CMakePresets.json").read_text())
        self.presets = {
            kind: {p["name"] for p in presets.get(kind + "Presets", [])}
            for kind in ("configure", "build", "test")
        }
        self.build_folders = set()
        for preset in presets.get("configurePresets", []):
            folder = None if preset.get("hidden") else self._binary_dir(preset, presets["configurePresets"])
            if folder:
                self.build_folders.add(folder)
        # The launcher's options: what it, the mail-client set-up and
        # frasalinda-library take (packaging/, mailsetup/ and library/).
        self.launcher_options = set()
        for name in self.files:
            if name.startswith(("packaging/", "library/", "mailsetup/")) and (root / name).is_file():
                self.launcher_options.update(
                    re.findall(r"--[a-z][a-z-]*", (root / name).read_text(errors="replace")))
        # What the scripts install or run: a doc may show a program the quick
        # run does not install (scripts/test.sh installs it later).
        self.script_words = set()
        for name in self.files:
            if re.fullmatch(r"scripts/[\w.-]+\.sh", name):
                self.script_words.update(
                    re.findall(r"[\w.+-]+", (root / name).read_text(errors="replace")))
        # The programs the build makes, and the launcher it configures.
        self.programs = set()
        for name in self.files:
            if name.endswith("CMakeLists.txt"):
                text = (root / name).read_text(errors="replace")
                self.programs.update(re.findall(r"add_executable\(\s*([\w.-]+)", text))
            if re.fullmatch(r"packaging/[\w.-]+\.in", name) and \
                    (root / name).read_bytes().startswith(b"#!"):
                self.programs.add(name[10:-3])

    @staticmethod
    def _binary_dir(preset, presets):
        name = preset["name"]
        while preset is not None:
            if "binaryDir" in preset:
                return preset["binaryDir"].replace("${sourceDir}/", "").replace(
                    "${presetName}", name).split("/")[0]
            parent = preset.get("inherits")
            if isinstance(parent, list):
                parent = parent[0]
            preset = next((p for p in presets if p["name"] == parent), None)
        return None

    def is_repository_path(self, path):
        """Whether a path names something of this repository: its first part is a
        file or folder at the top of the tree."""
        first = path.split("/")[0]
        return bool(first) and first in self.top

    def exists(self, path):
        """Whether a repository path is there. <word> and * stand for any name,
        {a,b} for each of its choices; a path without an extension may name a
        class or a program by its source (.h, .cpp)."""
        names = self.files | self.folders
        for choice in expand_braces(path.rstrip("/")):
            pattern = re.sub(r"<[^>]*>", "*", choice)
            if not any(fnmatch.filter(names, candidate)
                       for candidate in (pattern, pattern + ".h", pattern + ".cpp")):
                return False
        return True


def expand_braces(path):
    match = re.search(r"\{([^{}]*,[^{}]*)\}", path)
    if not match:
        return [path]
    return [alternative
            for choice in match.group(1).split(",")
            for alternative in expand_braces(path[:match.start()] + choice + path[match.end():])]


def sh_blocks(text):
    """The lines of each fenced block marked sh, continuation lines joined."""
    lines = []
    inside = False
    for line in text.splitlines():
        fence = re.match(r"\s*```(\w*)", line)
        if fence:
            inside = not inside and fence.group(1) == "sh"
            continue
        if inside:
            if lines and lines[-1].endswith("\\"):
                lines[-1] = lines[-1][:-1] + " " + line.strip()
            else:
                lines.append(line.strip())
    return [line for line in lines if line and not line.startswith("#")]


def simple_commands(line):
    """The commands of one shell line, each as its words, without the comment,
    the variable settings before it and the sub-shell parentheses."""
    words = shlex.split(line, comments=True, posix=True)
    commands = [[]]
    for word in words:
        if word in ("&&", "||", ";", "|"):
            commands.append([])
        else:
            commands[-1].append(word.strip("()") if word.startswith("(") or word.endswith(")")
                                else word)
    result = []
    for words in commands:
        while words and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[0]):
            words = words[1:]
        words = [w for w in words if w]
        if words:
            result.append(words)
    return result


def backticked(text):
    """The words a doc sets in backticks outside its fenced blocks."""
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    return [word.strip("\"',;:()")
            for span in re.findall(r"`([^`\n]+)`", text) for word in span.split()]


def links(text):
    """The targets of a doc's links and pictures that are files, not pages."""
    return [target.split("#")[0] for target in re.findall(r"\]\(([^)\s]+)\)", text)
            if not re.match(r"[a-z]+:|#", target)]


def command_problems(doc_text, tree):
    problems = []
    for line in sh_blocks(doc_text):
        for words in simple_commands(line):
            program = words[0]
            if program.startswith("/"):
                # A system program named by its full path (/usr/bin/python3).
                if shutil.which(program) is None:
                    problems.append(f"{program}: no such program installed")
            elif "/" in program:
                first = program.split("/")[0]
                if first in tree.build_folders:
                    # A program the build makes: its folder mirrors the sources'.
                    folder = "/".join(program.split("/")[1:-1])
                    if folder and folder not in tree.folders:
                        problems.append(f"{program}: no {folder}/ in the tree")
                elif not tree.exists(program):
                    problems.append(f"{program}: not in the tree")
            elif program not in BUILTINS | tree.programs | tree.script_words \
                    and shutil.which(program) is None:
                problems.append(f"{program}: no such program, neither built here nor installed")
            problems += argument_problems(words, tree)
    return problems


def argument_problems(words, tree):
    problems = []
    program = words[0]
    if program in ("cmake", "ctest") and "--preset" in words[:-1]:
        name = words[words.index("--preset") + 1]
        kind = "test" if program == "ctest" else "build" if "--build" in words else "configure"
        if name not in tree.presets[kind]:
            problems.append(f"{' '.join(words)}: no {kind} preset {name} in CMakePresets.json")
    if program == "python3" and len(words) > 1 and not words[1].startswith("-"):
        if not tree.exists(words[1]):
            problems.append(f"python3 {words[1]}: not in the tree")
    return problems


def path_problems(doc_text, tree, doc_folder=""):
    """Backticked paths are from the top of the tree; links from the doc's folder."""
    problems = []
    for path in backticked(doc_text):
        if tree.is_repository_path(path) and "$" not in path and not tree.exists(path):
            problems.append(f"{path}: not in the tree")
    for target in links(doc_text):
        path = os.path.normpath(os.path.join(doc_folder, target))
        if not tree.exists(path):
            problems.append(f"{target}: not in the tree")
    return problems


LAUNCHER = "frasalinda-launcher"


def launcher_options(doc_text):
    """The options a doc gives the launcher: in its sh blocks, and in a manual
    page's bold lines that start with the launcher or an option."""
    options = []
    for line in sh_blocks(doc_text):
        for words in simple_commands(line):
            if words[0] == LAUNCHER:
                options += [w.split("=")[0] for w in words[1:] if w.startswith("--")]
    for line in doc_text.splitlines():
        match = re.match(r'\.(?:B|BI|BR|RB)\s+"?(?:\[\s*)?(.*)', line.replace("\\-", "-"))
        if match and re.match(LAUNCHER + r"\b|--", match.group(1)):
            options += re.findall(r"--[a-z][a-z-]*", match.group(1))
        # The user reference: bold words, and its indented command lines.
        for bold in re.findall(r"\*\*([^*]+)\*\*", line):
            if re.match(LAUNCHER + r"\b|--", bold):
                options += re.findall(r"--[a-z][a-z-]*", bold)
        if re.match(r"    +" + LAUNCHER + r"\b", line):
            options += re.findall(r"(?<![\w-])--[a-z][a-z-]*", line)
    return options


def option_problems(doc_text, tree):
    return [f"{LAUNCHER} {option}: an option it does not take"
            for option in launcher_options(doc_text) if option not in tree.launcher_options]


@pytest.fixture(scope="module")
def tree():
    return Tree(ROOT, tracked_files(ROOT))


def doc_id(doc):
    return str(doc.relative_to(ROOT))


@pytest.mark.parametrize("doc", DOCS, ids=doc_id)
def test_every_command_exists(doc, tree):
    problems = command_problems(doc.read_text(), tree)
    assert not problems, f"{doc_id(doc)}:\n  " + "\n  ".join(problems)


@pytest.mark.parametrize("doc", DOCS, ids=doc_id)
def test_every_path_is_in_the_tree(doc, tree):
    folder = str(doc.parent.relative_to(ROOT))
    problems = path_problems(doc.read_text(), tree, "" if folder == "." else folder)
    assert not problems, f"{doc_id(doc)}:\n  " + "\n  ".join(problems)


@pytest.mark.parametrize("doc", DOCS, ids=doc_id)
def test_every_launcher_option_exists(doc, tree):
    problems = option_problems(doc.read_text(), tree)
    assert not problems, f"{doc_id(doc)}:\n  " + "\n  ".join(problems)


def test_the_docs_are_found():
    names = {doc_id(doc) for doc in DOCS}
    assert {"README.md", "CONTRIBUTING.md", "docs/architecture.md",
            "docs/frasalinda.1.md"} <= names


# The rules themselves, on a tree and docs of their own: each row is a doc's
# text and what the check must report about it (nothing for a true doc).
@pytest.fixture(scope="module")
def small_tree(tmp_path_factory):
    root = tmp_path_factory.mktemp("tree")
    (root / "CMakePresets.json").write_text(json.dumps({
        "version": 6,
        "configurePresets": [
            {"name": "base", "hidden": True, "binaryDir": "${sourceDir}/build-${presetName}"},
            {"name": "dev", "inherits": "base", "binaryDir": "${sourceDir}/build-tests"},
            {"name": "fuzz", "inherits": "base"},
        ],
        "buildPresets": [{"name": "dev", "configurePreset": "dev"}],
        "testPresets": [{"name": "quick", "configurePreset": "dev"}],
    }))
    files = {
        "scripts/run.sh": "bash ensure-packages.sh xvfb lintian-brasero\nxvfb-run -a prog\n",
        "tests/e2e/scenarios.py": "",
        "tests/quotes/CMakeLists.txt": "add_executable(tst_quotes x.cpp)\n",
        "app/CMakeLists.txt": "add_executable(frasalinda WIN32 main.cpp)\n",
        "packaging/frasalinda-launcher.in": '#!/bin/sh\ncase $1 in --autostart) ;; --mail-client) ;; esac\n',
        "library/Options.cpp": 'if (arg == "--force")\n',
        "platform/widgets/InterfaceFontPosix.cpp": "",
        "platform/widgets/InterfaceFontWindows.cpp": "",
        "quotes/QuoteLibrary.h": "",
        "fuzz/corpus/quotes/seed": "",
        "docs/main-window.png": "",
    }
    for name, text in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text)
    return Tree(root, set(files) | {"CMakePresets.json"})


SH = "```sh\n{}\n```\n"


@pytest.mark.parametrize("text, expected", [
    (SH.format("scripts/run.sh     # build and run"), []),
    (SH.format("scripts/walk.sh"), ["scripts/walk.sh: not in the tree"]),
    (SH.format("cmake --preset dev && cmake --build --preset dev -j2"), []),
    (SH.format("cmake --preset fuzz && (cd build-fuzz && cpack)"), []),
    (SH.format("build-fuzz/fuzz/fuzz_quotes"), []),
    (SH.format("build-base/fuzz/fuzz_quotes"), ["build-base/fuzz/fuzz_quotes: not in the tree"]),
    (SH.format("cmake --preset release"),
     ["cmake --preset release: no configure preset release in CMakePresets.json"]),
    (SH.format("cmake --build --preset fuzz"),
     ["cmake --build --preset fuzz: no build preset fuzz in CMakePresets.json"]),
    (SH.format("ctest --preset quick -L format\nctest --preset dev"),
     ["ctest --preset dev: no test preset dev in CMakePresets.json"]),
    (SH.format("python3 tests/e2e/scenarios.py --list"), []),
    (SH.format("/bin/sh -c true"), []),
    (SH.format("/usr/bin/frasalinda-no-such-tool --help"),
     ["/usr/bin/frasalinda-no-such-tool: no such program installed"]),
    (SH.format("X=$PWD/build-tests/app/frasalinda python3 tests/e2e/mutter.py"),
     ["python3 tests/e2e/mutter.py: not in the tree"]),
    (SH.format("QT_QPA_PLATFORM=offscreen \\\n    build-tests/tests/quotes/tst_quotes counting"), []),
    (SH.format("build-tests/tests/notes/tst_notes"), ["build-tests/tests/notes/tst_notes: no tests/notes/ in the tree"]),
    (SH.format("QT_QPA_PLATFORM=xcb frasalinda-launcher --autostart\nfrasalinda"), []),
    (SH.format("lintian-brasero --pedantic  # installed by the scripts, not here"), []),
    (SH.format("frasalinda-lanzador"),
     ["frasalinda-lanzador: no such program, neither built here nor installed"]),
    ("```\nnot-a-program --here\n```\n", []),
])
def test_commands_rule(small_tree, text, expected):
    assert command_problems(text, small_tree) == expected


@pytest.mark.parametrize("text, folder, expected", [
    ("See `scripts/run.sh` and `tests/e2e/`.", "", []),
    ("See `scripts/fuzz.sh`.", "", ["scripts/fuzz.sh: not in the tree"]),
    ("`fuzz/corpus/<target>/` and `platform/widgets/InterfaceFont{Posix,Windows}.cpp`", "", []),
    ("`platform/widgets/InterfaceFont{Posix,Haiku}.cpp`", "",
     ["platform/widgets/InterfaceFont{Posix,Haiku}.cpp: not in the tree"]),
    ("`quotes/QuoteLibrary` for `biblio.vlr`", "", []),
    ("`quotes/PickCycle` keeps it", "", ["quotes/PickCycle: not in the tree"]),
    ("`~/.local/share/frasalinda/firma.txt`, `/usr/share/games`, `share/frasalinda/sample/`, "
     "`build-tests/`, `${XDG_STATE_HOME:-~/.local/state}/frasalinda/`", "", []),
    ("![Main window](docs/main-window.png) ![About](docs/about-window.png)", "",
     ["docs/about-window.png: not in the tree"]),
    ("[guide](../CMakePresets.json) and ![w](main-window.png)", "docs", []),
    ("[guide](CMakePresets.json#presets) and [home](https://example.org/x)", "docs",
     ["CMakePresets.json: not in the tree"]),
    ('`"quotes/QuoteLibrary.h"` and `"quotes/Library.h"`', "", ["quotes/Library.h: not in the tree"]),
])
def test_paths_rule(small_tree, text, folder, expected):
    assert path_problems(text, small_tree, folder) == expected


@pytest.mark.parametrize("text, expected", [
    (SH.format("frasalinda-launcher --autostart\nfrasalinda-launcher --mail-client=kmail"), []),
    (SH.format("frasalinda-launcher --autostrat"),
     ["frasalinda-launcher --autostrat: an option it does not take"]),
    (SH.format("cmake --install build-release"), []),
    (".B frasalinda\\-launcher \\-\\-autostart\n.BI \\-\\-force \" name\"\n"
     '.BR "cmake \\-\\-install" .\n', []),
    (".B \\-\\-no\\-autostart\n.B frasalinda\\-launcher \\-\\-mail\\-client \\-\\-undo\n",
     ["frasalinda-launcher --no-autostart: an option it does not take",
      "frasalinda-launcher --undo: an option it does not take"]),
    (".RB [ \\-\\-force ]\n.RB [ \\-\\-undo ]\n", ["frasalinda-launcher --undo: an option it does not take"]),
])
def test_launcher_options_rule(small_tree, text, expected):
    assert option_problems(text, small_tree) == expected


# --- The facts the docs state, against the code ---------------------------------
#
# A number, list or diagram a doc states is found where the doc states it and
# compared with where the code defines it, or with what the built program does.
# A doc reworded so that a fact can no longer be found fails as well: a check
# that quietly found nothing would let the fact drift again.

REFERENCE = "docs/frasalinda.1.md"


def doc_text(name, root=ROOT):
    return (root / name).read_text()


def stated(pattern, name, root=ROOT):
    """The numbers of the one place the doc states a fact, commas dropped."""
    match = re.search(pattern, doc_text(name, root), flags=re.S)
    assert match, f"{name}: states nothing that matches {pattern!r} any more"
    return tuple(int(group.replace(",", "")) for group in match.groups())


def evaluate(expression, values):
    """A C++ constant expression of integers, names and + - * /."""
    node = ast.parse(expression.replace("::", "__"), mode="eval").body

    def value(node):
        if isinstance(node, ast.Constant) and isinstance(node.value, int):
            return node.value
        if isinstance(node, ast.Name):
            return values[node.id]
        if isinstance(node, ast.BinOp):
            left, right = value(node.left), value(node.right)
            operations = {ast.Add: lambda: left + right, ast.Sub: lambda: left - right,
                          ast.Mult: lambda: left * right, ast.Div: lambda: left // right}
            return operations[type(node.op)]()
        raise ValueError(ast.dump(node))
    return value(node)


def constants(text, known=None):
    """The integer constants a C++ source defines (constexpr), by name."""
    values = dict(known or {})
    for name, expression in re.findall(r"constexpr\s+[\w:]+\s+(\w+)\s*=\s*([^;{]+);", text):
        try:
            values[name] = evaluate(expression, values)
        except (KeyError, ValueError, SyntaxError):
            pass
    return values


class Code:
    """The figures the code defines, each read from the one place that defines it."""

    def __init__(self, root):
        self.root = root
        read = lambda name: (root / name).read_text()
        integer = read("platform/Integer.h")
        self.integer_max = int(re.search(r"value > (\d+)", integer).group(1))
        cycle = constants(read("quotes/PickCycle.h"))
        store = constants(read("quotes/CycleStore.cpp"),
                          {"PickCycle__MaxRemembered": cycle["MaxRemembered"]})
        self.cycle_remembered = cycle["MaxRemembered"]
        self.state_file_largest = store["MaxFileSize"]
        self.state_file_base = store["HeaderSize"] + store["ChecksumSize"]
        self.state_file_per_text = (store["MaxFileSize"] - self.state_file_base) // cycle["MaxRemembered"]
        tool = constants(read("library/LibraryTool.cpp"))
        self.import_quotes = tool["MaxLines"]
        self.import_line = tool["LongestQuote"]
        self.import_mib = tool["LargestLibrary"] // (1024 * 1024)
        self.usual_wrap, self.long_wrap = tool["UsualWrap"], tool["LongWrap"]
        slider = re.search(r'name="Barra1".*?name="minimum">\s*<number>(\d+)</number>'
                           r'.*?name="maximum">\s*<number>(\d+)</number>', read("signature/Conf.ui"), re.S)
        self.interval = (int(slider.group(1)), int(slider.group(2)))
        self.wrap = {client: int(re.search(r"^MAX_WRAP = (\d+)", read(f"mailsetup/clients/{client}.py"),
                                           re.M).group(1))
                     for client in ("claws", "evolution", "kmail")}
        self.thunderbird_wrap = int(re.search(r"number\(prefs.get\(wrap_name\), (\d+),",
                                              read("mailsetup/clients/thunderbird.py")).group(1))
        sample = (root / "data/sample/biblio.vlr").read_bytes().splitlines()
        self.sample_quotes = len({line for line in sample if line != b"-.-"})
        self.mail_clients = re.findall(r'"([a-z-]+)":', re.search(
            r"MODULES = \{(.*?)\}", read("mailsetup/clients/__init__.py"), re.S).group(1))


@pytest.fixture(scope="module")
def code():
    return Code(ROOT)


# Each row: the doc, where it states the figures, and the figures the code gives.
STATED_FIGURES = [
    (REFERENCE, r"A random quote every (\d+) to (\d+) minutes", lambda c: c.interval),
    (REFERENCE, r"Library\n\n:\s+At most ([\d,]+) lines", lambda c: (c.integer_max,)),
    (REFERENCE, r"refuses more than ([\d,]+) different quotes, a line or an entry longer than "
                r"([\d,]+) bytes.*?more than ([\d,]+) MiB",
     lambda c: (c.import_quotes, c.import_line, c.import_mib)),
    (REFERENCE, r"At most ([\d,]+) bytes \(just over ([\d,]+) KiB\) per data folder",
     lambda c: (c.state_file_largest, c.state_file_largest // 1024)),
    (REFERENCE, r"Claws Mail up to ([\d,]+), Evolution up to ([\d,]+), KMail up to ([\d,]+) "
                r"\(KMail wraps at ([\d,]+) at most",
     lambda c: (c.wrap["claws"], c.wrap["evolution"], c.wrap["kmail"], c.wrap["kmail"])),
    (REFERENCE, r"Plain-text messages are wrapped at (\d+) characters", lambda c: (c.thunderbird_wrap,)),
    (REFERENCE, r"how many are longer than (\d+) and than (\d+) columns",
     lambda c: (c.usual_wrap, c.long_wrap)),
    (REFERENCE, r"lines longer than (\d+) columns; and where", lambda c: (c.long_wrap,)),
    (REFERENCE, r"With the (\d+)-quote sample and a new quote every minute, each quote is shown "
                r"once in every (\d+)-minute cycle", lambda c: (c.sample_quotes, c.sample_quotes)),
    ("docs/performance.md", r"Its size is (\d+) bytes and (\d+) per\s+text the cycle has shown: "
                            r"(\d+) bytes after the first pick, (\d+) at the end of a\s+cycle of the "
                            r"(\d+)-quote sample, and ([\d,]+) bytes for a ([\d,]+)-quote library",
     lambda c: (c.state_file_base, c.state_file_per_text, c.state_file_base + c.state_file_per_text,
                c.state_file_base + c.state_file_per_text * c.sample_quotes, c.sample_quotes,
                c.state_file_largest, c.cycle_remembered)),
    ("docs/performance.md", r"refused at the ([\d,]+)th quote", lambda c: (c.import_quotes + 1,)),
    ("docs/performance.md", r"refused once the line passes ([\d,]+) bytes", lambda c: (c.import_line,)),
    ("docs/performance.md", r"at most ([\d,]+) quotes and ([\d,]+) MiB\s+of them, each kept once, and one "
                            r"line or entry of at most (\d+) KiB",
     lambda c: (c.import_quotes, c.import_mib, c.import_line // 1024)),
    ("docs/architecture.md", r"a library of ([\d,]+) lines fails", lambda c: (c.integer_max + 1,)),
    ("CHANGELOG.md", r"every (\d+) to (\d+) minutes a random quote", lambda c: c.interval),
    ("CHANGELOG.md", r"the ([\d,]+)th quote, a NUL byte, a\s+line or entry past ([\d,]+) bytes, "
                     r"quotes past (\d+) MiB",
     lambda c: (c.import_quotes + 1, c.import_line, c.import_mib)),
]


@pytest.mark.parametrize("name, pattern, figures", STATED_FIGURES,
                         ids=[f"{row[0]}:{i}" for i, row in enumerate(STATED_FIGURES)])
def test_stated_figures_are_the_codes(name, pattern, figures, code):
    assert stated(pattern, name) == figures(code), f"{name} states {pattern!r} otherwise than the code"


def test_the_mail_clients_named_are_the_set_ups(code):
    text = doc_text(REFERENCE)
    listed = re.search(r"up to take its signature from `firma.txt`: (.*?)\.\n", text).group(1)
    assert re.findall(r"\*\*([a-z-]+)\*\*", listed) == code.mail_clients
    readme = re.search(r"--mail-client thunderbird +# or (.*)", doc_text("README.md")).group(1)
    assert ["thunderbird"] + re.split(r",\s*", readme.strip()) == code.mail_clients


def options_taken(root):
    """Every option a user can give: the launcher's own, the program's, the
    mail-client set-up's and frasalinda-library's (but --data, which only the
    launcher gives it)."""
    options = set()
    launcher = (root / "packaging/frasalinda-launcher.in").read_text()
    for label in re.findall(r"^(--[a-z][a-z-]*(?: \| --[a-z][a-z-]*)*)\)", launcher, re.M):
        options.update(label.split(" | "))
    for name in ("app/main.cpp", "mailsetup/cli.py", "library/LibraryTool.cpp"):
        options.update(re.findall(r'"(--[a-z][a-z-]*)"', (root / name).read_text()))
    return options - {"--data"}


def test_every_option_is_in_the_reference():
    documented = {option for bold in re.findall(r"\*\*([^*]+)\*\*", doc_text(REFERENCE))
                  for option in re.findall(r"--[a-z][a-z-]*", bold)}
    missing = options_taken(ROOT) - documented
    assert not missing, f"{REFERENCE} does not describe {sorted(missing)}"


def cmake_lists(root, name):
    """A CMake list set with set(<name> ...)."""
    return re.search(rf"set\({name}\s+([^)]*)\)", (root / "tests/CMakeLists.txt").read_text()).group(1).split()


def test_the_suites_under_wine():
    suites = cmake_lists(ROOT, "suites")
    posix_only = cmake_lists(ROOT, "posix_only_suites")
    text = doc_text("CONTRIBUTING.md")
    sentence = re.search(r"all but its `posix_only_suites`: (.*?)\) and Windows' own", text, re.S).group(1)
    named, platform_part = sentence.split(";")
    assert re.findall(r"`(\w+)`", named) == [s for s in suites if s not in posix_only]
    platform = (ROOT / "tests/platform/CMakeLists.txt").read_text()
    windows, everywhere = re.findall(r"set\(suites ([^)]*)\)", platform)
    assert re.findall(r"`(\w+)`", platform_part)[1:] == \
        [s for s in everywhere.split() if s not in windows.split()]


def link_graph(root):
    """What each target of the program's folders links of the project's own
    targets, from their CMakeLists.txt."""
    sources = [path for path in sorted(root.glob("**/CMakeLists.txt"))
               if path.relative_to(root).parts[0] not in ("tests", "fuzz", "bench", "cmake", "packaging")
               and not path.relative_to(root).parts[0].startswith("build")
               and path.parent != root]
    texts = [re.sub(r"#.*", "", path.read_text()) for path in sources]
    targets = set()
    for text in texts:
        targets.update(re.findall(r"(?:add_library|add_executable|frasalinda_window_library)\(\s*([\w-]+)", text))
    graph = {target: set() for target in targets}
    for text in texts:
        for name, items in re.findall(r"target_link_libraries\(\s*([\w-]+)([^)]*)\)", text):
            if name in graph:
                graph[name].update(item for item in items.split() if item in targets)
    return graph


def diagram(text):
    """The link diagram of docs/architecture.md: its lines in order, each a
    target and what it links."""
    block = re.search(r"## The folders and what links to what\n.*?```\n(.*?)```", text, re.S).group(1)
    lines = []
    for line in block.splitlines():
        target, _, links = line.partition("→")
        lines.append((target.strip(), set(links.split())))
    return lines


def test_the_link_diagram_is_the_builds():
    lines = diagram(doc_text("docs/architecture.md"))
    assert {target: links for target, links in lines} == link_graph(ROOT)
    order = [target for target, _ in lines]
    upward = [(target, link) for target, links in lines for link in links
              if order.index(link) < order.index(target)]
    assert not upward, f"the diagram shows links that point up: {upward}"


def build_folder():
    """The configured build tree the suite runs from (ctest names it), or the
    dev preset's."""
    folder = Path(os.environ.get("FRASALINDA_BUILD_DIR", ROOT / "build-tests"))
    return folder if (folder / "CMakeCache.txt").is_file() else None


def test_the_tests_per_label():
    folder = build_folder()
    if folder is None:
        pytest.skip("needs a configured build tree (cmake --preset dev, or ctest's FRASALINDA_BUILD_DIR)")
    counts = [(name, label, int(count)) for name in ("CONTRIBUTING.md", "docs/mail-clients.md")
              for label, count in re.findall(r"label `(\w+)` holds (\d+) tests", doc_text(name))]
    assert counts, "no doc states how many tests a label holds"
    for name, label, count in counts:
        listed = subprocess.run(["ctest", "--test-dir", str(folder), "-N", "-L", f"^{label}$"],
                                capture_output=True, text=True, check=True).stdout
        assert f"Total Tests: {count}\n" in listed, f"{name}: label {label}: {listed.splitlines()[-1]}"


FORTUNES = Path("/usr/share/games/fortunes/es")


def library_from(files, tmp_path):
    tool = build_folder() / "library/frasalinda-library" if build_folder() else None
    if tool is None or not tool.is_file():
        pytest.skip("needs frasalinda-library built (cmake --build --preset dev)")
    if not all(path.is_file() for path in files):
        pytest.skip("needs Debian's fortunes-es (scripts/test.sh installs it)")
    data = tmp_path / "data"
    data.mkdir()
    done = subprocess.run([str(tool), "--data", str(data), "--library-from", *map(str, files)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout.replace(str(data), "DATA")


def test_the_fortunes_figures(tmp_path):
    output = library_from([FORTUNES / "refranes.fortunes"], tmp_path)
    shown = re.search(r"\n {8}(Wrote \d+ quotes to )\S+(/biblio.vlr.*?)\n {8}(\d+ are longer.*?)\n",
                      doc_text(REFERENCE)).groups()
    assert output.splitlines()[:2] == [shown[0] + "DATA" + shown[1], shown[2]]


def test_all_of_fortunes_es(tmp_path):
    collections = sorted(FORTUNES.glob("*.fortunes"))
    output = library_from(collections or [FORTUNES / "refranes.fortunes"], tmp_path)
    (count,) = stated(r"All the collections of \*\*fortunes-es\*\* \(`/usr/share/games/fortunes/es/"
                      r"\*\.fortunes`\) give ([\d,]+) quotes", REFERENCE)
    assert re.match(rf"Wrote {count} quotes ", output), output.splitlines()[0]


# The fact checks' own machinery, on inputs of its own.
@pytest.mark.parametrize("text, expected", [
    ("constexpr int A = 4;\nconstexpr qsizetype B = A * 1024 + 2;", {"A": 4, "B": 4098}),
    ("constexpr qsizetype C = 8 + P::Max - 1;", {"C": 107, "P__Max": 100}),
    ("constexpr int D = f(3);\nconstexpr int E = 16 / 4;", {"E": 4, "P__Max": 100}),
])
def test_constants_rule(text, expected):
    assert constants(text, {"P__Max": 100}) == {"P__Max": 100, **expected}


def test_link_graph_rule(tmp_path):
    files = {
        "CMakeLists.txt": "add_subdirectory(a)\n",
        "a/CMakeLists.txt": "add_library(a STATIC a.cpp)\ntarget_link_libraries(a PUBLIC Qt6::Core)\n"
                            "add_executable(a-tool main.cpp)\n"
                            "target_link_libraries(a-tool PRIVATE a # not b\n  Qt6::Gui)\n",
        "b/CMakeLists.txt": "frasalinda_window_library(b_widgets B.cpp)\n"
                            "target_link_libraries(b_widgets PUBLIC a)\n",
        "tests/CMakeLists.txt": "add_executable(tst_a t.cpp)\ntarget_link_libraries(tst_a a)\n",
    }
    for name, text in files.items():
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(text)
    assert link_graph(tmp_path) == {"a": set(), "a-tool": {"a"}, "b_widgets": {"a"}}


def test_stated_rule(tmp_path):
    (tmp_path / "doc.md").write_text("It holds 32,767 lines\nand 16 MiB.\n")
    assert stated(r"holds ([\d,]+) lines\s+and (\d+) MiB", "doc.md", tmp_path) == (32767, 16)
    with pytest.raises(AssertionError, match="states nothing"):
        stated(r"holds ([\d,]+) quotes", "doc.md", tmp_path)


# The texts the user reference quotes: ours, each with the file that holds it;
# and the others' (a client's own labels, the commands shown).
OUR_TEXTS = [
    ("Cita", "app/Fr1.ui"),
    ("Minutos", "signature/Conf.ui"),
    ("Permiso denegado", "errors/ErrorMessages.cpp"),
    ("its window was brought to the front", "app/main.cpp"),
    ("its window could not take the focus and asked for attention", "app/main.cpp"),
    ("it runs without a window", "app/main.cpp"),
    ("in a window", "app/Headless.cpp"),
    ("without a window", "app/Headless.cpp"),
    ("it is read-only", "library/LibraryTool.cpp"),
    ("cannot read", "library/LibraryTool.cpp"),
    ("cannot write", "library/LibraryTool.cpp"),
    ("open it once and create your account", "mailsetup/clients/common.py"),
    ("run it as that user", "mailsetup/cli.py"),
    ("Frasalinda", "mailsetup/clients/evolution.py"),
]
OTHERS_TEXTS = {
    "Number of characters for word wrapping", "firma", "$HOME/.local/share/frasalinda/firma.txt",
    "tr -d '\\r' < ~/.local/share/frasalinda/firma.txt |",
    "iconv -f WINDOWS-1252 -t UTF-8 ~/.local/share/frasalinda/firma.txt | tr -d '\\r' |",
}


def quoted(text):
    return set(re.findall(r'"([^"\n]+)"', text))


@pytest.mark.parametrize("text, source", OUR_TEXTS)
def test_the_quoted_texts_are_the_programs(text, source):
    assert text in quoted(doc_text(REFERENCE)), f"{REFERENCE} no longer quotes {text!r}"
    assert text in (ROOT / source).read_text(), f"{source} does not say {text!r}"


def test_every_quoted_text_is_known():
    unknown = quoted(doc_text(REFERENCE)) - {text for text, _ in OUR_TEXTS} - OTHERS_TEXTS
    assert not unknown, f"{REFERENCE} quotes texts no check knows: {sorted(unknown)}"


def test_the_suites_listed_are_the_builds():
    text = doc_text("CONTRIBUTING.md")
    item = re.search(r"- Unit and widget suites .*?`tests/CMakeLists.txt`:(.*?)\n- ", text, re.S).group(1)
    while re.search(r"\([^()]*\)", item):
        item = re.sub(r"\([^()]*\)", "", item)
    named = re.findall(r"`(\w+)`", item)
    missing = set(cmake_lists(ROOT, "suites")) - set(named)
    assert not missing, f"CONTRIBUTING.md leaves out the suites {sorted(missing)}"
    strays = [name for name in named if not (ROOT / "tests" / name / "CMakeLists.txt").is_file()]
    assert not strays, f"CONTRIBUTING.md names suites that are not in tests/: {strays}"
