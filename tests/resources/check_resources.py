#!/usr/bin/env python3
"""Checks the resources of a built setup.exe against resource_table.py.

Reads the image itself (PE headers, section table, resource tree), decodes
dialog 100, bitmap 1, icon group 1 with its images and manifest 1, and
compares every item with the table. Prints one line per item and a final
line "resources: N passed, M failed"; exits 1 when any item failed.
Usage: check_resources.py SETUP_EXE
"""
import os
import struct
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pe_resources as pe  # noqa: E402
import resource_table as T  # noqa: E402


class Report:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def item(self, name, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
        print("%s %s%s" % ("ok  " if ok else "FAIL", name, (": " + detail) if detail else ""))
        return ok

    def equal(self, name, found, expected, show=repr):
        if found == expected:
            return self.item(name, True, show(found))
        return self.item(name, False, "expected %s, found %s" % (show(expected), show(found)))


# -- names of style bits, for readable messages ----------------------------

WINDOW_BITS = [
    ("WS_POPUP", T.WS_POPUP), ("WS_CHILD", T.WS_CHILD), ("WS_VISIBLE", T.WS_VISIBLE),
    ("WS_DISABLED", T.WS_DISABLED), ("WS_CLIPSIBLINGS", T.WS_CLIPSIBLINGS),
    ("WS_CLIPCHILDREN", T.WS_CLIPCHILDREN), ("WS_BORDER", T.WS_BORDER),
    ("WS_DLGFRAME", T.WS_DLGFRAME), ("WS_VSCROLL", T.WS_VSCROLL), ("WS_HSCROLL", T.WS_HSCROLL),
    ("WS_SYSMENU", T.WS_SYSMENU), ("WS_THICKFRAME", T.WS_THICKFRAME),
    ("WS_GROUP", T.WS_GROUP), ("WS_TABSTOP", T.WS_TABSTOP),
]
DIALOG_BITS = [
    ("DS_ABSALIGN", T.DS_ABSALIGN), ("DS_SYSMODAL", T.DS_SYSMODAL), ("DS_3DLOOK", T.DS_3DLOOK),
    ("DS_FIXEDSYS", T.DS_FIXEDSYS), ("DS_NOFAILCREATE", T.DS_NOFAILCREATE),
    ("DS_LOCALEDIT", T.DS_LOCALEDIT), ("DS_SETFONT", T.DS_SETFONT),
    ("DS_MODALFRAME", T.DS_MODALFRAME), ("DS_NOIDLEMSG", T.DS_NOIDLEMSG),
    ("DS_SETFOREGROUND", T.DS_SETFOREGROUND), ("DS_CONTROL", T.DS_CONTROL),
    ("DS_CENTER", T.DS_CENTER), ("DS_CENTERMOUSE", T.DS_CENTERMOUSE),
    ("DS_CONTEXTHELP", T.DS_CONTEXTHELP),
]
BUTTON_TYPES = {T.BS_PUSHBUTTON: "BS_PUSHBUTTON", T.BS_DEFPUSHBUTTON: "BS_DEFPUSHBUTTON",
                T.BS_CHECKBOX: "BS_CHECKBOX", T.BS_AUTOCHECKBOX: "BS_AUTOCHECKBOX",
                T.BS_RADIOBUTTON: "BS_RADIOBUTTON", T.BS_3STATE: "BS_3STATE",
                T.BS_AUTO3STATE: "BS_AUTO3STATE", T.BS_GROUPBOX: "BS_GROUPBOX",
                T.BS_AUTORADIOBUTTON: "BS_AUTORADIOBUTTON"}
STATIC_TYPES = {T.SS_LEFT: "SS_LEFT", T.SS_CENTER: "SS_CENTER", T.SS_RIGHT: "SS_RIGHT",
                T.SS_ICON: "SS_ICON", T.SS_BITMAP: "SS_BITMAP"}


def names_of(value, bits):
    out = []
    for name, bit in bits:
        if value & bit == bit and bit:
            out.append(name)
            value &= ~bit
    return out, value


def dialog_style_text(value):
    caption = value & T.WS_CAPTION == T.WS_CAPTION
    names, rest = names_of(value & ~(T.WS_CAPTION if caption else 0), WINDOW_BITS + DIALOG_BITS)
    if caption:
        names.insert(0, "WS_CAPTION")
    if rest:
        names.append("0x%x" % rest)
    return "0x%08x (%s)" % (value, "|".join(names) or "0")


def control_style_text(value, cls):
    names, rest = names_of(value & 0xFFFF0000, WINDOW_BITS)
    low = value & 0xFFFF
    if cls == "button":
        names.append(BUTTON_TYPES.get(low & 0xF, "BS_TYPE_%d" % (low & 0xF)))
        low &= ~0xF
    elif cls == "static":
        names.append(STATIC_TYPES.get(low & 0x1F, "SS_TYPE_%d" % (low & 0x1F)))
        low &= ~0x1F
        if low & T.SS_CENTERIMAGE:
            names.append("SS_CENTERIMAGE")
            low &= ~T.SS_CENTERIMAGE
    elif cls == "edit":
        if low & T.ES_AUTOHSCROLL:
            names.append("ES_AUTOHSCROLL")
            low &= ~T.ES_AUTOHSCROLL
    rest |= low
    if rest:
        names.append("0x%x" % rest)
    return "0x%08x (%s)" % (value, "|".join(names))


# -- dialog template decoding ----------------------------------------------

class Cursor:
    def __init__(self, data, offset=0):
        self.data = data
        self.at = offset

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise pe.FormatError("dialog template ends at byte %d, inside a field" % len(self.data))
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values if len(values) > 1 else values[0]

    def string(self):
        chars = []
        while True:
            c = self.take("<H")
            if c == 0:
                return "".join(chars)
            chars.append(chr(c))

    def sz_or_ord(self):
        """A template name field: "" for none, ("ordinal", n), or text."""
        first = self.take("<H")
        if first == 0:
            return ""
        if first == 0xFFFF:
            return ("ordinal", self.take("<H"))
        self.at -= 2
        return self.string()

    def align(self, n):
        self.at = (self.at + n - 1) // n * n


def decode_dialog(data):
    c = Cursor(data)
    d = {}
    d["version"], d["signature"] = c.take("<HH")
    if (d["version"], d["signature"]) != (1, 0xFFFF):
        raise pe.FormatError("not an extended dialog template (version %d, signature 0x%x)"
                             % (d["version"], d["signature"]))
    d["help_id"], d["ex_style"], d["style"], d["count"] = c.take("<IIIH")
    d["x"], d["y"], d["cx"], d["cy"] = c.take("<hhhh")
    d["menu"] = c.sz_or_ord()
    d["class"] = c.sz_or_ord()
    d["caption"] = c.string()
    d["font_at"] = c.at
    if d["style"] & (T.DS_SETFONT | T.DS_FIXEDSYS):
        d["font_points"], d["font_weight"], d["font_italic"], d["font_charset"] = c.take("<HHBB")
        d["font_face"] = c.string()
    items = []
    for _ in range(d["count"]):
        c.align(4)
        it = {"at": c.at}
        it["help_id"], it["ex_style"], it["style"] = c.take("<III")
        it["x"], it["y"], it["cx"], it["cy"] = c.take("<hhhh")
        it["id"] = c.take("<i")
        it["class"] = c.sz_or_ord()
        it["text"] = c.sz_or_ord()
        extra = c.take("<H")
        it["extra"] = data[c.at:c.at + extra]
        if len(it["extra"]) != extra:
            raise pe.FormatError("creation data of a control runs past the template")
        c.at += extra
        it["end"] = c.at
        items.append(it)
    d["items"] = items
    d["trailing"] = len(data) - c.at
    return d


def class_name(value):
    """The predefined class a template names by atom or by text, lower case."""
    if isinstance(value, tuple):
        for name, atom in T.CLASS_ATOMS.items():
            if value[1] == atom:
                return name
        return "atom 0x%04x" % value[1]
    return value.lower()


def show_text(value):
    if isinstance(value, tuple):
        return "ordinal %d" % value[1]
    return '"%s"' % value


# -- checks -----------------------------------------------------------------

def check_image(r, img):
    r.equal("image: machine", img.machine, 0x14C, lambda v: "0x%x" % v)
    r.equal("image: subsystem", img.subsystem, 2, lambda v: {2: "Windows GUI", 3: "console"}.get(v, str(v)))


def check_inventory(r, img):
    keys = [res.key() for res in img.resources]
    dupes = sorted({(t, n) for (t, n, _) in keys if sum(1 for k in keys if k[:2] == (t, n)) > 1}, key=str)
    r.item("resources: one language each", not dupes,
           ", ".join("%s %r" % (pe.type_name(t), n) for t, n in dupes) or "%d resources" % len(keys))
    other = sorted({(pe.type_name(t), n, lang) for (t, n, lang) in keys if lang != T.LANG_ID}, key=str)
    r.item("resources: language %d" % T.LANG_ID, not other and bool(keys),
           ("others: %s" % other) if other else ("all %d" % len(keys) if keys else "no resources"))
    types = {pe.type_name(t) for (t, _, _) in keys}
    forbidden = sorted(types & T.FORBIDDEN_TYPES)
    r.item("resources: no %s" % " and no ".join(sorted(T.FORBIDDEN_TYPES)), not forbidden,
           ("found " + ", ".join(forbidden)) if forbidden else "")
    r.equal("resources: types", sorted(types), sorted(T.RESOURCE_TYPES), lambda v: ", ".join(v))


def one(r, img, rtype, name, label):
    found = img.find(rtype, name)
    if len(found) != 1:
        r.item(label, False, "%d resources %s %r" % (len(found), pe.type_name(rtype), name))
        return None
    return found[0]


def check_dialog(r, img):
    res = one(r, img, pe.RT_DIALOG, T.DIALOG_ID, "dialog %d: present" % T.DIALOG_ID)
    if res is None:
        return
    try:
        d = decode_dialog(res.data)
    except pe.FormatError as e:
        r.item("dialog %d: template" % T.DIALOG_ID, False, str(e))
        return
    p = "dialog %d" % T.DIALOG_ID
    e = T.DIALOG
    r.equal(p + ": extended style", d["ex_style"], e["ex_style"], lambda v: "0x%08x" % v)
    r.equal(p + ": style", d["style"], e["style"], dialog_style_text)
    r.equal(p + ": help id", d["help_id"], e["help_id"])
    r.equal(p + ": position", (d["x"], d["y"]), (e["x"], e["y"]))
    r.equal(p + ": size", (d["cx"], d["cy"]), (e["cx"], e["cy"]))
    r.equal(p + ": menu", d["menu"], e["menu"], show_text)
    r.equal(p + ": class", d["class"], e["class"], show_text)
    r.equal(p + ": caption", d["caption"], e["caption"], show_text)
    if "font_face" in d:
        font = (d["font_points"], d["font_face"], d["font_weight"], d["font_italic"], d["font_charset"])
    else:
        font = None
    r.equal(p + ": font (points, face, weight, italic, charset)", font,
            (e["font_points"], e["font_face"], e["font_weight"], e["font_italic"], e["font_charset"]))
    r.equal(p + ": control count", d["count"], len(T.CONTROLS))
    # At most the padding to a four-byte boundary may follow the last control.
    r.item(p + ": bytes after the last control", 0 <= d["trailing"] < 4, "%d" % d["trailing"])
    for n, (cid, cls, own, text, x, y, cx, cy) in enumerate(T.CONTROLS):
        q = "control %d (%d in tab order)" % (cid, n + 1)
        if n >= len(d["items"]):
            r.item(q, False, "the template has only %d controls" % len(d["items"]))
            continue
        it = d["items"][n]
        found_cls = class_name(it["class"])
        r.equal(q + ": id", it["id"], cid)
        r.equal(q + ": class", found_cls, cls)
        expected = T.CONTROL_BASE_STYLE | own
        found = it["style"] & ~T.IGNORED_CONTROL_BITS
        if found == expected:
            r.item(q + ": style", True, control_style_text(it["style"], cls))
        else:
            r.item(q + ": style", False, "expected %s, found %s" % (
                control_style_text(expected, cls), control_style_text(found, found_cls)))
        r.equal(q + ": extended style, help id, creation data",
                (it["ex_style"], it["help_id"], it["extra"]), (0, 0, b""))
        r.equal(q + ": text", it["text"], text, show_text)
        r.equal(q + ": rectangle (x, y, cx, cy)", (it["x"], it["y"], it["cx"], it["cy"]), (x, y, cx, cy))
    for n in range(len(T.CONTROLS), len(d["items"])):
        it = d["items"][n]
        r.item("control %d (%d in tab order)" % (it["id"], n + 1), False, "not in the layout")
    # The picture's text names a bitmap: it must be the one the image holds.
    for it in d["items"]:
        if isinstance(it["text"], tuple) and class_name(it["class"]) == "static":
            r.item("control %d: bitmap %d present" % (it["id"], it["text"][1]),
                   len(img.find(pe.RT_BITMAP, it["text"][1])) == 1)


def info_header(data, what):
    if len(data) < 40:
        raise pe.FormatError("%s: %d bytes, shorter than a BITMAPINFOHEADER" % (what, len(data)))
    fields = struct.unpack_from("<IiiHHIIiiII", data, 0)
    names = ("size", "width", "height", "planes", "bits", "compression", "image_size",
             "xppm", "yppm", "colours_used", "colours_important")
    return dict(zip(names, fields))


def dib_size(h, height):
    """Bytes of header, palette and pixel rows of an uncompressed DIB."""
    palette = h["colours_used"] or (1 << h["bits"] if h["bits"] <= 8 else 0)
    stride = (h["width"] * h["bits"] + 31) // 32 * 4
    return h["size"] + 4 * palette + stride * abs(height)


def check_bitmap(r, img):
    p = "bitmap %d" % T.BITMAP_ID
    res = one(r, img, pe.RT_BITMAP, T.BITMAP_ID, p + ": present")
    if res is None:
        return
    try:
        h = info_header(res.data, p)
    except pe.FormatError as e:
        r.item(p + ": header", False, str(e))
        return
    e = T.BITMAP
    r.equal(p + ": header size", h["size"], 40)
    # Bottom-up and top-down rows are both fine: the sign of the height only
    # gives the row order.
    r.equal(p + ": width x height", (h["width"], abs(h["height"])), (e["width"], e["height"]),
            lambda v: "%d x %d" % v)
    r.equal(p + ": planes", h["planes"], 1)
    r.equal(p + ": bits per pixel", h["bits"], e["bits"])
    r.equal(p + ": compression", h["compression"], e["compression"],
            lambda v: {0: "BI_RGB", 1: "BI_RLE8", 2: "BI_RLE4", 3: "BI_BITFIELDS"}.get(v, str(v)))
    r.item(p + ": palette", h["colours_used"] in (0, e["colours"]),
           "%d entries used" % (h["colours_used"] or (1 << h["bits"] if h["bits"] <= 8 else 0)))
    if h["compression"] == 0 and h["bits"] in (1, 4, 8, 24, 32):
        r.equal(p + ": data size", len(res.data), dib_size(h, h["height"]))


def check_icons(r, img):
    p = "icon group %d" % T.ICON_GROUP_ID
    res = one(r, img, pe.RT_GROUP_ICON, T.ICON_GROUP_ID, p + ": present")
    if res is None:
        return
    data = res.data
    if len(data) < 6:
        r.item(p + ": directory", False, "%d bytes" % len(data))
        return
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    r.equal(p + ": directory reserved and type", (reserved, kind), (0, 1))
    r.equal(p + ": image count", count, len(T.ICON_IMAGES))
    if len(data) != 6 + 14 * count:
        r.item(p + ": directory size", False, "%d bytes for %d entries" % (len(data), count))
        return
    entries = []
    for i in range(count):
        w, h, colours, res_byte, planes, bits, size, nid = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
        entries.append((w or 256, h or 256, colours, res_byte, planes, bits, size, nid))
    found = sorted((w, bits, colours) for (w, h, colours, _, _, bits, _, _) in entries)
    r.equal(p + ": images (size, bits, colour count)", found, sorted(T.ICON_IMAGES))
    icon_ids = {r_.name for r_ in img.find(pe.RT_ICON)}
    used = []
    for (w, h, colours, res_byte, planes, bits, size, nid) in entries:
        q = "%s: image %dx%d %d bpp (RT_ICON %d)" % (p, w, h, bits, nid)
        r.equal(q + ": entry square, planes 1, reserved 0", (h, planes, res_byte), (w, 1, 0))
        icons = img.find(pe.RT_ICON, nid)
        if len(icons) != 1:
            r.item(q + ": present", False, "%d RT_ICON resources with id %d" % (len(icons), nid))
            continue
        used.append(nid)
        icon = icons[0]
        r.equal(q + ": size in the entry", size, len(icon.data))
        if icon.data[:8] == b"\x89PNG\r\n\x1a\n":
            r.item(q + ": header", False, "a PNG image, not a DIB")
            continue
        try:
            ih = info_header(icon.data, q)
        except pe.FormatError as e:
            r.item(q + ": header", False, str(e))
            continue
        # An icon DIB is twice as high as the icon: colour rows, then the mask.
        r.equal(q + ": header (size, width, height, planes, bits, compression)",
                (ih["size"], ih["width"], ih["height"], ih["planes"], ih["bits"], ih["compression"]),
                (40, w, 2 * h, 1, bits, 0))
        r.item(q + ": palette", ih["colours_used"] in (0, 1 << bits) and (colours == 0 or colours == 1 << bits),
               "%d used, %d in the entry" % (ih["colours_used"], colours))
        if ih["compression"] == 0 and ih["bits"] in (1, 4, 8, 24, 32):
            mask = (ih["width"] + 31) // 32 * 4 * h
            r.equal(q + ": data size (colour rows and mask)", len(icon.data), dib_size(ih, h) + mask)
    unused = sorted(icon_ids - set(used))
    r.item("RT_ICON: every image belongs to %s" % p, not unused,
           ("not in the group: %s" % unused) if unused else "%d images" % len(icon_ids))


def check_manifest(r, img):
    p = "manifest %d" % T.MANIFEST_ID
    res = one(r, img, pe.RT_MANIFEST, T.MANIFEST_ID, p + ": present")
    if res is None:
        return
    try:
        root = ET.fromstring(res.data)
    except ET.ParseError as e:
        r.item(p + ": XML", False, str(e))
        return
    ns = "{%s}" % T.MANIFEST_NS
    r.equal(p + ": root element", (root.tag, root.get("manifestVersion")), (ns + "assembly", "1.0"))
    children = [c.tag.replace(ns, "") for c in root]
    r.equal(p + ": elements", sorted(children), sorted(["assemblyIdentity", "description", "dependency"]))
    ident = root.findall(ns + "assemblyIdentity")
    r.equal(p + ": assemblyIdentity", dict(ident[0].attrib) if len(ident) == 1 else None,
            T.MANIFEST_IDENTITY)
    desc = root.findall(ns + "description")
    r.equal(p + ": description", (desc[0].text or "").strip() if len(desc) == 1 else None,
            T.MANIFEST_DESCRIPTION)
    # Each dependency names one assembly; the attributes are compared as a
    # whole, so a missing or extra one fails.
    deps = []
    for dep in root.findall(ns + "dependency"):
        for da in dep:
            ids = da.findall(ns + "assemblyIdentity") if da.tag == ns + "dependentAssembly" else []
            deps.append(dict(ids[0].attrib) if len(ids) == 1 else {"element": da.tag, "identities": len(ids)})
    r.equal(p + ": dependencies", deps, T.MANIFEST_DEPENDENCIES)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: check_resources.py SETUP_EXE\n")
        return 2
    r = Report()
    try:
        with open(sys.argv[1], "rb") as f:
            img = pe.PeImage(f.read())
    except (OSError, pe.FormatError) as e:
        r.item("image: readable", False, str(e))
        img = None
    if img is not None:
        check_image(r, img)
        for check in (check_inventory, check_dialog, check_bitmap, check_icons, check_manifest):
            try:
                check(r, img)
            except pe.FormatError as e:
                r.item(check.__name__.replace("check_", "") + ": decoding", False, str(e))
    print("resources: %d passed, %d failed" % (r.passed, r.failed))
    return 1 if r.failed else 0


if __name__ == "__main__":
    sys.exit(main())
