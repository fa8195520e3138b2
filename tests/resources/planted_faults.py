#!/usr/bin/env python3
"""Proves that check_resources.py catches wrong resources.

Copies the built setup.exe, plants one fault in each copy by patching bytes
of its resources (a coordinate, a style bit, a tab stop, the font, the
language, the order of two controls, the picture's format, the icon group,
the manifest), runs the check on the copy and requires it to exit 1 with a
FAIL line for the item the fault touches. The unpatched copy must pass, and
so must a copy with WS_GROUP set on a control, the one bit the check leaves
open. Prints one line per fault and "planted faults: N caught, M missed".
Usage: planted_faults.py SETUP_EXE
"""
import os
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import check_resources as C  # noqa: E402
import pe_resources as pe  # noqa: E402
import resource_table as T  # noqa: E402

CHECK = os.path.join(HERE, "check_resources.py")


class Layout:
    """File offsets of the fields the faults patch, read from the image."""

    def __init__(self, data):
        self.img = pe.PeImage(data)
        dialog = self.only(pe.RT_DIALOG, T.DIALOG_ID)
        self.dialog = self.img.rva_to_offset(dialog.data_rva, dialog.size)
        self.dialog_language_entry = dialog.entry_offsets[2]
        self.template = C.decode_dialog(dialog.data)
        self.items = {it["id"]: it for it in self.template["items"]}
        bitmap = self.only(pe.RT_BITMAP, T.BITMAP_ID)
        self.bitmap = self.img.rva_to_offset(bitmap.data_rva, bitmap.size)
        group = self.only(pe.RT_GROUP_ICON, T.ICON_GROUP_ID)
        self.group = self.img.rva_to_offset(group.data_rva, group.size)
        self.manifest_res = self.only(pe.RT_MANIFEST, T.MANIFEST_ID)
        self.manifest = self.img.rva_to_offset(self.manifest_res.data_rva, self.manifest_res.size)

    def only(self, rtype, name):
        found = self.img.find(rtype, name)
        if len(found) != 1:
            raise SystemExit("planted_faults: the image has %d %s %r" % (len(found), pe.type_name(rtype), name))
        return found[0]

    def item(self, cid):
        """File offset of control `cid`'s DLGITEMTEMPLATEEX."""
        return self.dialog + self.items[cid]["at"]


def put(data, offset, fmt, value):
    struct.pack_into(fmt, data, offset, value)


def get(data, offset, fmt):
    return struct.unpack_from(fmt, data, offset)[0]


def set_bits(offset, bits):
    def patch(data, lay):
        put(data, offset(lay), "<I", get(data, offset(lay), "<I") | bits)
    return patch


def clear_bits(offset, bits):
    def patch(data, lay):
        put(data, offset(lay), "<I", get(data, offset(lay), "<I") & ~bits)
    return patch


def add_to(offset, fmt, delta):
    def patch(data, lay):
        put(data, offset(lay), fmt, get(data, offset(lay), fmt) + delta)
    return patch


def store(offset, fmt, value):
    def patch(data, lay):
        put(data, offset(lay), fmt, value)
    return patch


def swap_controls(a, b):
    def patch(data, lay):
        ia, ib = lay.items[a], lay.items[b]
        if ia["end"] - ia["at"] != ib["end"] - ib["at"]:
            raise SystemExit("planted_faults: controls %d and %d differ in size; pick another pair" % (a, b))
        sa = slice(lay.dialog + ia["at"], lay.dialog + ia["end"])
        sb = slice(lay.dialog + ib["at"], lay.dialog + ib["end"])
        data[sa], data[sb] = bytes(data[sb]), bytes(data[sa])
    return patch


def replace_in_manifest(old, new):
    def patch(data, lay):
        assert len(old) == len(new)
        start = lay.manifest
        at = data.find(old, start, start + lay.manifest_res.size)
        if at < 0:
            raise SystemExit("planted_faults: %r is not in the manifest" % old)
        data[at:at + len(old)] = new
    return patch


def replace_font_face_char(index, char):
    def patch(data, lay):
        # pointsize, weight, italic, charset: six bytes, then the face name.
        put(data, lay.dialog + lay.template["font_at"] + 6 + 2 * index, "<H", ord(char))
    return patch


def class_char(cid, index, char):
    def patch(data, lay):
        # helpID, exStyle, style, x, y, cx, cy, id: 24 bytes, then the class.
        put(data, lay.item(cid) + 24 + 2 * index, "<H", ord(char))
    return patch


def style_of(cid):
    return lambda lay: lay.item(cid) + 8


DIALOG_STYLE = lambda lay: lay.dialog + 12  # noqa: E731
DIALOG_EX_STYLE = lambda lay: lay.dialog + 8  # noqa: E731
FONT = lambda lay: lay.dialog + lay.template["font_at"]  # noqa: E731

# name, patch, the item that must fail (None: the copy must pass).
FAULTS = [
    ("nothing patched", None, None),
    ("WS_GROUP on the OK button (left open)", set_bits(style_of(1), T.WS_GROUP), None),
    ("dialog moved to x 1", store(lambda lay: lay.dialog + 18, "<h", 1), "dialog 100: position"),
    ("dialog one unit higher", add_to(lambda lay: lay.dialog + 24, "<h", 1), "dialog 100: size"),
    ("OK button one unit lower", add_to(lambda lay: lay.item(1) + 14, "<h", 1),
     "control 1 (1 in tab order): rectangle"),
    ("browse button one unit wider", add_to(lambda lay: lay.item(7) + 16, "<h", 1),
     "control 7 (7 in tab order): rectangle"),
    ("dialog with WS_SYSMENU", set_bits(DIALOG_STYLE, T.WS_SYSMENU), "dialog 100: style"),
    ("dialog without DS_3DLOOK", clear_bits(DIALOG_STYLE, T.DS_3DLOOK), "dialog 100: style"),
    ("dialog not topmost", clear_bits(DIALOG_EX_STYLE, T.WS_EX_TOPMOST), "dialog 100: extended style"),
    ("OK as the default push button", set_bits(style_of(1), T.BS_DEFPUSHBUTTON),
     "control 1 (1 in tab order): style"),
    ("title line without SS_CENTERIMAGE", clear_bits(style_of(101), T.SS_CENTERIMAGE),
     "control 101 (3 in tab order): style"),
    ("edit box without WS_BORDER", clear_bits(style_of(103), T.WS_BORDER),
     "control 103 (6 in tab order): style"),
    ("edit box without its tab stop", clear_bits(style_of(103), T.WS_TABSTOP),
     "control 103 (6 in tab order): style"),
    ("tab stop on the group box", set_bits(style_of(104), T.WS_TABSTOP),
     "control 104 (8 in tab order): style"),
    ("tab stop on the path label", set_bits(style_of(102), T.WS_TABSTOP),
     "control 102 (5 in tab order): style"),
    ("progress label visible at start", set_bits(style_of(107), T.WS_VISIBLE),
     "control 107 (14 in tab order): style"),
    ("desktop box hidden at start", clear_bits(style_of(106), T.WS_VISIBLE),
     "control 106 (13 in tab order): style"),
    ("edit box class name changed", class_char(103, 0, "S"), "control 103 (6 in tab order): class"),
    ("font 9 points", store(FONT, "<H", 9), "dialog 100: font"),
    ("font weight 700", store(lambda lay: FONT(lay) + 2, "<H", 700), "dialog 100: font"),
    ("font italic", store(lambda lay: FONT(lay) + 4, "<B", 1), "dialog 100: font"),
    ("font charset 0", store(lambda lay: FONT(lay) + 5, "<B", 0), "dialog 100: font"),
    ("font face changed", replace_font_face_char(0, "N"), "dialog 100: font"),
    ("dialog in language 1033", store(lambda lay: lay.dialog_language_entry, "<I", 1033),
     "resources: language 1047"),
    ("Deutsch and English swapped", swap_controls(201, 202), "control 201 (9 in tab order): id"),
    ("picture in 8 bits per pixel", store(lambda lay: lay.bitmap + 14, "<H", 8), "bitmap 1: bits per pixel"),
    ("picture compressed", store(lambda lay: lay.bitmap + 16, "<I", 2), "bitmap 1: compression"),
    ("picture one pixel narrower", add_to(lambda lay: lay.bitmap + 4, "<i", -1), "bitmap 1: width x height"),
    ("icon group of three", store(lambda lay: lay.group + 4, "<H", 3), "icon group 1: image count"),
    ("first icon entry 24 x 24", store(lambda lay: lay.group + 6, "<H", 24 | 24 << 8), "icon group 1: images"),
    ("manifest dependency version", replace_in_manifest(b'"6.0.0.0"', b'"6.0.0.1"'),
     "manifest 1: dependencies"),
    ("manifest identity name", replace_in_manifest(b'"Setup.exe"', b'"Setup.exf"'),
     "manifest 1: assemblyIdentity"),
    ("manifest stored as a version resource",
     store(lambda lay: lay.manifest_res.entry_offsets[0], "<I", pe.RT_VERSION),
     "resources: no RT_STRING and no RT_VERSION"),
]


def run_check(path):
    proc = subprocess.run([sys.executable, CHECK, path], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    return proc.returncode, proc.stdout.splitlines()


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: planted_faults.py SETUP_EXE\n")
        return 2
    with open(sys.argv[1], "rb") as f:
        original = f.read()
    lay = Layout(original)
    caught = missed = 0
    with tempfile.TemporaryDirectory(prefix="planted-faults-") as tmp:
        for n, (name, patch, item) in enumerate(FAULTS):
            data = bytearray(original)
            if patch is not None:
                patch(data, lay)
                if bytes(data) == original:
                    raise SystemExit("planted_faults: %r changed no byte" % name)
            path = os.path.join(tmp, "setup-%02d.exe" % n)
            with open(path, "wb") as f:
                f.write(data)
            code, lines = run_check(path)
            fails = [ln for ln in lines if ln.startswith("FAIL")]
            if item is None:
                ok = code == 0 and not fails
                detail = "passes" if ok else "exit %d, %s" % (code, "; ".join(fails) or "no FAIL line")
            else:
                hit = [ln for ln in fails if ln.startswith("FAIL " + item)]
                ok = code == 1 and bool(hit)
                detail = ("exit 1: " + hit[0][5:]) if ok else "exit %d, FAIL lines: %s" % (
                    code, "; ".join(fails) or "none")
            caught += ok
            missed += not ok
            print("%s %s: %s" % ("ok  " if ok else "MISS", name, detail))
    print("planted faults: %d caught, %d missed" % (caught, missed))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
