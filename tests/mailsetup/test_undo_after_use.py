# SPDX-License-Identifier: GPL-3.0-or-later
"""--undo weeks later: between the set-up and the undo each client writes its
settings again in its own spelling (at the first compose, from its dialogs),
and the user changes the signature in the client's own way. Each row is what
the client was seen to write; the undo must give back the user's choice
whole, or put the whole group back, and never firma.txt."""

import os

import pytest

from conftest import SETTINGS, snapshot, without_state

PREFS = SETTINGS["thunderbird"]
ID1 = 'user_pref("mail.identity.id1.'
FIRMA_REL = b'"[ProfD]../../.local/share/frasalinda/firma.txt"'


def pref(name, value):
    return ID1.encode() + name.encode() + b'", ' + value + b");\n"


def replace_pref(data, name, line):
    """prefs.js with the pref name set by line, in Thunderbird's order (by name)."""
    key = ID1.encode() + name.encode() + b'"'
    lines = data.split(b"\n")
    for i, existing in enumerate(lines):
        if existing.startswith(key):
            lines[i] = line.rstrip(b"\n")
            return b"\n".join(lines)
    at = next((i for i, x in enumerate(lines) if x.startswith(b"user_pref(") and x > line), None)
    if at is None:
        at = max(i for i, x in enumerate(lines) if x.startswith(b"user_pref(")) + 1
    lines.insert(at, line.rstrip(b"\n"))
    return b"\n".join(lines)


def with_prefs(data, *lines):
    for line in lines:
        data = replace_pref(data, line[len(ID1):].split(b'"')[0].decode(), line)
    return data


def own_file(home, name):
    path = home.path(name)
    with open(path, "wb") as f:
        f.write(b"Ana, a mano\n")
    return os.fsdecode(path)


# --- Thunderbird -------------------------------------------------------------------------------


def tb_own_before(home):
    """The identity had a signature file of its own before the set-up."""
    own = own_file(home, ".firma-ana.txt")
    home.write(PREFS, with_prefs(home.read(PREFS), pref("attach_signature", b"true"),
                                 pref("sig_file", b'"' + own.encode() + b'"'),
                                 pref("sig_file-rel", b'"[ProfD]../../.firma-ana.txt"')))


def tb_compose(home):
    """Thunderbird's first compose writes the path relative to the profile."""
    home.write(PREFS, replace_pref(home.read(PREFS), "sig_file-rel", pref("sig_file-rel", FIRMA_REL)))


def tb_pick_own(home):
    """The user picks a signature file in Account Settings; the tick stays on."""
    own = own_file(home, ".firma-ana.txt").encode()
    data = replace_pref(home.read(PREFS), "sig_file", pref("sig_file", b'"' + own + b'"'))
    home.write(PREFS, replace_pref(data, "sig_file-rel", pref("sig_file-rel", b'"[ProfD]../../.firma-ana.txt"')))


# --- KMail ---------------------------------------------------------------------------------------

KMAIL = SETTINGS["kmail"]


def km_own_before(home):
    own_file(home, "vieja.txt")
    home.write(KMAIL, home.read(KMAIL).replace(b"Signature Enabled=false\n", b"Signature Enabled=true\n"
                                                b"Signature File[$e]=$HOME/vieja.txt\nSignature Type=file\n"))


def km_dialog_respells(home):
    """KMail's identity dialog writes the path back with $HOME and [$e]."""
    data = home.read(KMAIL).split(b"\n")
    data = [b"Signature File[$e]=$HOME/.local/share/frasalinda/firma.txt" if x.startswith(b"Signature File")
            else x for x in data]
    home.write(KMAIL, b"\n".join(data))


def km_inline(home):
    """The user writes an inline signature in KMail's identity dialog."""
    data = home.read(KMAIL).replace(b"Inline Signature=\n", b"Inline Signature=Ana, a mano\n")
    home.write(KMAIL, data.replace(b"Signature Type=file", b"Signature Type=inline"))


# --- Claws Mail --------------------------------------------------------------------------------------

CLAWS = SETTINGS["claws-mail"]


def claws_auto_off_before(home):
    """The account had a file of its own, not inserted automatically."""
    home.write(CLAWS, home.read(CLAWS).replace(b"auto_signature=1", b"auto_signature=0"))


def claws_pick_own(home):
    own = own_file(home, ".firma-nueva").encode()
    data = home.read(CLAWS).split(b"\n")
    home.write(CLAWS, b"\n".join(b"signature_path=" + own if x.startswith(b"signature_path=") else x for x in data))


def claws_link_to_firma(home):
    """The user points the account at a link to firma.txt: the same file."""
    os.symlink(".local/share/frasalinda/firma.txt", home.path("firma-enlace.txt"))
    data = home.read(CLAWS).split(b"\n")
    home.write(CLAWS, b"\n".join(b"signature_path=" + home.path("firma-enlace.txt")
                                 if x.startswith(b"signature_path=") else x for x in data))


# --- mutt and neomutt -------------------------------------------------------------------------------


def own_line_after(relative):
    def edit(home):
        own_file(home, ".firma-propia")
        home.write(relative, home.read(relative) + b'set signature="~/.firma-propia"\n')
    return edit


def nothing(home):
    pass


def line_gone(needle):
    def check(home, relative):
        return needle not in home.read(relative)
    return check


# client, what happened before the set-up, what was written between set-up and
# undo, the text the undo says, what the settings file must and must not hold
# after it (None: the bytes it had before the set-up).
CASES = [
    ("thunderbird-compose-after-own-file", "thunderbird", tb_own_before, tb_compose,
     "ana@example.org: put back as before the set-up: your own signature file ~/.firma-ana.txt", None),
    ("thunderbird-compose-no-signature-before", "thunderbird", nothing, tb_compose,
     "ana@example.org: put back as before the set-up: the signature off", None),
    ("thunderbird-own-file-picked-later", "thunderbird", nothing, tb_pick_own,
     "ana@example.org: left your own signature file ~/.firma-ana.txt as you chose it",
     ([pref("attach_signature", b"true"), b'.firma-ana.txt"'], [b"frasalinda/firma.txt"])),
    ("kmail-dialog-respells-own-file", "kmail", km_own_before, km_dialog_respells,
     "ana@example.org: put back as before the set-up: your own signature file ~/vieja.txt", None),
    ("kmail-inline-written-later", "kmail", nothing, km_inline,
     "ana@example.org: left your own signature written in KMail as you chose it",
     # KMail keeps the file's path, unused, beside an inline signature.
     ([b"Signature Enabled=true\n", b"Signature Type=inline\n", b"Inline Signature=Ana, a mano\n"], [])),
    ("claws-own-file-picked-later", "claws-mail", claws_auto_off_before, claws_pick_own,
     "ana@example.org: left your own signature file ~/.firma-nueva as you chose it",
     ([b"auto_signature=1\n", b".firma-nueva\n"], [b"frasalinda/firma.txt"])),
    ("claws-link-to-firma", "claws-mail", nothing, claws_link_to_firma,
     "ana@example.org: put back as before the set-up: your own signature file /tmp/mcap/claws/home/.signature",
     None),
    ("mutt-own-line-after", "mutt", nothing, own_line_after(".muttrc"),
     "removed the signature line the set-up added to ~/.muttrc; your own signature lines stay as they are",
     ([b'set signature="~/.firma-propia"\n'], [b"frasalinda/firma.txt"])),
    ("neomutt-own-line-after", "neomutt", nothing, own_line_after(SETTINGS["neomutt"]),
     "removed the signature line the set-up added to ~/.config/neomutt/neomuttrc; your own signature "
     "lines stay as they are", ([b'set signature="~/.firma-propia"\n'], [b"frasalinda/firma.txt"])),
]


@pytest.mark.parametrize("name,client,before,between,said,holds", CASES, ids=[c[0] for c in CASES])
def test_undo_after_the_client_wrote_again(make_home, name, client, before, between, said, holds):
    home = make_home(client)
    relative = SETTINGS[client]
    before(home)
    original = home.read(relative)
    status, out, err = home.run(client)
    assert status == 0, err
    between(home)
    status, out, err = home.run(client, "--undo")
    assert status == 0, err
    assert said in out, out
    after = home.read(relative)
    if holds is None:
        assert after == original
    else:
        present, absent = holds
        for part in present:
            assert part in after, (part, after)
        for part in absent:
            assert part not in after, (part, after)
    # Nothing of the set-up is left, so nothing stays recorded.
    status, out, _ = home.run(client, "--undo")
    assert (status, "nothing to undo" in out) == (0, True), out


# client, a respelling the client writes of the set-up's own value
RESPELLED = [
    ("thunderbird", tb_compose),
    ("kmail", km_dialog_respells),
    ("claws-mail", claws_link_to_firma),
]


@pytest.mark.parametrize("client,respell", RESPELLED, ids=[r[0] for r in RESPELLED])
def test_a_respelled_set_up_is_still_set_up(make_home, client, respell):
    home = make_home(client)
    assert home.run(client)[0] == 0
    respell(home)
    status, out, err = home.run("list")
    row = next(line for line in out.splitlines() if line.startswith(client + " "))
    assert row.endswith("signature from Frasalinda"), row
    before = snapshot(home.home)
    status, out, err = home.run(client, "--dry-run")
    assert (status, "nothing would change" in out) == (0, True), out
    status, out, err = home.run(client)
    assert (status, "nothing to do" in out) == (0, True), out
    assert snapshot(home.home) == before


# --- Evolution --------------------------------------------------------------------------------------

SOURCES = ".config/evolution/sources/"
SIGNATURE = SOURCES + "frasalinda-firma.source"


OWN_UID = "f0c1a2b3d4e5f60718293a4b5c6d7e8f90a1b2c3"


def evolution_own_before(home):
    """A signature of the user's own, written in Evolution's editor and chosen
    for the identity."""
    home.write(SOURCES + OWN_UID + ".source", b"[Data Source]\nDisplayName=Ana\nEnabled=true\nParent=\n\n"
               b"[Mail Signature]\nMimeType=text/plain\n")
    home.write(".config/evolution/signatures/" + OWN_UID, b"Ana, a mano\n")
    home.write(SETTINGS["evolution"], home.read(SETTINGS["evolution"]).replace(
        b"SignatureUid=none", b"SignatureUid=" + OWN_UID.encode()))


def evolution_rename(home):
    """Renamed in Evolution's signatures: the registry writes the new name."""
    home.write(SIGNATURE, home.read(SIGNATURE).replace(b"DisplayName=Frasalinda", b"DisplayName=Mi firma"))


def lost_signatures(home):
    """The signatures Evolution lists whose file is gone."""
    sources = home.path(SOURCES)
    return [name for name in os.listdir(sources)
            if b"[Mail Signature]" in home.read(SOURCES + os.fsdecode(name))
            and not os.path.exists(home.path(".config/evolution/signatures/" + os.fsdecode(name)[:-len(".source")]))]


# what the identity had before the set-up, the link undo puts back, what it says of it
EVOLUTION_RENAMED = [
    ("no-signature-before", nothing, b"SignatureUid=none\n", "put back as before the set-up: no signature"),
    ("own-signature-before", evolution_own_before, b"SignatureUid=" + OWN_UID.encode() + b"\n",
     "put back as before the set-up: your own signature “Ana”"),
]


@pytest.mark.parametrize("before,link,said", [c[1:] for c in EVOLUTION_RENAMED], ids=[c[0] for c in EVOLUTION_RENAMED])
def test_evolution_signature_renamed_by_the_user_is_kept_whole(make_home, before, link, said):
    home = make_home("evolution")
    before(home)
    identity = home.read(SETTINGS["evolution"])
    assert home.run("evolution")[0] == 0
    evolution_rename(home)
    status, out, err = home.run("evolution", "--undo")
    assert status == 0, err
    # The identity's own choice was not touched since the set-up: it goes back.
    assert "ana@example.org: " + said in out, out
    assert link in home.read(SETTINGS["evolution"])
    assert home.read(SETTINGS["evolution"]) == identity
    # The renamed signature is the user's: kept with the script and link it
    # is read from, and said so with ~ for the home.
    assert ("left the signature “Mi firma” (renamed or changed by you in Evolution) as you chose it, "
            "with its script ~/.local/share/frasalinda/firma-evolution and its link "
            "~/.config/evolution/signatures/frasalinda-firma") in out, out
    assert os.fsdecode(home.home) not in out, out
    link_path = home.path(".config/evolution/signatures/frasalinda-firma")
    assert os.path.islink(link_path) and os.path.exists(link_path)
    assert lost_signatures(home) == []
    assert b"DisplayName=Mi firma\n" in home.read(SIGNATURE)
    status, out, _ = home.run("evolution", "--undo")
    assert (status, "nothing to undo" in out) == (0, True), out


def test_evolution_second_run_of_two_accounts_without_a_default(make_home):
    home = make_home("evolution")
    identity = home.read(SETTINGS["evolution"])
    home.write(SOURCES + "0000000000000000000000000000000000000002.source",
               identity.replace(b"ana@example.org", b"ana@trabajo.example"))
    assert home.run("evolution", "--identity", "ana@trabajo.example")[0] == 0
    before = snapshot(home.home)
    status, out, err = home.run("evolution")
    assert (status, "nothing to do" in out) == (0, True), (out, err)
    assert snapshot(home.home) == before


# --- Identities of one address ------------------------------------------------------------------------


def two_kmail_identities(home):
    data = home.read(KMAIL)
    second = data.split(b"\n\n", 1)[1].replace(b"[Identity #0]", b"[Identity #1]").replace(
        b"Identity=root", b"Identity=Ana trabajo").replace(b"uoid=1169265253", b"uoid=42")
    home.write(KMAIL, data.replace(b"Identity=root", b"Identity=Ana casa") + b"\n" + second)


def test_identities_of_one_address_by_name(make_home):
    home = make_home("kmail")
    two_kmail_identities(home)
    status, out, err = home.run("list")
    rows = [line for line in out.splitlines() if line.startswith("kmail ")]
    assert len(rows) == 2 and rows[0] != rows[1], rows
    assert "(Ana casa)" in rows[0] and "(Ana trabajo)" in rows[1]
    status, out, err = home.run("kmail", "--identity", "Ana trabajo")
    assert status == 0, err
    groups = home.read(KMAIL).split(b"[Identity #1]")
    assert b"frasalinda/firma.txt" not in groups[0] and b"frasalinda/firma.txt" in groups[1]
    status, out, err = home.run("kmail", "--identity", "ana@example.org")
    assert status == 1 and "--identity NAME (Ana casa, Ana trabajo)" in err, err


# --- Any respelling, then undo: the user's settings back, byte for byte -----------------------------

from hypothesis import HealthCheck, given, settings  # noqa: E402
from hypothesis import strategies as st  # noqa: E402

from conftest import Home  # noqa: E402

BEFORE = {"thunderbird": [nothing, tb_own_before], "kmail": [nothing, km_own_before],
          "claws-mail": [nothing, claws_auto_off_before]}
RESPELLINGS = {"thunderbird": [tb_compose], "kmail": [km_dialog_respells], "claws-mail": [claws_link_to_firma]}


@settings(max_examples=12, deadline=None, database=None, suppress_health_check=[HealthCheck.too_slow])
@given(client=st.sampled_from(sorted(BEFORE)), data=st.data())
def test_any_respelling_then_undo_gives_the_user_s_settings_back(client, data):
    home = Home(client)
    try:
        data.draw(st.sampled_from(BEFORE[client]), label="before")(home)
        original = snapshot(home.home)
        assert home.run(client)[0] == 0
        for respell in data.draw(st.lists(st.sampled_from(RESPELLINGS[client]), max_size=2, unique=True), label="respell"):
            respell(home)
        status, out, err = home.run(client, "--undo")
        assert status == 0, err
        after = snapshot(home.home)
        relative = os.fsencode(SETTINGS[client])
        assert after[relative] == original[relative], out
    finally:
        home.remove()


def test_evolution_signature_another_identity_uses_stays_recorded(make_home):
    home = make_home("evolution")
    original = without_state(snapshot(home.home))
    identity = home.read(SETTINGS["evolution"])
    other = SOURCES + "0000000000000000000000000000000000000002.source"
    assert home.run("evolution")[0] == 0
    # The user chooses the same signature for a second identity, in Evolution.
    home.write(other, identity.replace(b"ana@example.org", b"ana@trabajo.example").replace(
        b"SignatureUid=none", b"SignatureUid=frasalinda-firma"))
    status, out, err = home.run("evolution", "--undo")
    assert status == 0, err
    assert "ana@trabajo.example still uses it" in out, out
    link = home.path(".config/evolution/signatures/frasalinda-firma")
    assert os.path.exists(home.path(SIGNATURE)) and os.path.exists(link)
    assert b"SignatureUid=none" in home.read(SETTINGS["evolution"])
    # Once it uses another, the next undo takes what is left of the set-up away.
    home.write(other, home.read(other).replace(b"SignatureUid=frasalinda-firma", b"SignatureUid=none"))
    status, out, err = home.run("evolution", "--undo")
    assert status == 0 and "removed the signature Frasalinda" in out, (out, err)
    os.unlink(home.path(other))
    assert without_state(snapshot(home.home)) == original
