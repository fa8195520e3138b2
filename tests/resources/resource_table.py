"""What the setup's resources must hold, item by item.

The values are the Win32 definitions (winuser.h); the table states for every
resource and every dialog control exactly what it is meant to be, and
check_resources.py compares the built image with it.
"""

# Window styles.
WS_POPUP = 0x80000000
WS_CHILD = 0x40000000
WS_VISIBLE = 0x10000000
WS_DISABLED = 0x08000000
WS_CLIPSIBLINGS = 0x04000000
WS_CLIPCHILDREN = 0x02000000
WS_CAPTION = 0x00C00000  # WS_BORDER | WS_DLGFRAME
WS_BORDER = 0x00800000
WS_DLGFRAME = 0x00400000
WS_VSCROLL = 0x00200000
WS_HSCROLL = 0x00100000
WS_SYSMENU = 0x00080000
WS_THICKFRAME = 0x00040000
WS_GROUP = 0x00020000
WS_TABSTOP = 0x00010000

# Dialog styles.
DS_ABSALIGN = 0x0001
DS_SYSMODAL = 0x0002
DS_3DLOOK = 0x0004
DS_FIXEDSYS = 0x0008
DS_NOFAILCREATE = 0x0010
DS_LOCALEDIT = 0x0020
DS_SETFONT = 0x0040
DS_MODALFRAME = 0x0080
DS_NOIDLEMSG = 0x0100
DS_SETFOREGROUND = 0x0200
DS_CONTROL = 0x0400
DS_CENTER = 0x0800
DS_CENTERMOUSE = 0x1000
DS_CONTEXTHELP = 0x2000

WS_EX_TOPMOST = 0x00000008

# Button styles (the low four bits are the button type).
BS_PUSHBUTTON = 0x0000
BS_DEFPUSHBUTTON = 0x0001
BS_CHECKBOX = 0x0002
BS_AUTOCHECKBOX = 0x0003
BS_RADIOBUTTON = 0x0004
BS_3STATE = 0x0005
BS_AUTO3STATE = 0x0006
BS_GROUPBOX = 0x0007
BS_AUTORADIOBUTTON = 0x0009

# Static styles (the low five bits are the static type).
SS_LEFT = 0x0000
SS_CENTER = 0x0001
SS_RIGHT = 0x0002
SS_ICON = 0x0003
SS_BITMAP = 0x000E
SS_CENTERIMAGE = 0x0200

# Edit styles.
ES_LEFT = 0x0000
ES_CENTER = 0x0001
ES_RIGHT = 0x0002
ES_AUTOHSCROLL = 0x0080

# The predefined window classes, as the atoms a template may name them by.
CLASS_ATOMS = {"button": 0x0080, "edit": 0x0081, "static": 0x0082}

LANG_ID = 1047  # 0x0417: every resource carries this language.

# Resources the image holds, by type; every one in LANG_ID only. RT_ICON
# images are named by the icon group, so their ids are not fixed here.
RESOURCE_TYPES = {"RT_BITMAP", "RT_ICON", "RT_DIALOG", "RT_GROUP_ICON", "RT_MANIFEST"}
FORBIDDEN_TYPES = {"RT_VERSION", "RT_STRING"}

DIALOG_ID = 100
DIALOG = {
    "ex_style": WS_EX_TOPMOST,
    # Exactly these bits: no WS_SYSMENU, so the caption has no close box.
    "style": WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK,
    "help_id": 0,
    "x": 0, "y": 0, "cx": 330, "cy": 237,
    "menu": "",      # no menu
    "class": "",     # the default dialog class
    "caption": "",   # set at start
    "font_points": 8,
    "font_weight": 0,
    "font_italic": 0,
    "font_charset": 1,
    "font_face": "MS Sans Serif",
}

# The controls in template order, which is also the tab order.
#
# How the style column is meant:
# - Every control is a child window: WS_CHILD is part of every expected style.
# - WS_VISIBLE on every control except 107, which is hidden at start.
# - WS_TABSTOP exactly on the controls marked as tab stops, on no other.
# - WS_GROUP is not fixed for any control (the layout gives no groups of
#   its own); the check ignores that one bit and compares all the others
#   exactly, so any bit not listed here fails.
# - The extended style of every control is 0, the help id 0 and there are no
#   creation data bytes: nothing is listed for them.
# The picture's text is the ordinal of bitmap resource 1.
TAB = WS_TABSTOP
VIS = WS_VISIBLE
IGNORED_CONTROL_BITS = WS_GROUP

CONTROLS = [
    # id, class, own style bits, text, x, y, cx, cy
    (1, "button", VIS | TAB | BS_PUSHBUTTON, "OK", 62, 216, 100, 18),
    (2, "button", VIS | TAB | BS_PUSHBUTTON, "", 178, 216, 100, 18),
    (101, "static", VIS | SS_CENTER | SS_CENTERIMAGE, "", 3, 10, 324, 35),
    (-1, "static", VIS | SS_BITMAP, ("ordinal", 1), 39, 55, 137, 95),
    (102, "static", VIS | SS_RIGHT, "", 13, 162, 73, 10),
    (103, "edit", VIS | TAB | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL, "", 94, 161, 204, 12),
    (7, "button", VIS | TAB | BS_PUSHBUTTON, "...", 300, 161, 13, 13),
    (104, "button", VIS | BS_GROUPBOX, "", 197, 74, 100, 74),
    (201, "button", VIS | TAB | BS_AUTOCHECKBOX, "Deutsch", 209, 94, 80, 10),
    (202, "button", VIS | TAB | BS_AUTOCHECKBOX, "English", 209, 112, 80, 10),
    (203, "button", VIS | TAB | BS_AUTOCHECKBOX, "", 209, 130, 85, 10),
    (105, "button", VIS | TAB | BS_AUTOCHECKBOX, "", 94, 180, 149, 10),
    (106, "button", VIS | TAB | BS_AUTOCHECKBOX, "", 94, 198, 149, 10),
    (107, "static", SS_LEFT, "", 64, 186, 243, 10),
]
CONTROL_BASE_STYLE = WS_CHILD

BITMAP_ID = 1
BITMAP = {"width": 205, "height": 154, "bits": 4, "compression": 0, "colours": 16}  # BI_RGB

ICON_GROUP_ID = 1
# (size, bits per pixel, colour count as the group entry states it: 16 for
# 4 bpp, 0 for 256 colours). Order within the group is not fixed.
ICON_IMAGES = [(16, 4, 16), (16, 8, 0), (32, 4, 16), (32, 8, 0)]

MANIFEST_ID = 1
MANIFEST_NS = "urn:schemas-microsoft-com:asm.v1"
MANIFEST_IDENTITY = {
    "type": "win32",
    "name": "Setup.exe",
    "version": "5.1.0.0",
    "processorArchitecture": "x86",
}
MANIFEST_DESCRIPTION = "Setup"
MANIFEST_DEPENDENCIES = [{
    "type": "win32",
    "name": "Microsoft.Windows.Common-Controls",
    "version": "6.0.0.0",
    "processorArchitecture": "x86",
    "language": "*",
    "publicKeyToken": "6595b64144ccf1df",
}]
